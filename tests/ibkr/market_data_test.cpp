// The IBKR backend's market data against tws-sim: quotes, the delayed fallback, depth, prints
// and a refused symbol, as the application sees them.

#include <optional>
#include <string>

#include "ibkr_loopback.hpp"

namespace velquor::ibkr {
namespace {

// Adds an event stream to the loopback fixture. The position poller runs on ticker_, so its ticks
// pass only when a test lets them.
class IbkrMarketData : public IbkrLoopback {
protected:
    void start(std::optional<std::string> market_data) {
        Config c = config();
        // The setting has to be in the configuration before connect(), which reads it there;
        // nullopt leaves market data switched off.
        c.broker.market_data = std::move(market_data);
        connection_ = connect(c, ticker_.pace());
        ASSERT_TRUE(connection_);
        broker_ = connection_->broker;
        auto events = connection_->start_stream();
        ASSERT_TRUE(events) << events.error().display();
        events_ = std::move(*events);
    }

    // Searches by consuming: events that are of another kind or do not match are dropped, so a
    // later call sees only what came after the quote returned here.
    std::optional<event::PriceUpdate> next_quote(const std::function<bool(const PriceQuote&)>& match) {
        return next_event<event::PriceUpdate>(
            events_, [&](const event::PriceUpdate& e) { return match(e.quote); });
    }

    // Members are destroyed in reverse order, the receiver first and the connection last, and all
    // of them before the base class's simulator, log and ticker, which the backend reaches through
    // its options.
    std::optional<BrokerConnection> connection_;
    std::shared_ptr<Broker> broker_;
    Receiver<BrokerEvent> events_;
};

TEST_F(IbkrMarketData, LiveQuotesMoveAndStopWhenTheSymbolIsNoLongerShown) {
    start("live");
    ASSERT_TRUE(broker_->subscribe_quotes({"AAPL"}));
    const auto first = next_quote([](const PriceQuote& q) { return q.symbol == "AAPL" && q.bid; });
    ASSERT_TRUE(first) << "no AAPL bid";
    EXPECT_EQ(first->quote.delayed, false);
    // A quote may carry one side only, so the ask is waited for separately from the bid.
    ASSERT_TRUE(next_quote([](const PriceQuote& q) { return q.ask.has_value(); }));
    const double bid = *first->quote.bid;
    ASSERT_TRUE(next_quote([&](const PriceQuote& q) { return q.bid && *q.bid != bid; }))
        << "the bid never moved";

    // Shown symbols past the bound push the oldest out: its quote line at TWS is cancelled.
    for (const char* symbol : {"MSFT", "TSLA", "AMD", "AMZN"}) {
        // Together with AAPL these make five shown symbols, enough to pass the bound.
        ASSERT_TRUE(broker_->subscribe_quotes({symbol}));
    }
    // The cancel reaches the simulator some time after the subscribe call has returned, so the
    // count is polled.
    EXPECT_TRUE(eventually([&] { return sim_->request_count(sim::RequestKind::CancelMarketData) >= 1; }));
}

TEST_F(IbkrMarketData, WithoutALiveSubscriptionTheQuoteIsDelayedAndMarked) {
    sim_->set_market_data(sim::MarketDataEntitlement::DelayedOnly);
    start("live");
    ASSERT_TRUE(broker_->subscribe_quotes({"AAPL"}));
    // The mark can arrive before any price does, so the mark and the first bid are awaited one
    // after the other.
    const auto marked = next_quote([](const PriceQuote& q) { return q.delayed == true; });
    ASSERT_TRUE(marked) << "no DELAYED mark";
    const auto priced = next_quote([](const PriceQuote& q) { return q.bid.has_value(); });
    ASSERT_TRUE(priced) << "no delayed prices";
    EXPECT_EQ(priced->quote.delayed, true);
    EXPECT_TRUE(only<event::Notice>(drain(events_)).empty()) << "a fallback is no refusal";
}

TEST_F(IbkrMarketData, DepthAndPrintsArriveAsTheDxtradeEventsDo) {
    start("live");
    ASSERT_TRUE(broker_->subscribe_depth({"AAPL"}, {}));
    ASSERT_TRUE(broker_->subscribe_time_and_sale({"AAPL"}, {}));
    // The book can build up row by row, so smaller ones are skipped until both sides have three
    // rows. The first row of each side is the best price, and the best bid must lie below the best
    // ask.
    const auto book = next_event<event::Depth>(
        events_, [](const event::Depth& d) { return d.bids.size() >= 3 && d.asks.size() >= 3; });
    ASSERT_TRUE(book) << "no book of three rows a side";
    EXPECT_EQ(book->symbol, "AAPL");
    EXPECT_LT(*book->bids[0].price, *book->asks[0].price);
    // The trade comes after the prints were subscribed to and after the book was found. An earlier
    // print would be dropped by the search for the book, which discards other events.
    ASSERT_TRUE(sim_->set_price("AAPL", 152.0));  // a trade at that price
    const auto print = next_event<event::TimeAndSale>(events_);
    ASSERT_TRUE(print) << "no print";
    EXPECT_EQ(print->symbol, "AAPL");
    EXPECT_EQ(print->price, 152.0);
    EXPECT_TRUE(print->time);
}

TEST_F(IbkrMarketData, ARefusedSymbolSaysSoOnce) {
    sim_->set_market_data(sim::MarketDataEntitlement::None);
    start("delayed");
    ASSERT_TRUE(broker_->subscribe_quotes({"AAPL"}));
    const auto notice = next_event<event::Notice>(events_);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text,
              "Market data for AAPL refused: TWS error 10168: Requested market data is not "
              "subscribed. Delayed market data is not enabled.");
    // Asking for AAPL again must stay silent. MSFT serves as a marker: a repeated AAPL notice
    // would arrive before the one for MSFT and be returned as `next`.
    ASSERT_TRUE(broker_->subscribe_quotes({"AAPL"}));
    ASSERT_TRUE(broker_->subscribe_quotes({"AAPL"}));
    ASSERT_TRUE(broker_->subscribe_quotes({"MSFT"}));  // its answer comes after the two above
    const auto next = next_event<event::Notice>(events_);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->text.starts_with("Market data for MSFT refused")) << next->text;
    EXPECT_EQ(sim_->request_count(sim::RequestKind::MarketData), 2) << "AAPL asked for once";
}

TEST_F(IbkrMarketData, WithoutTheSettingNothingIsAskedFor) {
    start(std::nullopt);
    ASSERT_TRUE(broker_->subscribe_quotes({"AAPL"}));
    ASSERT_TRUE(broker_->subscribe_depth({"AAPL"}, {}));
    // advance() returns once the poller has finished the tick's work and waits again, so the
    // checks below come after a full round without a fixed delay.
    ASSERT_TRUE(ticker_.advance());
    EXPECT_TRUE(only<event::PriceUpdate>(drain(events_)).empty());
    EXPECT_EQ(sim_->request_count(sim::RequestKind::MarketData), 0);
    EXPECT_EQ(sim_->request_count(sim::RequestKind::MarketDepth), 0);
    // A default-constructed value means that the broker offers none of the optional features,
    // although the subscribe calls above succeeded.
    EXPECT_EQ(broker_->capabilities(), BrokerCapabilities{});
}

}  // namespace
}  // namespace velquor::ibkr
