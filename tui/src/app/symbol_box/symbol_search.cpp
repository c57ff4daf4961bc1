/*
 * Turns typing in the symbol box into broker searches without blocking the main loop.
 * `schedule_search` sets a due time, `search_due` reports it to the loop, and
 * `follow_symbol_search` first collects a finished answer and then starts a due search. Only the
 * job runs elsewhere; it owns what it uses and reaches the box through a channel, whose receiver
 * is dropped to discard an outdated search.
 */
#include "app/symbol_box/symbol_search.hpp"

#include <exception>
#include <system_error>
#include <thread>

#include "app/text_input.hpp"

namespace velquor::app {
namespace {

// Nobody joins the thread, so the job must own everything it touches.
void launch_detached(std::function<void()> job) {
    std::thread(std::move(job)).detach();
}

// The search may take seconds (a REST call, a TWS request): it runs on its own thread, which
// holds the broker it was started with.
void start_search(App& app) {
    SymbolBox& box = app.symbol_box;
    if (!app.broker) {
        box.message = "Not connected";
        return;
    }
    auto [sender, receiver] = make_channel<SearchAnswer>();
    auto job = [broker = app.broker, text = trim(box.text), sender = std::move(sender)] {
        try {
            // An exception leaving the thread would end the process, so it travels as a failed
            // answer.
            sender.send(broker->search_symbol(text));
        } catch (const std::exception& e) {
            sender.send(fail(CoreError::configuration(e.what())));
        }
    };
    try {
        box.launch ? box.launch(std::move(job)) : launch_detached(std::move(job));
    } catch (const std::system_error& e) {
        box.message = "Search error: " + CoreError::io(e.code().message()).display();
        return;
    }
    // The answer may come while the loop sleeps with nothing else to do.
    receiver.set_waker(app.services.wake);
    box.answer_rx = std::move(receiver);
}

void take_answer(App& app) {
    SymbolBox& box = app.symbol_box;
    if (!box.answer_rx) {
        return;
    }
    // Only a target for `try_recv`; not read when the channel is empty.
    SearchAnswer answer = fail(CoreError::configuration(""));
    switch (box.answer_rx->try_recv(answer)) {
        case TryRecv::Empty:
            return;
        case TryRecv::Closed:
            answer = fail(CoreError::configuration("the search ended without an answer"));
            break;
        case TryRecv::Value:
            break;
    }
    box.answer_rx.reset();
    // Set for failures too, where `message` tells the reason.
    box.answered = true;
    app.needs_draw = true;
    if (!answer) {
        box.message = "Search error: " + answer.error().display();
        return;
    }
    if (answer->size() > kShownMatches) {
        answer->resize(kShownMatches);
    }
    box.matches = std::move(*answer);
    box.picked = 0;
}

}  // namespace

void schedule_search(App& app) {
    SymbolBox& box = app.symbol_box;
    // Must come first, as it also clears `search_due`. Keys at 0 and 100 ms leave one search, due
    // at 350 ms.
    box.forget_search();
    if (!trim(box.text).empty()) {
        box.search_due = app.services.now() + kSearchSettle;
    }
}

std::optional<std::chrono::system_clock::time_point> search_due(const App& app) {
    if (app.mode != Mode::SymbolBox) {
        return std::nullopt;
    }
    return app.symbol_box.search_due;
}

void follow_symbol_search(App& app) {
    if (app.mode != Mode::SymbolBox) {
        return;
    }
    take_answer(app);
    SymbolBox& box = app.symbol_box;
    if (box.search_due && app.services.now() >= *box.search_due) {
        // Cleared before starting, so a start that fails is not repeated on the next pass.
        box.search_due.reset();
        start_search(app);
        app.needs_draw = true;
    }
}

}  // namespace velquor::app
