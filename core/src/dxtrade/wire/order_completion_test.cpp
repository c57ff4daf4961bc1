/*
 * Checks order completion by comparing whole orders. Both the given and the expected order are
 * written as JSON and read through the same record reader, so a case fails when a field is wrong,
 * missing or filled without need. One further test builds its order by hand.
 */
#include "dxtrade/wire/order_completion.hpp"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "model/debug_format.hpp"
#include "model/record_reader.hpp"

namespace velquor::dxtrade {
namespace {

Order order_from(const std::string& text) {
    auto order = read_record<Order>(std::string_view(text));
    // EXPECT_TRUE does not end the test. Text that cannot be read is reported here, and an empty
    // order is returned so that the remaining cases still run.
    EXPECT_TRUE(order.has_value()) << text;
    return order.value_or(Order{});
}

// The name and a dump of the completed order go into the failure message, which is how a failing
// row is told from the others.
struct CompletionCase {
    std::string name;
    std::string given;  // the order as the stream sends it
    std::string account_text;
    std::string expected;  // the completed order, in the same JSON form
};

TEST(CompleteOrder, FillsOnlyAbsentFieldsInOrder) {
    // Most fields have a row where the value is filled in and one where the order's own value is
    // kept. The sorted-key row depends on byte order, in which upper case comes before lower case:
    // the keys run AAPL, MSFT, aapl, so AAPL is chosen although MSFT is written first.
    const CompletionCase cases[] = {
        {"AccountFromEnvelope", "{}", "ACC-1", R"({"account":"ACC-1"})"},
        {"EmptyAccountTextLeavesAccountAbsent", "{}", "", "{}"},
        {"OwnAccountKept", R"({"account":"OWN"})", "ACC-1", R"({"account":"OWN"})"},
        {"FirstSortedInstrumentKey", R"({"instruments":{"MSFT":1,"aapl":3,"AAPL":2}})", "",
         R"({"instruments":{"MSFT":1,"aapl":3,"AAPL":2},"instrument":"AAPL"})"},
        {"InstrumentsThatAreNoObject", R"({"instruments":["AAPL"]})", "",
         R"({"instruments":["AAPL"]})"},
        {"EmptyInstrumentsObject", R"({"instruments":{}})", "", R"({"instruments":{}})"},
        {"OwnInstrumentKept", R"({"instrument":"TSLA","instruments":{"AAPL":{}}})", "",
         R"({"instrument":"TSLA","instruments":{"AAPL":{}}})"},
        {"NegativeQuantitySells", R"({"quantity":-5})", "", R"({"quantity":-5,"side":"SELL"})"},
        {"ZeroQuantityBuys", R"({"quantity":0})", "", R"({"quantity":0,"side":"BUY"})"},
        {"NoQuantityNoSide", R"({"orderId":"1"})", "", R"({"orderId":"1"})"},
        {"OwnSideKept", R"({"quantity":-5,"side":"BUY"})", "", R"({"quantity":-5,"side":"BUY"})"},
        {"TifFromTimeInForce", R"({"timeInForce":"DAY"})", "",
         R"({"timeInForce":"DAY","tif":"DAY"})"},
        {"OwnTifKept", R"({"timeInForce":"DAY","tif":"GTC"})", "",
         R"({"timeInForce":"DAY","tif":"GTC"})"},
        {"TimesAsDecimalText", R"({"createdTime":1700000000000,"modifiedTime":1700000000500})", "",
         R"({"createdTime":1700000000000,"modifiedTime":1700000000500,)"
         R"("issueTime":"1700000000000","transactionTime":"1700000000500"})"},
        {"LastFillTimeBeforeModifiedTime", R"({"modifiedTime":5,"lastFillTime":-7})", "",
         R"({"modifiedTime":5,"lastFillTime":-7,"transactionTime":"-7"})"},
        {"OwnTimesKept",
         R"({"createdTime":1,"lastFillTime":2,"issueTime":"x","transactionTime":"y"})", "",
         R"({"createdTime":1,"lastFillTime":2,"issueTime":"x","transactionTime":"y"})"},
    };
    for (const CompletionCase& c : cases) {
        Order order = order_from(c.given);
        complete_order(order, c.account_text);
        EXPECT_EQ(order, order_from(c.expected)) << c.name << "\n got " << debug_string(order);
    }
}

// A quantity that is not a number is not "at least zero".
TEST(CompleteOrder, QuantityThatIsNoNumberSells) {
    // Set directly on the order because JSON has no number that stands for NaN.
    Order order;
    order.quantity = std::numeric_limits<double>::quiet_NaN();
    complete_order(order, "");
    EXPECT_EQ(order.side, "SELL");
}

}  // namespace
}  // namespace velquor::dxtrade
