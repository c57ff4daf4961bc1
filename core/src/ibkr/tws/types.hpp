#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velquor::tws {

/// A tradable instrument as TWS describes it. Empty texts and 0 mean "not given".
struct Contract {
    int con_id = 0;
    std::string symbol;
    std::string sec_type;
    std::string last_trade_date_or_contract_month;
    double strike = 0.0;
    std::string right;
    std::string multiplier;
    std::string exchange;
    std::string primary_exchange;
    std::string currency;
    std::string local_symbol;
    std::string trading_class;
    std::string sec_id_type;
    std::string sec_id;
    std::string issuer_id;

    bool operator==(const Contract&) const = default;
};

/// A stock contract for `symbol` routed by SMART in USD.
Contract stock_contract(std::string symbol);

/// The order fields this client sends and reads back. Unset optionals go out as empty fields.
struct Order {
    int order_id = 0;
    int client_id = 0;
    long long perm_id = 0;
    std::string action;           // BUY, SELL, SSHORT
    double total_quantity = 0.0;
    std::string order_type;       // LMT, MKT, STP, "STP LMT", ...
    std::optional<double> lmt_price;
    std::optional<double> aux_price;
    std::string tif;              // DAY, GTC, IOC, ...
    std::string account;
    std::string order_ref;
    bool transmit = true;
    int parent_id = 0;
    bool outside_rth = false;

    bool operator==(const Order&) const = default;
};

/// The order state carried by an openOrder message.
struct OrderState {
    std::string status;
    std::optional<double> commission;
    std::optional<double> min_commission;
    std::optional<double> max_commission;
    std::string commission_currency;
    std::string warning_text;

    bool operator==(const OrderState&) const = default;
};

/// One openOrder message: an order with its contract and state.
struct OpenOrder {
    int order_id = 0;
    Contract contract;
    Order order;
    OrderState state;

    bool operator==(const OpenOrder&) const = default;
};

/// One orderStatus message.
struct OrderStatus {
    int order_id = 0;
    std::string status;
    double filled = 0.0;
    double remaining = 0.0;
    double avg_fill_price = 0.0;
    long long perm_id = 0;
    int parent_id = 0;
    double last_fill_price = 0.0;
    int client_id = 0;
    std::string why_held;
    double mkt_cap_price = 0.0;

    bool operator==(const OrderStatus&) const = default;
};

/// One position message (quantity negative when short; avg_cost per share for stocks).
struct Position {
    std::string account;
    Contract contract;
    double position = 0.0;
    double avg_cost = 0.0;

    bool operator==(const Position&) const = default;
};

/// One contractDetails message.
struct ContractDetails {
    Contract contract;   // con_id, symbol, sec_type, exchange, currency, primary_exchange, ...
    std::string market_name;
    double min_tick = 0.0;
    std::string order_types;       // comma-separated
    std::string valid_exchanges;   // comma-separated
    int price_magnifier = 0;
    int under_con_id = 0;
    std::string long_name;
    std::string contract_month;
    std::string industry;
    std::string category;
    std::string subcategory;
    std::string time_zone_id;
    std::string trading_hours;     // ';'-separated entries
    std::string liquid_hours;      // ';'-separated entries
    std::string ev_rule;
    std::optional<double> ev_multiplier;
    std::vector<std::pair<std::string, std::string>> sec_id_list;
    int agg_group = 0;
    std::string under_symbol;
    std::string under_sec_type;
    std::string market_rule_ids;
    std::string real_expiration_date;
    std::string last_trade_time;
    std::string stock_type;
    std::optional<double> min_size;
    std::optional<double> size_increment;
    std::optional<double> suggested_size_increment;

    bool operator==(const ContractDetails&) const = default;
};

/// One entry of a symbolSamples answer. The contract carries con_id, symbol, sec_type,
/// primary_exchange and currency.
struct ContractDescription {
    Contract contract;
    std::vector<std::string> derivative_sec_types;
    std::string description;
    std::string issuer_id;

    bool operator==(const ContractDescription&) const = default;
};

/// One accountSummary row. `currency` is empty for non-monetary tags.
struct AccountSummaryValue {
    std::string account;
    std::string tag;
    std::string value;
    std::string currency;

    bool operator==(const AccountSummaryValue&) const = default;
};

/// One pnl message; an absent value is one TWS did not have.
struct Pnl {
    std::optional<double> daily;
    std::optional<double> unrealized;
    std::optional<double> realized;

    bool operator==(const Pnl&) const = default;
};

/// One error message. `id` is -1 for connection-level notices, else an order or request id.
struct ErrorMessage {
    int id = -1;
    int code = 0;
    std::string message;
    std::string advanced_order_reject_json;

    bool operator==(const ErrorMessage&) const = default;
};

/// The end of one open-order batch.
struct OpenOrderEnd {
    bool operator==(const OpenOrderEnd&) const = default;
};

/// What the order-update subscription delivers: order messages and errors about orders.
using OrderEvent = std::variant<OpenOrder, OrderStatus, OpenOrderEnd, ErrorMessage>;

/// True for codes TWS uses for notices and warnings that end nothing (farm status 2100-2199,
/// connectivity 1100-1102, order warnings such as 399).
bool is_notice_code(int code);

/// Splits a list field on `separator`, dropping empty items.
std::vector<std::string> split_list(std::string_view text, char separator);

}  // namespace velquor::tws
