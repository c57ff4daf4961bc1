#pragma once

#include <string>
#include <string_view>

namespace velquor {

/// The escaping rules of one quoted-string syntax. Every syntax escapes `"`, `\`, line feed,
/// carriage return and tab by their short forms; they differ in the rest.
enum class QuoteSyntax {
    /// JSON: also `\b` and `\f`; other C0 characters as `\u00xx` (lower-case hex); DEL as is.
    Json,
    /// TOML basic strings: other C0 characters and DEL as `\u00XX` (upper-case hex).
    Toml,
    /// Debug renderings: other C0 characters and DEL as `\u{x}` (lower-case hex, no padding).
    Debug,
};

/// Appends `text` between double quotes, escaped by `syntax`'s rules. Other bytes, invalid
/// UTF-8 included, pass unchanged.
void append_quoted(std::string& out, std::string_view text, QuoteSyntax syntax);

}  // namespace velquor
