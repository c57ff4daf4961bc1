#pragma once

#include "app_fixture.hpp"
#include "screen_probe.hpp"
#include "term/style.hpp"

namespace velquor::app::testing_support {

// Looks spelled out here rather than taken from the theme, so a wrong theme entry shows.
inline const term::Style plain{};
inline const term::Style gray = term::Style{}.fg(term::Color::Gray);
inline const term::Style dark_gray = term::Style{}.fg(term::Color::DarkGray);
inline const term::Style white = term::Style{}.fg(term::Color::White);
inline const term::Style white_bold = term::Style{}.fg(term::Color::White).bold();
inline const term::Style cursor =
    term::Style{}.fg(term::Color::Black).bg(term::Color::White).bold();
inline const term::Style cyan_bold = term::Style{}.fg(term::Color::Cyan).bold();
inline const term::Style green_bold = term::Style{}.fg(term::Color::Green).bold();
inline const term::Style red_bold = term::Style{}.fg(term::Color::Red).bold();
inline term::Style on(term::Color background) {
    return term::Style{}.fg(term::Color::Black).bg(background).bold();
}

/// A popup over the main screen of a connected fake broker.
class PopupViewsTest : public AppFixture {
  protected:
    PopupViewsTest() { connect_fake(); }
};

}  // namespace velquor::app::testing_support
