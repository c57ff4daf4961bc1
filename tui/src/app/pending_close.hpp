#pragma once

#include <chrono>
#include <string>

namespace velquor::app {

/// A whole close waiting for the orders it replaces (cancels sent, not yet finished) or for
/// the positions to show a fill, sent by the main loop once they have.
struct PendingClose {
    /// The account the close was asked for; a switch voids it.
    std::string account;
    std::string symbol;
    /// Asked by flatten: the texts say so.
    bool flatten = false;
    /// When it is given up and the status line says why.
    std::chrono::system_clock::time_point deadline;

    bool operator==(const PendingClose&) const = default;
};

}  // namespace velquor::app
