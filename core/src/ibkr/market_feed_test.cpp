/*
 * Drives a MarketFeed over a scripted link: a test hands it wishes and TWS messages, then compares
 * the calls the link recorded and the events the feed's callback received. Quotes, depth and
 * trades draw request ids from one counter that starts at 100, which is why the messages can carry
 * literal ids. Events pile up in the fixture until taken() empties them, so a step's events must
 * be drained before the next step is judged. Where a table of cases runs against one feed, its
 * rows build on each other and their order matters.
 */
#include "ibkr/market_feed.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velquor::ibkr {
namespace {

using tws::ErrorMessage;
using tws::MarketDataKind;
using tws::TickPrice;

// A TWS link that records what the feed asks and hands out ids from 100 on.
class ScriptedLink final : public MarketLink {
public:
    // One entry per request, cancel, forget or type change, in order. Comparing the whole vector
    // therefore checks the sequence and also that nothing extra was asked.
    std::vector<std::string> calls;
    std::vector<std::string> unknown_symbols;

    // Leaves no entry in `calls`, so a lookup shows only through what the feed does with its
    // result.
    Result<tws::Contract> contract_for(const std::string& symbol) override {
        if (std::ranges::find(unknown_symbols, symbol) != unknown_symbols.end()) {
            return fail(CoreError::configuration("No contract found for " + symbol));
        }
        auto contract = tws::stock_contract(symbol);
        // Derived from the symbol's length, so AAPL and MSFT both get 1004. The ids are not
        // unique; the recorded calls tell symbols apart by name.
        contract.con_id = 1000 + static_cast<int>(symbol.size());
        return contract;
    }
    Result<void> set_market_data_type(MarketDataKind kind) override {
        calls.push_back("type " + std::to_string(static_cast<int>(kind)));
        return {};
    }
    Result<int> request_quotes(const tws::Contract& c) override { return open("quotes", c); }
    // The row count goes into the recorded name, so the fixture's limit of 3 rows shows up as
    // "depth3 AAPL 100".
    Result<int> request_depth(const tws::Contract& c, int rows) override {
        return open("depth" + std::to_string(rows), c);
    }
    Result<int> request_trades(const tws::Contract& c) override { return open("trades", c); }
    void cancel_quotes(int id) override { calls.push_back("cancel quotes " + std::to_string(id)); }
    void cancel_depth(int id) override { calls.push_back("cancel depth " + std::to_string(id)); }
    void cancel_trades(int id) override { calls.push_back("cancel trades " + std::to_string(id)); }
    // Recorded apart from the cancels, so a test can tell a request that TWS ended from one the
    // feed closed itself.
    void forget(int id) override { calls.push_back("forget " + std::to_string(id)); }

private:
    // Records the id and then returns that same id: the first call logs "quotes AAPL 100" and
    // returns 100, and the next call of whatever kind gets 101.
    Result<int> open(const std::string& what, const tws::Contract& c) {
        calls.push_back(what + " " + c.symbol + " " + std::to_string(next_));
        return next_++;
    }
    int next_ = 100;
};

// Wires one feed to a ScriptedLink and collects its events. The feed keeps a reference to the link
// and its callback writes to `events_`, so `feed_` must stay the last member: it is built after
// both and destroyed before them.
class MarketFeedTest : public ::testing::Test {
protected:
    // The default mode lets TEST_F construct the fixture without arguments, while a derived
    // fixture can pass another mode.
    explicit MarketFeedTest(MarketDataMode mode = MarketDataMode::Live)
        : feed_(link_, mode, limits(), [this](BrokerEvent e) { return take(std::move(e)); },
                [](std::string_view) {}) {}

    // Small bounds make overflow cheap to reach: a third quote symbol exceeds the lines and a
    // fourth row exceeds a side of the book. The other limits keep their defaults.
    static MarketFeedLimits limits() {
        MarketFeedLimits l;
        l.quote_lines = 2;
        l.depth_rows = 3;
        return l;
    }

    // True tells the feed that the application is still there; false would mean it has gone.
    bool take(BrokerEvent event) {
        events_.push_back(std::move(event));
        return true;
    }

    // A failed ASSERT returns from this helper only, so the test that called it carries on with
    // its next statement.
    void quotes(const std::string& symbol) {
        ASSERT_TRUE(feed_.want({MarketWish::Kind::Quotes, {symbol}}));
    }

