/*
 * Checks the JSON bodies, quantity texts and ids that order requests are built from, comparing
 * whole strings so that member order, number form and escaping are fixed along with the values.
 * Most tests walk a table of cases and print the input or the case name on failure, so one bad row
 * does not hide the others. The body cases start from one valid limit order and change only the
 * fields under test. The random ids cannot be compared with a fixed text, so they are matched
 * against a pattern and then counted in a set to show that they vary.
 */
#include "dxtrade/order_request.hpp"

#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace velquor::dxtrade {
namespace {

// The sign of the input is dropped before the side is applied: SELL with 100 and SELL with -100
// both give "-100", and BUY with -100 gives "100".
TEST(SignedQuantity, OnlyTheSideDecidesTheSignAndWholeNumbersAreIntegers) {
    struct Case {
        const char* side;
        double quantity;
        const char* text;
    };
    // A whole number is written without a fraction, so 1e6 becomes "1000000". Two whole values
    // still stay floating: zero, written "0.0", and 1e20, which is beyond the int64 limit of about
    // 9.22e18 and so cannot become an integer.
    const Case cases[] = {
        {"SELL", 100, "-100"},  {"SELL", -100, "-100"},  {"BUY", -100, "100"},
        {"BUY", 2.5, "2.5"},    {"SELL", 0.25, "-0.25"}, {"BUY", 0, "0.0"},
        {"sell", 5, "5"},  // only the exact text "SELL" sells
        {"SELL_SHORT", 5, "5"}, {"BUY", 1e6, "1000000"}, {"BUY", 1e20, "1e20"},
    };
    for (const auto& c : cases) {
        // The streamed side and quantity identify the failing row, since the loop reports the same
        // source line for each case.
        EXPECT_EQ(signed_quantity_text(c.side, c.quantity), c.text) << c.side << " " << c.quantity;
    }
}

// The whole text has to be the number: a space, a trailing letter, a hex prefix or a second sign
// gives nothing rather than a partly read value.
TEST(ParseInstrumentId, WholeSigned64BitDecimalsOnly) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> id;
    };
    // Both ends of the int64 range are accepted, and 9223372036854775808, one past the upper end,
    // is refused instead of wrapping or being clamped. A lone sign has no digits and is refused
    // like the empty text.
    const Case cases[] = {
        {"42", 42},
        {"+42", 42},
        {"-7", -7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"++1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_instrument_id(c.text), c.id) << c.text;
    }
}

// The base order for the body cases. OrderRequest holds views, and these point at string literals,
// so the returned struct stays valid after the function ends; a view of a local std::string here
// would dangle.
OrderRequest limit_buy() {
    return {.account_id = "ACC-1",
            .route = std::nullopt,
            .symbol = "AAPL",
            .side = "BUY",
            .order_type = "LIMIT",
            .quantity = 10,
            .limit_price = 187.25,
            .stop_price = std::nullopt,
            .time_in_force = "DAY",
            .position_effect = std::nullopt,
            .instrument_id = std::nullopt,
            .request_id = "gwt-uid-1234-trk"};
}

// A plain function rather than a generic lambda: g++ 12 at -O3 fails with an internal
// error on calls of one inside the aggregate initializer below.
OrderRequest with(void (*change)(OrderRequest&)) {
    // Each call changes a fresh copy, so a change made for one case cannot leak into another. The
    // callback is a plain function pointer, which means the lambdas passed in cannot capture
    // anything.
    OrderRequest order = limit_buy();
    change(order);
    return order;
}

