#pragma once

#include "term/style.hpp"

// The fixed looks of the screens. The configuration's theme is not consulted.
namespace velquor::app::theme {

using term::Color;
using term::Style;

inline constexpr Style plain{};
inline constexpr Style white = Style{}.fg(Color::White);
inline constexpr Style white_bold = Style{}.fg(Color::White).bold();
inline constexpr Style gray = Style{}.fg(Color::Gray);
inline constexpr Style dark_gray = Style{}.fg(Color::DarkGray);
inline constexpr Style cyan = Style{}.fg(Color::Cyan);
inline constexpr Style cyan_bold = Style{}.fg(Color::Cyan).bold();
inline constexpr Style green_bold = Style{}.fg(Color::Green).bold();
inline constexpr Style red_bold = Style{}.fg(Color::Red).bold();
inline constexpr Style heading = Style{}.fg(Color::Yellow).bold();
inline constexpr Style selected_row = Style{}.fg(Color::White).bg(Color::Blue).bold();
inline constexpr Style cursor_cell = Style{}.fg(Color::Black).bg(Color::White).bold();
// White on Red, bold: the DISCONNECTED badge and the warnings beside the connection badge.
inline constexpr Style alarm = Style{}.fg(Color::White).bg(Color::Red).bold();
// Titles are drawn in the terminal's own colours, not in their border's.
inline constexpr Style title = Style{}.fg(Color::Default);

/// Black on `background`, bold: badges and chosen options.
constexpr Style badge(Color background) {
    return Style{}.fg(Color::Black).bg(background).bold();
}

/// Green for zero and gains, Red for losses.
constexpr Style gain_loss(double value) {
    return Style{}.fg(value >= 0 ? Color::Green : Color::Red);
}

}  // namespace velquor::app::theme
