#include "app/session/run.hpp"

#include "app/account_switcher/account_switcher.hpp"
#include "app/config_screen/config_screen.hpp"
#include "app/session/main_loop.hpp"
#include "app/session/pass_wait.hpp"
#include "app/main_screen/main_screen.hpp"
#include "app/order_entry/order_entry.hpp"
#include "app/session/screen.hpp"
#include "app/symbol_box/symbol_box_keys.hpp"
#include "app/trading/hotkeys.hpp"
#include "app/trading/panic_keys.hpp"

namespace velquor::app {

bool dispatch_key(App& app, const term::KeyEvent& key) {
    if (key.kind != term::KeyEventKind::Press) {
        return false;
    }
    // A panic question holds only for the very next key, and only on the main screen.
    if (app.panic_pending && !(app.mode == Mode::Main && answers_panic_question(app, key))) {
        void_panic_question(app);
    }
    switch (app.mode) {
        case Mode::Main:
            return handle_main_key(app, key);
        case Mode::OrderEntry:
            handle_order_key(app, key);
            return false;
        case Mode::AccountSwitch:
            handle_switch_key(app, key);
            return false;
        case Mode::ConfigEdit:
            handle_config_key(app, key);
            return false;
        case Mode::SymbolBox:
            handle_symbol_box_key(app, key);
            return false;
    }
    return false;
}

namespace {

using Input = std::expected<std::optional<term::Event>, term::TermError>;

Input wait_for_input(App& app, const ReadInput& read_input,
                     std::chrono::steady_clock::time_point started) {
    const std::chrono::milliseconds refresh(app.refresh_ms);
    if (!app.services.wake) {
        return read_input(refresh, false);
    }
    Input input = read_input(idle_wait(app), true);
    if (!input || *input) {
        return input;
    }
    // Woken by news or by the clock: either way no pass starts sooner than `refresh_ms` after
    // the last, so a busy stream's events are taken in batches as before. Keys still come at
    // once.
    const auto since = std::chrono::steady_clock::now() - started;
    if (since >= refresh) {
        return input;
    }
    return read_input(std::chrono::ceil<std::chrono::milliseconds>(refresh - since), false);
}

}  // namespace

std::expected<bool, term::TermError> run_pass(App& app, term::Terminal& terminal,
                                              const ReadInput& read_input,
                                              std::string_view version) {
    const auto started = std::chrono::steady_clock::now();
    prepare_pass(app);
    if (app.needs_draw) {
        if (auto drawn =
                terminal.draw([&](term::Frame& frame) { draw_screen(app, version, frame); });
            !drawn) {
            return std::unexpected(drawn.error());
        }
        app.needs_draw = false;
    }
    const auto input = wait_for_input(app, read_input, started);
    if (!input) {
        return std::unexpected(input.error());
    }
    if (!*input) {
        return false;
    }
    app.needs_draw = true;  // a key or a resize
    if (const auto* key = std::get_if<term::KeyEvent>(&**input)) {
        return dispatch_key(app, *key);
    }
    return false;  // a resize: the next draw follows the new size
}

term::TermStatus run_loop(App& app, term::Terminal& terminal, const ReadInput& read_input,
                          std::string_view version) {
    while (true) {
        const auto quit = run_pass(app, terminal, read_input, version);
        if (!quit) {
            return std::unexpected(quit.error());
        }
        if (*quit) {
            // Quitting must not lose journal rows: let the logger drain, within bounds.
            auto logger = std::move(app.order_logger);
            app.order_logger.reset();
            if (logger) {
                // The wait below can take seconds: the screen says why it is still there.
                app.status = "Saving order history…";
                (void)terminal.draw(
                    [&](term::Frame& frame) { draw_screen(app, version, frame); });
            }
            drop_connection(app);
            if (logger) {
                (void)logger->finish(std::chrono::seconds(3));
            }
            return {};
        }
    }
}

}  // namespace velquor::app
