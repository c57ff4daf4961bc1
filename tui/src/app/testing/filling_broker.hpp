#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "broker/channel.hpp"
#include "fake_broker.hpp"

namespace velquor::app::testing_support {

/// A broker whose market orders fill at once, as TWS's do: the filled order arrives on the
/// event stream straight away, while the positions follow only when the test publishes them
/// (the IBKR poller's next round). Limit orders rest until the test fills them (or at once
/// with `fill_limit_orders`); cancels of working orders take, and say so on the stream.
/// Closes by market order, like the IBKR backend.
class FillingBroker : public FakeBroker {
public:
    /// Signed positions per account, then per symbol, as the broker holds them now.
    mutable std::map<std::string, std::map<std::string, double>> holdings;
    mutable std::string account = "A1";
    /// Limit orders fill at once too (at their limit); otherwise they stay working.
    bool fill_limit_orders = false;
    /// `fetch_positions` fails, as a request cut off by a busy TWS would.
    bool fetch_fails = false;
    /// `fetch_open_orders` fails likewise.
    bool open_orders_fail = false;
    /// Market orders fill only this much at once; the rest stays working.
    std::optional<double> market_fill;
    /// Every order placed, by id, as the broker holds it now.
    mutable std::map<std::string, Order> orders;

    explicit FillingBroker(Sender<BrokerEvent> events) : events_(std::move(events)) {
        name = "ibkr";
        abilities = {};
    }

    Result<std::string> place_order(const OrderTicket& ticket) const override {
        (void)FakeBroker::place_order(ticket);
        if (!place_result) {
            return place_result;
        }
        Order order;
        order.order_id = std::to_string(++next_id_);
        order.account = account;
        order.instrument = ticket.symbol;
        order.side = ticket.side == OrderSide::Buy ? "BUY" : "SELL";
        order.order_type = kind_text(ticket.kind);
        order.quantity = ticket.quantity;
        order.limit_price = ticket.limit_price;
        order.transaction_time = "t" + *order.order_id;
        order.status = "WORKING";
        order.filled_quantity = 0;
        order.remaining_quantity = ticket.quantity;
        orders[*order.order_id] = order;
        if (ticket.kind == OrderKind::Market || fill_limit_orders) {
            const bool part = ticket.kind == OrderKind::Market && market_fill;
            fill(*order.order_id, part ? std::min(*market_fill, ticket.quantity) : ticket.quantity);
        } else {
            publish(*order.order_id);
        }
        return "Order " + *order.order_id + " submitted";
    }

    Result<std::string> cancel_order(std::string_view account_id,
                                     std::string_view order_id) const override {
        (void)FakeBroker::cancel_order(account_id, order_id);
        const auto it = orders.find(std::string(order_id));
        if (it == orders.end() || it->second.status != "WORKING") {
            return fail(CoreError::http("order " + std::string(order_id) + " is not working"));
        }
        it->second.status = "CANCELLED";
        it->second.remaining_quantity = 0;
        publish(it->first);
        return "Order " + it->first + " cancelled";
    }

    /// Fills `quantity` more of a working order and says so on the stream.
    void fill(const std::string& order_id, double quantity) const {
        Order& order = orders.at(order_id);
        const double filled = *order.filled_quantity + quantity;
        order.filled_quantity = filled;
        order.remaining_quantity = *order.quantity - filled;
        if (*order.remaining_quantity <= 0) {
            order.status = "FILLED";
        }
        const double signed_quantity = *order.side == "BUY" ? quantity : -quantity;
        holdings[*order.account][*order.instrument] += signed_quantity;
        publish(order_id);
    }

    /// A close of the broker's own (when `abilities` says it has one): the whole position, at
    /// once, as a market order.
    Result<std::string> close_position(std::string_view position_code,
                                       std::string_view symbol) const override {
        (void)FakeBroker::close_position(position_code, symbol);
        const double held = holdings[account][std::string(symbol)];
        if (held == 0) {
            return fail(CoreError::http("no position to close"));
        }
        OrderTicket close;
        close.symbol = std::string(symbol);
        close.side = held > 0 ? OrderSide::Sell : OrderSide::Buy;
        close.kind = OrderKind::Market;
        close.quantity = std::abs(held);
        (void)place_order(close);
        return std::string("ok");
    }

    Result<std::vector<Position>> fetch_positions() const override {
        calls.push_back("fetch_positions");
        if (fetch_fails) {
            return fail(CoreError::configuration("positions request timed out"));
        }
        return positions_of(account);
    }

    /// The working orders of every account, as TWS's all-open-orders request answers.
    Result<std::vector<Order>> fetch_open_orders() const override {
        calls.push_back("fetch_open_orders");
        if (open_orders_fail) {
            return fail(CoreError::configuration("open orders request timed out"));
        }
        std::vector<Order> working;
        for (const auto& [id, order] : orders) {
            if (order.status == "WORKING") {
                working.push_back(order);
            }
        }
        return working;
    }

    Result<void> switch_account(std::string_view id) const override {
        (void)FakeBroker::switch_account(id);
        account = std::string(id);
        return {};
    }

    /// The poller's round: the account's positions as the broker holds them now.
    void publish_positions() const {
        (void)events_.send(event::Positions{account, positions_of(account)});
    }

    std::vector<Position> positions_of(const std::string& id) const {
        std::vector<Position> list;
        for (const auto& [symbol, quantity] : holdings[id]) {
            if (quantity != 0) {
                Position position;
                position.symbol = symbol;
                position.account_id = id;
                position.quantity = quantity;
                list.push_back(position);
            }
        }
        return list;
    }

    /// A working order placed outside this application (another device, an earlier session).
    std::string rest(const std::string& in_account, const std::string& symbol,
                     const std::string& side, const std::string& type, double quantity) const {
        Order order;
        order.order_id = std::to_string(++next_id_);
        order.account = in_account;
        order.instrument = symbol;
        order.side = side;
        order.order_type = type;
        order.quantity = quantity;
        order.filled_quantity = 0;
        order.remaining_quantity = quantity;
        order.status = "WORKING";
        order.transaction_time = "t" + *order.order_id;
        orders[*order.order_id] = order;
        return *order.order_id;
    }

    /// Sends an order's current version on the stream, as the order stream does.
    void publish(const std::string& order_id) const {
        const Order& order = orders.at(order_id);
        (void)events_.send(event::Orders{*order.account, {order}});
    }

private:
    Sender<BrokerEvent> events_;
    mutable int next_id_ = 0;
};

}  // namespace velquor::app::testing_support
