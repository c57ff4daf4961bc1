/*
 * Builds request targets from a path and parameters. with_query sends each value through
 * percent_encode, which works byte by byte, but copies the path and the parameter names as they
 * are.
 */
#include "dxtrade/url_encode.hpp"

namespace velquor::dxtrade {
namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string percent_encode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        // Without the cast, a byte such as 0xC3 could be negative where char is signed, and the
        // shift below would index before kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string with_query(std::string_view path, std::initializer_list<QueryParam> params) {
    std::string out(path);
    // The first parameter gets "?" and later ones "&"; with no parameters the path comes back
    // unchanged.
    char separator = '?';
    for (const auto& [name, value] : params) {
        out += separator;
        out += name;
        out += '=';
        out += percent_encode(value);
        separator = '&';
    }
    return out;
}

}  // namespace velquor::dxtrade
