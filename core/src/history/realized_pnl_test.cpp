/*
 * Checks the realized profit and loss table through its public entry point, using small hand-built
 * order lists. One helper builds a single-leg order and the other sorts the orders newest first,
 * as the function expects, so tests can list them in reading order. The cases cover lots shared
 * between closing orders, used-up lots, short positions, and orders that must be left out.
 */
#include "history/realized_pnl.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "model/order_identity.hpp"

namespace velquor {
namespace {

// The key goes into the chain id, and the tests look results up by it. The defaults give a
// finished AAPL order, so a test spells out status or symbol only where it matters.
Order fill(std::string key, std::string effect, std::string side, double quantity, double price,
           std::string time, std::string status = "FILLED", std::string symbol = "AAPL") {
    Order o;
    o.order_chain_id = std::move(key);
    o.side = std::move(side);
    o.filled_quantity = quantity;
    o.average_price = price;
    o.transaction_time = std::move(time);
    o.status = std::move(status);
    o.instrument = std::move(symbol);
    OrderLeg leg;
    leg.position_effect = std::move(effect);
    o.legs = std::vector<OrderLeg>{leg};
    return o;
}

// The table's input is newest first; every time here differs.
PnlTable pnl_of(const std::vector<Order>& orders) {
    // These pointers refer to the caller's orders, which stay alive for the whole call; the
    // returned table holds its own keys and numbers.
    std::vector<const Order*> newest_first;
    for (const Order& order : orders) {
        newest_first.push_back(&order);
    }
    std::ranges::sort(newest_first, [](const Order* a, const Order* b) {
        return order_time_text(*a) > order_time_text(*b);
    });
    return realized_pnl(newest_first);
}

// c1 uses all of o1 and 20 of o2, so c2 finds 30 left at 11.00 and its last 10 match nothing.
TEST(RealizedPnl, LotsAreSharedFirstInFirstOutAcrossClosingOrders) {
    const auto pnl = pnl_of({
        fill("o1", "OPENING", "BUY", 100, 10.00, "2024-05-01T10:00:00"),
        fill("o2", "OPENING", "BUY", 50, 11.00, "2024-05-01T10:01:00"),
        fill("c1", "CLOSING", "SELL", 120, 12.00, "2024-05-01T10:02:00"),
        fill("c2", "CLOSING", "SELL", 40, 9.00, "2024-05-01T10:03:00"),
    });
    ASSERT_EQ(pnl.size(), 2u);
    EXPECT_DOUBLE_EQ(pnl.at("c1"), 220.0);  // 100 x 2.00 + 20 x 1.00
    EXPECT_DOUBLE_EQ(pnl.at("c2"), -60.0);   // 30 x -2.00; 10 ignored
}

// c2 comes after c1 has emptied the queue. The instrument did have a lot once, so c2 gets an entry
// of 0 instead of none.
TEST(RealizedPnl, ClosingAfterTheLotsAreUsedUpRealizesZero) {
    const auto pnl = pnl_of({
        fill("o1", "OPENING", "BUY", 100, 10.00, "t1"),
        fill("c1", "CLOSING", "SELL", 100, 12.00, "t2"),
        fill("c2", "CLOSING", "SELL", 50, 13.00, "t3"),
    });
    EXPECT_DOUBLE_EQ(pnl.at("c1"), 200.0);
    ASSERT_TRUE(pnl.contains("c2"));
    EXPECT_DOUBLE_EQ(pnl.at("c2"), 0.0);
}

// The opening quantity is negative, yet the lot counts as 10 units; the gain is (20.00 - 18.50) x
// 10.
TEST(RealizedPnl, BuyingToCoverAShortGainsWhenThePriceFell) {
    const auto pnl = pnl_of({
        fill("o1", "OPENING", "SELL", -10, 20.00, "t1"),
        fill("c1", "CLOSING", "BUY", 10, 18.50, "t2"),
    });
    EXPECT_DOUBLE_EQ(pnl.at("c1"), 15.0);
}

// Each order breaks one condition or supplies the lot for another: o3 does open an MSFT lot, so c2
// is missing because of its status alone, and c3 shows that TSLA cannot draw on it.
TEST(RealizedPnl, OnlyFinishedFillsWithTheRightEffectCount) {
    const auto pnl = pnl_of({
        fill("o1", "OPENING", "BUY", 10, 10.00, "t1", "WORKING"),  // not finished: no lot
        fill("o2", "opening", "BUY", 10, 10.00, "t2"),             // effect is case-sensitive
        fill("c1", "CLOSING", "SELL", 10, 12.00, "t3"),
        fill("o3", "OPENING", "BUY", 10, 10.00, "t4", "FILLED", "MSFT"),
        fill("c2", "CLOSING", "SELL", 5, 11.00, "t5", "PARTIAL", "MSFT"),  // not finished
        fill("c3", "CLOSING", "SELL", 5, 11.00, "t6", "FILLED", "TSLA"),   // no lots for it
    });
    EXPECT_FALSE(pnl.contains("c1"));  // the only AAPL lots were not usable
    EXPECT_FALSE(pnl.contains("c2"));
    EXPECT_FALSE(pnl.contains("c3"));
}

}  // namespace
}  // namespace velquor
