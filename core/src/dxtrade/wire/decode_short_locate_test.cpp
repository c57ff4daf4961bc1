// Short-locate frames, from text to events, and the conversions behind them.
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxtrade/wire/decode_envelope.hpp"
#include "dxtrade/wire/short_locate_conversion.hpp"
#include "dxtrade/wire/utc_time.hpp"
#include "dxtrade/wire/wire_test_support.hpp"

namespace velquor::dxtrade {
namespace {

using wire_test::FrameCase;

constexpr std::int64_t kCreated = 1741359903007;  // 2025-03-07T15:05:03Z
// Expected text for a createdTime of 1741359903007: the trailing 007 milliseconds are dropped, as
// the text goes down to whole seconds.
const std::string kCreatedText = "2025-03-07T15:05:03Z";

// Builds an expected request. The defaults suit the common case, no quote and a creation time of
// 1741359903007, and the other cases pass their own. Text that the body lacks is expected as an
// empty string and a missing quantity as 0, while a missing quote stays nullopt.
ShortLocateRequest request(std::string id, std::string symbol, std::int64_t quantity,
                           std::string destination, ShortLocateStatus status,
                           std::optional<ShortLocateQuote> quote = std::nullopt,
                           std::string created_at = kCreatedText) {
    return ShortLocateRequest{
        std::move(id),    std::move(symbol),    quantity, std::move(destination), status,
        std::move(quote), std::move(created_at)};
}

// The types other than SHORT_LOCATE_DESTINATIONS expect a raw body line right after the Got
// message line, ahead of any parse failure, so a body that fails has been printed as well. A body
// can fail in two ways: it cannot be read (a fractional quantity, an order without orderId), or it
// reads but has neither id nor requestId, which gives the Failed to convert line. Both end in an
// Unhandled line and no event.
std::vector<FrameCase> short_locate_cases() {
    // Order 77 has an offerQuantity of 100 and gets a quote, whose expiresIn of 0 becomes an empty
    // expiry; order 78 has 0 and gets none, although it carries an offerPrice of 0.5. The text is
    // used twice, as the frame's body and, through compact_json, as the expected raw line, because
    // printing sorts the keys and the literal itself would not match.
    const std::string orders_body =
        R"([{"orderId":77,"state":"LOCATE_OFFER_RECEIVED","symbol":"GME","provider":"LOC1",)"
        R"("createdTime":1741359903007,"requestedQuantity":100,"offerQuantity":100,)"
        R"("offerPrice":0.02,"totalPrice":2,"expiresIn":0},)"
        R"({"orderId":78,"state":"PRICE_INQUIRED","symbol":"AMC","provider":"LOC2",)"
        R"("createdTime":1741359903007,"requestedQuantity":50,"offerQuantity":0,)"
        R"("offerPrice":0.5,"accountId":"ACC-1","fillPrice":0,"rejectReason":""}])";
    // The full offer shows which field wins when several are present: id over requestId,
    // requestedQuantity 500 over quantity 1, ratePerShare 0.03 over rate 9, and expiresAt, kept as
    // the text "soon", over expirationTime. Its totalCost of 5.5 is kept, not replaced by 200 ×
    // 0.03 = 6; without one the total is computed, as in 300 × 0.01 = 3. A createdTime of -1 is a
    // real moment for the update types and rounds down to the last second of 1969, while
    // 9000000000000000 is out of range and gives an empty text.
    return {
        {"DestinationsAreListed",
         R"({"type":"SHORT_LOCATE_DESTINATIONS","body":{"destinationCodes":["LOC1","LOC2"]}})",
         {"[ws] Got message type=SHORT_LOCATE_DESTINATIONS accountId=null"},
         {event::ShortLocateDestinations{{"LOC1", "LOC2"}}}},
        {"DestinationsWithoutCodesFail",
         R"({"type":"SHORT_LOCATE_DESTINATIONS","body":{}})",
         {"[ws] Got message type=SHORT_LOCATE_DESTINATIONS accountId=null",
          "[ws] Failed to parse SHORT_LOCATE_DESTINATIONS body: missing field `destinationCodes`",
          "[ws] Unhandled message type=SHORT_LOCATE_DESTINATIONS body={}"}},
        {"OrderElementsQuoteOnlyOffersOfAtLeastOneShare",
         R"({"type":"SHORT_LOCATE_ORDER","body":)" + orders_body + "}",
         {"[ws] Got message type=SHORT_LOCATE_ORDER accountId=null",
          "[ws] SHORT_LOCATE_ORDER raw body: " + compact_json(Json::parse(orders_body))},
         {event::ShortLocateUpdate{request("77", "GME", 100, "LOC1", ShortLocateStatus::Quoted,
                                           ShortLocateQuote{100, 0.02, 2.0, ""})},
          event::ShortLocateUpdate{request("78", "AMC", 50, "LOC2", ShortLocateStatus::Pending)}}},
        {"OrderElementWithExpiryAndOutOfRangeCreationTime",
         R"({"type":"SHORT_LOCATE_ORDER","body":[{"orderId":-3,"state":"LOCATE_FILLED",)"
         R"("offerQuantity":1,"expiresIn":1741360203007,"createdTime":9000000000000000}]})",
         {"[ws] Got message type=SHORT_LOCATE_ORDER accountId=null",
          R"([ws] SHORT_LOCATE_ORDER raw body: [{"createdTime":9000000000000000,)"
          R"("expiresIn":1741360203007,"offerQuantity":1,"orderId":-3,"state":"LOCATE_FILLED"}])"},
         {event::ShortLocateUpdate{request("-3", "", 0, "", ShortLocateStatus::Accepted,
                                           ShortLocateQuote{1, 0, 0, "2025-03-07T15:10:03Z"},
                                           "")}}},
        {"OrderElementWithoutOrderIdFails",
         R"({"type":"SHORT_LOCATE_ORDER","body":[{"state":"EXPIRED"}]})",
         {"[ws] Got message type=SHORT_LOCATE_ORDER accountId=null",
          R"([ws] SHORT_LOCATE_ORDER raw body: [{"state":"EXPIRED"}])",
          "[ws] Failed to parse SHORT_LOCATE_ORDER body: [0]: missing field `orderId`",
          R"([ws] Unhandled message type=SHORT_LOCATE_ORDER body=[{"state":"EXPIRED"}])"}},
        {"UpdateWithRequestIdQuantityRateAndOffer",
         R"({"type":"SHORT_LOCATE_UPDATE","body":{"requestId":"R-1","quantity":300,)"
         R"("rate":0.01,"status":"OFFER","createdTime":1741359903007}})",
         {"[ws] Got message type=SHORT_LOCATE_UPDATE accountId=null",
          R"([ws] SHORT_LOCATE_UPDATE raw body: {"createdTime":1741359903007,"quantity":300,)"
          R"("rate":0.01,"requestId":"R-1","status":"OFFER"})"},
         {event::ShortLocateUpdate{request("R-1", "", 300, "", ShortLocateStatus::Quoted,
                                           ShortLocateQuote{300, 0.01, 3.0, ""})}}},
        {"QuoteTypeWithFullOffer",
         R"({"type":"SHORT_LOCATE_QUOTE","body":{"id":"L-9","requestId":"R-9","symbol":"GME",)"
         R"("destination":"LOC1","status":"AVAILABLE","requestedQuantity":500,"quantity":1,)"
         R"("availableQuantity":200,"rate":9,"ratePerShare":0.03,"totalCost":5.5,)"
         R"("expiresAt":"soon","expirationTime":1741360203007,"createdTime":1741359903007,)"
         R"("message":"ok"}})",
         {"[ws] Got message type=SHORT_LOCATE_QUOTE accountId=null",
          R"([ws] SHORT_LOCATE_QUOTE raw body: {"availableQuantity":200,)"
          R"("createdTime":1741359903007,"destination":"LOC1","expirationTime":1741360203007,)"
          R"("expiresAt":"soon","id":"L-9","message":"ok","quantity":1,"rate":9,)"
          R"("ratePerShare":0.03,"requestId":"R-9","requestedQuantity":500,"status":"AVAILABLE",)"
          R"("symbol":"GME","totalCost":5.5})"},
         {event::ShortLocateUpdate{request("L-9", "GME", 500, "LOC1", ShortLocateStatus::Quoted,
                                           ShortLocateQuote{200, 0.03, 5.5, "soon"})}}},
        {"StatusTypeWithExpirationTimeOnly",
         R"({"type":"SHORT_LOCATE_STATUS","body":{"id":"L-9","status":"TIMEOUT",)"
         R"("availableQuantity":10,"expirationTime":1741360203007,"createdTime":-1}})",
         {"[ws] Got message type=SHORT_LOCATE_STATUS accountId=null",
          R"([ws] SHORT_LOCATE_STATUS raw body: {"availableQuantity":10,"createdTime":-1,)"
          R"("expirationTime":1741360203007,"id":"L-9","status":"TIMEOUT"})"},
         {event::ShortLocateUpdate{request("L-9", "", 0, "", ShortLocateStatus::Expired,
                                           ShortLocateQuote{10, 0, 0, "2025-03-07T15:10:03Z"},
                                           "1969-12-31T23:59:59Z")}}},
        {"RequestTypeWithoutAnyIdCannotBeConverted",
         R"({"type":"SHORT_LOCATE_REQUEST","body":{"symbol":"GME","quantity":5}})",
         {"[ws] Got message type=SHORT_LOCATE_REQUEST accountId=null",
          R"([ws] SHORT_LOCATE_REQUEST raw body: {"quantity":5,"symbol":"GME"})",
          "[ws] Failed to convert SHORT_LOCATE_REQUEST body to ShortLocateRequest",
          "[ws] Unhandled message type=SHORT_LOCATE_REQUEST body="
          R"({"quantity":5,"symbol":"GME"})"}},
        {"UpdateWithFractionalQuantityFails",
         R"({"type":"SHORT_LOCATE_UPDATE","body":{"id":"L-1","quantity":1.5}})",
         {"[ws] Got message type=SHORT_LOCATE_UPDATE accountId=null",
          R"([ws] SHORT_LOCATE_UPDATE raw body: {"id":"L-1","quantity":1.5})",
          "[ws] Failed to parse SHORT_LOCATE_UPDATE body: quantity: invalid type: floating "
          "point `1.5`, expected i64",
          R"([ws] Unhandled message type=SHORT_LOCATE_UPDATE body={"id":"L-1","quantity":1.5})"}},
    };
}

class ShortLocateFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ShortLocateFrames, DecodeToLinesAndEvents) {
    wire_test::expect_frame(GetParam());
}

INSTANTIATE_TEST_SUITE_P(ShortLocate, ShortLocateFrames, ::testing::ValuesIn(short_locate_cases()),
                         wire_test::frame_case_name);

// One status text with the result expected from each of two tables: update for the status of the
// single-request bodies, order for the state of a SHORT_LOCATE_ORDER element.
struct StatusCase {
    std::optional<std::string> text;
    ShortLocateStatus update;
    ShortLocateStatus order;
};

// The two tables cannot be merged: OFFER is Quoted for an update and Pending for an order state,
// and LOCATE_FILLED is Pending for an update and Accepted for an order. Of these texts only
// EXPIRED and REJECTED give the same non-pending status in both. Letter case matters, so "offer"
// falls to Pending.
TEST(ShortLocateStatusTables, MapTextsExactlyWithPendingForTheRest) {
    using S = ShortLocateStatus;
    const StatusCase cases[] = {
        {std::nullopt, S::Pending, S::Pending},
        {"PENDING", S::Pending, S::Pending},
        {"SUBMITTED", S::Pending, S::Pending},
        {"PROCESSING", S::Pending, S::Pending},
        {"QUOTED", S::Quoted, S::Pending},
        {"OFFER", S::Quoted, S::Pending},
        {"AVAILABLE", S::Quoted, S::Pending},
        {"ACCEPTED", S::Accepted, S::Pending},
        {"FILLED", S::Accepted, S::Pending},
        {"CONFIRMED", S::Accepted, S::Pending},
        {"DECLINED", S::Declined, S::Pending},
        {"REJECTED_BY_USER", S::Declined, S::Pending},
        {"EXPIRED", S::Expired, S::Expired},
        {"TIMEOUT", S::Expired, S::Pending},
        {"FAILED", S::Failed, S::Pending},
        {"REJECTED", S::Failed, S::Failed},
        {"ERROR", S::Failed, S::Pending},
        {"PRICE_INQUIRED", S::Pending, S::Pending},
        {"LOCATE_OFFER_RECEIVED", S::Pending, S::Quoted},
        {"LOCATE_OFFER_ACCEPTED", S::Pending, S::Accepted},
        {"LOCATE_FILLED", S::Pending, S::Accepted},
        {"offer", S::Pending, S::Pending},
        {"", S::Pending, S::Pending},
    };
    for (const StatusCase& c : cases) {
        // EXPECT_EQ goes on after a failure, so the label tells which row failed; "(absent)" keeps
        // the nullopt row apart from the empty one.
        const std::string label = c.text.value_or("(absent)");
        EXPECT_EQ(update_status(c.text), c.update) << label;
        // order_state_status is given plain text, so the absent row is tried here as an empty
        // string.
        EXPECT_EQ(order_state_status(c.text.value_or("")), c.order) << label;
    }
}

TEST(ShortLocateConversion, MissingCreationTimeIsTheCurrentTime) {
    // A fixed 09:00:05.042 takes the place of the clock: 5042 ms is 5 s and 42 ms, and the
    // expected text ends in :05 because the fraction is dropped.
    const auto now = std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} +
                     std::chrono::hours{9} + std::chrono::milliseconds{5'042};
    ShortLocateUpdateBody update;
    update.id = "L-1";
    EXPECT_EQ(to_short_locate_request(std::move(update), now)->created_at, "2025-03-07T09:00:05Z");

    ShortLocateOrderWire order;
    // For an order, a creation time of 0 or below counts as missing and the current time is used.
    // This differs from an update, where -1 gives a time in 1969.
    order.created_time = 0;
    EXPECT_EQ(to_short_locate_request(std::move(order), now).created_at, "2025-03-07T09:00:05Z");
    ShortLocateOrderWire negative;
    negative.created_time = -5;
    EXPECT_EQ(to_short_locate_request(std::move(negative), now).created_at, "2025-03-07T09:00:05Z");
}

TEST(ShortLocateConversion, UpdateQuoteFallsBackToRequestedQuantityAndRate) {
    const auto now = std::chrono::system_clock::time_point{};
    ShortLocateUpdateBody by_rate;
    by_rate.id = "L-1";
    // Both quantities are set so that the order of preference shows: 400 is used for the request
    // and the quote, and 7 is ignored. With no total given, it comes to 400 × 0.5 = 200.
    by_rate.requested_quantity = 400;
    by_rate.quantity = 7;
    by_rate.rate = 0.5;
    by_rate.created_time = 0;
    EXPECT_EQ(to_short_locate_request(std::move(by_rate), now),
              request("L-1", "", 400, "", ShortLocateStatus::Pending,
                      ShortLocateQuote{400, 0.5, 200.0, ""}, "1970-01-01T00:00:00Z"));

    // A rate alone is enough for a quote: with no quantity in the body it is expected with
    // quantity 0 and a total of 0.
    ShortLocateUpdateBody out_of_range;
    out_of_range.id = "L-2";
    out_of_range.rate_per_share = 0.25;
    out_of_range.expiration_time = INT64_MAX;
    // INT64_MAX milliseconds cannot be written as a time, so both texts come out empty; the
    // creation time does not fall back to now, which would read 1970-01-01T00:00:00Z.
    out_of_range.created_time = INT64_MAX;
    EXPECT_EQ(to_short_locate_request(std::move(out_of_range), now),
              request("L-2", "", 0, "", ShortLocateStatus::Pending,
                      ShortLocateQuote{0, 0.25, 0.0, ""}, ""));
}

// The body the locate desk sends first: only an id, a quantity, a rate and the status text.
TEST(DecodeEnvelope, UpdateWithoutCreationTimeIsStampedNow) {
    // Here no time is passed in and the stamp comes from the real clock, so the test takes the
    // time on both sides of the call. The stamp has whole seconds and may match either one if a
    // second ends in between.
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    WsMessage message = decode_envelope(
        WsEnvelope{
            "SHORT_LOCATE_UPDATE", Json(),
            Json::parse(R"({"requestId":"R-1","quantity":300,"rate":0.01,"status":"OFFER"})")},
        WireDiagnostics::silent());
    const auto after = std::chrono::system_clock::now();

    auto* update = std::get_if<message::ShortLocateUpdate>(&message);
    // get_if gives null when the message is of another kind, as it would be if decoding fell back
    // to Unknown; ASSERT stops the test before the pointer is used.
    ASSERT_NE(update, nullptr);
    const ShortLocateRequest& r = update->request;
    EXPECT_EQ(r.id, "R-1");
    EXPECT_EQ(r.requested_quantity, 300);
    EXPECT_EQ(r.status, ShortLocateStatus::Quoted);
    EXPECT_EQ(r.quote, (ShortLocateQuote{300, 0.01, 3.0, ""}));
    EXPECT_THAT(r.created_at, ::testing::AnyOf(utc_time_text(before), utc_time_text(after)));
}

}  // namespace
}  // namespace velquor::dxtrade
