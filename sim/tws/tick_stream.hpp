#pragma once

#include <string>

#include "tws/quote.hpp"

namespace velquor::sim {

// The tickPrice/tickSize/tickString/tickGeneric messages of one top-of-book subscription. A
// delayed subscription carries the same values on the delayed tick ids.

/// Everything a new subscription starts with: bid, ask and last each with its size, high,
/// low, close, open, volume, the last trade's time and "not halted".
std::string quote_burst(int request_id, const Quote& quote, bool delayed);

/// The ticks for what `change` moved: a price with its size, a size alone, or a trade (last,
/// last size, volume, time, and a new high or low).
std::string quote_ticks(int request_id, const Quote& quote, const QuoteChange& change,
                        bool delayed);

}  // namespace velquor::sim
