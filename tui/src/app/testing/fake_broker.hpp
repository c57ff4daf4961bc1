/*
 * Stands in for a real broker in tests: calls are noted in `calls`, orders also in `placed`, and
 * the answers come from result fields a test sets beforehand. Nothing is simulated, so placing an
 * order changes neither the positions nor the open orders returned later. A derived fake can call
 * these methods for the recording and add behaviour of its own.
 */
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "broker/broker.hpp"
#include "order_tickets.hpp"

namespace velquor::app::testing_support {

using ::velquor::testing_support::kind_text;

/// The arguments of one `place_order` call, kept as received (prices not formatted).
struct PlacedOrder {
    std::string symbol;
    // "BUY" or "SELL", as `place_order` writes it.
    std::string side;
    std::string order_type;
    double quantity = 0;
    std::optional<double> limit_price;
    std::optional<double> stop_price;
    // "DAY" or "GTC".
    std::string time_in_force;
    // "OPENING" or "CLOSING"; empty when the ticket names no effect.
    std::optional<std::string> position_effect;
    std::optional<std::string> instrument_id;

    // Compares prices exactly: 0.1 + 0.2 does not equal 0.3 here, so expected values need the same
    // arithmetic or rounding as the code under test.
    bool operator==(const PlacedOrder&) const = default;
};

/// Prices with 17 significant digits, so a failing comparison shows floating-point noise.
inline std::ostream& operator<<(std::ostream& out, const PlacedOrder& order) {
    // A missing price prints as "none", which keeps it apart from a price of 0.
    const auto price = [&out](const char* label, const std::optional<double>& value) {
        out << " " << label << " ";
        if (value) {
            out << *value;
        } else {
            out << "none";
        }
    };
    // Set before the first number is written, so it covers the quantity as well; 0.1 prints as
    // 0.10000000000000001.
    out.precision(17);
    out << "{" << order.symbol << " " << order.side << " " << order.order_type << " qty "
        << order.quantity;
    price("limit", order.limit_price);
    price("stop", order.stop_price);
    return out << " " << order.time_in_force << " effect "
               << order.position_effect.value_or("none") << " instrument "
               << order.instrument_id.value_or("none") << "}";
}

/// A broker that records every call as text and answers from programmable results.
class FakeBroker : public Broker {
public:
    // One entry per call in call order, starting with the method's name. Mutable because the
    // broker interface is const. `broker_name`, `capabilities` and the short locate methods leave
    // no entry.
    mutable std::vector<std::string> calls;
    /// Every `place_order` call with its raw arguments, oldest first.
    mutable std::vector<PlacedOrder> placed;
    // `broker_name` returns a view of this string, so a view taken earlier must not be used after
    // a change.
    std::string name = "dxtrade";
    /// As the DXtrade backend by default; an IBKR-like fake sets both false.
    BrokerCapabilities abilities{.closes_positions = true, .reports_account_switch = true};
    // Returned by every matching call until the test assigns another value; assign a failure to
    // have the broker refuse.
    Result<std::string> place_result = std::string("ok");
    Result<std::string> cancel_result = std::string("ok");
    Result<std::string> close_result = std::string("ok");
    Result<std::vector<Position>> positions_result = std::vector<Position>{};
    Result<std::vector<Order>> open_orders_result = std::vector<Order>{};
    Result<void> history_result = {};
    Result<void> switch_result = {};

