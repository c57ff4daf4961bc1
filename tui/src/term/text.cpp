/*
 * Measures, joins and aligns styled text. Widths count cells rather than bytes, so they can differ
 * from the size of the joined text.
 */
#include "term/text.hpp"

#include "term/utf8.hpp"

namespace velquor::term {

std::size_t Span::width() const {
    return display_width(content);
}

std::size_t Line::width() const {
    std::size_t total = 0;
    for (const Span& span : spans) {
        total += span.width();
    }
    return total;
}

std::string Line::text() const {
    std::string out;
    for (const Span& span : spans) {
        out += span.content;
    }
    return out;
}

Line Line::aligned(Alignment value) const& {
    Line out = *this;
    out.alignment = value;
    return out;
}

// Called on a temporary: it reuses the spans instead of copying them.
Line Line::aligned(Alignment value) && {
    alignment = value;
    return std::move(*this);
}

}  // namespace velquor::term
