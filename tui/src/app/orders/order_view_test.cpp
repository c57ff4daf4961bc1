#include "app/orders/order_view.hpp"

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "history/realized_pnl.hpp"

namespace velquor::app {
namespace {

Order fill(std::string key, std::string effect, std::string status, std::string time,
           double price) {
    Order o;
    o.order_chain_id = std::move(key);
    o.instrument = "AAPL";
    o.side = effect == "OPENING" ? "BUY" : "SELL";
    o.status = std::move(status);
    o.transaction_time = std::move(time);
    o.filled_quantity = 10;
    o.average_price = price;
    OrderLeg leg;
    leg.position_effect = std::move(effect);
    o.legs = std::vector<OrderLeg>{leg};
    return o;
}

std::vector<std::string> keys(const OrderView& view) {
    std::vector<std::string> out;
    for (const Order* order : view.sorted) {
        out.push_back(*order->order_chain_id);
    }
    return out;
}

TEST(OrderView, FollowsStatusAndTimeChangesOfRememberedOrders) {
    SeenOrders seen;
    OrderView view;
    merge_orders(seen,
                 {fill("open", "OPENING", "FILLED", "t1", 10.0),
                  fill("close", "CLOSING", "WORKING", "t2", 12.0),
                  fill("other", "OPENING", "WORKING", "t3", 1.0)},
                 {});
    refresh_order_view(view, seen);
    EXPECT_EQ(keys(view), (std::vector<std::string>{"other", "close", "open"}));
    EXPECT_FALSE(view.pnl.contains("close"));  // not finished yet

    // A new status alone: same order of rows, fresh realized P&L.
    merge_orders(seen, {fill("close", "CLOSING", "FILLED", "t2", 12.0)}, {});
    refresh_order_view(view, seen);
    EXPECT_EQ(keys(view), (std::vector<std::string>{"other", "close", "open"}));
    ASSERT_TRUE(view.pnl.contains("close"));
    EXPECT_DOUBLE_EQ(view.pnl.at("close"), 20.0);
    EXPECT_EQ(view.sorted[1]->status, "FILLED");

    // A corrected fill price of a finished order changes its P&L; a working order's does not
    // matter.
    merge_orders(seen,
                 {fill("close", "CLOSING", "FILLED", "t2", 11.0),
                  fill("other", "OPENING", "WORKING", "t3", 2.0)},
                 {});
    refresh_order_view(view, seen);
    EXPECT_DOUBLE_EQ(view.pnl.at("close"), 10.0);
    EXPECT_EQ(view.sorted[0]->average_price, 2.0);

    // A new time text moves the row.
    merge_orders(seen, {fill("open", "OPENING", "FILLED", "t9", 10.0)}, {});
    refresh_order_view(view, seen);
    EXPECT_EQ(keys(view), (std::vector<std::string>{"open", "other", "close"}));

    // Clearing empties the view.
    seen.clear();
    refresh_order_view(view, seen);
    EXPECT_TRUE(view.sorted.empty());
    EXPECT_TRUE(view.pnl.empty());
}

// Streams of random order versions — new orders, new statuses and fills, moved times and
// instruments — must leave the view exactly as rebuilding it from scratch would: the
// incremental path settles only the instruments whose P&L moved.
TEST(OrderView, IncrementalUpdatesMatchAFullRebuild) {
    const std::optional<std::string> instruments[] = {"AAPL", "MSFT", std::nullopt};
    const char* statuses[] = {"WORKING", "FILLED", "CANCELED", "PARTIAL"};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&random](int n) {
            return static_cast<int>(random() % static_cast<unsigned>(n));
        };
        std::map<std::string, Order> latest;
        SeenOrders seen;
        OrderView view;
        for (int step = 0; step < 80; ++step) {
            std::vector<Order> batch;
            for (int n = 1 + pick(3); n > 0; --n) {
                const std::string key = "k" + std::to_string(pick(12));
                Order order = latest.contains(key)
                                  ? latest[key]
                                  : fill(key, pick(2) ? "OPENING" : "CLOSING", "WORKING",
                                         "t" + std::to_string(pick(6)), 10.0 + pick(5));
                if (!latest.contains(key) || pick(10) == 0) {
                    order.instrument = instruments[pick(3)];
                }
                if (pick(8) == 0) {
                    order.transaction_time = "t" + std::to_string(pick(6));
                }
                order.status = statuses[pick(4)];
                order.filled_quantity = 5.0 * (1 + pick(3));
                order.average_price = 10.0 + pick(5);
                latest[key] = order;
                batch.push_back(order);
            }
            if (step == 30) {  // a burst too big to work in: the view sorts from scratch
                for (int i = 0; i < 300; ++i) {
                    batch.push_back(fill("bulk" + std::to_string(i), "OPENING", "FILLED",
                                         "t" + std::to_string(pick(6)), 10.0));
                }
            }
            merge_orders(seen, batch, {});
            if (step == 60 && seed % 5 == 0) {  // more moves than the log keeps
                for (int i = 0; i < 5000; ++i) {
                    Order moved = latest["k" + std::to_string(i % 12)];
                    moved.transaction_time = "t" + std::to_string(pick(6));
                    if (moved.order_chain_id) {
                        latest[*moved.order_chain_id] = moved;
                        merge_orders(seen, {moved}, {});
                    }
                }
            }
            refresh_order_view(view, seen);
            const auto expected = sorted_orders(seen);
            ASSERT_EQ(view.sorted, expected) << "step " << step;
            ASSERT_EQ(view.pnl, realized_pnl(expected)) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace velquor::app
