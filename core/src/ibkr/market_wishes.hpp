#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace velquor::ibkr {

/// One change the application asks of the market data.
struct MarketWish {
    enum class Kind { Quotes, AddDepth, RemoveDepth, AddTrades, RemoveTrades };
    Kind kind = Kind::Quotes;
    std::vector<std::string> symbols;

    bool operator==(const MarketWish&) const = default;
};

/// The mailbox between the application's calls and the market-data thread, which does the
/// blocking work (contract lookups) so the caller never waits for TWS.
/// Thread-safety: every member is safe from any thread.
class MarketWishes {
public:
    void post(MarketWish wish) {
        std::lock_guard lock(mutex_);
        wishes_.push_back(std::move(wish));
    }

    /// Everything posted since the last call, in order.
    std::vector<MarketWish> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(wishes_, {});
    }

private:
    std::mutex mutex_;
    std::vector<MarketWish> wishes_;
};

}  // namespace velquor::ibkr
