#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/montage_limits.hpp"
#include "app_fixture.hpp"
#include "broker/channel.hpp"
#include "scoped_time_zone.hpp"

namespace velquor::app::testing_support {

/// 2025-01-15 15:00:00 UTC, the scene's "now".
inline const std::chrono::system_clock::time_point kSceneNow =
    std::chrono::sys_days{std::chrono::year{2025} / 1 / 15} + std::chrono::hours{15};

inline std::int64_t scene_ms(std::chrono::seconds before_now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               (kSceneNow - before_now).time_since_epoch())
        .count();
}

inline DepthLevel level(double price, double size, std::string venue = "") {
    DepthLevel l;
    l.price = price;
    l.size = size;
    if (!venue.empty()) {
        l.market_makers.push_back(MarketMaker{venue, size});
    }
    return l;
}

inline event::TimeAndSale print(std::string symbol, std::chrono::seconds before_now, double price,
                                double size, std::string exchange = "Q") {
    event::TimeAndSale p;
    p.symbol = std::move(symbol);
    p.time = scene_ms(before_now);
    p.price = price;
    p.size = size;
    p.exchange_code = std::move(exchange);
    return p;
}

/// A connected application with events fed through its event channel, as the stream feeds
/// them, in the UTC time zone at a fixed "now". `fill_scene` adds a trading day's picture:
/// money figures, two positions with AAPL selected (so active), orders, quotes, and for AAPL
/// a book, prints and a chart.
class SceneFixture : public AppFixture {
  protected:
    SceneFixture() : zone_("UTC") {
        app->services.now = [] { return kSceneNow; };
        auto [sender, receiver] = make_channel<BrokerEvent>();
        events_ = std::move(sender);
        connect_fake();
        app->broker_label = "dxtrade";
        app->state.apply(event::Accounts{{account("A1", true, std::string("DEMO-1"))},
                                         account("A1", true, std::string("DEMO-1"))});
        app->events_rx = std::move(receiver);
        app->status = "Connected to dxtrade";
    }

    /// Turns the montage on as `[montage]` with `watchlist` and default sizes would.
    void with_montage(std::vector<std::string> watchlist = {"AAPL", "MSFT", "TSLA"}) {
        MontageConfig montage;
        montage.watchlist = std::move(watchlist);
        app->config.montage = montage;
        app->watchlist = app->config.montage->watchlist;
        apply_montage_limits(*app);
    }

    /// Sends events down the stream, then runs the main loop's work before drawing.
    void stream(std::vector<BrokerEvent> events) {
        for (auto& next : events) {
            events_.send(std::move(next));
        }
        pass();
    }

    static event::Depth aapl_book() {
        event::Depth book;
        book.symbol = "AAPL";
        const double bid_sizes[] = {100, 300, 200, 500, 400, 100, 800, 200, 300, 600};
        const double ask_sizes[] = {200, 100, 400, 300, 700, 200, 100, 500, 300, 400};
        const char* venues[] = {"NSDQ", "ARCA", "EDGX", "BATS", "IEX"};
        for (int i = 0; i < 10; ++i) {
            book.bids.push_back(level(189.58 - 0.01 * i, bid_sizes[i], venues[i % 5]));
            book.asks.push_back(level(189.61 + 0.01 * i, ask_sizes[i], venues[(i + 2) % 5]));
        }
        return book;
    }

    void fill_scene() {
        AccountMetrics metrics;
        metrics.equity = 25925;
        metrics.stock_buying_power = 100000;
        metrics.open_pl = 925;
        metrics.day_closed_pl = 0;
        metrics.initial_margin = 4737.5;
        Position aapl = position("AAPL", 100);
        aapl.cost = 18025;
        aapl.cost_basis = 180.25;
        Position msft = position("MSFT", -50);
        msft.cost = -20500;
        msft.cost_basis = 410;
        Order resting = working_order("ch-1", "AAPL", "2025-01-15T14:58:00.000Z");
        resting.order_type = "LIMIT";
        resting.quantity = 3;
        resting.limit_price = 150;
        Order filled = working_order("ch-2", "MSFT", "2025-01-15T14:31:05.250Z", "FILLED");
        filled.side = "SELL";
        filled.order_type = "MARKET";
        filled.quantity = 50;
        filled.filled_quantity = 50;
        filled.average_price = 410;
        // The session's first AAPL quote, half an hour before the prints that follow it.
        PriceQuote opening = quote("AAPL", 189.46, 189.48, 189.47);
        opening.timestamp = scene_ms(std::chrono::seconds(1800));
        stream({event::AccountMetrics{"A1", metrics}, event::Positions{"A1", {aapl, msft}},
                event::Orders{"A1", {resting, filled}}, event::PriceUpdate{opening},
                event::PriceUpdate{quote("MSFT", 409.9, 410.1, 410)},
                event::PriceUpdate{quote("TSLA", 250.1, 250.3)}});
        app->positions_view.selected = 0;
        pass();
        // A print a minute for half an hour, judged against the quote of its moment.
        std::vector<BrokerEvent> prints;
        const double path[] = {189.20, 189.35, 189.30, 189.55, 189.70, 189.62, 189.40, 189.25,
                               189.10, 189.05, 189.18, 189.33, 189.47, 189.52, 189.48, 189.60,
                               189.75, 189.90, 189.82, 189.66, 189.46, 189.47, 189.48, 189.50,
                               189.44, 189.41, 189.47, 189.49, 189.55, 189.60};
        for (int i = 0; i < 30; ++i) {
            prints.emplace_back(print("AAPL", std::chrono::seconds(60 * (29 - i)), path[i],
                                      100 + 50 * (i % 4), i % 3 == 0 ? "Q" : "N"));
        }
        prints.emplace_back(aapl_book());
        prints.emplace_back(event::PriceUpdate{quote("AAPL", 189.58, 189.61, 189.60)});
        prints.emplace_back(event::PriceUpdate{quote("MSFT", 409.1, 409.3, 409.2)});
        stream(std::move(prints));
    }

    Sender<BrokerEvent> events_;

  private:
    ScopedTimeZone zone_;
};

}  // namespace velquor::app::testing_support
