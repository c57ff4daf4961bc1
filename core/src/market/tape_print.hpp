#pragma once

#include "broker/broker_event.hpp"
#include "market/bounded_ring.hpp"
#include "market/print_side.hpp"

namespace velquor {

/// One print of a symbol's tape with the side it traded on, judged against the quote when
/// it arrived, so that its colour stays as the quote moves on.
struct TapePrint {
    event::TimeAndSale print;
    PrintSide side = PrintSide::Unknown;

    bool operator==(const TapePrint&) const = default;
};

/// A symbol's most recent prints, newest last.
using Tape = BoundedRing<TapePrint>;

}  // namespace velquor
