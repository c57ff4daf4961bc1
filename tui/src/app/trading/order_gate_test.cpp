#include "app/trading/order_gate.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;

// A quantity limit below one share: every order any key can send is refused.
class OrderGateTest : public AppFixture {
protected:
    OrderGateTest() {
        connect_fake();
        app->config.risk = RiskLimits{.max_order_quantity = 0.5};
        app->config.hotkeys = {{1.0, std::nullopt, "Shift+B", "limit_buy"},
                               {1.0, std::nullopt, "Shift+S", "limit_sell"},
                               {std::nullopt, std::nullopt, "Shift+H", "close_half"},
                               {std::nullopt, std::nullopt, "Shift+F", "flatten"}};
        app->state.apply(event::Positions{"A1", {position("AAPL", 10, "P-AAPL")}});
        app->state.apply(event::PriceUpdate{quote("AAPL", 189.46, 189.48)});
        app->active_symbol = "AAPL";
        app->services.now = [this] { return now; };
    }

    std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000)};
};

TEST_F(OrderGateTest, EveryKeyThatPlacesOrdersGoesThroughTheGuard) {
    using term::KeyModifiers;
    const struct {
        const char* path;
        std::vector<term::KeyEvent> keys;
        std::string blocked;  // where the refusal shows: the popup's message or the status
        bool in_popup;
    } paths[] = {
        {"order popup",
         {ch(U'b'), ch(U'2'), key(term::Key::Enter)},
         "Blocked: quantity 2 exceeds 0.5 (max order quantity)",
         true},
        {"limit_buy", {ch(U'B', KeyModifiers::Shift)},
         "Blocked: quantity 1 exceeds 0.5 (max order quantity)", false},
        {"limit_sell", {ch(U'S', KeyModifiers::Shift)},
         "Blocked: quantity 1 exceeds 0.5 (max order quantity)", false},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        app->status.clear();
        for (const auto& pressed : p.keys) {
            press(pressed);
        }
        EXPECT_EQ(p.in_popup ? app->order_form.message : app->status, p.blocked);
        EXPECT_TRUE(broker->placed.empty());
        press(key(term::Key::Esc));  // leaves the popup; on the main screen it is harmless
        app->mode = Mode::Main;
    }

    // Closes are judged as closes: taking the position towards zero is no new risk.
    press(ch(U'H', KeyModifiers::Shift));
    EXPECT_EQ(app->status, "Close ½ AAPL ×5 @ 189.46 → ok");
    broker->name = "ibkr";  // flatten closes with a market order here
    broker->abilities = {};
    now += std::chrono::seconds(10);
    app->stream_heard = now;  // the stream went on without it: the half close was refused
    pass();
    press(ch(U'F', KeyModifiers::Shift));
    press(ch(U'F', KeyModifiers::Shift));
    ASSERT_EQ(broker->placed.size(), 2u);
    EXPECT_EQ(broker->placed[1].quantity, 10);
    EXPECT_EQ(app->status, "Flatten: 1 closing, 0 cancelling");
}

TEST_F(OrderGateTest, WithoutRiskLimitsOrdersGoAsBefore) {
    app->config.risk.reset();
    press(ch(U'B', term::KeyModifiers::Shift));
    ASSERT_EQ(broker->placed.size(), 1u);
    EXPECT_EQ(app->status, "Buy AAPL ×1 @ 189.48 → ok");
}

}  // namespace
}  // namespace velquor::app

namespace velquor::app {
namespace {

using namespace testing_support;

// A quote the guard may trust: any age while the stream lives. While it is silent past its
// limit (STALE) or ended, the account itself cannot be seen and nothing passes.
TEST_F(OrderGateTest, AQuoteFromADeadOrSilentStreamCountsAsNone) {
    app->config.risk = RiskLimits{.require_quote = true};
    app->stream_liveness_limit = std::chrono::seconds(75);
    const auto quote_age = [&](std::chrono::seconds age) {
        app->quote_seen_at["AAPL"] = now - age;
    };
    const struct {
        const char* name;
        std::chrono::seconds quote_age;
        std::chrono::seconds silence;
        bool ended;
        bool goes;
    } cases[] = {
        {"live stream, hours-old quote", std::chrono::hours(3), std::chrono::seconds(1), false,
         true},
        {"live stream, no quote", std::chrono::hours(3), std::chrono::seconds(1), false, false},
        {"stale stream, quote of a moment", std::chrono::seconds(0), std::chrono::seconds(80),
         false, false},
        {"ended stream, quote of a moment", std::chrono::seconds(0), std::chrono::seconds(0), true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        broker->placed.clear();
        quote_age(c.quote_age);
        app->stream_heard = now - c.silence;
        app->stream_ended = c.ended ? std::optional<std::string>("gone") : std::nullopt;
        const bool quoted = std::string_view(c.name) != "live stream, no quote";
        if (!quoted) {
            app->state.quotes.erase("AAPL");
        }
        const auto verdict = guard_verdict(*app, {"AAPL", OrderSide::Buy, OrderKind::Market, 1},
                                           OrderPurpose::Trade);
        if (c.goes) {
            EXPECT_EQ(verdict, std::nullopt);
        } else if (!quoted) {
            EXPECT_EQ(verdict, "Blocked: no quote for AAPL (quote required)");
        } else {
            EXPECT_EQ(verdict, std::string("Blocked: positions of A1 not known (stream ") +
                                   (c.ended ? "ended)" : "stale)"));
        }
        app->state.apply(event::PriceUpdate{quote("AAPL", 189.46, 189.48)});
    }
}

}  // namespace
}  // namespace velquor::app
