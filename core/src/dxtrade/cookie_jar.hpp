#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::dxtrade {

/// Session cookies by name. Ordered by name, which is the order `cookie_header` renders.
using CookieMap = std::map<std::string, std::string>;

/// Stores the name=value pair before the first ";" of one Set-Cookie header value, both
/// trimmed; attributes are ignored. A value without "=" or with an empty name changes nothing.
/// Cookies are never removed: an expiring Set-Cookie stores its new (often empty) value.
void merge_set_cookie(CookieMap& cookies, std::string_view header_value);

/// `merge_set_cookie` for each value, in order.
void merge_set_cookies(CookieMap& cookies, const std::vector<std::string>& header_values);

/// "name=value; name=value" in the map's order; the empty text for an empty map.
std::string cookie_header(const CookieMap& cookies);

/// The cookie names as a bracketed list of double-quoted names: ["a", "b"].
std::string cookie_names_list(const CookieMap& cookies);

}  // namespace velquor::dxtrade
