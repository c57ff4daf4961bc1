/*
 * Checks the built-in instrument list and the search over it. The search cases share one catalog
 * and compare whole symbol lists in order, so they depend on the order of the rows as well as on
 * the matching rules.
 */
#include "instrument_catalog.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velquor::dxsim {
namespace {

std::vector<std::string> symbols_for(std::string_view text,
                                     std::vector<std::string> types = {"STOCK", "ETF"}) {
    // Static, so the list is built once and outlives the pointers the search returns into it.
    static const std::vector<SimInstrument> catalog = default_instruments();
    std::vector<std::string> out;
    for (const SimInstrument* inst : search_instruments(catalog, text, types)) {
        out.push_back(inst->symbol);
    }
    return out;
}

TEST(InstrumentCatalog, ListsEachSymbolOnceWithAUsableMarket) {
    const auto catalog = default_instruments();
    EXPECT_GE(catalog.size(), 30u);
    std::set<std::string> symbols;
    std::set<std::int64_t> ids;
    for (const auto& inst : catalog) {
        // insert reports false in second when the value was already there, which is how a
        // duplicate shows.
        EXPECT_TRUE(symbols.insert(inst.symbol).second) << inst.symbol;
        EXPECT_TRUE(ids.insert(inst.id).second) << inst.symbol;
        // book_around leaves out bids that are not above half a tick, so a listed instrument needs
        // a positive bid.
        EXPECT_GT(inst.bid(), 0) << inst.symbol;
        EXPECT_TRUE(inst.type == "STOCK" || inst.type == "ETF") << inst.symbol;
    }
    for (const char* wanted :
         {"AAPL", "MSFT", "MSTR", "MS", "TSLA", "NVDA", "AMZN", "GOOG", "META", "SPY", "GME"}) {
        EXPECT_TRUE(symbols.contains(wanted)) << wanted;
    }
}

TEST(InstrumentCatalog, SearchPutsTheExactSymbolFirstThenPrefixesThenContents) {
    struct Case {
        const char* text;
        std::vector<std::string> types;
        std::vector<std::string> symbols;
    };
    // "T" does not find MSFT because one letter is matched only at the start of a symbol, and "SP"
    // without ETF finds nothing because SPY is one.
    const Case cases[] = {
        {"aa", {"STOCK", "ETF"}, {"AAPL", "AAL"}},
        {"MS", {"STOCK", "ETF"}, {"MS", "MSFT", "MSTR"}},
        {"ms", {"STOCK"}, {"MS", "MSFT", "MSTR"}},
        {"goog", {"STOCK", "ETF"}, {"GOOG", "GOOGL"}},
        {"SP", {"STOCK", "ETF"}, {"SPY"}},
        {"SP", {"STOCK"}, {}},
        {"T", {"STOCK", "ETF"}, {"T", "TSLA"}},
        {"micro", {"STOCK", "ETF"}, {"MSFT", "MSTR", "AMD"}},
        {"apple", {"STOCK", "ETF"}, {"AAPL"}},
        {"OOG", {"STOCK", "ETF"}, {"GOOG", "GOOGL"}},
        {"oo", {"STOCK", "ETF"}, {}},  // too short to look inside names
        {"S&P 500=#1?+x", {"STOCK", "ETF"}, {}},
        {"nothing like it", {"STOCK", "ETF"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(symbols_for(c.text, c.types), c.symbols) << c.text;
    }
}

}  // namespace
}  // namespace velquor::dxsim
