#include "config/unknown_entries.hpp"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include <fmt/format.h>

#include "config/toml_float_text.hpp"
#include "text/quoted_text.hpp"

namespace velquor {
namespace {

bool is_bare_key(std::string_view key) {
    return !key.empty() && std::ranges::all_of(key, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

std::string key_text(std::string_view key) {
    if (is_bare_key(key)) {
        return std::string(key);
    }
    std::string out;
    append_quoted(out, key, QuoteSyntax::Toml);
    return out;
}

// An integer in the base it was written in; TOML has no sign for the others.
std::string integer_text(const toml::value<std::int64_t>& integer) {
    const std::int64_t n = integer.get();
    // The base is a two-bit field of the flags, hexadecimal its full mask.
    const auto base = integer.flags() & toml::value_flags::format_as_hexadecimal;
    if (n >= 0 && base == toml::value_flags::format_as_hexadecimal) {
        return fmt::format("0x{:X}", n);
    }
    if (n >= 0 && base == toml::value_flags::format_as_octal) {
        return fmt::format("0o{:o}", n);
    }
    if (n >= 0 && base == toml::value_flags::format_as_binary) {
        return fmt::format("0b{:b}", n);
    }
    return fmt::format("{}", n);
}

// Arrays and inline tables on one line, whatever they spanned before.
void append_value(std::string& out, const toml::node& node) {
    if (const auto* text = node.as_string()) {
        append_quoted(out, text->get(), QuoteSyntax::Toml);
    } else if (const auto* integer = node.as_integer()) {
        out += integer_text(*integer);
    } else if (const auto* number = node.as_floating_point()) {
        out += toml_float_text(number->get());
    } else if (const auto* flag = node.as_boolean()) {
        out += flag->get() ? "true" : "false";
    } else if (const auto* array = node.as_array()) {
        out += '[';
        for (std::size_t i = 0; i < array->size(); ++i) {
            out += i == 0 ? "" : ", ";
            append_value(out, *array->get(i));
        }
        out += ']';
    } else if (const auto* table = node.as_table()) {
        out += '{';
        const char* separator = " ";
        for (const auto& [key, value] : *table) {
            out += separator + key_text(key.str()) + " = ";
            append_value(out, value);
            separator = ", ";
        }
        out += table->empty() ? "}" : " }";
    } else {
        std::ostringstream date_or_time;
        date_or_time << toml::toml_formatter(node);
        out += date_or_time.str();
    }
}

// A table under a `[header]` of its own, as opposed to an inline `{ ... }` value.
bool has_header(const toml::node& node) {
    const auto* table = node.as_table();
    return table != nullptr && !table->is_inline();
}

// An array written as `[[header]]` entries; an array of inline tables is a value.
bool is_table_array(const toml::node& node) {
    const auto* array = node.as_array();
    return array != nullptr && !array->empty() && std::ranges::all_of(*array, has_header);
}

void append_entries(const toml::table& table, std::span<const std::string_view> known,
                    std::string_view path, UnknownText& out);

// `[[path]]` heads each entry of an array of tables. A table holding nothing but tables needs
// no `[path]`: their headers create it.
void append_table(const toml::table& table, const std::string& path, bool array_entry,
                  std::string& out) {
    UnknownText inner;
    append_entries(table, {}, path, inner);
    if (array_entry) {
        out += fmt::format("\n[[{}]]\n", path);
    } else if (!inner.keys.empty() || inner.tables.empty()) {
        out += fmt::format("\n[{}]\n", path);
    }
    out += inner.keys;
    out += inner.tables;
}

void append_entries(const toml::table& table, std::span<const std::string_view> known,
                    std::string_view path, UnknownText& out) {
    for (const auto& [key, node] : table) {
        if (std::ranges::find(known, key.str()) != known.end()) {
            continue;
        }
        const std::string name = path.empty() ? key_text(key.str())
                                              : fmt::format("{}.{}", path, key_text(key.str()));
        if (has_header(node)) {
            append_table(*node.as_table(), name, false, out.tables);
        } else if (is_table_array(node)) {
            for (const toml::node& entry : *node.as_array()) {
                append_table(*entry.as_table(), name, true, out.tables);
            }
        } else {
            out.keys += key_text(key.str()) + " = ";
            append_value(out.keys, node);
            out.keys += '\n';
        }
    }
}

}  // namespace

UnknownText unknown_entries(const toml::table& table, std::span<const std::string_view> known,
                            std::string_view path) {
    UnknownText out;
    append_entries(table, known, path, out);
    return out;
}

}  // namespace velquor
