#include "ibkr/order_ticket.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace velquor::ibkr {
namespace {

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
        {"stop",
         {"BUY", "STOP", 5, 1.0, "DAY", "DU111"},
         "",
         "",
         std::nullopt,
         "",
         "config error: Unsupported order type: STOP"},
        {"lower-case limit",
         {"BUY", "limit", 5, 1.0, "DAY", "DU111"},
         "",
         "",
         std::nullopt,
         "",
         "config error: Unsupported order type: limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto order = make_tws_order(c.ticket);
        if (c.error) {
            ASSERT_FALSE(order);
            EXPECT_EQ(order.error().display(), c.error);
            continue;
        }
        ASSERT_TRUE(order) << order.error().display();
        EXPECT_EQ(order->action, c.action);
        EXPECT_EQ(order->order_type, c.tws_type);
        EXPECT_EQ(order->lmt_price, c.limit);
        EXPECT_EQ(order->tif, c.tif);
        EXPECT_EQ(order->total_quantity, 5.0);
        EXPECT_EQ(order->account, "DU111");
    }
}

}  // namespace
}  // namespace velquor::ibkr