    // Records first and answers afterwards, so an order refused through `place_result` still shows
    // up in `calls` and `placed`.
    Result<std::string> place_order(const OrderTicket& ticket) const override {
        PlacedOrder order{ticket.symbol,
                          ticket.side == OrderSide::Buy ? "BUY" : "SELL",
                          kind_text(ticket.kind),
                          ticket.quantity,
                          ticket.limit_price,
                          ticket.stop_price,
                          ticket.tif == TimeInForce::Day ? "DAY" : "GTC",
                          std::nullopt,
                          ticket.instrument_id};
        if (ticket.position_effect) {
            order.position_effect =
                *ticket.position_effect == PositionEffect::Opening ? "OPENING" : "CLOSING";
        }
        // `std::to_string` gives six decimals: quantity 10 with limit 250.5 and no stop reads
        // "10.000000 250.500000 -". Noise such as 0.30000000000000004 becomes 0.300000, so exact
        // prices are checked in `placed`. The "-" keeps every field at its place.
        calls.push_back("place_order " + order.symbol + " " + order.side + " " +
                        order.order_type + " " + std::to_string(order.quantity) + " " +
                        (order.limit_price ? std::to_string(*order.limit_price) : "-") + " " +
                        (order.stop_price ? std::to_string(*order.stop_price) : "-") + " " +
                        order.time_in_force + " " + order.position_effect.value_or("-") + " " +
                        order.instrument_id.value_or("-"));
        placed.push_back(order);
        return place_result;
    }
    Result<std::string> cancel_order(std::string_view account_id,
                                     std::string_view order_id) const override {
        // The views are copied into strings because `+` does not join a string and a view.
        calls.push_back("cancel_order " + std::string(account_id) + " " + std::string(order_id));
        return cancel_result;
    }
    Result<std::string> close_position(std::string_view position_code,
                                       std::string_view symbol) const override {
        calls.push_back("close_position " + std::string(position_code) + " " +
                        std::string(symbol));
        return close_result;
    }
    // Succeeds with an empty list, which the symbol box treats as an answer without matches. The
    // entry is written on the calling thread without a lock, so a test reads `calls` only once the
    // search job is done.
    Result<std::vector<SymbolMatch>> search_symbol(std::string_view text) const override {
        calls.push_back("search_symbol " + std::string(text));
        return std::vector<SymbolMatch>{};
    }
    Result<Instrument> get_instrument_info(std::string_view symbol) const override {
        calls.push_back("get_instrument_info " + std::string(symbol));
        return Instrument{};
    }
    // Keeps no current account: later positions and orders are the same whichever account was
    // chosen.
    Result<void> switch_account(std::string_view account_id) const override {
        calls.push_back("switch_account " + std::string(account_id));
        return switch_result;
    }
    // Symbols follow in the order given, as in "subscribe_quotes MS MSFT"; an empty list leaves
    // the bare name.
    Result<void> subscribe_quotes(const std::vector<std::string>& symbols) const override {
        std::string call = "subscribe_quotes";
        for (const auto& symbol : symbols) {
            call += " " + symbol;
        }
        calls.push_back(call);
        return {};
    }
    // Notes only that the call happened; the arguments are ignored, here and for time and sale.
    Result<void> subscribe_depth(const std::vector<std::string>&,
                                 const std::vector<std::string>&) const override {
        calls.push_back("subscribe_depth");
        return {};
    }
    Result<void> subscribe_time_and_sale(const std::vector<std::string>&,
                                         const std::vector<std::string>&) const override {
        calls.push_back("subscribe_time_and_sale");
        return {};
    }
    Result<std::vector<Position>> fetch_positions() const override {
        calls.push_back("fetch_positions");
        return positions_result;
    }
    Result<std::vector<Order>> fetch_open_orders() const override {
        calls.push_back("fetch_open_orders");
        return open_orders_result;
    }
    std::string_view broker_name() const override { return name; }
    // The result only says whether the request was accepted; no orders are delivered. Both bounds
    // are recorded as plain integers.
    Result<void> request_order_history(std::int64_t from, std::int64_t to) const override {
        calls.push_back("request_order_history " + std::to_string(from) + " " +
                        std::to_string(to));
        return history_result;
    }
    // Short locates fail whatever the arguments, with no field to change that; a test that needs
    // them has to override these three methods.
    Result<void> issue_short_locate(std::string_view, std::int64_t) const override {
        return fail(CoreError::http("Short locate not supported"));
    }
    Result<void> accept_short_locate(std::string_view) const override {
        return fail(CoreError::http("Short locate not supported"));
    }
    Result<void> decline_short_locate(std::string_view) const override {
        return fail(CoreError::http("Short locate not supported"));
    }
    // Leaves the fake usable: later calls are still recorded and answered.
    void disconnect() const override { calls.push_back("disconnect"); }
    // Read afresh on each call, so a test can change `abilities` midway.
    BrokerCapabilities capabilities() const override { return abilities; }
};

}  // namespace velquor::app::testing_support
