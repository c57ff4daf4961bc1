#include "ibkr/shutdown_flag.hpp"

namespace velquor::ibkr {

void ShutdownFlag::set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

bool ShutdownFlag::is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool ShutdownFlag::wait_for(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration, [this] { return set_; });
}

bool ShutdownFlag::wait_for(std::chrono::milliseconds duration,
                           const std::function<bool()>& woken) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, duration, [&] { return set_ || woken(); });
    return set_;
}

void ShutdownFlag::wake() const {
    // Taking the lock first means a sleeper between its check and its wait cannot miss this.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

}  // namespace velquor::ibkr
