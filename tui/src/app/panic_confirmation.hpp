#pragma once

#include <chrono>
#include <string>

namespace velquor::app {

/// A panic action waiting for the second press of its key.
struct PanicConfirmation {
    std::string action;
    std::string key;
    std::chrono::system_clock::time_point until;
    /// The account whose counts the question showed; a switch voids the question.
    std::string account;
    /// The status line that asked.
    std::string question;

    bool operator==(const PanicConfirmation&) const = default;
};

}  // namespace velquor::app
