#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "broker/channel.hpp"
#include "fake_broker.hpp"

namespace velquor::app::testing_support {

/// A broker whose market orders fill at once, as TWS's do: the filled order arrives on the
/// event stream straight away, while the positions follow only when the test publishes them
/// (the IBKR poller's next round). Closes by market order, like the IBKR backend.
class FillingBroker : public FakeBroker {
public:
    /// Signed positions per account, then per symbol, as the broker holds them now.
    mutable std::map<std::string, std::map<std::string, double>> holdings;
    mutable std::string account = "A1";
    /// Limit orders fill at once too (at their limit); otherwise they stay working.
    bool fill_limit_orders = false;
    /// `fetch_positions` fails, as a request cut off by a busy TWS would.
    bool fetch_fails = false;

    explicit FillingBroker(Sender<BrokerEvent> events) : events_(std::move(events)) {
        name = "ibkr";
        abilities = {};
    }

    Result<std::string> place_order(const OrderTicket& ticket) const override {
        (void)FakeBroker::place_order(ticket);
        const std::string symbol = ticket.symbol;
        const std::string side = ticket.side == OrderSide::Buy ? "BUY" : "SELL";
        const std::string order_type = kind_text(ticket.kind);
        const double quantity = ticket.quantity;
        const std::optional<double> limit_price = ticket.limit_price;
        Order order;
        order.order_id = std::to_string(++next_id_);
        order.account = account;
        order.instrument = std::string(symbol);
        order.side = std::string(side);
        order.order_type = std::string(order_type);
        order.quantity = quantity;
        order.limit_price = limit_price;
        order.transaction_time = "t" + *order.order_id;
        if (order_type == "MARKET" || fill_limit_orders) {
            order.status = "FILLED";
            order.filled_quantity = quantity;
            holdings[account][std::string(symbol)] += side == "BUY" ? quantity : -quantity;
        } else {
            order.status = "WORKING";
            order.filled_quantity = 0;
        }
        (void)events_.send(event::Orders{account, {order}});
        return "Order " + *order.order_id + " submitted";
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

private:
    Sender<BrokerEvent> events_;
    mutable int next_id_ = 0;
};

}  // namespace velquor::app::testing_support
