// Set-Cookie values of an answer, one per line, merged into a session's cookies; the jar then
// renders the Cookie header every later request sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dxtrade/cookie_jar.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace velquor;

// Empty text is accepted before front() and back() are reached, as both are undefined on an empty
// view.
bool trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    return text.empty() || (kSpace.find(text.front()) == std::string_view::npos &&
                            kSpace.find(text.back()) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> values;
    // The condition includes start == size, so an empty input still gives one empty value and
    // "a\n" gives "a" and "". On the last piece `end` is clamped to size, start becomes size + 1
    // and the loop ends.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        values.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    // The seeded pair keeps the jar non-empty: the check after each merge stops the run if the jar
    // shrinks, so cookies.begin() can be dereferenced below even when no value adds a cookie.
    dxtrade::CookieMap cookies{{"JSESSIONID", "seed"}};
    for (const std::string& value : values) {
        const std::size_t before = cookies.size();
        dxtrade::merge_set_cookie(cookies, value);
        fuzz::check(cookies.size() >= before, "a merge never removes a cookie");
    }
    for (const auto& [name, value] : cookies) {
        fuzz::check(!name.empty() && trimmed(name) && trimmed(value), "pairs are trimmed");
        fuzz::check(name.find_first_of(";=") == std::string::npos, "a name holds no ; or =");
        fuzz::check(value.find(';') == std::string::npos, "a value holds no ;");
    }
    const std::string header = dxtrade::cookie_header(cookies);
    fuzz::check(header.starts_with(cookies.begin()->first + "="), "the header starts with a pair");
    (void)dxtrade::cookie_names_list(cookies);
    return 0;
}
