#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquor::tws {

// Test helpers: messages written with '|' between fields, as protocol tables show them.

/// "a||b" → {"a", "", "b"}.
inline std::vector<std::string> fields_of(std::string_view piped) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto bar = piped.find('|', start);
        fields.emplace_back(piped.substr(start, bar - start));
        if (bar == std::string_view::npos) {
            return fields;
        }
        start = bar + 1;
    }
}

/// "a||b" → "a\0\0b\0", the payload on the wire.
inline std::string payload_of(std::string_view piped) {
    std::string payload;
    for (const auto& field : fields_of(piped)) {
        payload += field;
        payload.push_back('\0');
    }
    return payload;
}

/// The inverse of payload_of, for readable failure messages.
inline std::string piped(std::string_view payload) {
    std::string text(payload);
    if (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    for (auto& c : text) {
        if (c == '\0') {
            c = '|';
        }
    }
    return text;
}

}  // namespace velquor::tws