    // Sharing its name with the namespace is harmless: a name before `::` is looked up among
    // namespaces and types only, so `tws::MarketMessage` still resolves inside the class.
    void tws(const tws::MarketMessage& message) { ASSERT_TRUE(feed_.on_message(message)); }

    // Returns the pending events of one type and discards the rest. The exchange empties the whole
    // list, so asking for Depth also throws away a waiting Notice; a test that needs both has to
    // look at `events_` itself.
    template <class Event>
    std::vector<Event> taken() {
        std::vector<Event> out;
        for (const auto& e : std::exchange(events_, {})) {
            if (const auto* wanted = std::get_if<Event>(&e)) {
                out.push_back(*wanted);
            }
        }
        return out;
    }

    ScriptedLink link_;
    std::vector<BrokerEvent> events_;
    MarketFeed feed_;
};

// Fields other than the symbol stay at their defaults, so comparing a whole PriceQuote also proves
// that an update carries nothing besides what the case sets.
PriceQuote quote(std::string symbol) {
    PriceQuote q;
    q.symbol = std::move(symbol);
    return q;
}

TEST_F(MarketFeedTest, TicksBecomePriceUpdatesOfWhatChanged) {
    feed_.start();
    quotes("AAPL");
    ASSERT_EQ(link_.calls, (std::vector<std::string>{"type 1", "quotes AAPL 100"}));

    struct Case {
        const char* name;
        tws::MarketMessage tick;
        std::optional<PriceQuote> update;  // nothing when no event may follow
    };
    // Builds the expected update by applying the case's setter to an otherwise empty AAPL quote.
    auto with = [](auto set) {
        PriceQuote q = quote("AAPL");
        set(q);
        return q;
    };
    // The rows share one feed and run in order. The repeated bid gives no event just because the
    // row before it already showed 150.25, and `delayed` is false throughout because the first row
    // reported live data. The trade time arrives in seconds and leaves in milliseconds: 1736951400
    // becomes 1736951400000.
    const Case cases[] = {
        {"live type", tws::MarketDataTypeNote{100, 1}, with([](PriceQuote& q) { q.delayed = false; })},
        {"bid", TickPrice{100, 1, 150.25, 300, 1}, with([](PriceQuote& q) { q.bid = 150.25, q.delayed = false; })},
        {"the same bid again", TickPrice{100, 1, 150.25, 300, 1}, std::nullopt},
        {"its duplicate size", tws::TickSize{100, 0, 300}, std::nullopt},
        {"ask", TickPrice{100, 2, 150.27, 200, 1}, with([](PriceQuote& q) { q.ask = 150.27, q.delayed = false; })},
        {"no bid (-1, empty size)", TickPrice{100, 1, -1, std::nullopt, 1}, std::nullopt},
        {"last", TickPrice{100, 4, 150.26, 100, 0}, with([](PriceQuote& q) { q.last = 150.26, q.delayed = false; })},
        {"volume", tws::TickSize{100, 8, 123456}, with([](PriceQuote& q) { q.volume = 123456, q.delayed = false; })},
        {"last trade time", tws::TickString{100, 45, "1736951400"}, with([](PriceQuote& q) { q.timestamp = 1736951400000, q.delayed = false; })},
        {"a time of 0", tws::TickString{100, 45, "0"}, std::nullopt},
        {"previous close", TickPrice{100, 9, 149.8, 0, 0}, std::nullopt},
        {"delayed last on its own id", TickPrice{100, 68, 150.3, 100, 0}, with([](PriceQuote& q) { q.last = 150.3, q.delayed = false; })},
        {"a tick of a cancelled request", TickPrice{99, 1, 1.0, 1, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        tws(c.tick);
        const auto updates = taken<event::PriceUpdate>();
        if (c.update) {
            // An ASSERT rather than an EXPECT, since front() on an empty vector is undefined.
            ASSERT_EQ(updates.size(), 1u) << c.name;
            EXPECT_EQ(updates.front().quote, *c.update) << c.name;
        } else {
            EXPECT_TRUE(updates.empty()) << c.name;
        }
    }
}

// A first 354 leads to a second attempt on delayed data, and a 354 on that attempt is final. AAPL
// goes through the first half, MSFT through both.
TEST_F(MarketFeedTest, WithoutALiveSubscriptionTheSymbolFallsBackToDelayedOnce) {
    feed_.start();
    quotes("AAPL");
    tws(ErrorMessage{100, 354, "Requested market data is not subscribed.Delayed market data is available.", ""});
    // The old id is forgotten, not cancelled, because the error already ended the request. The
    // type change has to come before the new request, which gets the next id, 101.
    EXPECT_EQ(link_.calls, (std::vector<std::string>{"type 1", "quotes AAPL 100", "forget 100",
                                                     "type 3", "quotes AAPL 101"}));
    auto updates = taken<event::PriceUpdate>();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates.front().quote.delayed, true) << "DELAYED shows before the first price";

    // Three messages but one event: the type note and the 10167 notice repeat the delayed state
    // already shown, so the bid alone is news.
    tws(tws::MarketDataTypeNote{101, 3});
    tws(ErrorMessage{101, 10167, "Requested market data is not subscribed. Displaying delayed market data.", ""});
    tws(TickPrice{101, 66, 150.2, 100, 0});
    updates = taken<event::PriceUpdate>();
    ASSERT_EQ(updates.size(), 1u) << "the delayed notices change nothing shown";
    EXPECT_EQ(updates.front().quote.bid, 150.2);
    EXPECT_EQ(updates.front().quote.delayed, true);

    // Refused again on delayed data: that is final, and said once.
    quotes("MSFT");
    // 102 is MSFT's first request and 103 its retry, so the two errors refuse two different
    // requests.
    tws(ErrorMessage{102, 354, "Requested market data is not subscribed.", ""});
    tws(ErrorMessage{103, 354, "Requested market data is not subscribed.", ""});
    EXPECT_EQ(link_.calls.back(), "forget 103");
    const auto notices = taken<event::Notice>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().text,
              "Market data for MSFT refused: TWS error 354: Requested market data is not subscribed.");
}

class DelayedMarketFeedTest : public MarketFeedTest {
protected:
    DelayedMarketFeedTest() : MarketFeedTest(MarketDataMode::Delayed) {}
};

// Type 3 goes out once, ahead of both requests. The badge is kept per request, so a type note for
// 101 leaves the symbol on 100 as it was.
TEST_F(DelayedMarketFeedTest, AsksForDelayedDataFromTheStartAndTheBadgeFollowsEachRequest) {
    feed_.start();
    quotes("AAPL");
    quotes("MSFT");
    EXPECT_EQ(link_.calls, (std::vector<std::string>{"type 3", "quotes AAPL 100", "quotes MSFT 101"}));
    tws(tws::MarketDataTypeNote{100, 3});
    tws(tws::MarketDataTypeNote{101, 1});  // the account has live data for this one
    const auto updates = taken<event::PriceUpdate>();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].quote.delayed, true);
    EXPECT_EQ(updates[1].quote.delayed, false);
}

