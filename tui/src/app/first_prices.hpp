#pragma once

#include <map>
#include <optional>
#include <string>

#include "model/price_quote.hpp"

namespace velquor::app {

/// The first price seen for each symbol in this run of the program, the base of the
/// watchlist's change column. A price is a quote's last price, else the middle of its bid and
/// ask. Kept across reconnects: a dropped stream must not reset the day's change.
class FirstPrices {
  public:
    /// Remembers the price of `quote` (the symbol's merged quote) unless its symbol has one.
    void note(const PriceQuote& quote);

    /// The first price of `symbol`, if one was seen.
    std::optional<double> of(const std::string& symbol) const;

    /// How far `quote`'s price moved from its symbol's first price; absent without either.
    std::optional<double> change(const PriceQuote& quote) const;

  private:
    std::map<std::string, double> first_;
};

}  // namespace velquor::app
