#include "app/montage/montage_session.hpp"

#include <gtest/gtest.h>

#include "app/session/main_loop.hpp"
#include "montage_scene.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using std::chrono::seconds;

class MontageSessionTest : public SceneFixture {
  protected:
    // A connection result carrying a fresh account state and a stream, taken by the pass.
    void reconnect() {
        BrokerConnection connection;
        connection.state.apply(event::Accounts{{account("A1")}, account("A1")});
        connection.broker = broker;
        auto [sender, receiver] = make_channel<BrokerEvent>();
        events_ = std::move(sender);
        connection.start_stream = [rx = std::make_shared<Receiver<BrokerEvent>>(std::move(
                                       receiver))]() mutable -> Result<Receiver<BrokerEvent>> {
            return std::move(*rx);
        };
        auto [result_sender, result_receiver] = make_channel<Result<BrokerConnection>>();
        result_sender.send(std::move(connection));
        app->connect_rx = std::move(result_receiver);
        app->connecting = true;
        pass();
        ASSERT_FALSE(app->connecting);
    }

    std::vector<BrokerEvent> prints_a_minute_apart(int count) {
        std::vector<BrokerEvent> prints;
        for (int i = count - 1; i >= 0; --i) {
            prints.emplace_back(print("XYZ", seconds(60 * i), 10.0 + i, 100));
        }
        return prints;
    }
};

// The state a connection installs keeps the configured prints and chart minutes, and stamps
// untimed prices with the application's clock.
TEST_F(MontageSessionTest, TheInstalledStateKeepsTheConfiguredTapeAndChart) {
    with_montage({});
    app->config.montage->tape_rows = 5;
    app->config.montage->chart_minutes = 10;
    reconnect();
    stream(prints_a_minute_apart(30));
    EXPECT_EQ(app->state.tapes.at("XYZ").size(), 5u);
    const auto& points = app->state.price_histories.at("XYZ").points();
    EXPECT_EQ(points.size(), 11u);  // the newest and the ten minutes before it
    stream({event::PriceUpdate{quote("NEW", 1.0, 1.2)}});
    ASSERT_EQ(app->state.price_histories.at("NEW").points().size(), 1u);
    EXPECT_EQ(app->state.price_histories.at("NEW").points().front().time_ms, scene_ms(seconds(0)));
}

TEST_F(MontageSessionTest, WithoutTheMontageTheStateKeepsItsDefaults) {
    reconnect();
    stream(prints_a_minute_apart(30));
    EXPECT_EQ(app->state.tapes.at("XYZ").size(), 30u);
    EXPECT_EQ(app->state.price_histories.at("XYZ").points().size(), 30u);
    EXPECT_EQ(app->montage.first_prices.of("XYZ"), std::nullopt);
}

TEST_F(MontageSessionTest, FirstPricesComeFromTheStreamAndTheConnectionsSnapshot) {
    with_montage({});
    stream({event::PriceUpdate{quote("AAPL", 10.0, 10.2)},
            event::PriceUpdate{quote("AAPL", 11.0, 11.2, 11.1)}});
    EXPECT_EQ(app->montage.first_prices.of("AAPL"), 10.1);
    BrokerConnection connection;
    connection.state.apply(event::PriceUpdate{quote("MSFT", 400, 401, 400.5)});
    connection.broker = broker;
    auto [sender, receiver] = make_channel<Result<BrokerConnection>>();
    sender.send(std::move(connection));
    app->connect_rx = std::move(receiver);
    take_connection_result(*app);
    EXPECT_EQ(app->montage.first_prices.of("MSFT"), 400.5);
    EXPECT_EQ(app->montage.first_prices.of("AAPL"), 10.1);
}

// A chart whose oldest point leaves its window by the clock alone is drawn again then, though
// nothing arrived: the pass asks for the draw once, and the plot that follows sets the next
// moment.
TEST_F(MontageSessionTest, TheChartFollowsItsWindowAsTimePasses) {
    with_montage({});
    app->active_symbol = "XYZ";
    stream({print("XYZ", seconds(1700), 10.0, 1), print("XYZ", seconds(60), 11.0, 1)});
    draw(160, 48);
    ASSERT_EQ(app->montage.chart.builds, 1u);
    EXPECT_EQ(chart_due(*app), kSceneNow + seconds(100) + std::chrono::milliseconds(1));
    app->needs_draw = false;
    pass();
    EXPECT_FALSE(app->needs_draw) << "not yet";
    app->services.now = [] { return kSceneNow + seconds(101); };
    pass();
    EXPECT_TRUE(app->needs_draw);
    EXPECT_EQ(chart_due(*app), std::nullopt);
    draw(160, 48);
    EXPECT_EQ(app->montage.chart.builds, 2u);
    EXPECT_EQ(chart_due(*app), kSceneNow + seconds(1740) + std::chrono::milliseconds(1))
        << "the print a minute before the scene's now is the oldest left";
}

}  // namespace
}  // namespace velquor::app
