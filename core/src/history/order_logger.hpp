#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "broker/channel.hpp"
#include "broker/result.hpp"
#include "history/order_journal.hpp"
#include "model/order.hpp"

namespace velquor {

/// Handle of a running "order-logger" thread, which writes every batch it receives into the
/// order history database. Dropping the handle closes the channel without waiting: the thread
/// writes what is queued and ends on its own. Its outcome is success, or the `Io` error whose
/// message names the start step that failed ("Failed to open orders DB: {error}", ...); that
/// failure also goes to the debug log at once as "order logger failed: {message}".
/// Movable, not copyable.
/// Threads: log() and outcome() may run concurrently; finish(), moves and destruction may not.
class OrderLogger {
public:
    OrderLogger(OrderLogger&&) noexcept = default;
    OrderLogger& operator=(OrderLogger&&) noexcept = default;
    OrderLogger(const OrderLogger&) = delete;
    OrderLogger& operator=(const OrderLogger&) = delete;
    /// Closes the channel without waiting; the detached thread drains the queue on its own.
    ~OrderLogger() = default;

    /// Queues one batch and returns at once; silently dropped once the logger has stopped.
    void log(std::string account_id, std::vector<Order> orders) const;

    /// Ready once the thread has closed the database and ended; outlives the handle.
    std::shared_future<Result<void>> outcome() const { return outcome_; }

    /// Closes the channel and waits up to `timeout` for the drain: the outcome, or nothing.
    std::optional<Result<void>> finish(std::chrono::milliseconds timeout);

private:
    friend Result<OrderLogger> start_order_logger(std::filesystem::path path);

    OrderLogger(Sender<OrderBatch> sender, std::shared_future<Result<void>> outcome);

    Sender<OrderBatch> sender_;
    std::shared_future<Result<void>> outcome_;
};

/// Spawns the "order-logger" thread on the database at `path` (see `OrderJournal::open`) and
/// returns its handle. Fails only when the thread cannot be spawned: an `Io` error whose
/// message is "Failed to spawn order-logger thread: {error}".
Result<OrderLogger> start_order_logger(std::filesystem::path path);

}  // namespace velquor
