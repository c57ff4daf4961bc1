/*
 * Reads the parts of a recorded HTTP request on demand: path, query parameters and headers.
 * Nothing is cached; each query lookup splits and decodes the raw target again, with query built
 * on query_values and that on query_pairs.
 */
#include "recorded_request.hpp"

#include <algorithm>
#include <cctype>

namespace velquor::dxsim {
namespace {

// Gives -1 for a character that is no hex digit, which percent_decode tests for.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Texts of different length compare unequal.
bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string RecordedRequest::path() const {
    // Without a question mark find gives npos and substr returns the whole target. The path is not
    // decoded.
    return target.substr(0, target.find('?'));
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::query_pairs() const {
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto question = target.find('?');
    if (question == std::string::npos) {
        return pairs;
    }
    std::string_view query = std::string_view(target).substr(question + 1);
    // Splitting comes before decoding, so an escaped "&" or "=" stays inside its name or value.
    // "a=1&&b" gives a with 1, an empty pair, and b with an empty value; a trailing "&" adds
    // nothing.
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        const auto equals = part.find('=');
        pairs.emplace_back(percent_decode(part.substr(0, equals)),
                           equals == std::string_view::npos
                               ? std::string()
                               : percent_decode(part.substr(equals + 1)));
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    return pairs;
}

std::vector<std::string> RecordedRequest::query_values(std::string_view name) const {
    std::vector<std::string> values;
    for (auto& [key, value] : query_pairs()) {
        if (key == name) {
            // The pairs are a temporary made for this loop, so their values can be moved out.
            values.push_back(std::move(value));
        }
    }
    return values;
}

// A parameter present without a value gives an empty string; only an absent one gives nullopt.
std::optional<std::string> RecordedRequest::query(std::string_view name) const {
    auto values = query_values(name);
    if (values.empty()) {
        return std::nullopt;
    }
    return std::move(values.front());
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (same_text_ignoring_case(h.name, name)) {
            return h.value;
        }
    }
    return std::nullopt;
}

}  // namespace velquor::dxsim
