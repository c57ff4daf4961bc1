#include "app/trading/account_sight.hpp"

#include <fmt/format.h>

#include "app/stream_health.hpp"

namespace velquor::app {
namespace {

// "waiting for A1's positions" while a list has not come yet, with the reason when a request
// for it failed: the next snapshot (a poll, `r`) brings it.
std::string unknown_text(std::string_view account, std::string_view what, const Unknown& unknown) {
    if (unknown == Unknown{"not received yet"}) {
        return fmt::format("waiting for {}'s {}", account, what);
    }
    return fmt::format("waiting for {}'s {} ({})", account, what, unknown.why);
}

}  // namespace

AccountSight account_sight(const App& app) {
    if (app.switch_pending) {
        return {fmt::format("waiting for {}'s positions", *app.switch_pending), true};
    }
    const std::string account = app.state.current_account_id().value_or("");
    if (const auto trouble = stream_trouble(app)) {
        return {fmt::format("positions of {} not known ({})", account, *trouble)};
    }
    const AccountLedger& ledger = app.state.ledger;
    if (const auto& unknown = ledger.positions_unknown()) {
        return {unknown_text(account, "positions", *unknown)};
    }
    if (const auto& unknown = ledger.orders_unknown()) {
        return {unknown_text(account, "orders", *unknown)};
    }
    return {};
}

void follow_ledger(App& app) {
    if (app.switch_pending && app.state.current_account_id() == app.switch_pending) {
        app.switch_pending.reset();
    }
    if (stream_live(app) && app.stream_heard) {
        app.state.ledger.expire_unshown(*app.stream_heard);
    }
}

}  // namespace velquor::app
