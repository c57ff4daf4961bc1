/*
 * Keeps the two sides of a book as lists indexed by row position and copies them into depth
 * events. An incoming row picks its side, then inserts, overwrites or deletes at its position. A
 * position that does not fit leaves the book as it was and gives false, so the caller can tell
 * whether there is anything new to send.
 */
#include "ibkr/depth_book.hpp"

namespace velquor::ibkr {

namespace {

constexpr int kAskSide = 0;

DepthLevel level_of(double price, const std::optional<double>& size, const std::string& maker) {
    DepthLevel level{price, size, {}};
    if (!maker.empty()) {
        level.market_makers.push_back(MarketMaker{maker, size});
    }
    return level;
}

}  // namespace

bool DepthBook::apply(const tws::DepthRow& row) {
    auto& side = row.side == kAskSide ? asks_ : bids_;
    // A negative position turns into a huge unsigned value here, so the range checks below refuse
    // it too.
    const auto at = static_cast<std::size_t>(row.position);
    const Row value{row.price, row.size, row.market_maker};
    switch (static_cast<tws::DepthOperation>(row.operation)) {
        case tws::DepthOperation::Insert:
            if (at >= rows_per_side_) {
                return false;
            }
            // A position past the end is pulled back to an append: with 3 rows held and room for
            // 5, an insert at 4 lands at index 3.
            side.insert(side.begin() + static_cast<std::ptrdiff_t>(std::min(at, side.size())),
                        value);
            // An insert into a full side pushes its last row out.
            if (side.size() > rows_per_side_) {
                side.pop_back();
            }
            return true;
        case tws::DepthOperation::Update:
            if (at < side.size()) {
                side[at] = value;
                return true;
            }
            // An update one past the end appends; further out it would leave a gap, so it is
            // refused.
            if (at == side.size() && at < rows_per_side_) {
                side.push_back(value);
                return true;
            }
            return false;
        case tws::DepthOperation::Delete:
            if (at >= side.size()) {
                return false;
            }
            side.erase(side.begin() + static_cast<std::ptrdiff_t>(at));
            return true;
    }
    return false;
}

void DepthBook::clear() {
    bids_.clear();
    asks_.clear();
}

event::Depth DepthBook::to_event(const std::string& symbol) const {
    event::Depth depth{symbol, {}, {}};
    depth.bids.reserve(bids_.size());
    depth.asks.reserve(asks_.size());
    for (const auto& row : bids_) {
        depth.bids.push_back(level_of(row.price, row.size, row.market_maker));
    }
    for (const auto& row : asks_) {
        depth.asks.push_back(level_of(row.price, row.size, row.market_maker));
    }
    return depth;
}

}  // namespace velquor::ibkr
