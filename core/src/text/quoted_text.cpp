/*
 * Writes a quoted string onto the end of the caller's buffer in one pass over the bytes.
 * append_quoted handles the escapes all syntaxes share and hands each remaining byte to
 * append_other, which picks the form by syntax.
 */
#include "text/quoted_text.hpp"

#include <fmt/format.h>

namespace velquor {
namespace {

// The escape of a byte no short form covers, or nothing when it passes unchanged.
void append_other(std::string& out, unsigned char c, QuoteSyntax syntax) {
    const bool control = c < 0x20;
    switch (syntax) {
        case QuoteSyntax::Json:
            if (c == '\b') {
                out += "\\b";
            } else if (c == '\f') {
                out += "\\f";
            } else if (control) {
                out += fmt::format("\\u{:04x}", c);
            } else {
                out += static_cast<char>(c);
            }
            return;
        case QuoteSyntax::Toml:
            if (control || c == 0x7f) {
                out += fmt::format("\\u{:04X}", c);
            } else {
                out += static_cast<char>(c);
            }
            return;
        case QuoteSyntax::Debug:
            if (control || c == 0x7f) {
                out += fmt::format("\\u{{{:x}}}", c);
            } else {
                out += static_cast<char>(c);
            }
            return;
    }
}

}  // namespace

void append_quoted(std::string& out, std::string_view text, QuoteSyntax syntax) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                append_other(out, static_cast<unsigned char>(c), syntax);
        }
    }
    out += '"';
}

}  // namespace velquor
