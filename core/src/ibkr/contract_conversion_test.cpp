/*
 * Pins how TWS contract answers and position rows turn into the model's types. The contract tests
 * start from one complete details value and then blank or spoil single fields, so each fallback
 * shows against a known good result. The position test sends one mixed list through the account
 * filter and checks both what is dropped and how cost is worked out.
 */
#include "ibkr/contract_conversion.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "ibkr/position_conversion.hpp"

namespace velquor::ibkr {
namespace {

tws::ContractDetails aapl_details() {
    tws::ContractDetails d;
    d.contract = tws::stock_contract("AAPL");
    d.contract.con_id = 265598;
    d.contract.primary_exchange = "NASDAQ";
    d.long_name = "APPLE INC";
    d.industry = "Technology";
    d.min_tick = 0.01;
    // The entries are separated by a bare ";" here and by "; " in the expected instrument, so
    // copying the text unchanged would fail the test.
    d.trading_hours = "20250101:CLOSED;20250102:0400-20250102:2000";
    return d;
}

TEST(ContractConversion, DetailsBecomeAnInstrument) {
    Instrument expected;
    expected.id = "265598";
    expected.symbol = "AAPL";
    expected.description = "APPLE INC";
    expected.instrument_type = "STK";
    expected.currency = "USD";
    expected.price_increment = 0.01;
    expected.trading_hours = "20250101:CLOSED; 20250102:0400-20250102:2000";
    EXPECT_EQ(to_instrument(aapl_details()), expected);
}

TEST(ContractConversion, OptionalInstrumentFieldsNeedUsableValues) {
    auto d = aapl_details();
    d.long_name.clear();
    // A minimum tick of 0 must leave the increment empty rather than set it to 0.
    d.min_tick = 0;
    d.contract.multiplier = "100";
    d.trading_hours.clear();
    auto instrument = to_instrument(d);
    EXPECT_EQ(instrument.description, "Technology") << "without a long name";
    EXPECT_EQ(instrument.price_increment, std::nullopt);
    EXPECT_EQ(instrument.multiplier, 100.0);
    EXPECT_EQ(instrument.trading_hours, "");

    // A multiplier that does not read as a number leaves the field empty; it does not fail the
    // conversion.
    d.contract.multiplier = "x100";
    EXPECT_EQ(to_instrument(d).multiplier, std::nullopt);
}

TEST(ContractConversion, DescriptionBecomesASymbolMatch) {
    tws::ContractDescription description;
    description.contract = tws::stock_contract("AMD");
    description.contract.con_id = 4391;
    description.contract.primary_exchange = "NASDAQ";
    description.description = "ADVANCED MICRO DEVICES";
    const SymbolMatch expected{"4391", "AMD",    "ADVANCED MICRO DEVICES",
                               "STK",  "NASDAQ", std::nullopt};
    EXPECT_EQ(to_symbol_match(description), expected);

    description.description.clear();
    EXPECT_EQ(to_symbol_match(description).description, std::nullopt);
}

TEST(PositionConversion, OnlyNonZeroPositionsOfTheAccount) {
    auto contract = [](const char* symbol, int con_id) {
        auto c = tws::stock_contract(symbol);
        c.con_id = con_id;
        return c;
    };
    // TSLA drops out for its zero quantity and MSFT for its account, which leaves AAPL and AMD in
    // their input order.
    const std::vector<tws::Position> positions = {
        {"DU111", contract("AAPL", 265598), 100, 150.5},
        {"DU111", contract("TSLA", 76792991), 0, 0.0},
        {"U222", contract("MSFT", 272093), 50, 400.0},
        {"DU111", contract("AMD", 4391), -20, 160.0},
    };
    const auto kept = positions_of(positions, "DU111");
    // Stops the test here on a wrong count, before kept[0] and kept[1] are read.
    ASSERT_EQ(kept.size(), 2u);

    Position aapl;
    aapl.uid = "DU111-265598";
    aapl.account_id = "DU111";
    aapl.symbol = "AAPL";
    aapl.position_key = PositionKey{"265598", "AAPL"};
    aapl.quantity = 100;
    // Cost is the quantity times the average price, 100 * 150.5 = 15050, while cost_basis stays
    // the price of one share.
    aapl.cost = 15050.0;
    aapl.cost_basis = 150.5;
    EXPECT_EQ(kept[0], aapl);
    EXPECT_EQ(kept[1].symbol, "AMD");
    // The quantity keeps its sign, but the cost does not: 20 * 160.0 = 3200.
    EXPECT_EQ(kept[1].quantity, -20.0);
    EXPECT_EQ(kept[1].cost, 3200.0) << "cost uses the size of a short position";
}

}  // namespace
}  // namespace velquor::ibkr
