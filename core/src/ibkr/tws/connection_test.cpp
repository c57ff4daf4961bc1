/*
 * Table test of split_address: well-formed host and port texts must give the pair, and malformed
 * ones no value.
 */
#include "ibkr/tws/connection.hpp"

#include <gtest/gtest.h>

namespace velquor::tws {
namespace {

TEST(TwsAddress, SplitsHostAndPort) {
    struct Case {
        const char* text;
        std::optional<std::pair<std::string, std::uint16_t>> want;
    };
    // Brackets mark off an IPv6 host, whose own colons would hide the port, and are dropped from
    // the result. Port 0, 70000 (above the 16-bit limit of 65535), a missing port and an empty
    // host are refused.
    const Case cases[] = {
        {"127.0.0.1:4002", std::pair<std::string, std::uint16_t>{"127.0.0.1", 4002}},
        {"gateway.local:7497", std::pair<std::string, std::uint16_t>{"gateway.local", 7497}},
        {"[::1]:4001", std::pair<std::string, std::uint16_t>{"::1", 4001}},
        {"127.0.0.1", std::nullopt},
        {"127.0.0.1:0", std::nullopt},
        {"127.0.0.1:70000", std::nullopt},
        {":4002", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = split_address(c.text);
        EXPECT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got && c.want) {
            EXPECT_EQ(*got, *c.want) << c.text;
        }
    }
}

}  // namespace
}  // namespace velquor::tws