TEST_F(MarketFeedTest, ARefusedSymbolIsSaidOnceAndNotAskedAgain) {
    link_.unknown_symbols = {"ZZZZ"};
    const tws::ErrorMessage refusals[] = {
        {100, 200, "No security definition has been found for the request", ""},
        {100, 10168, "Requested market data is not subscribed. Delayed market data is not enabled.", ""},
        {100, 10197, "No market data during competing live session", ""},
    };
    // A new link and feed for each code restart the ids at 100 and drop the memory of earlier
    // refusals; with a shared feed, AAPL would be asked for in the first round only.
    for (const auto& refusal : refusals) {
        ScriptedLink link;
        MarketFeed feed(link, MarketDataMode::Live, limits(),
                        [this](BrokerEvent e) { return take(std::move(e)); },
                        [](std::string_view) {});
        ASSERT_TRUE(feed.want({MarketWish::Kind::Quotes, {"AAPL"}}));
        ASSERT_TRUE(feed.on_message(refusal));
        // Wishing for a refused symbol still returns true, because false is reserved for the
        // application having gone.
        ASSERT_TRUE(feed.want({MarketWish::Kind::Quotes, {"AAPL"}}));
        ASSERT_TRUE(feed.want({MarketWish::Kind::Quotes, {"AAPL"}}));
        // No "type" entry comes first because start() is not called here. Unlike 354, these codes
        // cause no second attempt on delayed data.
        EXPECT_EQ(link.calls, (std::vector<std::string>{"quotes AAPL 100", "forget 100"}))
            << refusal.code;
        const auto notices = taken<event::Notice>();
        ASSERT_EQ(notices.size(), 1u) << refusal.code;
        EXPECT_EQ(notices.front().text, "Market data for AAPL refused: TWS error " +
                                            std::to_string(refusal.code) + ": " + refusal.message);
    }
    // A symbol TWS does not know never reaches a request.
    quotes("ZZZZ");
    // The failed lookup counts as a refusal too, so the second wish adds no second notice.
    quotes("ZZZZ");
    EXPECT_TRUE(link_.calls.empty());
    const auto notices = taken<event::Notice>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().text, "Market data for ZZZZ refused: No contract found for ZZZZ");
}

