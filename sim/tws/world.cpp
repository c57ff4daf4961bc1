/*
 * Builds the scripted brokerage and answers lookups on it. The constructor seeds accounts, stocks,
 * holdings, one resting order and the money figures; afterwards callers find entries by linear
 * scan and change them in place. The pointers and references handed out point into vectors, so one
 * must not be kept across an insertion into the same vector. A lookup without a match gives null,
 * except next_id and apply_fill, which create the missing entry.
 */
#include "tws/world.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace velquor::sim {

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        // The cast matters because toupper is undefined for negative values, which a plain char
        // can hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Words are split at spaces only: in "AMAZON.COM INC" the prefix "INC" matches but "COM" does not.
// The comparison is case-sensitive, so the caller passes upper case.
bool word_starts_with(std::string_view text, std::string_view prefix) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find(' ', start);
        const auto word = text.substr(start, end - start);
        if (word.starts_with(prefix)) {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

// Derives every margin figure from two inputs, taking net liquidation minus cash as the position
// value. For DU111 that is 1000000 - 984950 = 15050, or 100 shares at 150.50, which gives an
// initial margin of 15050 / 4 = 3762.50 and available funds of 996237.50. The results are stored
// as finished text and do not follow later fills or quotes.
AccountBook book(std::string account, double net_liquidation, double cash) {
    AccountBook b;
    b.account = std::move(account);
    const auto money = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", v);
        return std::string(text);
    };
    b.plain_values = {{"AccountType", "INDIVIDUAL"}, {"Cushion", "0.95"},
                      {"DayTradesRemaining", "-1"}, {"Leverage", "0.05"},
                      {"HighestSeverity", "0"}, {"LookAheadNextChange", "0"}};
    b.values = {{"NetLiquidation", money(net_liquidation)},
                {"TotalCashValue", money(cash)},
                {"SettledCash", money(cash)},
                {"AccruedCash", "0.00"},
                {"BuyingPower", money(net_liquidation * 4)},
                {"EquityWithLoanValue", money(net_liquidation)},
                {"PreviousEquityWithLoanValue", money(net_liquidation - 120)},
                {"PreviousDayEquityWithLoanValue", money(net_liquidation - 120)},
                {"GrossPositionValue", money(net_liquidation - cash)},
                {"RegTEquity", money(net_liquidation)},
                {"RegTMargin", money((net_liquidation - cash) / 2)},
                {"SMA", money(cash)},
                {"InitMarginReq", money((net_liquidation - cash) / 4)},
                {"MaintMarginReq", money((net_liquidation - cash) / 5)},
                {"AvailableFunds", money(net_liquidation - (net_liquidation - cash) / 4)},
                {"ExcessLiquidity", money(net_liquidation - (net_liquidation - cash) / 5)},
                {"FullInitMarginReq", money((net_liquidation - cash) / 4)},
                {"FullMaintMarginReq", money((net_liquidation - cash) / 5)},
                {"FullAvailableFunds", money(net_liquidation - (net_liquidation - cash) / 4)},
                {"FullExcessLiquidity", money(net_liquidation - (net_liquidation - cash) / 5)},
                {"LookAheadInitMarginReq", money((net_liquidation - cash) / 4)},
                {"LookAheadMaintMarginReq", money((net_liquidation - cash) / 5)},
                {"LookAheadAvailableFunds", money(net_liquidation - (net_liquidation - cash) / 4)},
                {"LookAheadExcessLiquidity",
                 money(net_liquidation - (net_liquidation - cash) / 5)}};
    b.ledger = {{"CashBalance", cash},
                {"TotalCashBalance", cash},
                {"NetLiquidationByCurrency", net_liquidation},
                {"UnrealizedPnL", 125.5},
                {"RealizedPnL", 40.25}};
    return b;
}

}  // namespace

