#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace velquor::ibkr {

/// The backend's one shutdown boolean, set once by `disconnect` and read by the stream
/// threads. A sleeper waiting on it wakes as soon as it is set.
/// Thread-safety: every member is safe from any thread.
class ShutdownFlag {
public:
    /// Sets the flag and wakes every `wait_for`. Idempotent.
    void set();
    bool is_set() const;
    /// Sleeps up to `duration`; true as soon as the flag is (or already was) set.
    bool wait_for(std::chrono::milliseconds duration) const;
    /// Like `wait_for`, but also returns once `woken()` holds when a `wake` comes.
    bool wait_for(std::chrono::milliseconds duration, const std::function<bool()>& woken) const;
    /// Wakes every sleeper without setting the flag, to look at what it waits for.
    void wake() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace velquor::ibkr
