/*
 * Tests the requests that answer with a list: positions, open orders, contract details, symbol
 * search and account summary. The tests compare the returned rows with the data the simulator
 * holds, and some also count the requests that reached it. An empty list can be a valid answer, so
 * a failed result is checked apart from one without rows. Positions and summaries differ in what
 * follows the answer: the first stays subscribed and serves later calls, the second is cancelled
 * each time.
 */
#include <algorithm>

#include "tws_loopback.hpp"

namespace velquor::tws {
namespace {

using sim::RequestKind;

TEST_F(TwsLoopback, PositionsOfEveryAccountUpToTheEndMarkerThenKeptCurrent) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    const auto positions = connection->positions();
    ASSERT_TRUE(positions) << positions.error().message;
    // Asserted because the rows are read by index below, which also fixes the order in which they
    // must come.
    ASSERT_EQ(positions->size(), 3u);
    const auto& aapl = (*positions)[0];
    EXPECT_EQ(aapl.account, "DU111");
    EXPECT_EQ(aapl.contract.con_id, 265598);
    EXPECT_EQ(aapl.contract.symbol, "AAPL");
    EXPECT_EQ(aapl.position, 100);
    EXPECT_EQ(aapl.avg_cost, 150.5);
    EXPECT_EQ((*positions)[1].contract.symbol, "TSLA");
    EXPECT_EQ((*positions)[1].position, 0) << "closed today, still reported";
    EXPECT_EQ((*positions)[2].account, "U222");

    // The subscription stays open: a second fetch is its table, not a second request.
    const auto again = connection->positions();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *positions);
    // The counts prove it: a second fetch from TWS would make this 2, and a one-shot fetch would
    // have sent a cancel.
    EXPECT_EQ(sim_->request_count(RequestKind::Positions), 1);
    EXPECT_EQ(sim_->request_count(RequestKind::CancelPositions), 0);
}

TEST_F(TwsLoopback, OpenOrdersOfThisClientAndOfTheWholeLogin) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    const auto mine = connection->open_orders();
    ASSERT_TRUE(mine) << mine.error().message;
    EXPECT_TRUE(mine->empty());

    const auto all = connection->all_open_orders();
    ASSERT_TRUE(all) << all.error().message;
    ASSERT_EQ(all->size(), 1u);
    const auto& manual = all->front();
    EXPECT_EQ(manual.order_id, 0) << "entered by hand in TWS";
    EXPECT_EQ(manual.order.client_id, 0);
    // Order id and client id are both 0 here, so perm_id is the one nonzero id this order can be
    // told by.
    EXPECT_GT(manual.order.perm_id, 0);
    EXPECT_EQ(manual.contract.symbol, "MSFT");
    EXPECT_EQ(manual.order.action, "SELL");
    EXPECT_EQ(manual.order.order_type, "LMT");
    EXPECT_EQ(manual.order.lmt_price, 500.0);
    EXPECT_EQ(manual.order.tif, "GTC");
    EXPECT_EQ(manual.state.status, "Submitted");

    Order order;
    order.action = "BUY";
    order.total_quantity = 10;
    order.order_type = "LMT";
    order.lmt_price = 120.0;
    order.tif = "DAY";
    order.account = "DU111";
    const int id = *connection->next_order_id();
    ASSERT_TRUE(connection->place_order(id, stock_contract("AMD"), order));
    const auto now_mine = connection->open_orders();
    ASSERT_TRUE(now_mine);
    // Exactly one row: the MSFT order entered by hand must stay out of this client's list.
    ASSERT_EQ(now_mine->size(), 1u);
    EXPECT_EQ(now_mine->front().order_id, id);
    EXPECT_EQ(now_mine->front().order.client_id, 7);
    EXPECT_EQ(now_mine->front().order.total_quantity, 10);
}

TEST_F(TwsLoopback, OpenOrdersWithTrailingFieldsStillDecode) {
    // Adds two fields to the end of each open-order message, which the decoder must skip. This
    // comes before connect() so that the client meets the simulator with this option.
    start_sim({.open_order_trailing_fields = 2});
    auto connection = connect();
    ASSERT_TRUE(connection);
    const auto all = connection->all_open_orders();
    ASSERT_TRUE(all) << all.error().message;
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->front().state.status, "Submitted");
}

TEST_F(TwsLoopback, ContractDetailsForKnownAndUnknownSymbols) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    const auto details = connection->contract_details(stock_contract("AAPL"));
    ASSERT_TRUE(details) << details.error().message;
    ASSERT_EQ(details->size(), 1u);
    const auto& d = details->front();
    EXPECT_EQ(d.contract.con_id, 265598);
    EXPECT_EQ(d.contract.symbol, "AAPL");
    EXPECT_EQ(d.contract.sec_type, "STK");
    EXPECT_EQ(d.contract.currency, "USD");
    EXPECT_EQ(d.contract.primary_exchange, "NASDAQ");
    EXPECT_EQ(d.long_name, "APPLE INC");
    EXPECT_EQ(d.min_tick, 0.01);
    EXPECT_EQ(d.time_zone_id, "US/Eastern");
    EXPECT_FALSE(split_list(d.trading_hours, ';').empty());
    ASSERT_EQ(d.sec_id_list.size(), 1u);
    EXPECT_EQ(d.sec_id_list[0].second, "US0378331005");

    // An order for this same symbol ends in Error 200 in the order tests; the lookup must turn no
    // match into an empty list.
    const auto none = connection->contract_details(stock_contract("ZZZZ"));
    ASSERT_TRUE(none) << "no match is an empty answer, not a failure";
    EXPECT_TRUE(none->empty());
}

