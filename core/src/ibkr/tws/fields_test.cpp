/*
 * Pins the text form of message fields in both directions: what FieldWriter produces, and what
 * FieldReader, parse_double and decode_text make of incoming text. Field lists are written with
 * '|' between fields and turned into or out of wire form by helpers, which keeps the expected
 * strings readable. Writer and reader both defer their verdict: calls carry on after a bad field,
 * and finish() tells whether the message is usable.
 */
#include "ibkr/tws/fields.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "ibkr/tws/wire_text.hpp"

namespace velquor::tws {
namespace {

TEST(TwsFields, WriterFormatsNumbersWithoutLocale) {
    // The three number styles differ on purpose: real(150.0) keeps its point, number(0.0) is a
    // bare 0, and decimal(1e7) is spelled out. An unset optional still takes up a field, hence the
    // two empty ones after -1. The bar at the very end stands for the last, empty field.
    FieldWriter w;
    w.real(0.0).real(150.25).real(150.0).number(0.0).number(0.01).decimal(100).decimal(0.5)
        .decimal(1e7).integer(-1).optional_integer(std::nullopt).optional_real(std::nullopt)
        .boolean(true).boolean(false).text("SMART").empty();
    const auto payload = w.finish();
    ASSERT_TRUE(payload);
    EXPECT_EQ(piped(*payload), "0.0|150.25|150.0|0|0.01|100|0.5|10000000|-1|||1|0|SMART|");
}

TEST(TwsFields, WriterRefusesTextThatIsNotPrintableAscii) {
    // The explicit length 3 keeps the embedded NUL in the string; without it the text would stop
    // at "a" and be accepted. On the wire a NUL ends a field, so letting it through would shift
    // all fields after it.
    for (const std::string& bad : {std::string("caf\xc3\xa9"), std::string("a\tb"),
                                  std::string("a\0b", 3)}) {
        FieldWriter w;
        w.integer(81).text(bad);
        const auto payload = w.finish();
        ASSERT_FALSE(payload) << bad;
        // Fields are numbered from 1 and 81 is the first, so the refused text is field 2.
        EXPECT_NE(payload.error().message.find("field 2"), std::string::npos);
    }
}

TEST(TwsFields, ReaderMapsEveryUnsetSpellingToNoValue) {
    // The three pieces join into one list of 13 fields, one for each read below. A bar ending one
    // piece meets the bar opening the next, and the empty field between them is the first case of
    // the following group.
    const auto fields = fields_of(
        "|2147483647|5|"                                                  // optional_integer
        "|1.7976931348623157E308|1.7976931348623157e+308|-3.25|"          // optional_number
        "|2147483647|9223372036854775807|1.7976931348623157E308|0.5|100"  // decimal
    );
    FieldReader r(fields, "test");
    EXPECT_EQ(r.optional_integer(), std::nullopt);
    EXPECT_EQ(r.optional_integer(), std::nullopt);
    EXPECT_EQ(r.optional_integer(), 5);
    EXPECT_EQ(r.optional_number(), std::nullopt);
    EXPECT_EQ(r.optional_number(), std::nullopt);
    EXPECT_EQ(r.optional_number(), std::nullopt);
    EXPECT_EQ(r.optional_number(), -3.25);
    EXPECT_EQ(r.decimal(), std::nullopt);
    EXPECT_EQ(r.decimal(), std::nullopt);
    EXPECT_EQ(r.decimal(), std::nullopt);
    EXPECT_EQ(r.decimal(), std::nullopt);
    EXPECT_EQ(r.decimal(), 0.5);
    EXPECT_EQ(r.decimal(), 100.0);
    EXPECT_TRUE(r.finish());
}

TEST(TwsFields, ReaderReadsPlainValues) {
    // The leading bar and the doubled one give empty fields, which boolean() reads as false and
    // number() as 0.0 without failing the message.
    const auto fields = fields_of("|0|1|7|-1||0.0|1E-4|Infinity|text|extra|more");
    FieldReader r(fields, "test");
    EXPECT_FALSE(r.boolean());
    EXPECT_FALSE(r.boolean());
    EXPECT_TRUE(r.boolean());
    EXPECT_EQ(r.integer(), 7);
    EXPECT_EQ(r.long_integer(), -1);
    EXPECT_EQ(r.number(), 0.0);
    EXPECT_EQ(r.number(), 0.0);
    EXPECT_DOUBLE_EQ(r.number(), 1e-4);
    EXPECT_EQ(r.number(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(r.text(), "text");
    EXPECT_EQ(r.remaining(), 2u);
    EXPECT_TRUE(r.finish()) << "fields left over are ignored";
}

// Only numbers too large for a double mean "no value"; those too small for one are 0.
TEST(TwsFields, OutOfRangeNumbersTellOverflowFromUnderflow) {
    // Overflow of either sign gives the positive maximum, the number TWS writes for "no value", so
    // -1e400 does not come back negative.
    constexpr double kUnset = std::numeric_limits<double>::max();
    // The exponent alone does not decide: 1000e306 and 0.001e312 are both 1e309 and too large,
    // while 0.0000001e-320 is 1e-327 and too small. A stray character after the number, as in
    // 1e-400x, makes the whole field unreadable.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1e-400", 0.0},        {"-1e-400", 0.0},      {"0.0000001e-320", 0.0},
        {"1e-99999999999999999999", 0.0},              {"123456e-330", 0.0},
        {"1e400", kUnset},      {"-1e400", kUnset},    {"1000e306", kUnset},
        {"0.001e312", kUnset},  {"1.7976931348623157E308", kUnset},
        {"1e-300", 1e-300},     {"1e-400x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_double(c.text), c.value) << c.text;
    }
}

TEST(TwsFields, ReaderFailureSticksAndNamesTheMessage) {
    struct Case {
        const char* fields;
        const char* expected;
    };
    // The cases are a non-number, a message that ends early, and a comma used as decimal point.
    const Case cases[] = {
        {"1|x|3", "field 2 is not an integer"},
        {"1|2", "message ends after 2 fields"},
        {"1|1,5|3", "field 2 is not an integer"},
    };
    for (const auto& c : cases) {
        const auto fields = fields_of(c.fields);
        FieldReader r(fields, "position");
        r.integer();
        r.integer();
        // Where a third field exists it is a readable 3, so getting 0 shows that the earlier
        // failure still holds.
        EXPECT_EQ(r.integer(), 0);
        const auto done = r.finish();
        ASSERT_FALSE(done) << c.fields;
        EXPECT_NE(done.error().message.find("position"), std::string::npos);
        EXPECT_NE(done.error().message.find(c.expected), std::string::npos)
            << done.error().message;
    }
}

TEST(TwsFields, ReaderRefusesCountsLargerThanTheMessage) {
    // Reading the count uses up the 3 and leaves six fields. Width 2 needs 3 × 2 = 6 and fits;
    // width 3 needs 9, so count() returns 0, a loop over it does nothing, and the message fails.
    const auto fields = fields_of("3|a|b|c|d|e|f");
    FieldReader r(fields, "test");
    EXPECT_EQ(r.count(2), 3u);
    FieldReader big(fields, "test");
    EXPECT_EQ(big.count(3), 0u);
    EXPECT_FALSE(big.finish());
}

TEST(TwsFields, DecodeTextUndoesEscapesAndRepairsBytes) {
    struct Case {
        std::string raw;
        std::string text;
    };
    const Case cases[] = {
        {"APPLE INC", "APPLE INC"},
        {"Soci\\u00e9t\\u00e9 G\\u00e9n\\u00e9rale",
         "Soci\xc3\xa9t\xc3\xa9 G\xc3\xa9n\xc3\xa9rale"},
        {"\\u4e2d", "\xe4\xb8\xad"},
        {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
        {"bad \\u12", "bad \\u12"},
        {"latin1 \xe9t\xe9", "latin1 \xef\xbf\xbdt\xef\xbf\xbd"},
        {"utf8 \xc3\xa9", "utf8 \xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_text(c.raw), c.text) << c.raw;
    }
}

}  // namespace
}  // namespace velquor::tws