// With a bound of 2, the repeated wish for AAPL opens nothing but makes MSFT the least recent.
// TSLA then closes 101 rather than 100, and the cancel goes out before the new request.
TEST_F(MarketFeedTest, OnlyTheMostRecentSymbolsKeepTheirQuoteLines) {
    quotes("AAPL");
    quotes("MSFT");
    quotes("AAPL");  // shown again: now the most recent
    quotes("TSLA");
    EXPECT_EQ(link_.calls, (std::vector<std::string>{"quotes AAPL 100", "quotes MSFT 101",
                                                     "cancel quotes 101", "quotes TSLA 102"}));
    tws(TickPrice{101, 1, 400.0, 100, 0});
    EXPECT_TRUE(taken<event::PriceUpdate>().empty()) << "a cancelled line's late ticks are dropped";
}

// A watchlist asked for with the active symbol holds every line of its own, however long it
// grew, so asking again (each time the active symbol changes) cancels nothing and asks
// nothing new; the bound closes lines only of symbols no longer wished together.
TEST_F(MarketFeedTest, OneWishsSymbolsAllKeepTheirLines) {
    // Three symbols exceed the bound of 2, yet none is closed. The identical second wish finds all
    // three lines open and adds no call.
    ASSERT_TRUE(feed_.want({MarketWish::Kind::Quotes, {"MSFT", "TSLA", "AAPL"}}));
    ASSERT_TRUE(feed_.want({MarketWish::Kind::Quotes, {"MSFT", "TSLA", "AAPL"}}));
    EXPECT_EQ(link_.calls, (std::vector<std::string>{"quotes MSFT 100", "quotes TSLA 101",
                                                     "quotes AAPL 102"}));
    link_.calls.clear();
    // Room for AMD under a bound of 2 means closing two of the three open lines. Within a wish the
    // later symbols count as more recent, so MSFT (100) and TSLA (101) go and AAPL (102) stays.
    quotes("AMD");
    EXPECT_EQ(link_.calls, (std::vector<std::string>{"cancel quotes 100", "cancel quotes 101",
                                                     "quotes AMD 103"}))
        << "alone, the bound of 2 holds again: the least recent go";
}

