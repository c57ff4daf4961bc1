/*
 * Checks the exact bytes of frames and handshake, the splitting of payloads, and FrameReader under
 * different read boundaries. The payload_of helper turns '|' into NUL and adds the final one,
 * while literals with the s suffix keep embedded NULs.
 */
#include "ibkr/tws/framing.hpp"

#include <gtest/gtest.h>

#include "ibkr/tws/wire_text.hpp"

namespace velquor::tws {
namespace {

using namespace std::string_literals;

TEST(TwsFraming, HandshakeOpensWithPrefixAndFramedVersionRange) {
    // Four prefix bytes, four length bytes and the nine characters of the version text make 17.
    const std::string expected = "API\0"s + "\x00\x00\x00\x09"s + "v176..178";
    EXPECT_EQ(handshake_bytes(), expected);
    EXPECT_EQ(handshake_bytes().size(), 17u);
    EXPECT_EQ(version_text(176, 178), "v176..178");
    EXPECT_EQ(version_text(178, 178), "v178");
}

TEST(TwsFraming, FramePutsBigEndianLengthBeforePayload) {
    // The fields take 3 + 2 + 2 bytes and the trailing empty one adds a NUL, hence length 8. The
    // literal is split because "\02" would be read as one octal escape.
    EXPECT_EQ(frame(payload_of("71|2|7|")), "\x00\x00\x00\x08"s + "71\0" "2\0" "7\0\0"s);
    EXPECT_EQ(frame(std::string(0x010203, 'x')).substr(0, 4), "\x00\x01\x02\x03"s);
}

TEST(TwsFraming, SplitFieldsKeepsEmptyFieldsAndRawBytes) {
    struct Case {
        std::string payload;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {payload_of("4|2|-1|2104|farm OK|"), {"4", "2", "-1", "2104", "farm OK", ""}},
        {"\0"s, {""}},
        {"\0\0"s, {"", ""}},
        {"caf\xc3\xa9\0\xff\0"s, {"caf\xc3\xa9", "\xff"}},
    };
    for (const auto& c : cases) {
        const auto fields = split_fields(c.payload);
        ASSERT_TRUE(fields) << piped(c.payload);
        EXPECT_EQ(*fields, c.fields) << piped(c.payload);
    }
    // A payload without fields still is not an empty list: no final NUL means failure.
    EXPECT_FALSE(split_fields("abc"));
    EXPECT_FALSE(split_fields(""));
}

std::vector<std::string> drain(FrameReader& reader) {
    std::vector<std::string> frames;
    for (;;) {
        auto next = reader.next_frame();
        EXPECT_TRUE(next);
        // An empty payload is still a value, so only nullopt or an error ends the loop.
        if (!next || !*next) {
            return frames;
        }
        frames.push_back(**next);
    }
}

TEST(TwsFraming, ReaderCutsFramesWhateverTheReadBoundaries) {
    // The empty payload travels as four zero bytes and must come out as a frame, not as "need
    // more".
    const std::vector<std::string> payloads = {payload_of("15|1|DU111,U222"),
                                               payload_of("9|1|1"), "", payload_of("62|1")};
    std::string stream;
    for (const auto& p : payloads) {
        stream += frame(p);
    }
    // Every split point, plus byte-by-byte delivery and everything at once.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        FrameReader reader;
        reader.append(stream.substr(0, cut));
        auto frames = drain(reader);
        reader.append(stream.substr(cut));
        auto rest = drain(reader);
        frames.insert(frames.end(), rest.begin(), rest.end());
        EXPECT_EQ(frames, payloads) << "cut at " << cut;
    }
    FrameReader bytewise;
    std::vector<std::string> frames;
    for (const char c : stream) {
        bytewise.append(std::string_view(&c, 1));
        auto got = drain(bytewise);
        frames.insert(frames.end(), got.begin(), got.end());
    }
    EXPECT_EQ(frames, payloads);
}

TEST(TwsFraming, ReaderRejectsOversizeLength) {
    FrameReader reader;
    // 0x01000000 is one above the limit, and the prefix alone is enough to fail.
    reader.append("\x01\x00\x00\x00"s);
    const auto next = reader.next_frame();
    ASSERT_FALSE(next);
    EXPECT_NE(next.error().message.find("exceeds"), std::string::npos);

    // Exactly the limit is accepted; the reader just waits for the body.
    FrameReader at_limit;
    at_limit.append("\x00\xff\xff\xff"s);
    const auto waiting = at_limit.next_frame();
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(*waiting);
}

}  // namespace
}  // namespace velquor::tws
