#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.hpp"

namespace velquor {

// Debug renderings, used in diagnostic lines: an absent value is None, a present one
// Some(…); text in double quotes with escapes; lists in [a, b]; maps as {"k": v};
// records as `Name { field: value, ... }` in declaration order. Records provide their own
// `append_debug(std::string&, const Record&)` overload, found by argument-dependent lookup.
void append_debug(std::string& out, std::string_view text);
inline void append_debug(std::string& out, const std::string& text) {
    append_debug(out, std::string_view(text));
}
inline void append_debug(std::string& out, const char* text) {
    append_debug(out, std::string_view(text));
}
void append_debug(std::string& out, double value);
void append_debug(std::string& out, std::int64_t value);
void append_debug(std::string& out, std::int32_t value);
void append_debug(std::string& out, bool value);
void append_debug(std::string& out, const Json& value);

// Declared before any definition so that each template sees the others for nested values
// (an optional list, a list of maps, ...).
template <class T>
void append_debug(std::string& out, const std::optional<T>& value);
template <class T>
void append_debug(std::string& out, const std::vector<T>& items);
template <class K, class V>
void append_debug(std::string& out, const std::map<K, V>& items);

template <class T>
void append_debug(std::string& out, const std::optional<T>& value) {
    if (!value) {
        out += "None";
        return;
    }
    out += "Some(";
    append_debug(out, *value);
    out += ')';
}

template <class T>
void append_debug(std::string& out, const std::vector<T>& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        append_debug(out, items[i]);
    }
    out += ']';
}

template <class K, class V>
void append_debug(std::string& out, const std::map<K, V>& items) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : items) {
        if (!first) {
            out += ", ";
        }
        first = false;
        append_debug(out, key);
        out += ": ";
        append_debug(out, value);
    }
    out += '}';
}

/// The debug rendering of any value that has an `append_debug` overload.
template <class T>
std::string debug_string(const T& value) {
    std::string out;
    append_debug(out, value);
    return out;
}

/// Writes `Name { a: …, b: … }` field by field.
class DebugStruct {
public:
    DebugStruct(std::string& out, std::string_view name) : out_(out) {
        out_ += name;
        out_ += " {";
    }
    template <class T>
    DebugStruct& field(std::string_view name, const T& value) {
        out_ += first_ ? " " : ", ";
        first_ = false;
        out_ += name;
        out_ += ": ";
        append_debug(out_, value);
        return *this;
    }
    void finish() { out_ += first_ ? "}" : " }"; }

private:
    std::string& out_;
    bool first_ = true;
};

}  // namespace velquor
