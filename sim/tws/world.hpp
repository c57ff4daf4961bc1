#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tws/quote.hpp"

namespace velquor::sim {

/// A stock the simulated TWS knows.
struct Listing {
    int con_id = 0;
    std::string symbol;
    std::string primary_exchange;
    std::string long_name;
    std::string industry;
    std::string category;
    std::string isin;
    double min_tick = 0.01;
    double price = 0.0;  ///< where the day's quote starts
    Quote quote{};       ///< the market now; orders fill against it
};

struct Holding {
    std::string account;
    int con_id = 0;
    double quantity = 0.0;
    double avg_cost = 0.0;
};

struct SimOrder {
    int order_id = 0;
    int client_id = 0;
    long long perm_id = 0;
    int con_id = 0;
    std::string symbol;
    std::string action;
    std::string order_type;
    std::string tif;
    std::string account;
    double quantity = 0.0;
    std::optional<double> lmt_price;
    std::optional<double> aux_price;  ///< a stop order's trigger price
    bool triggered = false;           ///< a stop order the market has reached
    std::string status;
    double filled = 0.0;
    double avg_fill_price = 0.0;
    std::optional<double> commission;

    bool stop() const { return order_type == "STP" || order_type == "STP LMT"; }

    bool working() const {
        return status == "PreSubmitted" || status == "Submitted" || status == "PendingSubmit";
    }
};

/// Money figures and P&L of one account; absent P&L values go out as the "max" text.
struct AccountBook {
    std::string account;
    std::vector<std::pair<std::string, std::string>> values;          // tag, value (USD)
    std::vector<std::pair<std::string, std::string>> plain_values;    // tag, value (no currency)
    std::vector<std::pair<std::string, double>> ledger;               // $LEDGER tags (USD)
    double daily_pnl = 0.0;
    std::optional<double> unrealized_pnl;
    std::optional<double> realized_pnl;
};

/// The scripted brokerage behind the simulator: accounts, stocks, holdings and orders.
/// Not thread-safe; the server guards it with one lock.
struct World {
    /// `now`: Unix seconds, the time of the last trade each quote opens with.
    explicit World(long long now);

    std::vector<std::string> accounts;  // a paper "DU" account first, then a live "U" one
    std::vector<Listing> listings;
    std::vector<Holding> holdings;
    std::vector<SimOrder> orders;
    std::vector<AccountBook> books;
    std::map<int, int> next_ids;  // client id → next valid order id (kept across sessions)
    long long next_perm_id = 2000001;
    int executions = 0;

    Listing* find_symbol(std::string_view symbol);
    Listing* find_con_id(int con_id);
    AccountBook* find_book(std::string_view account);
    SimOrder* find_order(int client_id, int order_id);
    bool knows_account(std::string_view account) const;
    int& next_id(int client_id);
    /// Applies a fill to the holdings; returns the changed holding.
    Holding& apply_fill(const SimOrder& order, double quantity, double price);
    /// Up to 16 listings whose symbol starts with `pattern` or whose name has a word that does.
    std::vector<const Listing*> search(std::string_view pattern) const;
};

}  // namespace velquor::sim
