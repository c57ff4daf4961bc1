#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>

#include "app/app.hpp"
#include "term/event.hpp"
#include "term/key_event.hpp"
#include "term/terminal.hpp"

namespace velquor::app {

/// Waits at most the given time for one console input; nothing on time-out, an error when the
/// console's input failed. When the flag is set, `AppServices::wake` ends the wait early too
/// (nothing is returned then).
using ReadInput = std::function<std::expected<std::optional<term::Event>, term::TermError>(
    std::chrono::milliseconds, bool)>;

/// Hands a key press to the screen of `app.mode`; true means quit. Other kinds are ignored.
bool dispatch_key(App& app, const term::KeyEvent& key);

/// One pass of the main loop: connection result, events, derived state, draw, one input.
/// Returns true when the trader asked to quit; a console error ends the loop.
/// Without `AppServices::wake` the input wait is `refresh_ms`. With it, an idle loop sleeps
/// until a key, news on a channel or `idle_wait`; news within `refresh_ms` of the pass's start
/// waits out that time, so a busy stream still costs one pass per `refresh_ms`.
std::expected<bool, term::TermError> run_pass(App& app, term::Terminal& terminal,
                                              const ReadInput& read_input,
                                              std::string_view version);

/// Passes until quit, then the connection teardown. Returns the first console error.
term::TermStatus run_loop(App& app, term::Terminal& terminal, const ReadInput& read_input,
                          std::string_view version);

}  // namespace velquor::app
