/*
 * Closes positions, either at once or after the working orders in the way have been cancelled.
 * close_position plans against the ledger and then holds the close back, sends it through
 * send_now, or cancels and stores a PendingClose. follow_pending_closes takes up the stored ones
 * on each pass, and advance plans each again from the current ledger, so no size is carried over
 * from the time of asking. Accepted cancels and broker closes are noted in the ledger, which the
 * next plan reads.
 */
#include "app/trading/position_close.hpp"

#include <cmath>

#include <fmt/format.h>

#include "app/trading/account_sight.hpp"

namespace velquor::app {
namespace {

// How the backend closes `request`: the broker's own close, or an order we size.
bool by_broker(const BrokerCapabilities& abilities, const CloseRequest& request) {
    // A half close is always an order. A whole close goes to the broker if it has a close of its
    // own, and also if it has none but no market order is allowed: then the broker is asked just
    // to get its refusal.
    const bool by_market_order =
        abilities.market_order_closes || request.market == MarketClose::AsFallback;
    return request.size == CloseSize::Whole && (abilities.closes_positions || !by_market_order);
}

// Returns a pointer into app.state.positions, valid only until that list changes, or null when the
// positions do not list the symbol.
const Position* position_record(const App& app, const std::string& symbol) {
    for (const Position& position : app.state.positions) {
        if (position_symbol(position) == symbol) {
            return &position;
        }
    }
    return nullptr;
}

// Expects a plan that is neither held nor deferred. A whole close becomes a market order without a
// price, a half close a limit order at the request's price: half of 10 AAPL goes out as 5. The
// result is either Blocked or the broker's answer.
CloseResult send_now(App& app, const CloseRequest& request, const ClosePlan& plan) {
    const auto now = app.services.now();
    const bool whole = request.size == CloseSize::Whole;
    OrderTicket ticket{request.symbol, plan.side, whole ? OrderKind::Market : OrderKind::Limit,
                       plan.quantity, whole ? std::nullopt : request.limit_price};
    if (by_broker(app.broker->capabilities(), request)) {
        // A short is held as a negative number, so -50 becomes 50. On this path the ticket serves
        // only the guard; the broker's close is given no quantity.
        ticket.quantity = std::fabs(plan.held);
        if (auto blocked = guard_verdict(app, ticket, OrderPurpose::Close)) {
            app_debug("risk guard: " + *blocked);
            return Blocked{std::move(*blocked)};
        }
        const Position* record = position_record(app, request.symbol);
        Result<std::string> answer =
            app.broker->close_position(record ? position_code(*record) : "", request.symbol);
        // A refused close is not noted, so it does not count as one in flight.
        if (answer) {
            app.state.ledger.note_broker_close(request.symbol, now);
        }
        return answer;
    }
    // No guard call is needed before this, since send_order reports a refusal itself as Blocked.
    SendResult sent = send_order(app, ticket, OrderPurpose::Close,
                                 whole ? CloseKind::Whole : CloseKind::Half);
    if (auto* blocked = std::get_if<Blocked>(&sent)) {
        return std::move(*blocked);
    }
    return std::move(std::get<Result<std::string>>(sent));
}

// Cancels the orders a whole close replaces; returns how many the broker took.
int cancel_replaced(App& app, const std::vector<std::string>& keys) {
    const std::string account = app.state.current_account_id().value_or("");
    int sent = 0;
    for (const std::string& key : keys) {
        if (const auto answer = app.broker->cancel_order(account, key)) {
            // Noted only once the broker has accepted the cancel; a failed one can be tried again
            // on a later pass.
            app.state.ledger.note_cancel_sent(key, app.services.now());
            ++sent;
        } else {
            // It may have filled meanwhile; the plan looks again once its news arrives.
            app_debug(fmt::format("cancel of order {} before a close failed: {}", key,
                                  answer.error().display()));
        }
    }
    return sent;
}

void defer(App& app, const CloseRequest& request) {
    const std::string account = app.state.current_account_id().value_or("");
    // At most one pending close per account and symbol. A repeated request changes nothing, so it
    // does not push the deadline back.
    for (const PendingClose& pending : app.pending_closes) {
        if (pending.account == account && pending.symbol == request.symbol) {
            return;
        }
    }
    // Neither size nor plan is stored, because fills that arrive during the wait can change both.
    app.pending_closes.push_back(PendingClose{account, request.symbol, request.flatten,
                                              app.services.now() + kPendingCloseLimit});
}

// Why a pending close still waits, for the text that gives it up.
std::string waiting_for(const App& app, const PendingClose& pending, const ClosePlan& plan) {
    if (plan.hold) {
        return plan.hold == CloseHold::Blind ? account_sight(app).blind.value_or("")
               : plan.hold == CloseHold::InFlight ? "a close is still in flight"
                                                   : "a fill has not reached the positions yet";
    }
    // Only live orders on the side of the close matter here, and the first one found is named.
    for (const auto& [key, life] : app.state.ledger.orders()) {
        if (life.symbol == pending.symbol && life.side == plan.side && life.live()) {
            return fmt::format("order {} still working", key);
        }
    }
    // Reached when the plan still defers but the ledger lists no live order on that side.
    return "an order sent has not shown yet";
}

// Writes only failures. After a success the earlier text, such as the flatten summary, stays.
void report_pending(App& app, const PendingClose& pending, const CloseResult& result) {
    if (const auto* blocked = std::get_if<Blocked>(&result)) {
        app.status = pending.flatten
                         ? fmt::format("Flatten: close of {} failed: {}", pending.symbol, blocked->text)
                         : blocked->text;
    } else if (const auto* answer = std::get_if<Result<std::string>>(&result); answer && !*answer) {
        app.status = pending.flatten ? fmt::format("Flatten: close of {} failed: {}", pending.symbol,
                                                   answer->error().display())
                                     : "Close error: " + answer->error().display();
    }
}

// One pending close's turn; true when it is done with (sent, void or given up).
bool advance(App& app, const PendingClose& pending) {
    // A close asked for on one account must not go out on another, so it ends here and the status
    // line is left as it is.
    if (!app.broker || app.state.current_account_id().value_or("") != pending.account) {
        return true;
    }
    // Must lead to the same way of closing as the first request, so only flatten gets the market
    // order fallback.
    const CloseRequest request{pending.symbol, CloseSize::Whole, std::nullopt,
                               pending.flatten ? MarketClose::AsFallback : MarketClose::Never,
                               pending.flatten};
    const ClosePlan plan = close_plan_now(app, request);
    // Nothing is left to close, for example because a working order filled during the wait.
    if (plan.hold == CloseHold::Flat) {
        return true;
    }
    // Tested before the deadline, so a close that becomes ready on the last pass still goes out.
    // It gets one try: a refusal is reported and the close is not kept.
    if (!plan.hold && !plan.deferred()) {
        report_pending(app, pending, send_now(app, request, plan));
        return true;
    }
    if (!plan.hold) {
        cancel_replaced(app, plan.cancel_first);  // orders shown since the close was asked
    }
    // The deadline itself is already too late: asked at 0 s, the close still waits at 9.9 s and is
    // given up at 10 s.
    if (app.services.now() < pending.deadline) {
        return false;
    }
    const std::string why = waiting_for(app, pending, plan);
    app.status = pending.flatten ? fmt::format("Flatten: {} not closed: {}", pending.symbol, why)
                                 : fmt::format("Close of {} not sent: {}", pending.symbol, why);
    app_debug(app.status);
    return true;
}

}  // namespace

std::string held_text(const std::string& symbol, CloseHold reason, const App& app) {
    switch (reason) {
        case CloseHold::Blind:
            // The reason is read anew, so the fallback text covers an account that has become
            // visible since the plan was made.
            return fmt::format("Close of {} skipped: {}", symbol,
                               account_sight(app).blind.value_or("positions not known"));
        case CloseHold::Flat:
            return "No open position in " + symbol;
        case CloseHold::InFlight:
            return fmt::format("Close of {} skipped: a close is still in flight", symbol);
        case CloseHold::UnreportedFill:
            return fmt::format("Close of {} skipped: a fill has not reached the positions yet",
                               symbol);
        case CloseHold::Covered:
            return fmt::format("Close of {} skipped: working orders already cover the position",
                               symbol);
    }
    return {};
}

ClosePlan close_plan_now(const App& app, const CloseRequest& request) {
    const bool broker_closes = by_broker(app.broker->capabilities(), request);
    // The fourth argument tells the planner whether an order of our own has to be sized.
    ClosePlan plan = plan_close(app.state.ledger, request.symbol, request.size, !broker_closes,
                                account_sight(app).blind, request.flatten);
    // The broker's close names the position by its record: one that exists only as fills so
    // far waits for the positions to show it.
    if (!plan.hold && !plan.deferred() && broker_closes &&
        position_record(app, request.symbol) == nullptr) {
        // For flatten this hold means waiting; any other request is turned down with it.
        plan.hold = CloseHold::UnreportedFill;
    }
    return plan;
}

CloseResult close_position(App& app, const CloseRequest& request) {
    const BrokerCapabilities abilities = app.broker->capabilities();
    if (by_broker(abilities, request) && !abilities.closes_positions) {
        // The backend has no close of its own and none by order was asked for: its answer
        // says so, and nothing is cancelled for a close that cannot follow.
        const Position* record = position_record(app, request.symbol);
        // Flat only if both sources agree: a listed position or a nonzero ledger is enough to go
        // on and ask the broker.
        if (record == nullptr && app.state.ledger.position(request.symbol) == 0) {
            return CloseHeld{CloseHold::Flat, held_text(request.symbol, CloseHold::Flat, app)};
        }
        return app.broker->close_position(record ? position_code(*record) : "", request.symbol);
    }
    const ClosePlan plan = close_plan_now(app, request);
    // Flatten does not give up on a position the positions have yet to show: it waits.
    const bool wait = request.flatten && plan.hold == CloseHold::UnreportedFill;
    if (plan.hold && !wait) {
        const std::string text = held_text(request.symbol, *plan.hold, app);
        app_debug(text);
        return CloseHeld{*plan.hold, text};
    }
    // The cancels go out before the close is stored. The close is deferred even if the broker took
    // none of them, as the orders may finish by themselves before the deadline.
    if (plan.deferred() || wait) {
        const int cancels = cancel_replaced(app, plan.cancel_first);
        defer(app, request);
        return CloseDeferred{cancels};
    }
    return send_now(app, request, plan);
}

void follow_pending_closes(App& app) {
    // Returning early also avoids a redraw on each idle pass.
    if (app.pending_closes.empty()) {
        return;
    }
    // Sending may add pending closes of its own; take the list first.
    std::vector<PendingClose> pending = std::move(app.pending_closes);
    // A moved-from vector has no guaranteed content, so it is emptied before new entries can be
    // added.
    app.pending_closes.clear();
    std::vector<PendingClose> still;
    for (const PendingClose& close : pending) {
        if (!advance(app, close)) {
            still.push_back(close);
        }
    }
    // Closes still waiting go in front of those added during the loop, which keeps them in the
    // order they were asked.
    app.pending_closes.insert(app.pending_closes.begin(), still.begin(), still.end());
    app.needs_draw = true;
}

// Empty when nothing is pending. With deadlines 7 s and 10 s away it returns the nearer one, so
// the loop wakes in time to give that close up.
std::optional<std::chrono::system_clock::time_point> pending_close_due(const App& app) {
    std::optional<std::chrono::system_clock::time_point> due;
    for (const PendingClose& pending : app.pending_closes) {
        if (!due || pending.deadline < *due) {
            due = pending.deadline;
        }
    }
    return due;
}

std::string close_status(const std::string& symbol, const CloseResult& result) {
    if (const auto* hold = std::get_if<CloseHeld>(&result)) {
        return hold->text;
    }
    if (const auto* blocked = std::get_if<Blocked>(&result)) {
        return blocked->text;
    }
    // A deferred close reads the same as one the broker has accepted: to the user both are under
    // way.
    if (std::holds_alternative<CloseDeferred>(result)) {
        return "Closing " + symbol;
    }
    // The three other alternatives have returned above, so this get cannot throw.
    const auto& answer = std::get<Result<std::string>>(result);
    return answer ? "Closing " + symbol : "Close error: " + answer.error().display();
}

}  // namespace velquor::app
