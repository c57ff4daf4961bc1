#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "broker/core_error.hpp"

namespace velquor::tws {

namespace detail {

/// The queue between the reader thread (producer) and one subscriber. Thread-safe.
template <class T>
class StreamQueue {
public:
    /// `capacity` 0 keeps every message; otherwise the oldest make room for new ones.
    explicit StreamQueue(std::size_t capacity = 0) : capacity_(capacity) {}

    /// False once the stream has ended or the subscriber has gone.
    bool push(T value) {
        {
            std::lock_guard lock(mutex_);
            if (end_reason_ || dropped_) {
                return false;
            }
            if (capacity_ != 0 && items_.size() >= capacity_) {
                items_.pop_front();
            }
            items_.push_back(std::move(value));
        }
        ready_.notify_all();
        return true;
    }

    /// Ends the stream; items already queued can still be read. The first reason wins.
    void end(CoreError reason) {
        {
            std::lock_guard lock(mutex_);
            if (!end_reason_) {
                end_reason_ = std::move(reason);
            }
        }
        ready_.notify_all();
    }

    void drop() {
        std::lock_guard lock(mutex_);
        dropped_ = true;
        items_.clear();
    }

    bool dropped() const {
        std::lock_guard lock(mutex_);
        return dropped_;
    }

    std::optional<T> pop(std::optional<std::chrono::milliseconds> timeout) {
        std::unique_lock lock(mutex_);
        const auto ready = [this] { return !items_.empty() || end_reason_.has_value(); };
        if (timeout) {
            ready_.wait_for(lock, *timeout, ready);
        } else {
            ready_.wait(lock, ready);
        }
        if (items_.empty()) {
            return std::nullopt;
        }
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }

    /// Like `pop`, but skips to the newest item waiting.
    std::optional<T> pop_newest(std::optional<std::chrono::milliseconds> timeout) {
        auto value = pop(timeout);
        if (value) {
            std::lock_guard lock(mutex_);
            if (!items_.empty()) {
                value = std::move(items_.back());
                items_.clear();
            }
        }
        return value;
    }

    bool ended() const {
        std::lock_guard lock(mutex_);
        return end_reason_.has_value() && items_.empty();
    }

    std::optional<CoreError> end_reason() const {
        std::lock_guard lock(mutex_);
        return end_reason_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
    std::optional<CoreError> end_reason_;
    bool dropped_ = false;
    std::size_t capacity_ = 0;
};

}  // namespace detail

/// The receiving end of a stream of messages pushed by TWS (P&L snapshots, order events).
/// It ends when the connection ends or TWS refuses the request; `end_reason()` then says why.
/// Move-only; one consumer thread at a time. Destroying it cancels the stream.
template <class T>
class Subscription {
public:
    Subscription() = default;
    Subscription(std::shared_ptr<detail::StreamQueue<T>> queue, std::function<void()> on_cancel)
        : queue_(std::move(queue)), on_cancel_(std::move(on_cancel)) {}
    Subscription(Subscription&& other) noexcept
        : queue_(std::move(other.queue_)), on_cancel_(std::exchange(other.on_cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            queue_ = std::move(other.queue_);
            on_cancel_ = std::exchange(other.on_cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    /// Waits for the next message; nullopt once the stream has ended and is drained.
    std::optional<T> next() { return queue_ ? queue_->pop(std::nullopt) : std::nullopt; }

    /// Waits for the next message, then skips to the newest one waiting: for snapshots, where
    /// only the latest counts.
    std::optional<T> newest() { return queue_ ? queue_->pop_newest(std::nullopt) : std::nullopt; }

    /// Like `newest()` but gives up after `timeout`; tell the two apart with `ended()`.
    std::optional<T> newest_for(std::chrono::milliseconds timeout) {
        return queue_ ? queue_->pop_newest(timeout) : std::nullopt;
    }

    /// Like `next()` but gives up after `timeout`; tell the two apart with `ended()`.
    std::optional<T> next_for(std::chrono::milliseconds timeout) {
        return queue_ ? queue_->pop(timeout) : std::nullopt;
    }

    /// True once the stream has ended and every queued message has been read.
    bool ended() const { return !queue_ || queue_->ended(); }

    /// Why the stream ended; nullopt while it runs.
    std::optional<CoreError> end_reason() const {
        return queue_ ? queue_->end_reason() : std::nullopt;
    }

    /// Stops delivery and tells TWS when the stream belongs to a request. Idempotent.
    void cancel() {
        if (queue_) {
            queue_->drop();
            queue_->end(CoreError::configuration("subscription cancelled"));
        }
        if (auto on_cancel = std::exchange(on_cancel_, {})) {
            on_cancel();
        }
    }

private:
    std::shared_ptr<detail::StreamQueue<T>> queue_;
    std::function<void()> on_cancel_;
};

}  // namespace velquor::tws
