#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velquor {

namespace detail {

using Waker = std::shared_ptr<const std::function<void()>>;

template <class T>
struct ChannelCore {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    int senders = 0;
    bool receiver_alive = true;
    Waker waker;
};

// Called outside the lock: a waker may take locks of its own.
inline void call(const Waker& waker) {
    if (waker) {
        (*waker)();
    }
}

}  // namespace detail

template <class T>
class Receiver;

/// Sending end of an unbounded multi-producer, single-consumer channel. Copy it to add a
/// producer; the channel counts as closed once every copy is gone. Thread-safe.
template <class T>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& other) : core_(other.core_) { attach(); }
    Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Sender() { detach(); }

    /// Queues `value`; false (and the value dropped) when the receiver is gone.
    bool send(T value) const {
        if (!core_) {
            return false;
        }
        detail::Waker waker;
        {
            std::lock_guard lock(core_->mutex);
            if (!core_->receiver_alive) {
                return false;
            }
            // Only the first value of an empty queue wakes: the receiver takes all at once.
            if (core_->queue.empty()) {
                waker = core_->waker;
            }
            core_->queue.push_back(std::move(value));
        }
        core_->ready.notify_one();
        detail::call(waker);
        return true;
    }

    /// True while the receiving end exists.
    bool receiver_alive() const {
        if (!core_) {
            return false;
        }
        std::lock_guard lock(core_->mutex);
        return core_->receiver_alive;
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();

    explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
        attach();
    }
    void attach() {
        if (core_) {
            std::lock_guard lock(core_->mutex);
            ++core_->senders;
        }
    }
    void detach() {
        if (!core_) {
            return;
        }
        bool last = false;
        detail::Waker waker;
        {
            std::lock_guard lock(core_->mutex);
            last = --core_->senders == 0;
            if (last) {
                waker = core_->waker;
            }
        }
        if (last) {
            core_->ready.notify_all();
        }
        core_.reset();
        detail::call(waker);
    }

    std::shared_ptr<detail::ChannelCore<T>> core_;
};

/// What a non-blocking receive found.
enum class TryRecv { Value, Empty, Closed };

/// Receiving end: one owner, movable, not copyable. Dropping it makes every `send` fail.
template <class T>
class Receiver {
public:
    Receiver() = default;
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    /// Takes the next value without waiting. `Closed` means empty with every sender gone.
    TryRecv try_recv(T& out) {
        if (!core_) {
            return TryRecv::Closed;
        }
        std::lock_guard lock(core_->mutex);
        if (!core_->queue.empty()) {
            out = std::move(core_->queue.front());
            core_->queue.pop_front();
            return TryRecv::Value;
        }
        return core_->senders == 0 ? TryRecv::Closed : TryRecv::Empty;
    }

    /// Waits for the next value; nothing once the queue is empty and every sender is gone.
    std::optional<T> recv() {
        if (!core_) {
            return std::nullopt;
        }
        std::unique_lock lock(core_->mutex);
        core_->ready.wait(lock, [this] { return !core_->queue.empty() || core_->senders == 0; });
        if (core_->queue.empty()) {
            return std::nullopt;
        }
        T value = std::move(core_->queue.front());
        core_->queue.pop_front();
        return value;
    }

    bool valid() const { return core_ != nullptr; }

    /// Calls `waker` whenever a value arrives in the empty queue, and when the last sender
    /// goes, on the sending thread: for a receiver that waits for something else as well (a
    /// console) and must hear of news at once. Called right away when values already wait.
    /// An empty function removes the waker.
    void set_waker(std::function<void()> waker) {
        if (!core_) {
            return;
        }
        detail::Waker shared =
            waker ? std::make_shared<const std::function<void()>>(std::move(waker)) : nullptr;
        bool waiting = false;
        {
            std::lock_guard lock(core_->mutex);
            core_->waker = shared;
            waiting = !core_->queue.empty() || core_->senders == 0;
        }
        if (waiting) {
            detail::call(shared);
        }
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();

    explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}

    void close() {
        if (!core_) {
            return;
        }
        std::deque<T> dropped;
        {
            std::lock_guard lock(core_->mutex);
            core_->receiver_alive = false;
            core_->waker.reset();
            dropped.swap(core_->queue);
        }
        core_.reset();
    }

    std::shared_ptr<detail::ChannelCore<T>> core_;
};

/// A new unbounded channel: one sender (copy it for more producers) and its receiver.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto core = std::make_shared<detail::ChannelCore<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace velquor
