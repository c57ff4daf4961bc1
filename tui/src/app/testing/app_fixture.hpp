#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/session/main_loop.hpp"
#include "app/session/run.hpp"
#include "app/session/screen.hpp"
#include "credentials/memory_credential_store.hpp"
#include "fake_broker.hpp"
#include "term/key_event.hpp"
#include "term/terminal.hpp"
#include "term/test_backend.hpp"

namespace velquor::app::testing_support {

inline term::KeyEvent key(term::Key code, term::KeyModifiers modifiers = term::KeyModifiers::None) {
    return term::KeyEvent{term::KeyCode{code, 0}, modifiers, term::KeyEventKind::Press};
}

inline term::KeyEvent ch(char32_t c, term::KeyModifiers modifiers = term::KeyModifiers::None) {
    return term::KeyEvent{term::KeyCode::character(c), modifiers, term::KeyEventKind::Press};
}

inline AccountInfo account(std::string id, std::optional<bool> paper = true,
                           std::optional<std::string> code = std::nullopt) {
    AccountInfo a;
    a.id = std::move(id);
    a.paper_money = paper;
    a.account_code = std::move(code);
    return a;
}

inline Position position(std::optional<std::string> symbol, double quantity,
                         std::optional<std::string> uid = std::nullopt) {
    Position p;
    p.symbol = std::move(symbol);
    p.quantity = quantity;
    p.uid = std::move(uid);
    return p;
}

inline Order working_order(std::string chain, std::string symbol, std::string time,
                           std::string status = "WORKING") {
    Order o;
    o.order_chain_id = std::move(chain);
    o.instrument = std::move(symbol);
    o.transaction_time = std::move(time);
    o.status = std::move(status);
    o.side = "BUY";
    o.quantity = 10;
    return o;
}

inline PriceQuote quote(std::string symbol, std::optional<double> bid, std::optional<double> ask,
                        std::optional<double> last = std::nullopt) {
    PriceQuote q;
    q.symbol = std::move(symbol);
    q.bid = bid;
    q.ask = ask;
    q.last = last;
    return q;
}

/// An application with a fake broker, a memory credential store and account A1 current.
class AppFixture : public ::testing::Test {
protected:
    AppFixture() {
        AppServices services;
        services.credentials = &store;
        services.connect = [](const Config&) -> Result<BrokerConnection> {
            return fail(CoreError::configuration("no broker in tests"));
        };
        Config defaults;
        app = std::make_unique<App>(make_app(std::move(defaults), services));
    }

    /// A1 current, its positions and orders known (none yet), as after a connect.
    void connect_fake() {
        app->broker = broker;
        app->state.apply(event::Accounts{{account("A1")}, account("A1")});
        app->state.ledger.assume_lists_known();
    }

    /// Orders as the stream delivers them to the account state (and so to its ledger), then
    /// remembered as the main loop does.
    void deliver_orders(std::vector<Order> orders, const std::string& account_id = "A1") {
        app->state.apply(event::Orders{account_id, std::move(orders)});
        remember_orders(*app, app->state.orders, app->services.now());
    }

    /// One key press handed to the screen of the current mode, as the main loop does; true
    /// means quit.
    bool press(const term::KeyEvent& pressed) { return dispatch_key(*app, pressed); }

    void press(std::initializer_list<term::KeyEvent> keys) {
        for (const auto& pressed : keys) {
            press(pressed);
        }
    }

    /// Types ASCII text one key per byte; upper-case letters carry Shift, as consoles report.
    void type(std::string_view text) {
        for (const char c : text) {
            const bool upper = c >= 'A' && c <= 'Z';
            press(ch(static_cast<unsigned char>(c),
                     upper ? term::KeyModifiers::Shift : term::KeyModifiers::None));
        }
    }

    /// The main loop's work before drawing: remembered orders, selections, active symbol.
    void pass() { prepare_pass(*app); }

    /// The whole screen as the in-memory backend shows it.
    term::Buffer draw(std::uint16_t width = 120, std::uint16_t height = 40) {
        term::TestBackend backend(width, height);
        term::Terminal terminal(backend);
        EXPECT_TRUE(terminal.draw(
            [&](term::Frame& frame) { draw_screen(*app, "0.9.360 (abc1234)", frame); }));
        return terminal.last_frame();
    }

    MemoryCredentialStore store;
    std::shared_ptr<FakeBroker> broker = std::make_shared<FakeBroker>();
    std::unique_ptr<App> app;
};

}  // namespace velquor::app::testing_support
