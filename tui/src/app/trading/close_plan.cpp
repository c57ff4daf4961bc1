/*
 * Works out from the ledger whether a position can be closed now, which orders must be cancelled
 * first and how much to send. plan_close settles the holds common to both sizes, then plan_whole
 * or plan_half completes the same plan. Nothing is sent or cancelled here, and the ledger is only
 * read.
 */
#include "app/trading/close_plan.hpp"

#include <algorithm>
#include <cmath>

namespace velquor::app {
namespace {

void plan_whole(const AccountLedger& ledger, const std::string& symbol, bool sized_by_us,
                bool every_side, ClosePlan& plan) {
    // Asks about whole closes only: a resting half close does not hold this one but is cancelled
    // below.
    if (ledger.close_in_flight(symbol, CloseKind::Whole)) {
        plan.hold = CloseHold::InFlight;
        return;
    }
    for (const auto& [key, life] : ledger.orders()) {
        if (life.symbol != symbol || (life.side != plan.side && !every_side)) {
            continue;
        }
        if (life.stage == OrderStage::Working) {
            plan.cancel_first.push_back(key);
        } else if (life.stage == OrderStage::CancelSent) {
            plan.awaiting_orders = true;
        }
    }
    plan.awaiting_orders = plan.awaiting_orders ||
                           std::ranges::any_of(ledger.sent(), [&](const SentOrder& sent) {
                               return sent.symbol == symbol &&
                                      (sent.side == plan.side || every_side);
                           });
    // A fill the positions do not show matters only when the quantity comes from them and nothing
    // has to finish first.
    if (!plan.deferred() && sized_by_us && ledger.unsettled(symbol)) {
        plan.hold = CloseHold::UnreportedFill;
    }
    plan.quantity = std::fabs(plan.held);
}

void plan_half(const AccountLedger& ledger, const std::string& symbol, ClosePlan& plan) {
    if (ledger.close_in_flight(symbol)) {
        plan.hold = CloseHold::InFlight;
        return;
    }
    if (ledger.unsettled(symbol)) {
        plan.hold = CloseHold::UnreportedFill;
        return;
    }
    const double held = std::fabs(plan.held);
    plan.covered = ledger.working(symbol, plan.side);
    const double uncovered = held - plan.covered;
    if (uncovered <= 0) {
        plan.hold = CloseHold::Covered;
        return;
    }
    // Half, but at least 1 and never more than is uncovered: 100 held with 70 covered gives
    // min(50, 30) = 30, and 0.5 held with none covered gives 0.5.
    plan.quantity = std::min(std::max(held / 2.0, 1.0), uncovered);
}

}  // namespace

ClosePlan plan_close(const AccountLedger& ledger, const std::string& symbol, CloseSize size,
                     bool sized_by_us, const std::optional<std::string>& blind, bool every_side) {
    ClosePlan plan;
    if (blind) {
        plan.hold = CloseHold::Blind;
        return plan;
    }
    plan.held = ledger.position(symbol);
    plan.side = plan.held < 0 ? OrderSide::Buy : OrderSide::Sell;
    if (plan.held == 0) {
        plan.hold = CloseHold::Flat;
        return plan;
    }
    if (size == CloseSize::Whole) {
        plan_whole(ledger, symbol, sized_by_us, every_side, plan);
    } else {
        plan_half(ledger, symbol, plan);
    }
    return plan;
}

}  // namespace velquor::app
