#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velquor::dxtrade {

/// The counters of one stream thread, for its "[ws/diag]" lines. Owned by that thread alone.
struct StreamDiagnostics {
    using Clock = std::chrono::steady_clock;

    /// Distinct type texts counted one by one; later new ones count together as `kOtherTypes`,
    /// which may make one more entry.
    static constexpr std::size_t kMaxTypeCounts = 64;
    static constexpr std::string_view kOtherTypes = "(other)";
    /// A longer type text is counted by its first bytes (whole characters).
    static constexpr std::size_t kMaxTypeNameBytes = 128;

    /// Messages after a gap of <1 s, 1–5 s, 5–15 s, 15–30 s, 30–60 s, ≥60 s.
    std::array<std::uint64_t, 6> gap_buckets{};
    std::map<std::string, std::uint64_t, std::less<>> type_counts;
    std::uint64_t msgs = 0;
    std::uint64_t pings = 0;
    std::uint64_t bytes = 0;
    Clock::time_point start;
    std::optional<Clock::time_point> last_receive;
    std::optional<Clock::time_point> last_send;

    explicit StreamDiagnostics(Clock::time_point started) : start(started) {}

    /// Records one message received at `now`: its gap bucket (none for the first message),
    /// the counters, and its kind when it has one.
    void record(std::optional<std::string_view> kind, std::uint64_t byte_count,
                Clock::time_point now);

    /// "[ws/diag] {label} session_age=… top_types=[…]" at `now`.
    std::string line(std::string_view label, Clock::time_point now) const;

    /// Whole seconds since the start at `now`.
    std::int64_t session_age(Clock::time_point now) const;
};

}  // namespace velquor::dxtrade
