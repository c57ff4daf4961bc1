/*
 * Runs print_side over a table of prices and quotes, covering exact hits, prices through a level,
 * rounding noise, locked markets and missing values. Each row builds a fresh quote from its bid
 * and ask, and its name is printed with the side actually returned when the row fails.
 */
#include "market/print_side.hpp"

#include <optional>

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(PrintSide, AgainstTheQuoteOfItsMoment) {
    struct Case {
        const char* name;
        std::optional<double> price;
        std::optional<double> bid;
        std::optional<double> ask;
        PrintSide side;
    };
    const std::nullopt_t none = std::nullopt;
    // The tolerance is relative, about 1e-8 for prices near 10, so 10.019 against an ask of 10.02
    // is clearly inside the spread while last-place rounding is absorbed. In the locked row the
    // price matches both sides, and the ask wins because it is tested first. With one side
    // missing, a price that does not reach the known side is Unknown, not Between.
    const Case cases[] = {
        {"at the ask", 10.02, 10.00, 10.02, PrintSide::AtOrAboveAsk},
        {"through the ask", 10.05, 10.00, 10.02, PrintSide::AtOrAboveAsk},
        {"at the bid", 10.00, 10.00, 10.02, PrintSide::AtOrBelowBid},
        {"through the bid", 9.90, 10.00, 10.02, PrintSide::AtOrBelowBid},
        {"inside the spread", 10.01, 10.00, 10.02, PrintSide::Between},
        {"a hair under the ask", 10.019, 10.00, 10.02, PrintSide::Between},
        // 0.1 + 0.2 is a few units in the last place above 0.3.
        {"ask a hair above by rounding", 0.3, 0.1, 0.1 + 0.2, PrintSide::AtOrAboveAsk},
        {"bid a hair below by rounding", 0.1 + 0.2, 0.3, 0.4, PrintSide::AtOrBelowBid},
        {"locked market counts as the ask", 10.00, 10.00, 10.00, PrintSide::AtOrAboveAsk},
        {"no price", none, 10.00, 10.02, PrintSide::Unknown},
        {"no quote", 10.01, none, none, PrintSide::Unknown},
        {"only an ask, price under it", 10.01, none, 10.02, PrintSide::Unknown},
        {"only an ask, price at it", 10.02, none, 10.02, PrintSide::AtOrAboveAsk},
        {"only a bid, price over it", 10.01, 10.00, none, PrintSide::Unknown},
        {"only a bid, price at it", 10.00, 10.00, none, PrintSide::AtOrBelowBid},
    };
    for (const Case& c : cases) {
        PriceQuote quote;
        quote.symbol = "AAPL";
        quote.bid = c.bid;
        quote.ask = c.ask;
        quote.last = 55.0;  // the last trade plays no part
        EXPECT_EQ(print_side(c.price, quote), c.side)
            << c.name << ": got " << print_side_name(print_side(c.price, quote));
    }
}

}  // namespace
}  // namespace velquor
