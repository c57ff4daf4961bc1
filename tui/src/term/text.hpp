#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "term/style.hpp"

namespace velquor::term {

/// Where a line sits in a row wider than itself.
enum class Alignment : std::uint8_t { Left, Center, Right };

/// A run of text in one style. Each code point takes one cell (see `display_width`).
struct Span {
    std::string content{};
    Style style{};

    Span() = default;
    /// Implicit, so that `{"Bid ", gray}` makes a span.
    template <class Text>
    requires std::convertible_to<Text, std::string_view> Span(Text&& text, Style span_style = {})
        : content(std::string_view{text}), style(span_style) {}

    /// Cells this span takes.
    std::size_t width() const;

    bool operator==(const Span&) const = default;
};

/// One row of styled text. When drawn, `style` covers the whole row of the area the line is
/// drawn in, and each span's style is laid over it. `alignment`, when set, overrides the
/// alignment of the widget that draws the line.
struct Line {
    std::vector<Span> spans{};
    Style style{};
    std::optional<Alignment> alignment{};

    Line() = default;
    /// A line of one span; implicit, so that plain texts serve as table cells and lines.
    template <class Text>
    requires std::convertible_to<Text, std::string_view> Line(Text&& text, Style span_style = {})
        : spans{Span{std::forward<Text>(text), span_style}} {}
    explicit Line(std::vector<Span> line_spans, Style line_style = {})
        : spans(std::move(line_spans)), style(line_style) {}

    /// Cells the whole line takes.
    std::size_t width() const;
    /// The line's text without styles.
    std::string text() const;
    /// This line with `value` as its alignment.
    Line aligned(Alignment value) const&;
    Line aligned(Alignment value) &&;

    bool operator==(const Line&) const = default;
};

}  // namespace velquor::term
