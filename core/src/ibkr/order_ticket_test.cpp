/*
 * Checks which TWS order each ticket produces, or which error text it gives. The first two tests
 * run tables of text tickets, one for side, type and time in force and one for stop prices. The
 * last uses the application's typed ticket to show that it reaches the same rules. Order type,
 * prices and errors are compared exactly, because the spelling is part of what TWS receives.
 */
#include "ibkr/order_ticket.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace velquor::ibkr {
namespace {

// A row describes either a success or a failure. In failure rows the expected order fields are
// placeholders that the loop does not read.
struct TicketCase {
    const char* name;
    OrderTicket ticket;
    // Either the order TWS gets (action, type, limit, tif) or the error text.
    const char* action;
    const char* tws_type;
    std::optional<double> limit;
    const char* tif;
    const char* error;
};

TEST(OrderTicket, SideTypeAndTimeInForceBecomeTheTwsOrder) {
    // The tickets are filled by position, so they depend on the field order of OrderTicket. The
    // stop price comes last and is left out here, which makes it absent.
    const TicketCase cases[] = {
        {"market buy",
         {"BUY", "MARKET", 5, std::nullopt, "DAY", "DU111"},
         "BUY",
         "MKT",
         std::nullopt,
         "DAY",
         nullptr},
        {"market ignores a limit",
         {"BUY", "MARKET", 5, 99.5, "GTC", "DU111"},
         "BUY",
         "MKT",
         std::nullopt,
         "GTC",
         nullptr},
        {"limit sell",
         {"SELL", "LIMIT", 5, 150.25, "IOC", "DU111"},
         "SELL",
         "LMT",
         150.25,
         "IOC",
         nullptr},
        {"lower-case buy sells",
         {"buy", "LIMIT", 5, 150.25, "DAY", "DU111"},
         "SELL",
         "LMT",
         150.25,
         "DAY",
         nullptr},
        {"any other side sells",
         {"SHORT", "MARKET", 5, std::nullopt, "DAY", "DU111"},
         "SELL",
         "MKT",
         std::nullopt,
         "DAY",
         nullptr},
        {"GTD is sent as DAY",
         {"BUY", "LIMIT", 5, 1.0, "GTD", "DU111"},
         "BUY",
         "LMT",
         1.0,
         "DAY",
         nullptr},
        {"OPG is sent as DAY",
         {"BUY", "LIMIT", 5, 1.0, "OPG", "DU111"},
         "BUY",
         "LMT",
         1.0,
         "DAY",
         nullptr},
        {"lower-case gtc is DAY",
         {"BUY", "LIMIT", 5, 1.0, "gtc", "DU111"},
         "BUY",
         "LMT",
         1.0,
         "DAY",
         nullptr},
        {"limit without price",
         {"BUY", "LIMIT", 5, std::nullopt, "DAY", "DU111"},
         "",
         "",
         std::nullopt,
         "",
         "config error: Limit price required for LIMIT orders"},
        {"stop with a limit but no stop price",
         {"BUY", "STOP", 5, 1.0, "DAY", "DU111"},
         "",
         "",
         std::nullopt,
         "",
         "config error: Stop price required for STOP orders"},
        {"lower-case limit",
         {"BUY", "limit", 5, 1.0, "DAY", "DU111"},
         "",
         "",
         std::nullopt,
         "",
         "config error: Unsupported order type: limit"},
    };
    for (const auto& c : cases) {
        // Adds the row's name to any failure inside this turn of the loop.
        SCOPED_TRACE(c.name);
        const auto order = make_tws_order(c.ticket);
        // A null error text marks a row that must succeed. Failure rows stop here, since there is
        // no order to inspect.
        if (c.error) {
            ASSERT_FALSE(order);
            EXPECT_EQ(order.error().display(), c.error);
            continue;
        }
        ASSERT_TRUE(order) << order.error().display();
        EXPECT_EQ(order->action, c.action);
        EXPECT_EQ(order->order_type, c.tws_type);
        // Compares optionals, so the market row with a limit of 99.5 passes only if the price was
        // dropped, not merely set to 0.
        EXPECT_EQ(order->lmt_price, c.limit);
        EXPECT_EQ(order->tif, c.tif);
        EXPECT_EQ(order->total_quantity, 5.0);
        EXPECT_EQ(order->account, "DU111");
    }
}

TEST(OrderTicket, StopOrdersSendTheStopPriceAsAuxPrice) {
    // Has its own row type because it must check the aux price, and side and time in force are the
    // same in every row.
    struct Case {
        const char* name;
        OrderTicket ticket;
        const char* tws_type;  // or the error text
        std::optional<double> limit;
        std::optional<double> aux;
    };
    // Fixes side, quantity, time in force and account, so a row shows only the type and its two
    // prices, limit first and stop second.
    const auto stop = [](const char* type, std::optional<double> limit,
                         std::optional<double> stop_price) {
        return OrderTicket{"SELL", type, 5, limit, "GTC", "DU111", stop_price};
    };
    // "stop limit" uses different values, 98.25 and 98.5, so swapping limit and stop would be
    // noticed. The rows with a superfluous price expect it to be absent from the TWS order.
    const Case cases[] = {
        {"stop", stop("STOP", std::nullopt, 98.5), "STP", std::nullopt, 98.5},
        {"stop ignores a limit", stop("STOP", 97.0, 98.5), "STP", std::nullopt, 98.5},
        {"stop limit", stop("STOP_LIMIT", 98.25, 98.5), "STP LMT", 98.25, 98.5},
        {"limit ignores a stop", stop("LIMIT", 98.25, 98.5), "LMT", 98.25, std::nullopt},
        {"market ignores both", stop("MARKET", 98.25, 98.5), "MKT", std::nullopt, std::nullopt},
        {"stop without stop price", stop("STOP", std::nullopt, std::nullopt),
         "config error: Stop price required for STOP orders", {}, {}},
        {"stop limit without stop price", stop("STOP_LIMIT", 98.25, std::nullopt),
         "config error: Stop price required for STOP_LIMIT orders", {}, {}},
        {"stop limit without limit price", stop("STOP_LIMIT", std::nullopt, 98.5),
         "config error: Limit price required for STOP_LIMIT orders", {}, {}},
        {"the wire's own name is not a ticket type", stop("STP", std::nullopt, 98.5),
         "config error: Unsupported order type: STP", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto order = make_tws_order(c.ticket);
        // The expected type doubles as the error text, and the "config error" prefix, which no TWS
        // type has, tells the two apart.
        if (std::string_view(c.tws_type).starts_with("config error")) {
            ASSERT_FALSE(order);
            EXPECT_EQ(order.error().display(), c.tws_type);
            continue;
        }
        ASSERT_TRUE(order) << order.error().display();
        EXPECT_EQ(order->order_type, c.tws_type);
        EXPECT_EQ(order->lmt_price, c.limit);
        EXPECT_EQ(order->aux_price, c.aux);
        EXPECT_EQ(order->action, "SELL");
        EXPECT_EQ(order->tif, "GTC");
    }
}

// One ticket is reused and changed step by step, so each part depends on the values left by the
// one before.
TEST(OrderTicket, TypedTicketsCarryTheirStopPrice) {
    velquor::OrderTicket ticket;
    ticket.symbol = "AAPL";
    ticket.side = OrderSide::Sell;
    ticket.quantity = 10;
    ticket.stop_price = 180.5;
    ticket.limit_price = 180.0;

    ticket.kind = OrderKind::StopLimit;
    const auto stop_limit = make_tws_order(ticket, "DU111");
    ASSERT_TRUE(stop_limit) << stop_limit.error().display();
    EXPECT_EQ(stop_limit->order_type, "STP LMT");
    // The limit of 180.0 and the stop of 180.5 must land in separate fields; a stop price lost by
    // the typed overload would give an error instead.
    EXPECT_EQ(stop_limit->lmt_price, 180.0);
    EXPECT_EQ(stop_limit->aux_price, 180.5);

    // The limit price of 180.0 is still set, and a plain stop must be accepted despite it.
    ticket.kind = OrderKind::Stop;
    const auto stop = make_tws_order(ticket, "DU111");
    ASSERT_TRUE(stop) << stop.error().display();
    EXPECT_EQ(stop->order_type, "STP");
    EXPECT_EQ(stop->aux_price, 180.5);
    EXPECT_EQ(stop->account, "DU111");

    // The kind is still Stop, so removing the stop price must bring the same error as a text
    // ticket. The remaining limit price does not stand in for it.
    ticket.stop_price.reset();
    const auto missing = make_tws_order(ticket, "DU111");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "config error: Stop price required for STOP orders");
}

}  // namespace
}  // namespace velquor::ibkr
