/*
 * Draws the main view first and the popup second, so the popup lies on top.
 */
#include "app/screen.hpp"

#include "app/main_view.hpp"
#include "app/popup_views.hpp"

namespace velquor::app {

void draw_screen(App& app, std::string_view version, term::Frame& frame) {
    draw_main_view(app, version, frame);
    draw_popup(app, frame);
}

}  // namespace velquor::app
