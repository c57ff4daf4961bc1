/*
 * Parses Set-Cookie values into a name-ordered map and renders that map either as a Cookie header
 * or as a list of names for logs.
 */
#include "dxtrade/cookie_jar.hpp"

namespace velquor::dxtrade {
namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kSpace);
    // Text of nothing but whitespace ends here; past this point a last non-space character must
    // exist.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

}  // namespace

void merge_set_cookie(CookieMap& cookies, std::string_view header_value) {
    // Without a ";" the search gives npos, and substr then takes the whole value.
    const std::string_view pair = header_value.substr(0, header_value.find(';'));
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    const std::string_view name = trim(pair.substr(0, equals));
    if (name.empty()) {
        return;  // "=value" would render a nameless pair into every later Cookie header
    }
    // Only the first "=" splits, so "token=a=b=c" stores "a=b=c" under "token". Assigning rather
    // than inserting lets a newer value replace the old one.
    cookies.insert_or_assign(std::string(name), std::string(trim(pair.substr(equals + 1))));
}

void merge_set_cookies(CookieMap& cookies, const std::vector<std::string>& header_values) {
    for (const auto& value : header_values) {
        merge_set_cookie(cookies, value);
    }
}

std::string cookie_header(const CookieMap& cookies) {
    std::string out;
    for (const auto& [name, value] : cookies) {
        if (!out.empty()) {
            out += "; ";
        }
        out += name;
        out += '=';
        out += value;
    }
    return out;
}

std::string cookie_names_list(const CookieMap& cookies) {
    std::string out = "[";
    for (const auto& [name, value] : cookies) {
        // The opening bracket already counts as one character, so a size above 1 means a name has
        // been written.
        if (out.size() > 1) {
            out += ", ";
        }
        out += '"';
        out += name;
        out += '"';
    }
    out += ']';
    return out;
}

}  // namespace velquor::dxtrade
