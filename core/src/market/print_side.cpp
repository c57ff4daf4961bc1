#include "market/print_side.hpp"

#include <algorithm>
#include <cmath>

namespace velquor {
namespace {

// A print at the ask can arrive as a double a few units in the last place away from the
// quote's ask when the two went through different arithmetic; such prices count as equal.
bool at_or_above(double price, double level) {
    const double tolerance = 1e-9 * std::max({1.0, std::fabs(price), std::fabs(level)});
    return price >= level - tolerance;
}

}  // namespace

PrintSide print_side(std::optional<double> price, const PriceQuote& quote) {
    if (!price) {
        return PrintSide::Unknown;
    }
    if (quote.ask && at_or_above(*price, *quote.ask)) {
        return PrintSide::AtOrAboveAsk;
    }
    if (quote.bid && at_or_above(-*price, -*quote.bid)) {
        return PrintSide::AtOrBelowBid;
    }
    if (quote.bid && quote.ask) {
        return PrintSide::Between;
    }
    return PrintSide::Unknown;
}

std::string_view print_side_name(PrintSide side) {
    switch (side) {
        case PrintSide::AtOrAboveAsk:
            return "AtOrAboveAsk";
        case PrintSide::AtOrBelowBid:
            return "AtOrBelowBid";
        case PrintSide::Between:
            return "Between";
        case PrintSide::Unknown:
            return "Unknown";
    }
    return "Unknown";
}

}  // namespace velquor
