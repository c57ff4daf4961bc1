/*
 * Checks the conversion from TWS orders to application orders, first the text tables one by one
 * and then whole orders. The table tests loop over pairs of input and expected text, while the
 * order tests start from limit_order and change only what they examine. Both ways of calling
 * to_order are covered, with and without a status message.
 */
#include "ibkr/order_conversion.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace velquor::ibkr {
namespace {

// One row of a text table: what TWS sends and what the application should show for it.
struct TextCase {
    const char* tws;
    const char* shown;
};

TEST(OrderConversion, StatusTableIsExactAndCaseSensitive) {
    const TextCase cases[] = {
        {"ApiPending", "PENDING"},
        {"PendingSubmit", "PENDING"},
        {"PreSubmitted", "PENDING"},
        {"Submitted", "WORKING"},
        {"Filled", "FILLED"},
        {"Cancelled", "CANCELLED"},
        {"ApiCancelled", "CANCELLED"},
        {"Inactive", "REJECTED"},
        {"PendingCancel", "PendingCancel"},  // not in the table: unchanged
        {"submitted", "submitted"},          // the table is case-sensitive
        {"", ""},
    };
    for (const auto& c : cases) {
        // The streamed input names the failing row, since every row shares this one assertion.
        EXPECT_EQ(order_status_text(c.tws), c.shown) << c.tws;
    }
}

TEST(OrderConversion, OrderTypeTableKeepsUnknownTypes) {
    // "TRAIL" and "lmt" match no entry, the second only because of its case, so both must come
    // back untouched.
    const TextCase cases[] = {
        {"MKT", "MARKET"},         {"LMT", "LIMIT"},   {"STP", "STOP"},
        {"STP LMT", "STOP_LIMIT"}, {"TRAIL", "TRAIL"}, {"lmt", "lmt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(order_type_text(c.tws), c.shown) << c.tws;
    }
}

TEST(OrderConversion, TimeInForceOutsideGtcIocGtdIsDay) {
    // Unlike the status and type tables, this one has no pass-through: "FOK" and even the empty
    // text become DAY.
    const TextCase cases[] = {
        {"GTC", "GTC"}, {"IOC", "IOC"}, {"GTD", "GTD"}, {"DAY", "DAY"},
        {"OPG", "DAY"}, {"FOK", "DAY"}, {"gtc", "DAY"}, {"", "DAY"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(time_in_force_text(c.tws), c.shown) << c.tws;
    }
}

// Builds the shared sample order. Its action, type, time in force and status all differ from the
// text the application shows, so a field copied without conversion would fail the comparison.
tws::OpenOrder limit_order(int order_id, long long perm_id) {
    tws::OpenOrder o;
    o.order_id = order_id;
    o.contract = tws::stock_contract("MSFT");
    o.contract.con_id = 272093;
    o.order.order_id = order_id;
    o.order.perm_id = perm_id;
    o.order.action = "SSHORT";
    o.order.total_quantity = 10;
    o.order.order_type = "LMT";
    o.order.lmt_price = 500.0;
    o.order.tif = "OPG";
    o.order.account = "DU111";
    o.state.status = "PreSubmitted";
    return o;
}

TEST(OrderConversion, OpenOrderWithoutStatusUsesItsOwnStatusAndNoFills) {
    // The fill fields are left unset here because no status message is passed. The permId 9001
    // appears nowhere, since the order id 42 is not 0.
    Order expected;
    expected.account = "DU111";
    expected.order_id = "42";
    expected.order_chain_id = "42";
    expected.order_type = "LIMIT";
    expected.instrument = "MSFT";
    expected.status = "PENDING";
    expected.side = "SELL";  // every action but BUY sells
    expected.tif = "DAY";    // OPG
    expected.time_in_force = "DAY";
    expected.quantity = 10;
    expected.limit_price = 500.0;
    EXPECT_EQ(to_order(limit_order(42, 9001)), expected);
}

TEST(OrderConversion, StatusMessageSuppliesStatusFillsAndAPositiveAveragePrice) {
    tws::OrderStatus partial;
    partial.order_id = 42;
    partial.status = "Submitted";
    partial.filled = 4;
    partial.remaining = 6;
    partial.avg_fill_price = 500.0;
    // The order itself says "PreSubmitted", so WORKING can only come from the status message.
    const auto order = to_order(limit_order(42, 9001), &partial);
    EXPECT_EQ(order.status, "WORKING");
    EXPECT_EQ(order.filled_quantity, 4.0);
    EXPECT_EQ(order.remaining_quantity, 6.0);
    EXPECT_EQ(order.average_price, 500.0);

    // Copied from the partial fill and then reset to nothing filled, to separate two kinds of
    // zero: a filled quantity of 0 is a fact and is kept, while an average price of 0 is dropped.
    tws::OrderStatus unfilled = partial;
    unfilled.status = "Inactive";
    unfilled.filled = 0;
    unfilled.remaining = 10;
    unfilled.avg_fill_price = 0;
    const auto rejected = to_order(limit_order(42, 9001), &unfilled);
    EXPECT_EQ(rejected.status, "REJECTED");
    EXPECT_EQ(rejected.filled_quantity, 0.0);
    EXPECT_EQ(rejected.average_price, std::nullopt) << "an average price of 0 is no price";
}

// TWS sends a limit price of 0, not an empty field, with orders that have none.
TEST(OrderConversion, OnlyOrderTypesWithALimitKeepTheLimitPrice) {
    // The last row sends no price for a type that may have one: the result stays absent and is not
    // turned into 0.
    const struct {
        const char* type;
        std::optional<double> sent;
        std::optional<double> kept;
    } cases[] = {
        {"MKT", 0.0, std::nullopt},     {"STP", 0.0, std::nullopt},
        {"TRAIL", 0.0, std::nullopt},   {"MOC", 0.0, std::nullopt},
        {"LMT", 500.0, 500.0},          {"STP LMT", 499.5, 499.5},
        {"TRAIL LIMIT", 498.0, 498.0},  {"LOC", 501.0, 501.0},
        {"LMT", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        tws::OpenOrder o = limit_order(42, 9001);
        o.order.order_type = c.type;
        o.order.lmt_price = c.sent;
        EXPECT_EQ(to_order(o).limit_price, c.kept) << c.type;
    }
}

// Orders entered by hand in TWS all carry order id 0; only their permId tells them apart.
TEST(OrderConversion, OrderIdZeroIsIdentifiedByPermId) {
    EXPECT_EQ(order_id_text(42, 9001), "42");
    EXPECT_EQ(order_id_text(0, 9001), "9001");
    // Only id 0 switches to the permId, so a negative id is still printed as it is.
    EXPECT_EQ(order_id_text(-3, 9001), "-3");

    // The chain id is checked as well because it is copied from the order id text; two chains
    // named "0" would merge the orders again.
    const auto first = to_order(limit_order(0, 2000001));
    const auto second = to_order(limit_order(0, 2000002));
    EXPECT_EQ(first.order_id, "2000001");
    EXPECT_EQ(first.order_chain_id, "2000001");
    EXPECT_EQ(second.order_id, "2000002");
    EXPECT_EQ(second.order_chain_id, "2000002");
}

}  // namespace
}  // namespace velquor::ibkr
