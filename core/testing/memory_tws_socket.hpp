#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ibkr/tws/connection.hpp"
#include "ibkr/tws/framing.hpp"

namespace velquor::testing_support {

/// One TWS message: its fields, each ended by a zero byte, framed with its length.
inline std::string framed_fields(std::initializer_list<std::string_view> fields) {
    std::string payload;
    for (const std::string_view field : fields) {
        payload += field;
        payload += '\0';
    }
    return tws::frame(payload);
}

/// A TWS peer in memory: reads give `bytes` in chunks of at most `chunk`, the first `open`
/// bytes at once, the rest once released, then the end of the stream. Reads with a time-out
/// (the handshake) never wait for the release; writes go nowhere.
class MemoryTwsSocket final : public tws::Socket {
  public:
    MemoryTwsSocket(std::string bytes, std::size_t open, std::size_t chunk)
        : bytes_(std::move(bytes)), open_(std::min(open, bytes_.size())), chunk_(chunk) {}

    Result<void> write_all(std::span<const char>) override { return {}; }

    Result<std::size_t> read_some(std::span<char> into,
                                  std::optional<std::chrono::milliseconds> timeout) override {
        std::unique_lock lock(mutex_);
        if (!timeout) {
            changed_.wait(lock, [this] { return shut_ || released_ || offset_ < open_; });
        }
        const std::size_t end = released_ ? bytes_.size() : open_;
        if (shut_ || offset_ >= end) {
            return std::size_t{0};
        }
        const std::size_t n = std::min({chunk_, into.size(), end - offset_});
        std::memcpy(into.data(), bytes_.data() + offset_, n);
        offset_ += n;
        return n;
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            shut_ = true;
        }
        changed_.notify_all();
    }

    /// Lets the reads go on past the first `open` bytes to the end.
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::string bytes_;
    const std::size_t open_;
    const std::size_t chunk_;
    std::size_t offset_ = 0;
    bool released_ = false;
    bool shut_ = false;
};

}  // namespace velquor::testing_support