TEST(OrderBody, MembersInNameOrder) {
    struct Case {
        const char* name;
        OrderRequest order;
        const char* body;
    };
    // The expected bodies are complete texts in which an optional member is either in its sorted
    // place or missing altogether, never null. A renamed, added or reordered member therefore
    // breaks these cases.
    const Case cases[] = {
        {"plain limit buy", limit_buy(),
         R"({"accountId":"ACC-1","legs":[{"positionEffect":"OPENING","ratioQuantity":1,)"
         R"("symbol":"AAPL"}],"limitPrice":187.25,"orderSide":"BUY","orderType":"LIMIT",)"
         R"("quantity":10,"requestId":"gwt-uid-1234-trk","timeInForce":"DAY"})"},
        {"sell with route, instrument id and position effect", with([](OrderRequest& o) {
             o.side = "SELL";
             o.quantity = 100;
             o.route = "DEMO_ROUTE";
             // The leading plus is accepted by the parser and lost in the output: the body carries
             // the number 42, not the text "+42".
             o.instrument_id = "+42";
             o.position_effect = "CLOSING";
             o.time_in_force = "GTC";
         }),
         R"({"accountId":"ACC-1","additionalParameters":{"DXBRO_ROUTING":"DEMO_ROUTE"},)"
         R"("legs":[{"instrumentId":42,"positionEffect":"CLOSING","ratioQuantity":1,)"
         R"("symbol":"AAPL"}],"limitPrice":187.25,"orderSide":"SELL","orderType":"LIMIT",)"
         R"("quantity":-100,"requestId":"gwt-uid-1234-trk","timeInForce":"GTC"})"},
        {"market with a limit price sends no price, bad id no instrumentId",
         with([](OrderRequest& o) {
             o.order_type = "MARKET";
             o.quantity = 2.5;
             o.instrument_id = "12a";
             // An empty account is still sent as "accountId":"", unlike the close-position body,
             // which leaves the member out when there is no account.
             o.account_id = "";
         }),
         R"({"accountId":"","legs":[{"positionEffect":"OPENING","ratioQuantity":1,)"
         R"("symbol":"AAPL"}],"orderSide":"BUY","orderType":"MARKET","quantity":2.5,)"
         R"("requestId":"gwt-uid-1234-trk","timeInForce":"DAY"})"},
        {"stop limit sends both prices", with([](OrderRequest& o) {
             o.order_type = "STOP_LIMIT";
             o.stop_price = 186.5;
             // An empty id is treated like an unreadable one: instrumentId is left out and the
             // order is still built.
             o.instrument_id = "";
         }),
         R"({"accountId":"ACC-1","legs":[{"positionEffect":"OPENING","ratioQuantity":1,)"
         R"("symbol":"AAPL"}],"limitPrice":187.25,"orderSide":"BUY","orderType":"STOP_LIMIT",)"
         R"("quantity":10,"requestId":"gwt-uid-1234-trk","stopPrice":186.5,"timeInForce":"DAY"})"},
        {"stop market sends only the stop price; limit without a price sends none",
         with([](OrderRequest& o) {
             o.order_type = "STOP_MARKET";
             // The base order's limit price of 187.25 is still set here, so its absence from the
             // body shows that the order type decides which prices are sent. The whole price keeps
             // its fraction, "180.0", whereas a whole quantity is written as "10".
             o.stop_price = 180.0;
         }),
         R"({"accountId":"ACC-1","legs":[{"positionEffect":"OPENING","ratioQuantity":1,)"
         R"("symbol":"AAPL"}],"orderSide":"BUY","orderType":"STOP_MARKET","quantity":10,)"
         R"("requestId":"gwt-uid-1234-trk","stopPrice":180.0,"timeInForce":"DAY"})"},
        {"limit without a price", with([](OrderRequest& o) { o.limit_price.reset(); }),
         R"({"accountId":"ACC-1","legs":[{"positionEffect":"OPENING","ratioQuantity":1,)"
         R"("symbol":"AAPL"}],"orderSide":"BUY","orderType":"LIMIT","quantity":10,)"
         R"("requestId":"gwt-uid-1234-trk","timeInForce":"DAY"})"},
        {"texts are JSON-escaped", with([](OrderRequest& o) { o.symbol = "A\"B"; }),
         R"({"accountId":"ACC-1","legs":[{"positionEffect":"OPENING","ratioQuantity":1,)"
         R"("symbol":"A\"B"}],"limitPrice":187.25,"orderSide":"BUY","orderType":"LIMIT",)"
         R"("quantity":10,"requestId":"gwt-uid-1234-trk","timeInForce":"DAY"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(order_body(c.order), c.body) << c.name;
    }
}

TEST(ClosePositionBody, AccountIdOnlyWhenThereIsOne) {
    EXPECT_EQ(close_position_body("ACC-1", "POS-1", "AAPL", "gwt-uid-1000-u"),
              R"({"positionKey":{"accountId":"ACC-1","positionCode":"POS-1","symbol":"AAPL"},)"
              R"("requestId":"gwt-uid-1000-u"})");
    // Without an account the member disappears from positionKey, and the other members keep their
    // order.
    EXPECT_EQ(close_position_body(std::nullopt, "POS-1", "AAPL", "r"),
              R"({"positionKey":{"positionCode":"POS-1","symbol":"AAPL"},"requestId":"r"})");
}

TEST(RequestIds, NumberInRangeThenTheSuffix) {
    // Exactly four digits are allowed, and regex_match needs the whole id to fit, so extra text
    // before or after the id fails as well.
    const std::regex pattern("gwt-uid-([0-9]{4})-trk-9");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        // The id needs a name of its own because the match results point into it; they would
        // dangle if it were a temporary.
        const std::string id = gwt_request_id("trk-9");
        std::smatch match;
        // ASSERT rather than EXPECT, because match[1] below holds digits for std::stoi only after
        // a successful match.
        ASSERT_TRUE(std::regex_match(id, match, pattern)) << id;
        const int number = std::stoi(match[1]);
        EXPECT_GE(number, 1000);
        EXPECT_LE(number, 9999);
        seen.insert(id);
    }
    // With 9000 possible numbers, 200 draws repeat about twice on average, so demanding 200
    // different ids would fail at random. A floor of 100 leaves wide room and still catches a
    // constant.
    EXPECT_GT(seen.size(), 100u);  // drawn anew each time, not one fixed number
}

TEST(UuidV4, VersionAndVariantBitsInLowerCaseHyphenatedForm) {
    // The fixed 4 opening the third group is the version. The first digit of the fourth group is
    // 8, 9, a or b because its top two bits are the variant, binary 10.
    const std::regex pattern("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = uuid_v4();
        EXPECT_TRUE(std::regex_match(uuid, pattern)) << uuid;
        seen.insert(uuid);
    }
    // No repeat is tolerated here, unlike the request ids: a version-4 UUID has 122 random bits,
    // so a collision among 100 of them points to a broken generator.
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace velquor::dxtrade
