#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "broker/channel.hpp"
#include "broker/result.hpp"
#include "broker/symbol_match.hpp"

namespace velquor::app {

/// What one symbol search found, or why it failed.
using SearchAnswer = Result<std::vector<SymbolMatch>>;

/// Runs a job away from the main thread; tests replace it to run jobs when they choose.
using SearchLauncher = std::function<void(std::function<void()>)>;

/// The montage's symbol box (`/`): the typed text, the matches of its search and the search
/// under way. Owned by the main thread.
struct SymbolBox {
    /// As typed, ASCII letters upper-cased.
    std::string text;
    /// The first matches of the last answer for `text`.
    std::vector<SymbolMatch> matches;
    /// The picked entry of `matches`.
    std::size_t picked = 0;
    /// An answer for `text` arrived (so an empty `matches` means none were found).
    bool answered = false;
    /// Why the last search for `text` gave nothing.
    std::string message;
    /// When the search for `text` starts: the text has stopped changing by then.
    std::optional<std::chrono::system_clock::time_point> search_due;
    /// The running search's answer. Replaced or dropped when `text` changes or the box
    /// closes, so an answer for an outdated text is never read.
    std::optional<Receiver<SearchAnswer>> answer_rx;
    /// Empty: a detached thread per search.
    SearchLauncher launch;

    bool searching() const { return answer_rx.has_value(); }

    /// Back to an empty box; `launch` stays.
    void clear() {
        text.clear();
        forget_search();
    }

    /// Drops what belongs to the previous text: matches, message, pending and running search.
    void forget_search() {
        matches.clear();
        picked = 0;
        answered = false;
        message.clear();
        search_due.reset();
        answer_rx.reset();
    }
};

}  // namespace velquor::app
