/*
 * Checks how the order table joins status messages to the orders they belong to. Two helpers build
 * the messages, and each test feeds them through apply in the order a stream might deliver them,
 * then looks at the returned order and the number of rows kept. An order must be opened before its
 * status can produce anything.
 */
#include "ibkr/order_table.hpp"

#include <optional>

#include <gtest/gtest.h>

namespace velquor::ibkr {
namespace {

// Sets the id both on the message and on the order inside it; the table takes its key from the
// message's id and the inner permId.
tws::OpenOrder open_order(int order_id, long long perm_id, const char* symbol,
                          const char* status = "Submitted") {
    tws::OpenOrder o;
    o.order_id = order_id;
    o.contract = tws::stock_contract(symbol);
    o.order.order_id = order_id;
    o.order.perm_id = perm_id;
    o.order.action = "BUY";
    o.order.total_quantity = 10;
    o.order.order_type = "LMT";
    o.order.lmt_price = 100.0;
    o.order.tif = "DAY";
    o.order.account = "DU111";
    o.state.status = status;
    return o;
}

// Assumes the total of 10 that open_order sets, so a fill of 10 leaves 0 remaining. The average
// price is 0 until something is filled, as with a real unfilled order.
tws::OrderStatus status(int order_id, long long perm_id, const char* text, double filled) {
    tws::OrderStatus s;
    s.order_id = order_id;
    s.perm_id = perm_id;
    s.status = text;
    s.filled = filled;
    s.remaining = 10 - filled;
    s.avg_fill_price = filled > 0 ? 100.0 : 0.0;
    return s;
}

TEST(OrderTable, StatusOfAnOrderNeverSeenIsIgnored) {
    OrderTable table;
    EXPECT_EQ(table.apply(status(7, 501, "Filled", 10)), std::nullopt);
    EXPECT_EQ(table.apply(tws::OpenOrderEnd{}), std::nullopt);
    EXPECT_EQ(table.apply(tws::ErrorMessage{7, 202, "Order Canceled - reason:", ""}), std::nullopt);
    // None of the ignored events may leave a row behind, not even the status with a valid id.
    EXPECT_EQ(table.size(), 0u);
}

TEST(OrderTable, StatusIsShownWithTheLastOpenOrderOfItsId) {
    OrderTable table;
    const auto opened = table.apply(open_order(7, 501, "AAPL", "PreSubmitted"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, "PENDING");
    EXPECT_EQ(opened->filled_quantity, std::nullopt);

    // The same id and permId give the same key, so this message overwrites the first row instead
    // of adding a second.
    auto replaced = open_order(7, 501, "AAPL");
    replaced.order.total_quantity = 20;  // modified in TWS
    ASSERT_TRUE(table.apply(replaced));

    const auto filled = table.apply(status(7, 501, "Filled", 10));
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->order_id, "7");
    EXPECT_EQ(filled->status, "FILLED");
    EXPECT_EQ(filled->quantity, 20.0) << "the replacing open-order message is the one kept";
    EXPECT_EQ(filled->filled_quantity, 10.0);
    EXPECT_EQ(filled->average_price, 100.0);
    EXPECT_EQ(table.size(), 1u);
}

// Two orders entered by hand in TWS: both arrive with order id 0. Keyed by order id they would
// collapse into one row and a status of either would show the other's symbol.
TEST(OrderTable, HandEnteredOrdersWithIdZeroStayApartByPermId) {
    OrderTable table;
    const auto msft = table.apply(open_order(0, 2000001, "MSFT"));
    const auto tsla = table.apply(open_order(0, 2000002, "TSLA"));
    ASSERT_TRUE(msft && tsla);
    EXPECT_EQ(msft->order_id, "2000001");
    EXPECT_EQ(tsla->order_id, "2000002");
    EXPECT_EQ(msft->order_chain_id, "2000001");
    EXPECT_EQ(tsla->order_chain_id, "2000002");
    EXPECT_EQ(table.size(), 2u);

    // Filling the order opened first shows that the lookup goes by permId and does not simply
    // return the latest row with id 0.
    const auto msft_filled = table.apply(status(0, 2000001, "Filled", 10));
    ASSERT_TRUE(msft_filled);
    EXPECT_EQ(msft_filled->instrument, "MSFT");
    EXPECT_EQ(msft_filled->order_id, "2000001");
    EXPECT_EQ(msft_filled->status, "FILLED");

    const auto tsla_cancelled = table.apply(status(0, 2000002, "Cancelled", 0));
    ASSERT_TRUE(tsla_cancelled);
    EXPECT_EQ(tsla_cancelled->instrument, "TSLA");
    EXPECT_EQ(tsla_cancelled->status, "CANCELLED");

    // Id 0 alone must not match: with two such rows stored, a permId that fits neither still finds
    // nothing.
    EXPECT_EQ(table.apply(status(0, 2000003, "Filled", 10)), std::nullopt)
        << "a third hand-entered order never opened here is unknown";
}

}  // namespace
}  // namespace velquor::ibkr
