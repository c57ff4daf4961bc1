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

}  // namespace velquor::ibkr
