#pragma once

#include <chrono>
#include <optional>

namespace velquor::ibkr {

/// How long TWS may stay silent before it is asked for its time, and how long it has to
/// answer.
struct ProbeTimings {
    std::chrono::milliseconds quiet{10'000};
    std::chrono::milliseconds answer{5'000};
};

/// What one look at the connection calls for.
enum class ProbeStep {
    Nothing,
    SendProbe,    ///< send reqCurrentTime now
    BecameStale,  ///< the probe went unanswered
    BecameLive,   ///< TWS spoke again after going stale
};

/// The liveness check of one TWS connection: a half-open socket looks exactly like a quiet
/// market, so after `quiet` without a message TWS is asked for its time, and an answer (or
/// anything else) within `answer` shows it is there. One probe at a time.
/// Thread-safety: none; one thread looks.
class LivenessProbe {
public:
    using Clock = std::chrono::steady_clock;

    explicit LivenessProbe(ProbeTimings timings = {}) : timings_(timings) {}

    /// One look at `now`; `last_received` is when TWS last sent anything.
    ProbeStep step(Clock::time_point now, Clock::time_point last_received);

private:
    ProbeTimings timings_;
    std::optional<Clock::time_point> asked_;
    bool stale_ = false;
};

}  // namespace velquor::ibkr
