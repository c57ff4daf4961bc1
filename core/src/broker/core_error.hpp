#pragma once

#include <optional>
#include <string>

namespace velquor {

/// Every failure of the core library. `display()` is the text the application shows after
/// its own prefix ("Buy error: ", "Switch error: ", ...).
struct CoreError {
    enum class Kind { Configuration, Login, Http, WebSocket, Json, Io, LiveAccountGuard };

    Kind kind = Kind::Configuration;
    std::string message;                // every kind but LiveAccountGuard
    std::string account;                // LiveAccountGuard only
    std::optional<bool> paper_money;    // LiveAccountGuard only

    static CoreError configuration(std::string message);
    static CoreError login(std::string message);
    static CoreError http(std::string message);
    static CoreError web_socket(std::string message);
    static CoreError json(std::string error);
    static CoreError io(std::string error);
    static CoreError live_account_guard(std::string account, std::optional<bool> paper_money);

    /// `Io` error for an operating-system error number.
    static CoreError io_errno(int errnum);

    std::string display() const;

    bool operator==(const CoreError&) const = default;
};

/// An operating-system error as text, e.g. "No such file or directory (os error 2)".
std::string os_error_text(int errnum);

}  // namespace velquor