// A pattern matches the start of a symbol or a word of the company name, whatever its case: "AM"
// finds AMD and AMZN by symbol, while "apple" finds AAPL through the name APPLE INC.
TEST_F(TwsLoopback, MatchingSymbolsBySymbolPrefixAndNameWord) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    struct Case {
        const char* pattern;
        std::vector<std::string> symbols;
    };
    const Case cases[] = {
        {"AM", {"AMD", "AMZN"}},
        {"apple", {"AAPL"}},
        {"TSLA", {"TSLA"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        const auto found = connection->matching_symbols(c.pattern);
        ASSERT_TRUE(found) << c.pattern << ": " << found.error().message;
        std::vector<std::string> symbols;
        for (const auto& d : *found) {
            symbols.push_back(d.contract.symbol);
            EXPECT_EQ(d.contract.sec_type, "STK");
            EXPECT_FALSE(d.description.empty());
            EXPECT_GT(d.contract.con_id, 0);
        }
        // Compares the order too, so AMZN before AMD would fail. For "zzz" the loop above does not
        // run and both lists must be empty.
        EXPECT_EQ(symbols, c.symbols) << c.pattern;
    }
}

// Looks a row up by account, tag and currency together, since one tag can come in several
// currencies. Gives nullopt if no row matches; if several do, the last one wins.
std::optional<std::string> value_of(const std::vector<AccountSummaryValue>& rows,
                                    std::string_view account, std::string_view tag,
                                    std::string_view currency) {
    std::optional<std::string> value;
    for (const auto& r : rows) {
        if (r.account == account && r.tag == tag && r.currency == currency) {
            value = r.value;
        }
    }
    return value;
}

// NoSuchTag shows that an unknown tag yields no row and does not spoil the rest of the request.
// UnrealizedPnL and RealizedPnL, checked below, are not named here: they come with the $LEDGER:ALL
// entry.
constexpr std::string_view kTags =
    "AccountType,NetLiquidation,TotalCashValue,BuyingPower,EquityWithLoanValue,InitMarginReq,"
    "MaintMarginReq,AvailableFunds,NoSuchTag,$LEDGER:ALL";

TEST_F(TwsLoopback, AccountSummaryIsCancelledAfterItsEndSoSlotsNeverRunOut) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    // TWS allows two running summaries; a third in a row only works if each was cancelled.
    for (int round = 1; round <= 3; ++round) {
        const auto rows = connection->account_summary("All", kTags);
        ASSERT_TRUE(rows) << rows.error().message;
        EXPECT_EQ(value_of(*rows, "DU111", "NetLiquidation", "USD"), "1000000.00") << round;
        EXPECT_EQ(value_of(*rows, "DU111", "AccountType", ""), "INDIVIDUAL");
        EXPECT_EQ(value_of(*rows, "U222", "AvailableFunds", "USD"), "20000.00");
        EXPECT_EQ(value_of(*rows, "DU111", "UnrealizedPnL", "BASE"), "125.50");
        EXPECT_EQ(value_of(*rows, "DU111", "RealizedPnL", "USD"), "40.25");
        EXPECT_FALSE(value_of(*rows, "DU111", "NoSuchTag", ""));
        // The call may return before the simulator has counted the cancel, so this waits for it.
        // The count adds up over the rounds: 1, then 2, then 3.
        EXPECT_TRUE(sim_->wait_for_requests(RequestKind::CancelAccountSummary, round, kPatience));
    }
}

TEST_F(TwsLoopback, AccountSummaryLimitMeansNoSummaryThisTime) {
    // A cancel no longer frees its slot, so the two rounds below use up both and the third request
    // meets the limit.
    sim_->set_summary_cancel_keeps_slot(true);
    auto connection = connect();
    ASSERT_TRUE(connection);
    for (int round = 1; round <= 2; ++round) {
        const auto rows = connection->account_summary("All", kTags);
        ASSERT_TRUE(rows);
        EXPECT_FALSE(rows->empty()) << round;
    }
    const auto third = connection->account_summary("All", kTags);
    ASSERT_TRUE(third) << "error 322 is not a failure";
    // A caller therefore can't tell from the rows alone whether the limit was hit or there was
    // nothing to report.
    EXPECT_TRUE(third->empty());
    EXPECT_TRUE(connection->is_connected());
}

}  // namespace
}  // namespace velquor::tws
