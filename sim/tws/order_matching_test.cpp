/*
 * Checks both matching functions against one fixed quote whose bid, last and ask lie a tick apart,
 * so a wrong choice among the three shows up as a wrong price. Each test runs a table of named
 * orders and prints the case's name when it fails.
 */
#include "tws/order_matching.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace velquor::sim {
namespace {

// Bid 100.00, ask 100.02, last 100.01.
Quote market() {
    // per_unit keeps its default of 100, so a price of 100.05 in a case becomes 10005 ticks.
    Quote q;
    q.bid = 10000;
    q.ask = 10002;
    q.last = 10001;
    return q;
}

// Sets just the fields the cases vary; everything else keeps SimOrder's defaults.
SimOrder order(const char* type, const char* side, std::optional<double> limit,
               std::optional<double> stop, bool triggered = false) {
    SimOrder o;
    o.order_type = type;
    o.action = side;
    o.lmt_price = limit;
    o.aux_price = stop;
    o.triggered = triggered;
    return o;
}

TEST(TwsSimOrderMatching, StopsTriggerWhenTheLastTradeReachesThem) {
    // The cases at the ask only and at the bid only show that the quote's sides don't trigger a
    // stop: a buy stop at 100.02 is 10002 ticks, equal to the ask but above the last of 10001.
    const struct {
        const char* name;
        SimOrder order;
        bool reached;
    } cases[] = {
        {"buy stop above the last", order("STP", "BUY", std::nullopt, 100.05), false},
        {"buy stop at the last", order("STP", "BUY", std::nullopt, 100.01), true},
        {"buy stop below the last", order("STP LMT", "BUY", 100.10, 99.50), true},
        {"buy stop at the ask only", order("STP", "BUY", std::nullopt, 100.02), false},
        {"sell stop below the last", order("STP", "SELL", std::nullopt, 99.95), false},
        {"sell stop at the last", order("STP LMT", "SELL", 99.90, 100.01), true},
        {"sell stop at the bid only", order("STP", "SELL", std::nullopt, 100.00), false},
        {"a limit is no stop", order("LMT", "BUY", 100.05, std::nullopt), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stop_reached(c.order, market()), c.reached) << c.name;
    }
}

TEST(TwsSimOrderMatching, WhatTradesNowAndAtWhichPrice) {
    // Left empty on purpose: it is the expected price of an order that does not trade.
    const std::optional<long long> rests;
    // In the final case the limit of 10050 ticks would trade at 10001, so the missing trigger
    // alone keeps the order resting.
    const struct {
        const char* name;
        SimOrder order;
        std::optional<long long> price;
    } cases[] = {
        {"market", order("MKT", "BUY", std::nullopt, std::nullopt), 10001},
        {"buy limit through the last", order("LMT", "BUY", 100.05, std::nullopt), 10001},
        {"sell limit below the last", order("LMT", "SELL", 100.00, std::nullopt), 10001},
        {"sell limit above the last", order("LMT", "SELL", 100.02, std::nullopt), rests},
        {"buy limit below the bid", order("LMT", "BUY", 99.90, std::nullopt), rests},
        {"stop not yet triggered", order("STP", "SELL", std::nullopt, 100.01), rests},
        {"triggered stop trades at the last", order("STP", "SELL", std::nullopt, 100.01, true),
         10001},
        {"triggered stop limit within its limit",
         order("STP LMT", "BUY", 100.03, 100.01, true), 10001},
        {"triggered stop limit past its limit rests",
         order("STP LMT", "BUY", 99.95, 100.01, true), rests},
        {"untriggered stop limit rests even when its limit is marketable",
         order("STP LMT", "BUY", 100.50, 100.40), rests},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(marketable_price(c.order, market()), c.price) << c.name;
    }
}

}  // namespace
}  // namespace velquor::sim
