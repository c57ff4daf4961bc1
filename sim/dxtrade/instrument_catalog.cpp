/*
 * Supplies the simulator's built-in instrument list and searches such a list by text. A search
 * folds the text and each candidate to upper case, sorts the matches into three groups in one pass
 * over the list and joins the groups at the end. The results are pointers into the vector the
 * caller passed in, so that vector must outlive them and must not be resized while they are in
 * use.
 */
#include "instrument_catalog.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace velquor::dxsim {
namespace {

// Folds case byte by byte. The lambda takes unsigned char because std::toupper is undefined for
// negative values, which a plain char can hold for bytes above 127.
std::string upper(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

}  // namespace

// Rows are filled by position: id, symbol, type, description, exchange, price, tick size, and
// whether the shares can be borrowed. Ids and symbols must stay unique, and row order is visible
// to users because a search keeps it within each group: "aa" gives AAPL before AAL. The list is
// returned by value, so a caller can move prices in its own copy.
std::vector<SimInstrument> default_instruments() {
    // The first five are the ones the tests have long known; the rest fill the watchlist.
    return {
        {1001, "AAPL", "STOCK", "Apple Inc.", "NASDAQ", 189.50, 0.01, true},
        {1002, "AAL", "STOCK", "American Airlines Group Inc.", "NASDAQ", 14.20, 0.01, true},
        {1003, "MSFT", "STOCK", "Microsoft Corporation", "NASDAQ", 415.20, 0.01, true},
        {1004, "SPY", "ETF", "SPDR S&P 500 ETF Trust", "NYSE Arca", 512.30, 0.01, true},
        {1005, "GME", "STOCK", "GameStop Corp.", "NYSE", 24.10, 0.01, false},
        {1006, "MS", "STOCK", "Morgan Stanley", "NYSE", 98.40, 0.01, true},
        {1007, "MSTR", "STOCK", "MicroStrategy Inc.", "NASDAQ", 1650.00, 0.01, true},
        {1008, "TSLA", "STOCK", "Tesla Inc.", "NASDAQ", 248.50, 0.01, true},
        {1009, "NVDA", "STOCK", "NVIDIA Corporation", "NASDAQ", 875.30, 0.01, true},
        {1010, "AMZN", "STOCK", "Amazon.com Inc.", "NASDAQ", 178.20, 0.01, true},
        {1011, "GOOG", "STOCK", "Alphabet Inc. Class C", "NASDAQ", 152.60, 0.01, true},
        {1012, "GOOGL", "STOCK", "Alphabet Inc. Class A", "NASDAQ", 151.90, 0.01, true},
        {1013, "META", "STOCK", "Meta Platforms Inc.", "NASDAQ", 495.10, 0.01, true},
        {1014, "AMD", "STOCK", "Advanced Micro Devices Inc.", "NASDAQ", 168.40, 0.01, true},
        {1015, "INTC", "STOCK", "Intel Corporation", "NASDAQ", 42.80, 0.01, true},
        {1016, "NFLX", "STOCK", "Netflix Inc.", "NASDAQ", 610.50, 0.01, true},
        {1017, "ORCL", "STOCK", "Oracle Corporation", "NYSE", 125.70, 0.01, true},
        {1018, "IBM", "STOCK", "International Business Machines Corporation", "NYSE", 190.30, 0.01,
         true},
        {1019, "JPM", "STOCK", "JPMorgan Chase & Co.", "NYSE", 198.60, 0.01, true},
        {1020, "BAC", "STOCK", "Bank of America Corporation", "NYSE", 37.90, 0.01, true},
        {1021, "GS", "STOCK", "The Goldman Sachs Group Inc.", "NYSE", 455.20, 0.01, true},
        {1022, "WMT", "STOCK", "Walmart Inc.", "NYSE", 60.10, 0.01, true},
        {1023, "KO", "STOCK", "The Coca-Cola Company", "NYSE", 61.30, 0.01, true},
        {1024, "PEP", "STOCK", "PepsiCo Inc.", "NASDAQ", 168.90, 0.01, true},
        {1025, "DIS", "STOCK", "The Walt Disney Company", "NYSE", 112.40, 0.01, true},
        {1026, "BA", "STOCK", "The Boeing Company", "NYSE", 185.70, 0.01, true},
        {1027, "F", "STOCK", "Ford Motor Company", "NYSE", 12.10, 0.01, true},
        {1028, "T", "STOCK", "AT&T Inc.", "NYSE", 17.20, 0.01, true},
        {1029, "XOM", "STOCK", "Exxon Mobil Corporation", "NYSE", 117.80, 0.01, true},
        {1030, "CVX", "STOCK", "Chevron Corporation", "NYSE", 155.40, 0.01, true},
        {1031, "PLTR", "STOCK", "Palantir Technologies Inc.", "NYSE", 24.30, 0.01, true},
        {1032, "COIN", "STOCK", "Coinbase Global Inc.", "NASDAQ", 245.00, 0.01, true},
        {1033, "UBER", "STOCK", "Uber Technologies Inc.", "NYSE", 77.50, 0.01, true},
        {1034, "QQQ", "ETF", "Invesco QQQ Trust", "NASDAQ", 440.20, 0.01, true},
        {1035, "IWM", "ETF", "iShares Russell 2000 ETF", "NYSE Arca", 205.60, 0.01, true},
        {1036, "DIA", "ETF", "Dow Jones Industrial Average ETF Trust", "NYSE Arca", 389.10, 0.01,
         true},
    };
}

// An empty `types` matches nothing. An empty `text` matches every instrument of the wanted types,
// since every symbol starts with the empty string.
std::vector<const SimInstrument*> search_instruments(const std::vector<SimInstrument>& instruments,
                                                     std::string_view text,
                                                     const std::vector<std::string>& types) {
    const std::string wanted = upper(text);
    std::vector<const SimInstrument*> exact;
    std::vector<const SimInstrument*> prefix;
    std::vector<const SimInstrument*> inside;
    // The loop variable has to be a reference: the groups keep its address, and a copy would be
    // gone after each round.
    for (const auto& inst : instruments) {
        if (std::ranges::count(types, inst.type) == 0) {
            continue;
        }
        const std::string symbol = upper(inst.symbol);
        // The branches exclude each other, so an instrument lands in one group at most. For "MS",
        // the symbol MS is exact while MSFT and MSTR are prefixes; for "micro", MSFT, MSTR and AMD
        // all match through their descriptions.
        if (symbol == wanted) {
            exact.push_back(&inst);
        } else if (symbol.starts_with(wanted)) {
            prefix.push_back(&inst);
        } else if (wanted.size() >= 3 &&
                   (symbol.find(wanted) != std::string::npos ||
                    upper(inst.description).find(wanted) != std::string::npos)) {
            inside.push_back(&inst);
        }
    }
    // Appending the prefixes before the inner matches is what ranks them.
    exact.insert(exact.end(), prefix.begin(), prefix.end());
    exact.insert(exact.end(), inside.begin(), inside.end());
    return exact;
}

}  // namespace velquor::dxsim
