// Account, order, position, instrument, rejection and settings frames, from text to events.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxtrade/wire/wire_test_support.hpp"

namespace velquor::dxtrade {
namespace {

using wire_test::FrameCase;

// Builds an expected account from the id and, where given, the code and the paper flag. An
// argument left out stays nullopt, which differs from a paper flag of false; the remaining members
// keep their defaults.
AccountInfo account(std::string id, std::optional<std::string> code = std::nullopt,
                    std::optional<bool> paper = std::nullopt) {
    AccountInfo a;
    a.id = std::move(id);
    a.account_code = std::move(code);
    a.paper_money = paper;
    return a;
}

// The two orders of kOrdersBody as they must look after decoding under the envelope account
// "ACC-1". They hold the values sent in the frame and those the decoder fills in, so a change to
// the body text or to the completion rules must be matched here.
std::vector<Order> completed_orders() {
    Order sell;
    // The first order names no account in the frame, so it takes the envelope's.
    sell.account = "ACC-1";
    sell.order_id = "1";
    // The frame has no "instrument" for this order. The expected value comes from the keys of
    // "instruments": "AAPL" sorts first, although "MSFT" is written first in the text.
    sell.instrument = "AAPL";
    // No side is sent either: the quantity of -5 gives "SELL", and the quantity itself keeps its
    // sign.
    sell.side = "SELL";
    // The frame sends only "timeInForce", yet both members must hold "GTC".
    sell.tif = "GTC";
    sell.time_in_force = "GTC";
    sell.quantity = -5;
    sell.instruments = Json::parse(R"({"MSFT":{},"AAPL":{}})");
    // The text times repeat the numeric ones in milliseconds: createdTime 1700000000000 becomes
    // the issue time, and modifiedTime 1700000000500 becomes the transaction time because this
    // order has no lastFillTime.
    sell.issue_time = "1700000000000";
    sell.transaction_time = "1700000000500";
    sell.created_time = 1700000000000;
    sell.modified_time = 1700000000500;

    Order buy;
    // An account given in the order itself is kept and not replaced by the envelope's "ACC-1".
    buy.account = "OTHER";
    buy.order_id = "2";
    buy.instrument = "TSLA";
    // A quantity of 0 is the edge of the sign rule and counts as a buy.
    buy.side = "BUY";
    buy.quantity = 0;
    // With both times present, lastFillTime 1700000000900 is used and not modifiedTime
    // 1700000000500. The order has no createdTime, so its issue time is left unset.
    buy.transaction_time = "1700000000900";
    buy.modified_time = 1700000000500;
    buy.last_fill_time = 1700000000900;
    return {sell, buy};
}

Position position(std::string account_id, std::string symbol, double quantity) {
    Position p;
    p.account_id = std::move(account_id);
    p.symbol = std::move(symbol);
    p.quantity = quantity;
    // The key is fixed to match the one in the positions frame, whatever symbol is passed in. A
    // case with another key has to set it after this call.
    p.position_key = PositionKey{"AAPL", "P-1"};
    return p;
}

// Holds the three figures sent in the metrics frame; the other members keep their defaults, so
// figures absent from the frame must decode to those same defaults.
AccountMetrics metrics() {
    AccountMetrics m;
    m.equity = 100250.5;
    m.available_funds = 50000;
    m.stock_buying_power = 200000;
    return m;
}

// The precision is a whole number on purpose of the type: a frame with 2.5 fails to decode instead
// of being rounded.
Instrument instrument(std::string symbol, std::int32_t precision) {
    Instrument i;
    i.symbol = std::move(symbol);
    i.precision = precision;
    return i;
}

// The body is shared by the frame text and, in decoded form, by completed_orders. Its keys are not
// sorted, whereas the expected raw body line prints them in sorted order, so the two texts differ
// although they hold the same values.
const std::string kOrdersBody =
    R"([{"orderId":"1","instruments":{"MSFT":{},"AAPL":{}},"quantity":-5,)"
    R"("timeInForce":"GTC","createdTime":1700000000000,"modifiedTime":1700000000500},)"
    R"({"orderId":"2","account":"OTHER","instrument":"TSLA","quantity":0,)"
    R"("lastFillTime":1700000000900,"modifiedTime":1700000000500}])";

// Each case gives a name, the frame text, the expected log lines in order and the expected events;
// a case without events expects none. A body that fails to parse gives a failure line and then the
// unhandled line with the body. For ORDERS and POSITIONS the raw body line comes before both, so
// the text is logged even when it can't be read.
std::vector<FrameCase> account_cases() {
    // Parse errors carry the path to the bad value, as in "availableAccounts: [0]: missing field
    // `id`". Null metrics are no parse error, so that case has no failure line, only the unhandled
    // one. In the last case the body prints as a quoted string of 252 characters; the limit of 200
    // counts the opening quote, which leaves 199 letters and no closing quote.
    return {
        {"AccountsGiveAvailableAndCurrentAccounts",
         R"({"type":"ACCOUNTS","body":{"currentAccount":{"id":1001,"accountCode":"PAPER1",)"
         R"("paperMoney":true},"availableAccounts":[{"id":1001,"accountCode":"PAPER1",)"
         R"("paperMoney":true},{"id":"LIVE-7","paperMoney":false,"cashType":"MARGIN",)"
         R"("tradeAssetTypes":["STOCK","OPTION"],"currency":"USD","extra":{}},)"
         R"({"id":{"k":1}},{"id":null}]}})",
         {"[ws] Got message type=ACCOUNTS accountId=null"},
         {event::Accounts{{account("1001", "PAPER1", true),
                           AccountInfo{"LIVE-7", std::nullopt, "MARGIN",
                                       std::vector<std::string>{"STOCK", "OPTION"}, "USD", false},
                           account(R"({"k":1})"), account("")},
                          account("1001", "PAPER1", true)}}},
        {"AccountsWithNeitherKeyGiveAnEmptyList",
         R"({"type":"ACCOUNTS","body":{}})",
         {"[ws] Got message type=ACCOUNTS accountId=null"},
         {event::Accounts{{}, std::nullopt}}},
        {"AccountWithoutIdFailsTheBody",
         R"({"type":"ACCOUNTS","body":{"availableAccounts":[{"accountCode":"X"}]}})",
         {"[ws] Got message type=ACCOUNTS accountId=null",
          "[ws] Failed to parse ACCOUNTS body: availableAccounts: [0]: missing field `id`",
          "[ws] Unhandled message type=ACCOUNTS body="
          R"({"availableAccounts":[{"accountCode":"X"}]})"}},
        {"AccountSwitchedWithoutTextIdGivesEmptyId",
         R"({"type":"ACCOUNT_SWITCHED","body":{"accountId":17}})",
         {"[ws] Got message type=ACCOUNT_SWITCHED accountId=null", "[ws] ACCOUNT_SWITCHED to "},
         {event::AccountSwitched{""}}},
        {"AccountMetricsCarryTheAccountText",
         R"({"type":"ACCOUNT_METRICS","accountId":42,"body":{"allMetrics":)"
         R"({"equity":100250.5,"availableFunds":50000,"stockBuyingPower":200000}}})",
         {"[ws] Got message type=ACCOUNT_METRICS accountId=42"},
         {event::AccountMetrics{"42", metrics()}}},
        {"AccountMetricsWithNullMetricsAreUnhandledWithoutFailure",
         R"({"type":"ACCOUNT_METRICS","accountId":"ACC-1","body":{"allMetrics":null}})",
         {R"([ws] Got message type=ACCOUNT_METRICS accountId="ACC-1")",
          R"([ws] Unhandled message type=ACCOUNT_METRICS body={"allMetrics":null})"}},
        {"AccountMetricsWithWrongFigureFail",
         R"({"type":"ACCOUNT_METRICS","accountId":"ACC-1","body":{"allMetrics":{"equity":"x"}}})",
         {R"([ws] Got message type=ACCOUNT_METRICS accountId="ACC-1")",
          R"([ws] Failed to parse ACCOUNT_METRICS body: allMetrics: equity: invalid type: )"
          R"(string "x", expected f64)",
          R"([ws] Unhandled message type=ACCOUNT_METRICS body={"allMetrics":{"equity":"x"}})"}},
        {"OrdersAreCompleted",
         R"({"type":"ORDERS","accountId":"ACC-1","body":)" + kOrdersBody + "}",
         {R"([ws] Got message type=ORDERS accountId="ACC-1")",
          R"([ws] ORDERS raw body: [{"createdTime":1700000000000,)"
          R"("instruments":{"AAPL":{},"MSFT":{}},"modifiedTime":1700000000500,"orderId":"1",)"
          R"("quantity":-5,"timeInForce":"GTC"},{"account":"OTHER","instrument":"TSLA",)"
          R"("lastFillTime":1700000000900,"modifiedTime":1700000000500,"orderId":"2",)"
          R"("quantity":0}])"},
         {event::Orders{"ACC-1", completed_orders()}}},
        {"OrdersBodyThatIsNoListFailsAfterTheRawLine",
         R"({"type":"ORDERS","accountId":"ACC-1","body":{"orderId":"1"}})",
         {R"([ws] Got message type=ORDERS accountId="ACC-1")",
          R"([ws] ORDERS raw body: {"orderId":"1"})",
          "[ws] Failed to parse ORDERS body: invalid type: map, expected a sequence",
          R"([ws] Unhandled message type=ORDERS body={"orderId":"1"})"}},
        {"PositionsKeepTheAccountText",
         R"({"type":"POSITIONS","accountId":"ACC-1","body":[{"accountId":"ACC-1",)"
         R"("symbol":"AAPL","quantity":10,"positionKey":{"instrumentId":"AAPL",)"
         R"("positionCode":"P-1"}}]})",
         {R"([ws] Got message type=POSITIONS accountId="ACC-1")",
          R"([ws] POSITIONS raw body: [{"accountId":"ACC-1","positionKey":)"
          R"({"instrumentId":"AAPL","positionCode":"P-1"},"quantity":10,"symbol":"AAPL"}])"},
         {event::Positions{"ACC-1", {position("ACC-1", "AAPL", 10)}}}},
        {"PositionWithTextQuantityFails",
         R"({"type":"POSITIONS","body":[{"quantity":"10"}]})",
         {"[ws] Got message type=POSITIONS accountId=null",
          R"([ws] POSITIONS raw body: [{"quantity":"10"}])",
          R"([ws] Failed to parse POSITIONS body: [0]: quantity: invalid type: string "10", )"
          "expected f64",
          R"([ws] Unhandled message type=POSITIONS body=[{"quantity":"10"}])"}},
        {"InstrumentsAreListedInOrder",
         R"({"type":"INSTRUMENTS","body":[{"symbol":"AAPL","precision":2},)"
         R"({"symbol":"MSFT","precision":4}]})",
         {"[ws] Got message type=INSTRUMENTS accountId=null"},
         {event::Instruments{{instrument("AAPL", 2), instrument("MSFT", 4)}}}},
        {"InstrumentWithFractionalPrecisionFails",
         R"({"type":"INSTRUMENTS","body":[{"symbol":"AAPL","precision":2.5}]})",
         {"[ws] Got message type=INSTRUMENTS accountId=null",
          "[ws] Failed to parse INSTRUMENTS body: [0]: precision: invalid type: floating point "
          "`2.5`, expected i32",
          R"([ws] Unhandled message type=INSTRUMENTS body=[{"precision":2.5,"symbol":"AAPL"}])"}},
        {"UnknownTypeIsUnhandled",
         R"({"type":"quote","body":{"a":1}})",
         {"[ws] Got message type=quote accountId=null",
          R"([ws] Unhandled message type=quote body={"a":1})"}},
        {"UnhandledBodyCutAtTwoHundredCharacters",
         R"({"type":"NEWS","body":")" + std::string(250, 'n') + R"("})",
         {"[ws] Got message type=NEWS accountId=null",
          "[ws] Unhandled message type=NEWS body=\"" + std::string(199, 'n')}},
    };
}

// The first case sends six entries and expects three rejections. The entries dropped have another
// category, the status "FILLED" or no "parametersTO". The id is the orderKey "K-1" when that is a
// string; the number 7 is passed over for the orderCode "OC-2"; with neither, the id is "". A
// symbol that is no string, such as 5, also becomes "" without dropping the rejection.
std::vector<FrameCase> rejection_and_settings_cases() {
    // Where a case has a fourth list, it holds the direct lines, kept apart from the debug lines.
    // A rejection with an empty reason counts as none, so its message ends as unhandled. Routes
    // come out sorted by account and by asset type whatever their order in the frame. The settings
    // line counts top-level keys only: "layout" is one of the 2, and the "dark" inside it is not
    // counted.
    return {
        {"TradeLogRejectionsBecomeEventsAndDirectLines",
         R"({"type":"MESSAGE","body":[)"
         R"({"messageCategory":"ORDER_LOG","parametersTO":{"orderStatus":"REJECTED",)"
         R"("rejectReason":"ignored","symbol":"X"}},)"
         R"({"messageCategory":"TRADE_LOG","parametersTO":{"orderStatus":"FILLED",)"
         R"("rejectReason":"ignored"}},)"
         R"({"messageCategory":"TRADE_LOG"},)"
         R"({"messageCategory":"TRADE_LOG","parametersTO":{"orderStatus":"REJECTED",)"
         R"("rejectReason":"Not enough buying power","symbol":"AAPL","orderKey":"K-1",)"
         R"("orderCode":"OC-1"}},)"
         R"({"messageCategory":"TRADE_LOG","parametersTO":{"orderStatus":"REJECTED",)"
         R"("rejectReason":"Market closed","symbol":"MSFT","orderKey":7,"orderCode":"OC-2"}},)"
         R"({"messageCategory":"TRADE_LOG","parametersTO":{"orderStatus":"REJECTED",)"
         R"("rejectReason":"Halted","symbol":5}}]})",
         {"[ws] Got message type=MESSAGE accountId=null"},
         {event::OrderRejection{{"K-1", "AAPL", "Not enough buying power"}},
          event::OrderRejection{{"OC-2", "MSFT", "Market closed"}},
          event::OrderRejection{{"", "", "Halted"}}},
         {"[ws] ORDER REJECTED: symbol=AAPL reason=Not enough buying power",
          "[ws] ORDER REJECTED: symbol=MSFT reason=Market closed",
          "[ws] ORDER REJECTED: symbol= reason=Halted"}},
        {"RejectionWithEmptyReasonLeavesMessageUnhandled",
         R"({"type":"MESSAGE","body":[{"messageCategory":"TRADE_LOG","parametersTO":)"
         R"({"orderStatus":"REJECTED","rejectReason":"","symbol":"AAPL"}}]})",
         {"[ws] Got message type=MESSAGE accountId=null",
          R"([ws] Unhandled message type=MESSAGE body=[{"messageCategory":"TRADE_LOG",)"
          R"("parametersTO":{"orderStatus":"REJECTED","rejectReason":"","symbol":"AAPL"}}])"}},
        {"MessageBodyThatIsNoListIsUnhandled",
         R"({"type":"MESSAGE","body":{"messageCategory":"TRADE_LOG"}})",
         {"[ws] Got message type=MESSAGE accountId=null",
          R"([ws] Unhandled message type=MESSAGE body={"messageCategory":"TRADE_LOG"})"}},
        {"DefaultRoutesAreLoggedInDebugForm",
         R"({"type":"VEDE_DEFAULT_BROKERAGE_ROUTING","body":{"defaultRoutes":)"
         R"({"ACC-2":{"STOCK":"ARCA","OPTION":"CBOE"},"ACC-1":{"STOCK":"SMART"}}}})",
         {"[ws] Got message type=VEDE_DEFAULT_BROKERAGE_ROUTING accountId=null",
          R"([ws] DEFAULT_ROUTES: {"ACC-1": {"STOCK": "SMART"}, )"
          R"("ACC-2": {"OPTION": "CBOE", "STOCK": "ARCA"}})"},
         {event::DefaultRoutes{{{"ACC-1", {{"STOCK", "SMART"}}},
                                {"ACC-2", {{"OPTION", "CBOE"}, {"STOCK", "ARCA"}}}}}}},
        {"DefaultRouteThatIsNoTextFails",
         R"({"type":"VEDE_DEFAULT_BROKERAGE_ROUTING","body":{"defaultRoutes":)"
         R"({"ACC-1":{"STOCK":5}}}})",
         {"[ws] Got message type=VEDE_DEFAULT_BROKERAGE_ROUTING accountId=null",
          "[ws] Failed to parse VEDE_DEFAULT_BROKERAGE_ROUTING: defaultRoutes: ACC-1: STOCK: "
          "invalid type: integer `5`, expected a string",
          "[ws] Unhandled message type=VEDE_DEFAULT_BROKERAGE_ROUTING body="
          R"({"defaultRoutes":{"ACC-1":{"STOCK":5}}})"}},
        {"UserSettingsAreCounted",
         R"({"type":"USER_SETTINGS","body":{"settings":)"
         R"({"DEFAULT_ORDER_ROUTE_ACC-1 STOCK":"SMART","layout":{"dark":true}}}})",
         {"[ws] Got message type=USER_SETTINGS accountId=null", "[ws] USER_SETTINGS: 2 keys"},
         {event::UserSettings{{{"DEFAULT_ORDER_ROUTE_ACC-1 STOCK", Json("SMART")},
                               {"layout", Json::parse(R"({"dark":true})")}}}}},
        {"UserSettingsWithoutSettingsFail",
         R"({"type":"USER_SETTINGS","body":{"other":1}})",
         {"[ws] Got message type=USER_SETTINGS accountId=null",
          "[ws] Failed to parse USER_SETTINGS: missing field `settings`",
          R"([ws] Unhandled message type=USER_SETTINGS body={"other":1})"}},
    };
}

// The fixture has no state of its own; it ties both case tables to the one test body below.
class AccountFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(AccountFrames, DecodeToLinesAndEvents) {
    wire_test::expect_frame(GetParam());
}

// GoogleTest needs the generated names to be unique within a suite and made of letters, digits and
// underscores, which the case names must respect. ValuesIn copies the cases, so passing a
// temporary vector is fine.
INSTANTIATE_TEST_SUITE_P(Accounts, AccountFrames, ::testing::ValuesIn(account_cases()),
                         wire_test::frame_case_name);
// A separate prefix keeps these cases apart from the account ones in the test names, while both
// run the same body.
INSTANTIATE_TEST_SUITE_P(RejectionsAndSettings, AccountFrames,
                         ::testing::ValuesIn(rejection_and_settings_cases()),
                         wire_test::frame_case_name);

}  // namespace
}  // namespace velquor::dxtrade
