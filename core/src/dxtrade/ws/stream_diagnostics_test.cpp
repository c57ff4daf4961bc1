/*
 * Feeds `StreamDiagnostics` message types as a server might choose them and checks that its
 * per-type tally stays bounded, both in the number of entries and in the length of each name.
 */
#include "dxtrade/ws/stream_diagnostics.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velquor::dxtrade {
namespace {

using Clock = StreamDiagnostics::Clock;

TEST(StreamDiagnostics, ServerChosenTypeTextsStayBounded) {
    const Clock::time_point start{};
    StreamDiagnostics diagnostics(start);
    for (int i = 0; i < 1000; ++i) {
        diagnostics.record("T" + std::to_string(i), 10, start);
    }
    diagnostics.record("T0", 10, start);
    diagnostics.record(std::string(1 << 20, 'x'), 10, start);  // a first-time type when full

    EXPECT_EQ(diagnostics.type_counts.size(), StreamDiagnostics::kMaxTypeCounts + 1);
    EXPECT_EQ(diagnostics.type_counts.at("T0"), 2u);
    // The first 64 types, T0 to T63, get their own entries, so 936 of the 1000 land in "(other)"
    // and the oversized name makes 937.
    EXPECT_EQ(diagnostics.type_counts.at("(other)"), 1000u - 64u + 1u);
    EXPECT_EQ(diagnostics.msgs, 1002u);
    const std::string line = diagnostics.line("PERIODIC", start);
    EXPECT_NE(line.find("top_types=[(other)=937,T0=2,"), std::string::npos) << line;
}

TEST(StreamDiagnostics, LongTypeTextIsCountedByItsFirstBytes) {
    const Clock::time_point start{};
    StreamDiagnostics diagnostics(start);
    // 100 two-byte characters: the cut keeps whole characters.
    std::string name;
    for (int i = 0; i < 100; ++i) {
        name += "\xc3\xa9";
    }
    diagnostics.record(name, 1, start);
    diagnostics.record(name + "tail", 1, start);
    ASSERT_EQ(diagnostics.type_counts.size(), 1u);
    // The name is 200 bytes; byte 128 falls right after its 64th character, so both names share
    // that key.
    EXPECT_EQ(diagnostics.type_counts.begin()->first, name.substr(0, 128));
    EXPECT_EQ(diagnostics.type_counts.begin()->second, 2u);
}

}  // namespace
}  // namespace velquor::dxtrade
