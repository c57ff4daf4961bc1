/*
 * Pins the exact wording of the wire log by comparing whole strings. The cases go from payload
 * rendering (text or hex, escaping, truncation) to full request and response lines and end with
 * redact on its own, so a change to a label, a separator or the limit shows up here as a failed
 * comparison.
 */
#include "dxtrade/wire_log.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velquor::dxtrade {
namespace {

using namespace std::string_literals;

TEST(RenderPayload, ShortFormsOfTextAndBytes) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // The std::string literal suffix on the row with a zero byte keeps all three bytes; a plain
    // literal would end at the zero. The last three rows are malformed UTF-8 and so must come out
    // as hex.
    const Case cases[] = {
        {"", "text="},
        {"{\"a\":1}", "text={\"a\":1}"},
        {"line1\nline2\r\n", "text=line1\\nline2\\r\\n"},
        {"caf\xc3\xa9", "text=caf\xc3\xa9"},
        {"\xff\x00\x10"s, "hex=ff0010"},
        {"\xc3", "hex=c3"},              // a lone lead byte
        {"\xed\xa0\x80", "hex=eda080"},  // an encoded surrogate
        {"\xc0\xaf", "hex=c0af"},        // an overlong form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render_payload(c.bytes), c.expected) << c.expected;
    }
}

TEST(RenderPayload, LongTextIsCutAtTheLimitAfterEscaping) {
    const std::string text(20000, 'x');
    const std::string rendered = render_payload(text);
    EXPECT_EQ(rendered, "text(truncated 16384/20000)=" + std::string(16384, 'x'));

    // 9000 line feeds become 18000 escaped bytes: the escaped length is what counts.
    const std::string breaks(9000, '\n');
    std::string escaped;
    // 8192 escaped breaks of 2 bytes fill the 16384-byte limit exactly, so the cut falls between
    // two escapes.
    for (int i = 0; i < 8192; ++i) {
        escaped += "\\n";
    }
    EXPECT_EQ(render_payload(breaks), "text(truncated 16384/18000)=" + escaped);

    // Exactly at the limit nothing is cut.
    EXPECT_EQ(render_payload(std::string(16384, 'y')), "text=" + std::string(16384, 'y'));
}

TEST(RenderPayload, CutNeverSplitsACharacter) {
    // 16383 ASCII bytes, then a 2-byte character straddling the limit.
    const std::string text = std::string(16383, 'a') + "\xc3\xa9" + std::string(100, 'b');
    // Keeping byte 16384 would leave half a character, so the cut drops back to 16383; the total
    // is 16383 + 2 + 100 = 16485.
    EXPECT_EQ(render_payload(text), "text(truncated 16383/16485)=" + std::string(16383, 'a'));
}

TEST(RenderPayload, LongBytesAreCutToTheirFirstDigits) {
    std::string bytes(20000, '\xff');
    const std::string rendered = render_payload(bytes);
    // 16384 kept bytes print as twice as many digits, while the label counts bytes.
    EXPECT_EQ(rendered, "hex(truncated 16384/20000)=" + std::string(2 * 16384, 'f'));
}

TEST(HttpTxLine, ListsHeadersInOrderWithSecretsReplaced) {
    const HttpHeaders headers = {{"Content-Type", "application/json; charset=UTF-8"},
                                 {"X-CSRF-Token", "tok-123"},
                                 {"Origin", "https://h"},
                                 {"Cookie", "JSESSIONID=s3cr3t; other=v"}};
    const std::string line =
        format_http_tx("POST", "https://h/api/x?a=1", headers, "{\"k\":\"v\"}");
    EXPECT_EQ(line,
              "[wire/http-tx] method=POST url=https://h/api/x?a=1 headers=[Content-Type="
              "application/json; charset=UTF-8, X-CSRF-Token=<redacted>, Origin=https://h, "
              "Cookie=<redacted>] text={\"k\":\"v\"}");
}

TEST(HttpTxLine, EmptyBodyAndEmptySecretHeaders) {
    // The marker appears even for empty values, and the lower-case name shows that matching
    // ignores case while the request line keeps the spelling given.
    const HttpHeaders headers = {{"Cookie", ""}, {"x-csrf-token", ""}};
    EXPECT_EQ(format_http_tx("GET", "u", headers, ""),
              "[wire/http-tx] method=GET url=u headers=[Cookie=<redacted>, "
              "x-csrf-token=<redacted>] <no-body>");
}

TEST(HttpTxLine, SecretsInTheBodyAreReplacedBeforeRendering) {
    const std::string line = format_http_tx("POST", "u", {}, "a=tok\nb=tok", {"tok"});
    EXPECT_EQ(line, "[wire/http-tx] method=POST url=u headers=[] text=a=<redacted>\\nb=<redacted>");
}

TEST(HttpRxLine, LowerCaseNamesRedactedSetCookieAndSecretsInTheBody) {
    const HttpHeaders headers = {{"Content-Type", "text/html"},
                                 {"Set-Cookie", "JSESSIONID=abc; Path=/"},
                                 {"set-cookie", "DXTFID=def"}};
    const std::string page = R"(<meta name="csrf" content="T0KEN">)";
    // Both cookie headers stay separate entries and are masked whatever their case; the page's
    // token is replaced only because it is passed as a secret.
    EXPECT_EQ(format_http_rx(200, headers, page, {"T0KEN"}),
              "[wire/http-rx] status=200 headers=[content-type=text/html, "
              "set-cookie=<redacted>, set-cookie=<redacted>] "
              "text=<meta name=\"csrf\" content=\"<redacted>\">");
    // An empty answer body is the empty text, not "<no-body>".
    EXPECT_EQ(format_http_rx(204, {}, ""), "[wire/http-rx] status=204 headers=[] text=");
}

TEST(Redact, ReplacesEveryOccurrenceAndIgnoresEmptySecrets) {
    EXPECT_EQ(redact("abcabc", {"bc", ""}), "a<redacted>a<redacted>");
    // Matches do not overlap: after the first pair is replaced, the search continues behind the
    // marker and finds the second pair.
    EXPECT_EQ(redact("aaaa", {"aa"}), "<redacted><redacted>");
    EXPECT_EQ(redact("nothing", {}), "nothing");
}

}  // namespace
}  // namespace velquor::dxtrade
