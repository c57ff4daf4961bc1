/*
 * Checks the rules that random prints must keep over many draws, and the fixed values of a print
 * at a given price.
 */
#include "trade_prints.hpp"

#include <set>

#include <gtest/gtest.h>

namespace velquor::dxsim {
namespace {

// The seed is fixed, so a failure repeats. Prices can be compared exactly because next_print takes
// them from the same bid() and ask() calls.
TEST(TradePrints, TradeAtTheBidTheAskOrTheMarkInLotsTheirTypeNames) {
    SimInstrument inst;
    inst.price = 20.00;
    inst.tick_size = 0.05;
    std::mt19937_64 random{7};
    std::set<double> prices;
    std::set<std::string> types;
    for (int i = 0; i < 400; ++i) {
        const SimPrint print = next_print(inst, 1'700'000'000'000 + i, random);
        EXPECT_EQ(print.time_ms, 1'700'000'000'000 + i);
        EXPECT_TRUE(print.price == inst.bid() || print.price == inst.ask() ||
                    print.price == inst.price)
            << print.price;
        EXPECT_FALSE(print.exchange.empty());
        if (print.size < 100) {
            EXPECT_EQ(print.type, "ODD_LOT") << print.size;
            EXPECT_GE(print.size, 1);
        } else {
            EXPECT_EQ(print.type, "TRADE") << print.size;
            EXPECT_EQ(static_cast<int>(print.size) % 100, 0) << print.size;
        }
        prices.insert(print.price);
        types.insert(print.type);
    }
    // The loop would also pass if every print were alike; these counts show that bid, ask and
    // mark, and both lot types, really occurred.
    EXPECT_EQ(prices.size(), 3u);
    EXPECT_EQ(types.size(), 2u);
}

TEST(TradePrints, APrintAtAPriceIsOneRoundLotThere) {
    const SimPrint print = print_at(187.25, 5);
    EXPECT_EQ(print.price, 187.25);
    EXPECT_EQ(print.size, 100);
    EXPECT_EQ(print.time_ms, 5);
    EXPECT_EQ(print.type, "TRADE");
}

}  // namespace
}  // namespace velquor::dxsim
