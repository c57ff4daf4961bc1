#include "ibkr/tws/encoder.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "ibkr/tws/framing.hpp"
#include "ibkr/tws/wire_text.hpp"

namespace velquor::tws {
namespace {

using namespace std::string_literals;

// The documented placeOrder vectors for plain SMART stock orders at server version 178.
constexpr const char* kLmt178 =
    "3|1|0|AAPL|STK||0.0|||SMART||USD|||||BUY|100|LMT|150.25||DAY||DU111||0||1|0|0|0|0|0|0|0||0|"
    "||||||0||-1|0|||0|||0|0||0||||||0|||||0|||||||||||0|||0|0|||0||0|0|0|0|||||||0|||||||||0|0|"
    "0||||0||";
constexpr const char* kMkt178 =
    "3|2|0|AAPL|STK||0.0|||SMART||USD|||||SELL|10|MKT|||GTC||DU111||0||1|0|0|0|0|0|0|0||0|||||||"
    "0||-1|0|||0|||0|0||0||||||0|||||0|||||||||||0|||0|0|||0||0|0|0|0|||||||0|||||||||0|0|0||||"
    "0||";

// Stop orders: the trigger price is auxPrice (field 21), after lmtPrice (field 20).
constexpr const char* kStp178 =
    "3|3|0|AAPL|STK||0.0|||SMART||USD|||||SELL|100|STP||148.5|DAY||DU111||0||1|0|0|0|0|0|0|0||0|"
    "||||||0||-1|0|||0|||0|0||0||||||0|||||0|||||||||||0|||0|0|||0||0|0|0|0|||||||0|||||||||0|0|"
    "0||||0||";
constexpr const char* kStpLmt178 =
    "3|4|0|AAPL|STK||0.0|||SMART||USD|||||SELL|100|STP LMT|148.25|148.5|GTC||DU111||0||1|0|0|0|"
    "0|0|0|0||0|||||||0||-1|0|||0|||0|0||0||||||0|||||0|||||||||||0|||0|0|||0||0|0|0|0|||||||0|"
    "||||||||0|0|0||||0||";

Order stop_sell(std::optional<double> limit, const char* tif) {
    Order order;
    order.action = "SELL";
    order.total_quantity = 100;
    order.order_type = limit ? "STP LMT" : "STP";
    order.lmt_price = limit;
    order.aux_price = 148.5;
    order.tif = tif;
    order.account = "DU111";
    return order;
}

Order limit_buy() {
    Order order;
    order.action = "BUY";
    order.total_quantity = 100;
    order.order_type = "LMT";
    order.lmt_price = 150.25;
    order.tif = "DAY";
    order.account = "DU111";
    return order;
}

Order market_sell() {
    Order order;
    order.action = "SELL";
    order.total_quantity = 10;
    order.order_type = "MKT";
    order.tif = "GTC";
    order.account = "DU111";
    return order;
}

// At 176 one more empty field (faProfile) follows faPercentage, field 42.
std::string with_fa_profile(std::string piped_178) {
    auto fields = fields_of(piped_178);
    fields.insert(fields.begin() + 42, "");
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += (i ? "|" : "") + fields[i];
    }
    return out;
}

TEST(TwsEncoder, PlaceOrderMatchesGoldenVectors) {
    struct Case {
        const char* name;
        int server_version;
        int order_id;
        Order order;
        std::string expected;
        std::size_t field_count;
    };
    const Case cases[] = {
        {"LMT DAY at 178", 178, 1, limit_buy(), kLmt178, 114},
        {"MKT GTC at 178", 178, 2, market_sell(), kMkt178, 114},
        {"LMT DAY at 177", 177, 1, limit_buy(), kLmt178, 114},
        {"LMT DAY at 176", 176, 1, limit_buy(), with_fa_profile(kLmt178), 115},
        {"MKT GTC at 176", 176, 2, market_sell(), with_fa_profile(kMkt178), 115},
        {"STP DAY at 178", 178, 3, stop_sell(std::nullopt, "DAY"), kStp178, 114},
        {"STP LMT GTC at 178", 178, 4, stop_sell(148.25, "GTC"), kStpLmt178, 114},
        {"STP LMT GTC at 176", 176, 4, stop_sell(148.25, "GTC"), with_fa_profile(kStpLmt178),
         115},
    };
    for (const auto& c : cases) {
        const auto payload =
            encode_place_order(c.server_version, c.order_id, stock_contract("AAPL"), c.order);
        ASSERT_TRUE(payload) << c.name;
        const auto got = fields_of(piped(*payload));
        const auto want = fields_of(c.expected);
        ASSERT_EQ(want.size(), c.field_count) << c.name;
        ASSERT_EQ(got.size(), want.size()) << c.name << ": " << piped(*payload);
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i], want[i]) << c.name << ", field " << i + 1;
        }
        EXPECT_EQ(*payload, payload_of(c.expected)) << c.name;
    }
}

TEST(TwsEncoder, PlaceOrderRefusesNonAsciiText) {
    auto order = limit_buy();
    order.account = "DU\xc3\xa9";
    EXPECT_FALSE(encode_place_order(178, 1, stock_contract("AAPL"), order));
}

TEST(TwsEncoder, RequestsMatchGoldenVectors) {
    auto contract_details = encode_req_contract_details(1900000007, stock_contract("AAPL"));
    auto symbols = encode_req_matching_symbols(1900000008, "AAP");
    auto summary = encode_req_account_summary(1900000009, "All", "NetLiquidation,$LEDGER:ALL");
    auto pnl = encode_req_pnl(1900000010, "DU111");
    auto start = encode_start_api(7);
    ASSERT_TRUE(contract_details && symbols && summary && pnl && start);
    struct Case {
        std::string payload;
        const char* expected;
    };
    const Case cases[] = {
        {*start, "71|2|7|"},
        {encode_req_managed_accts(), "17|1"},
        {encode_req_ids(), "8|1|1"},
        {encode_req_positions(), "61|1"},
        {encode_cancel_positions(), "64|1"},
        {encode_req_open_orders(), "5|1"},
        {encode_req_all_open_orders(), "16|1"},
        {encode_req_auto_open_orders(true), "15|1|1"},
        {encode_cancel_order(12), "4|1|12|"},
        {*contract_details, "9|8|1900000007|0|AAPL|STK||0.0|||SMART||USD|||0|||"},
        {*symbols, "81|1900000008|AAP"},
        {*summary, "62|1|1900000009|All|NetLiquidation,$LEDGER:ALL"},
        {encode_cancel_account_summary(1900000009), "63|1|1900000009"},
        {*pnl, "92|1900000010|DU111|"},
        {encode_cancel_pnl(1900000010), "93|1900000010"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.payload, payload_of(c.expected)) << piped(c.payload);
    }
}

TEST(TwsEncoder, StartApiFrameMatchesTheDocumentedBytes) {
    const auto payload = encode_start_api(7);
    ASSERT_TRUE(payload);
    EXPECT_EQ(frame(*payload), "\x00\x00\x00\x08" "71\0" "2\0" "7\0" "\0"s);
}

}  // namespace
}  // namespace velquor::tws
