/*
 * Pins the exact headers sent for API calls and for the login page navigation. The expected lists
 * are written out in full and compared as vectors, so a changed value, a moved header or an extra
 * one fails. The smaller API sets are instead derived from the full one by erasing names, which
 * ties the three kinds together.
 */
#include "dxtrade/header_sets.hpp"

#include <gtest/gtest.h>

namespace velquor::dxtrade {
namespace {

// Keeps order and duplicates, so comparing two results also compares the sending order.
std::vector<std::string> names(const HttpHeaders& headers) {
    std::vector<std::string> out;
    for (const auto& h : headers) {
        out.push_back(h.name);
    }
    return out;
}

TEST(ApiHeaders, XhrSetInOrderWithExactValues) {
    const HttpHeaders headers = api_headers(
        ApiHeaderSet::Xhr,
        {.base_url = "https://h.example", .csrf_token = "tok", .tracking_id = "trk", .cookie = ""});
    const HttpHeaders expected = {
        {"Content-Type", "application/json; charset=UTF-8"},
        {"Accept", "*/*"},
        {"Accept-Language", "en-US,en;q=0.9"},
        {"Accept-Encoding", "gzip, deflate, br, zstd"},
        {"X-Requested-With", "XMLHttpRequest"},
        {"X-CSRF-Token", "tok"},
        {"X-Atmosphere-tracking-id", "trk"},
        {"Sec-CH-UA", R"("Not(A:Brand";v="99", "Google Chrome";v="133", "Chromium";v="133")"},
        {"Sec-CH-UA-Mobile", "?0"},
        {"Sec-CH-UA-Platform", R"("Linux")"},
        {"Sec-Fetch-Dest", "empty"},
        {"Sec-Fetch-Mode", "cors"},
        {"Sec-Fetch-Site", "same-origin"},
        {"Origin", "https://h.example"},
        {"Referer", "https://h.example/"},
        {"Cookie", ""},
    };
    EXPECT_EQ(headers, expected);
    // The quotes inside the raw strings belong to the values: "Linux" is 5 letters plus 2 quotes,
    // hence 7 below.
    EXPECT_EQ(headers[7].value.size(), 65u);
    EXPECT_EQ(headers[9].value.size(), 7u);
}

// The erasures on xhr add up: 16 names lose the tracking id to give 15, then the CSRF token to
// give 14.
TEST(ApiHeaders, SwitchAndLoginDropTheirHeadersOnly) {
    const ApiHeaderValues values{
        .base_url = "b", .csrf_token = "t", .tracking_id = "k", .cookie = "a=1"};
    auto xhr = names(api_headers(ApiHeaderSet::Xhr, values));
    auto switch_names = names(api_headers(ApiHeaderSet::Switch, values));
    auto login_names = names(api_headers(ApiHeaderSet::Login, values));
    std::erase(xhr, "X-Atmosphere-tracking-id");
    EXPECT_EQ(switch_names, xhr);
    std::erase(xhr, "X-CSRF-Token");
    EXPECT_EQ(login_names, xhr);
    // The comparisons above would still pass if all three sets lost the same header; the fixed
    // counts would not.
    EXPECT_EQ(switch_names.size(), 15u);
    EXPECT_EQ(login_names.size(), 14u);
    EXPECT_EQ(api_headers(ApiHeaderSet::Login, values).back(), (HttpHeader{"Cookie", "a=1"}));
}

// Takes no session values, so the whole result is constant.
TEST(NavigationHeaders, ElevenBrowserHeadersWithoutSessionOnes) {
    const HttpHeaders expected = {
        {"Accept",
         "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,"
         "image/apng,*/*;q=0.8"},
        {"Accept-Language", "en-US,en;q=0.9"},
        {"Accept-Encoding", "gzip, deflate, br, zstd"},
        {"Sec-CH-UA", R"("Not(A:Brand";v="99", "Google Chrome";v="133", "Chromium";v="133")"},
        {"Sec-CH-UA-Mobile", "?0"},
        {"Sec-CH-UA-Platform", R"("Linux")"},
        {"Sec-Fetch-Dest", "document"},
        {"Sec-Fetch-Mode", "navigate"},
        {"Sec-Fetch-Site", "none"},
        {"Sec-Fetch-User", "?1"},
        {"Upgrade-Insecure-Requests", "1"},
    };
    EXPECT_EQ(navigation_headers(), expected);
}

}  // namespace
}  // namespace velquor::dxtrade
