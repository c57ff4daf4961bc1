/*
 * Decides from two time stamps whether TWS must be probed, has gone stale or is back, one step per
 * look.
 */
#include "ibkr/liveness_probe.hpp"

namespace velquor::ibkr {

ProbeStep LivenessProbe::step(Clock::time_point now, Clock::time_point last_received) {
    // A message at the very instant of the question already counts as its answer.
    if (asked_ && last_received >= *asked_) {
        asked_.reset();
    }
    if (stale_ && !asked_) {
        stale_ = false;
        return ProbeStep::BecameLive;
    }
    if (!asked_ && now - last_received >= timings_.quiet) {
        asked_ = now;
        return ProbeStep::SendProbe;
    }
    // asked_ stays set while stale, which holds back further probes until TWS speaks.
    if (asked_ && !stale_ && now - *asked_ >= timings_.answer) {
        stale_ = true;
        return ProbeStep::BecameStale;
    }
    return ProbeStep::Nothing;
}

}  // namespace velquor::ibkr