TEST_F(MarketFeedTest, DepthRowsBuildTheBookByRow) {
    ASSERT_TRUE(feed_.want({MarketWish::Kind::AddDepth, {"AAPL"}}));
    EXPECT_EQ(link_.calls, (std::vector<std::string>{"depth3 AAPL 100"}));
    // Builds a row for request 100. As the case names show, operation 0 inserts, 1 updates and 2
    // deletes, while side 1 is the bid and side 0 the ask.
    auto row = [](int position, int operation, int side, double price, double size,
                  std::string maker = "IEX") {
        return tws::DepthRow{100, position, std::move(maker), operation, side, price, size};
    };
    struct Case {
        const char* name;
        tws::DepthRow row;
        std::vector<double> bid_prices;
        std::vector<double> ask_prices;
    };
    // One book grows through these rows, and each expectation lists both sides to show that the
    // other side is untouched. Rows go by position, not by price: two bids at 235.84 stay
    // separate. When 235.9 is inserted at row 0 of a full side, the others move down and 235.84,
    // now fourth, falls off the limit of 3.
    const Case cases[] = {
        {"insert bid row 0", row(0, 0, 1, 235.84, 300), {235.84}, {}},
        {"insert ask row 0 (side 0 is the ask)", row(0, 0, 0, 236.09, 200), {235.84}, {236.09}},
        {"insert bid row 1 at the same price", row(1, 0, 1, 235.84, 300, "ARCA"), {235.84, 235.84}, {236.09}},
        {"update bid row 0", row(0, 1, 1, 235.85, 100), {235.85, 235.84}, {236.09}},
        {"insert in the middle shifts the rows below", row(1, 0, 1, 235.845, 50), {235.85, 235.845, 235.84}, {236.09}},
        {"a full side drops its last row", row(0, 0, 1, 235.9, 10), {235.9, 235.85, 235.845}, {236.09}},
        {"delete row 1", row(1, 2, 1, 0, 0), {235.9, 235.845}, {236.09}},
        {"update at the end appends", row(1, 1, 0, 236.1, 100), {235.9, 235.845}, {236.09, 236.1}},
    };
    for (const auto& c : cases) {
        tws(c.row);
        const auto books = taken<event::Depth>();
        // A row that changes the book gives exactly one event, which carries the complete book
        // rather than the changed row.
        ASSERT_EQ(books.size(), 1u) << c.name;
        std::vector<double> bids, asks;
        for (const auto& level : books.front().bids) bids.push_back(*level.price);
        for (const auto& level : books.front().asks) asks.push_back(*level.price);
        EXPECT_EQ(bids, c.bid_prices) << c.name;
        EXPECT_EQ(asks, c.ask_prices) << c.name;
        EXPECT_EQ(books.front().symbol, "AAPL");
    }
    // Two bids are left at this point, so row 5 does not exist.
    tws(row(5, 2, 1, 0, 0));
    EXPECT_TRUE(taken<event::Depth>().empty()) << "deleting a row that is not there changes nothing";
    // Three rows per side are numbered 0 to 2, so position 3 is out of range.
    tws(row(3, 0, 1, 235.0, 50));
    EXPECT_TRUE(taken<event::Depth>().empty()) << "a row beyond the rows asked for changes nothing";

    // The reset empties the book and tells the application so, but the request stays open: the
    // messages after it still use id 100.
    tws(ErrorMessage{100, 317, "Market depth data has been RESET. Please empty deep book contents before applying any new entries.", ""});
    const auto reset = taken<event::Depth>();
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_TRUE(reset.front().bids.empty() && reset.front().asks.empty());

    tws(ErrorMessage{100, 2152, "Exchanges - Depth: IEX; Top: BYX; ", ""});
    // Looks at `events_` directly, because taken() would hide events of another type.
    EXPECT_TRUE(events_.empty()) << "the venue notice is no refusal";
    tws(ErrorMessage{100, 10092, "Deep market data is not supported for this combination of security type/exchange", ""});
    const auto notices = taken<event::Notice>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().text,
              "Market depth for AAPL refused: TWS error 10092: Deep market data is not supported "
              "for this combination of security type/exchange");
    // The refusal has already closed the request, so this wish succeeds without a call and the
    // forget remains the last entry.
    ASSERT_TRUE(feed_.want({MarketWish::Kind::RemoveDepth, {"AAPL"}}));
    EXPECT_EQ(link_.calls.back(), "forget 100") << "a refused request needs no cancel";
}

TEST_F(MarketFeedTest, TradesBecomeTimeAndSalesAndRemovingCancels) {
    ASSERT_TRUE(feed_.want({MarketWish::Kind::AddTrades, {"AAPL"}}));
    // The message names no symbol; AAPL comes from the request behind id 100. The time is
    // converted from seconds to milliseconds here as well.
    tws(tws::TickByTickTrade{100, 1736951400, 150.26, 100, 0, "NASDAQ", ""});
    const auto prints = taken<event::TimeAndSale>();
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints.front(), (event::TimeAndSale{"AAPL", 1736951400000, "NASDAQ", 150.26, 100,
                                                  std::nullopt}));
    ASSERT_TRUE(feed_.want({MarketWish::Kind::RemoveTrades, {"AAPL"}}));
    // TWS is still streaming this request, so it takes a real cancel rather than a forget.
    EXPECT_EQ(link_.calls.back(), "cancel trades 100");
}

// Quotes hold 100 and depth holds 101 when the data is lost. The ids are forgotten from the most
// recent back, the data type is sent again before any request, and the requests reopen oldest
// first, which keeps their order of recency.
TEST_F(MarketFeedTest, AfterTwsLostItsDataEveryRequestStartsAnew) {
    feed_.start();
    quotes("AAPL");
    ASSERT_TRUE(feed_.want({MarketWish::Kind::AddDepth, {"AAPL"}}));
    link_.calls.clear();
    // The id -1 belongs to no request: the message concerns the connection as a whole.
    tws(ErrorMessage{-1, 1101, "Connectivity between IB and TWS has been restored - data lost.", ""});
    EXPECT_EQ(link_.calls, (std::vector<std::string>{"forget 101", "forget 100", "type 1",
                                                     "quotes AAPL 102", "depth3 AAPL 103"}));
}

}  // namespace
}  // namespace velquor::ibkr
