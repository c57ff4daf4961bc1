/*
 * Builds one frame in two layers: the main view goes first, then the popup that `app.mode` selects
 * is drawn into the same frame, so the popup lies on top.
 */
#include "app/session/screen.hpp"

#include "app/account_switcher/account_switcher_view.hpp"
#include "app/config_screen/config_view.hpp"
#include "app/main_screen/main_view.hpp"
#include "app/order_entry/order_entry_view.hpp"
#include "app/symbol_box/symbol_box_view.hpp"

namespace velquor::app {
namespace {

// The popup of `app.mode` over the main screen (nothing in `Mode::Main`).
void draw_popup(const App& app, term::Frame& frame) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a mode is added.
    switch (app.mode) {
        case Mode::Main:
            return;
        case Mode::OrderEntry:
            return draw_order_entry(app, frame);
        case Mode::AccountSwitch:
            return draw_account_switcher(app, frame);
        case Mode::ConfigEdit:
            return draw_config(app, frame);
        case Mode::SymbolBox:
            return draw_symbol_box(app, frame);
    }
}

}  // namespace

void draw_screen(App& app, std::string_view version, term::Frame& frame) {
    draw_main_view(app, version, frame);
    draw_popup(app, frame);
}

}  // namespace velquor::app