World::World(long long now) {
    accounts = {"DU111", "U222"};
    listings = {
        {265598, "AAPL", "NASDAQ", "APPLE INC", "Technology", "Computers", "US0378331005",
         0.01, 150.50},
        {4391, "AMD", "NASDAQ", "ADVANCED MICRO DEVICES", "Technology", "Semiconductors",
         "US0079031078", 0.01, 160.10},
        {3691937, "AMZN", "NASDAQ", "AMAZON.COM INC", "Communications", "Internet",
         "US0231351067", 0.01, 185.20},
        {272093, "MSFT", "NASDAQ", "MICROSOFT CORP", "Technology", "Software",
         "US5949181045", 0.01, 410.00},
        {76792991, "TSLA", "NASDAQ", "TESLA INC", "Consumer, Cyclical", "Auto Manufacturers",
         "US88160R1014", 0.01, 240.00},
    };
    // The rows above leave `quote` at its default, so each needs its opening quote before anything
    // can trade against it.
    for (auto& l : listings) {
        l.quote = opening_quote(l.price, l.min_tick, now);
    }
    holdings = {
        {"DU111", 265598, 100, 150.5},
        {"DU111", 76792991, 0, 0.0},  // closed earlier today
        {"U222", 272093, 50, 400.0},
    };
    // An order entered by hand in TWS: order id 0, client id 0.
    SimOrder manual;
    // The ids 0 and 0 make this order findable as find_order(0, 0). Its sell limit of 500.00
    // starts well above the 410.00 opening price, so it begins out of the market's reach.
    manual.order_id = 0;
    manual.client_id = 0;
    manual.perm_id = next_perm_id++;
    manual.con_id = 272093;
    manual.symbol = "MSFT";
    manual.action = "SELL";
    manual.order_type = "LMT";
    manual.tif = "GTC";
    manual.account = "DU111";
    manual.quantity = 10;
    manual.lmt_price = 500.0;
    manual.status = "Submitted";
    orders.push_back(manual);

    books.push_back(book("DU111", 1000000.00, 984950.00));
    books.push_back(book("U222", 25000.00, 5000.00));
    // The index follows the push order above, so 0 is DU111. The unrealized and realized figures
    // repeat those in its ledger and should be changed together with them.
    books[0].daily_pnl = 12.5;
    books[0].unrealized_pnl = 125.5;
    books[0].realized_pnl = 40.25;
    books[1].daily_pnl = -3.0;  // this account's unrealized and realized P&L are unknown
}

// Only the search text is folded to upper case, so symbols in `listings` must be stored that way
// to be found.
Listing* World::find_symbol(std::string_view symbol) {
    const auto wanted = upper(symbol);
    for (auto& l : listings) {
        if (l.symbol == wanted) {
            return &l;
        }
    }
    return nullptr;
}

Listing* World::find_con_id(int con_id) {
    for (auto& l : listings) {
        if (l.con_id == con_id) {
            return &l;
        }
    }
    return nullptr;
}

AccountBook* World::find_book(std::string_view account) {
    for (auto& b : books) {
        if (b.account == account) {
            return &b;
        }
    }
    return nullptr;
}

// Order ids are unique only within one client, so both ids are needed to name an order.
SimOrder* World::find_order(int client_id, int order_id) {
    for (auto& o : orders) {
        if (o.client_id == client_id && o.order_id == order_id) {
            return &o;
        }
    }
    return nullptr;
}

bool World::knows_account(std::string_view account) const {
    return std::find(accounts.begin(), accounts.end(), account) != accounts.end();
}

// A client seen for the first time starts at 1. The result is a reference, so the caller advances
// the stored counter by assigning to it.
int& World::next_id(int client_id) {
    return next_ids.try_emplace(client_id, 1).first->second;
}

// Changes the holding alone and leaves the order and the account books as they were. `quantity` is
// expected to be positive, as the sign comes from the order's action: "BUY" adds and any other
// text subtracts.
Holding& World::apply_fill(const SimOrder& order, double quantity, double price) {
    const double signed_qty = order.action == "BUY" ? quantity : -quantity;
    auto it = std::find_if(holdings.begin(), holdings.end(), [&](const Holding& h) {
        return h.account == order.account && h.con_id == order.con_id;
    });
    if (it == holdings.end()) {
        holdings.push_back({order.account, order.con_id, 0.0, 0.0});
        // push_back may move the vector's storage, so the iterator is taken afresh.
        it = holdings.end() - 1;
    }
    const double total = it->quantity + signed_qty;
    const bool adds = (it->quantity >= 0) == (signed_qty >= 0);
    // A closed holding keeps its row with quantity 0, like the seeded TSLA one, and a later fill
    // reuses it.
    if (total == 0) {
        it->avg_cost = 0.0;
    } else if (adds) {
        // Weighted average of the old and new shares: 100 at 150.50 plus 100 bought at 160.50
        // gives (15050 + 16050) / 200 = 155.50. The absolute values keep the cost positive when
        // more is sold on an existing short.
        it->avg_cost = (it->avg_cost * std::abs(it->quantity) + price * quantity) / std::abs(total);
    } else if ((total > 0) != (it->quantity > 0)) {
        // Selling 150 out of 100 leaves 50 short, all opened by this fill, so its price is their
        // whole cost. Selling 40 out of 100 reaches none of these branches, and the remaining 60
        // keep their average.
        it->avg_cost = price;  // crossed through zero
    }
    it->quantity = total;
    return *it;
}

std::vector<const Listing*> World::search(std::string_view pattern) const {
    std::vector<const Listing*> found;
    const auto wanted = upper(pattern);
    // Every string starts with an empty prefix, so without this check a blank search would match
    // all listings.
    if (wanted.empty()) {
        return found;
    }
    for (const auto& l : listings) {
        // "micro" finds AMD through the second word of its name and MSFT through the first.
        // Results keep the order of `listings`, and a listing that matches both ways is added
        // once.
        if (l.symbol.starts_with(wanted) || word_starts_with(l.long_name, wanted)) {
            found.push_back(&l);
        }
        if (found.size() == 16) {
            break;
        }
    }
    return found;
}

}  // namespace velquor::sim
