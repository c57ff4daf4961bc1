/*
 * Checks how a frame is cut into pieces and what each piece yields. The table in framing_cases
 * pairs a frame with the lines, events and tracking id it must give, and one parameterized test
 * sends each row through the shared helper. Two plain tests cover what the table leaves out:
 * is_tracking_id on its own, and parse_frame with its default sinks.
 */
#include "dxtrade/wire/frame.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxtrade/wire/wire_test_support.hpp"

namespace velquor::dxtrade {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::StartsWith;
using wire_test::FrameCase;

constexpr const char* kUuid = "0b4e7f4c-3a1d-4a57-9d2e-1f6c8b9a0e21";
// Upper-case where kUuid is lower-case, so both ranges of hex letters are covered.
constexpr const char* kOtherUuid = "7D3A9C10-55E2-4B0F-8A61-C2F4E9B3D7A5";

const std::string kSwitchTo2 = R"({"type":"ACCOUNT_SWITCHED","body":{"accountId":"ACC-2"}})";
// The first line names no account, so it also serves the case that switches to ACC-3.
const std::string kSwitchedLines[] = {"[ws] Got message type=ACCOUNT_SWITCHED accountId=null",
                                      "[ws] ACCOUNT_SWITCHED to ACC-2"};

std::string repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// Nests 100,000 arrays in the account id, far past the limit of 256 levels that the expected line
// names. The brackets are balanced, so depth is the only reason to refuse the text.
std::string deeply_nested_envelope() {
    const std::string envelope = R"({"type":"X","accountId":)" + std::string(100000, '[') +
                                 std::string(100000, ']') + "}";
    return std::to_string(envelope.size()) + "|" + envelope;
}

std::vector<FrameCase> framing_cases() {
    // Multi-byte characters show that the cut counts characters while the size in the line counts
    // bytes: x and 250 of these are 1 + 500 = 501 bytes, and the excerpt keeps x and 199 of them,
    // 200 characters. In the envelope case the 9 characters of {"type":" leave room for 291 euro
    // signs out of 300.
    const std::string e_acute = "\xC3\xA9";   // two bytes, one character
    const std::string euro = "\xE2\x82\xAC";  // three bytes, one character
    // Length prefixes are skipped without being compared with what follows: the several-envelopes
    // case has 59 in front of a piece of 57 bytes, the trailing space included, and still decodes
    // it. A tracking id may come after an envelope, but only the first counts; a second is
    // reported as a non-JSON part. A two-element array is valid JSON but no envelope, and as it
    // holds no brace it is reported as non-JSON too.
    return {
        // A few hundred kilobytes, far under the message size limit: dropped like any other
        // unreadable envelope rather than taking the stream thread's stack.
        {"DeeplyNestedEnvelopeIsDropped",
         deeply_nested_envelope(),
         {StartsWith("[ws] Failed to parse envelope: JSON nested deeper than 256 levels | raw: ")}},
        {"PrefixUuidPrefixEnvelope",
         "36|" + std::string(kUuid) + "|56|" + kSwitchTo2,
         {kSwitchedLines[0], kSwitchedLines[1]},
         {event::AccountSwitched{"ACC-2"}},
         {},
         kUuid},
        {"OnlyTheFirstUuidIsTheTrackingId",
         std::string(kUuid) + "|" + kOtherUuid,
         {std::string("[ws] Non-JSON frame part (36 chars): ") + kOtherUuid},
         {},
         {},
         kUuid},
        {"UuidAfterAnEnvelopeStillCounts",
         kSwitchTo2 + "|" + kOtherUuid,
         {kSwitchedLines[0], kSwitchedLines[1]},
         {event::AccountSwitched{"ACC-2"}},
         {},
         kOtherUuid},
        {"ThirtyFiveOrThirtySevenBytesAreNoUuid",
         std::string(kUuid).substr(1) + "|" + kUuid + "f",
         {"[ws] Non-JSON frame part (35 chars): " + std::string(kUuid).substr(1),
          "[ws] Non-JSON frame part (37 chars): " + std::string(kUuid) + "f"}},
        {"EmptyPiecesAndPrefixesOnly", "|0||12345|", {}},
        {"SeveralEnvelopesInFrameOrder",
         "56|" + kSwitchTo2 + "|" +
             R"(59|{"type":"ACCOUNT_SWITCHED","body":{"accountId":"ACC-3"}} )",
         {kSwitchedLines[0], kSwitchedLines[1], kSwitchedLines[0],
          "[ws] ACCOUNT_SWITCHED to ACC-3"},
         {event::AccountSwitched{"ACC-2"}, event::AccountSwitched{"ACC-3"}}},
        {"ArrayFormEnvelope",
         R"(["ACCOUNT_SWITCHED", 42, {"accountId":"ACC-2"}])",
         {"[ws] Got message type=ACCOUNT_SWITCHED accountId=42", "[ws] ACCOUNT_SWITCHED to ACC-2"},
         {event::AccountSwitched{"ACC-2"}}},
        {"AccountIdShownAsCompactJson",
         R"({"type":"SUMMARY","accountId":{"a": [1, "x"]},"body":[]})",
         {R"([ws] Got message type=SUMMARY accountId={"a":[1,"x"]})"}},
        {"BarInsideAStringSplitsTheEnvelope",
         R"({"type":"MESSAGE","accountId":null,"body":"a|b"})",
         {AllOf(StartsWith("[ws] Failed to parse envelope: [json.exception.parse_error.101]"),
                EndsWith(R"( | raw: {"type":"MESSAGE","accountId":null,"body":"a)")),
          R"([ws] Non-JSON frame part (3 chars): b"})"}},
        {"EnvelopeWithoutType",
         R"({"accountId":"ACC-1","body":[]})",
         {"[ws] Failed to parse envelope: missing field `type` | raw: "
          R"({"accountId":"ACC-1","body":[]})"}},
        {"EnvelopeWithTextAfterIt",
         R"({"type":"QUOTE","body":[]} x)",
         {AllOf(StartsWith("[ws] Failed to parse envelope: [json.exception.parse_error.101]"),
                EndsWith(R"( | raw: {"type":"QUOTE","body":[]} x)"))}},
        {"EnvelopeWithDuplicateKey",
         R"({"type":"QUOTE","type":"TRADE","body":[]})",
         {"[ws] Failed to parse envelope: duplicate field `type` | raw: "
          R"({"type":"QUOTE","type":"TRADE","body":[]})"}},
        {"EnvelopeArrayOfWrongLengthHasNoBrace",
         R"(["QUOTE", null])",
         {R"([ws] Non-JSON frame part (15 chars): ["QUOTE", null])"}},
        {"NonJsonPieceCutAtTwoHundredCharacters",
         "x" + repeat(e_acute, 250),
         {"[ws] Non-JSON frame part (501 chars): x" + repeat(e_acute, 199)}},
        {"EnvelopeFailureCutAtThreeHundredCharacters",
         R"({"type":")" + repeat(euro, 400),
         {AllOf(StartsWith("[ws] Failed to parse envelope: "),
                EndsWith(R"( | raw: {"type":")" + repeat(euro, 291)))}},
    };
}

class FrameSplitting : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameSplitting, YieldsTrackingIdLinesAndEvents) {
    wire_test::expect_frame(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameSplitting, ::testing::ValuesIn(framing_cases()),
                         wire_test::frame_case_name);

TEST(TrackingId, IsThirtySixBytesOfHexDigitsAndDashes) {
    EXPECT_TRUE(is_tracking_id(kUuid));
    EXPECT_TRUE(is_tracking_id(kOtherUuid));
    // Only the length and the set of characters count, not where the dashes stand, so 36 dashes
    // pass.
    EXPECT_TRUE(is_tracking_id(std::string(36, '-')));
    EXPECT_FALSE(is_tracking_id(std::string(kUuid).replace(0, 1, "g")));
    EXPECT_FALSE(is_tracking_id(std::string(kUuid).replace(0, 1, " ")));
    EXPECT_FALSE(is_tracking_id(std::string(kUuid) + "0"));
    EXPECT_FALSE(is_tracking_id(""));
}

TEST(ParseFrame, StandardSinksStillDecode) {
    // With the process's own sinks the lines go to standard error; the result is the same.
    const ParsedFrame parsed = parse_frame("56|" + kSwitchTo2);
    // Stops the test before messages[0] is read from an empty list.
    ASSERT_EQ(parsed.messages.size(), 1u);
    // Comparing with a whole WsMessage checks the kind of message as well as the account.
    EXPECT_EQ(parsed.messages[0], WsMessage{message::AccountSwitched{"ACC-2"}});
    EXPECT_EQ(parsed.tracking_id, std::nullopt);
}

}  // namespace
}  // namespace velquor::dxtrade
