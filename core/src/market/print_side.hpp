#pragma once

#include <optional>
#include <string_view>

#include "model/price_quote.hpp"

namespace velquor {

/// Where a print traded against the quote of its moment: buyers lifting the ask, sellers
/// hitting the bid, inside the spread, or not known.
enum class PrintSide { AtOrAboveAsk, AtOrBelowBid, Between, Unknown };

/// The side of a print at `price` against `quote`, checked in this order: no price is
/// Unknown; at or above a known ask is AtOrAboveAsk; at or below a known bid is AtOrBelowBid;
/// with both known it is Between; otherwise Unknown.
PrintSide print_side(std::optional<double> price, const PriceQuote& quote);

/// "AtOrAboveAsk", "AtOrBelowBid", "Between" or "Unknown".
std::string_view print_side_name(PrintSide side);

}  // namespace velquor
