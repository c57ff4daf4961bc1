/*
 * Builds the errors of the core and words them for display. The factories fill the fields their
 * kind uses and leave the others empty, and `display` later chooses the wording from the kind
 * alone. An operating-system error number is turned into text at once, so the number survives only
 * inside the message.
 */
#include "broker/core_error.hpp"

#include <cstring>
#include <utility>

namespace velquor {

CoreError CoreError::configuration(std::string message) {
    return {Kind::Configuration, std::move(message), {}, {}};
}
CoreError CoreError::login(std::string message) { return {Kind::Login, std::move(message), {}, {}}; }
CoreError CoreError::http(std::string message) { return {Kind::Http, std::move(message), {}, {}}; }
CoreError CoreError::web_socket(std::string message) {
    return {Kind::WebSocket, std::move(message), {}, {}};
}
CoreError CoreError::json(std::string error) { return {Kind::Json, std::move(error), {}, {}}; }
CoreError CoreError::io(std::string error) { return {Kind::Io, std::move(error), {}, {}}; }
// `message` stays empty: `display` composes the whole sentence from the account and the flag.
CoreError CoreError::live_account_guard(std::string account, std::optional<bool> paper_money) {
    return {Kind::LiveAccountGuard, {}, std::move(account), paper_money};
}

CoreError CoreError::io_errno(int errnum) { return io(os_error_text(errnum)); }

std::string os_error_text(int errnum) {
    // Copied into a string straight away, since a later `strerror` call may overwrite the buffer
    // it returns.
    return std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

std::string CoreError::display() const {
    switch (kind) {
        case Kind::Configuration:
            return "config error: " + message;
        case Kind::Login:
            return "login failed: " + message;
        case Kind::Http:
            return "HTTP error: " + message;
        case Kind::WebSocket:
            return "WebSocket error: " + message;
        case Kind::Json:
            return "JSON error: " + message;
        case Kind::Io:
            return "IO error: " + message;
        case Kind::LiveAccountGuard: {
            // An unknown flag prints as None, distinct from Some(false), where the account is
            // known not to be paper.
            const std::string flag =
                paper_money ? (*paper_money ? "Some(true)" : "Some(false)") : "None";
            return "live account guard: account " + account +
                   " is not a paper account (paperMoney=" + flag +
                   "). Set allow_live = true to trade on live accounts.";
        }
    }
    // Reached only when `kind` holds none of the enumerators; leaving out a default label lets
    // compilers warn about an unhandled new kind.
    return message;
}

}  // namespace velquor
