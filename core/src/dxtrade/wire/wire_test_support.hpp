/*
 * Runs one text frame through decoding and event conversion and compares everything that comes
 * out. `expect_frame` gives both stages sinks made from the same `CapturedLines`, so their lines
 * land in shared lists in the order they were written. When events differ, GoogleTest finds the
 * `PrintTo` in the event namespace, which wraps the alternative in a `BrokerEvent` again and lets
 * `describe_event` write it out.
 */
#pragma once

// Helpers for the stream decoder's tests: sinks that capture every line, and readable
// printing of events in failure messages.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "broker/broker_event.hpp"
#include "dxtrade/wire/frame.hpp"
#include "dxtrade/wire/to_events.hpp"
#include "dxtrade/wire/wire_diagnostics.hpp"
#include "model/debug_format.hpp"

namespace velquor::dxtrade::wire_test {

// The general case is false; only the specialization below, which unpacks a variant's
// alternatives, can be true. It limits the event `PrintTo` to types that `BrokerEvent` can hold.
template <class E, class Variant>
inline constexpr bool kIsAlternative = false;
// The type must be exactly one of the alternatives; being convertible to one is not enough.
template <class E, class... Alternatives>
inline constexpr bool kIsAlternative<E, std::variant<Alternatives...>> =
    (std::is_same_v<E, Alternatives> || ...);

/// Collects the lines written to each sink, in order.
struct CapturedLines {
    // The lines are stored as owned strings because the view passed to a sink need not outlive the
    // call.
    std::vector<std::string> debug;
    std::vector<std::string> direct;

    // Both sinks capture `this`, so the object must stay alive and in place while they are in use;
    // a copy of it would not receive the lines. As neither sink is empty, debug and direct lines
    // are both built.
    WireDiagnostics sinks() {
        return WireDiagnostics{[this](std::string_view line) { debug.emplace_back(line); },
                               [this](std::string_view line) { direct.emplace_back(line); }};
    }
};

// Writes each maker as its exchange code, a space and its size, with commas between makers; an
// empty list gives "[]".
inline void append_market_makers(std::string& out, const std::vector<MarketMaker>& makers) {
    out += '[';
    for (std::size_t i = 0; i < makers.size(); ++i) {
        // The separator goes before each element except the first, so no comma trails at the end.
        out += i > 0 ? ", " : "";
        append_debug(out, makers[i].exchange_code);
        out += ' ';
        append_debug(out, makers[i].size);
    }
    out += ']';
}

// Writes each level as price, " x ", size and then its makers in their own brackets, so a level
// without makers ends in "[]".
inline void append_levels(std::string& out, const std::vector<DepthLevel>& levels) {
    out += '[';
    for (std::size_t i = 0; i < levels.size(); ++i) {
        out += i > 0 ? ", " : "";
        append_debug(out, levels[i].price);
        out += " x ";
        append_debug(out, levels[i].size);
        out += ' ';
        append_market_makers(out, levels[i].market_makers);
    }
    out += ']';
}

/// A one-line rendering of an event for failure messages.
inline std::string describe_event(const BrokerEvent& e) {
    std::string out;
    std::visit(
        [&out](const auto& ev) {
            using T = std::decay_t<decltype(ev)>;
            // `if constexpr` compiles only the branch that matches the alternative, so each branch
            // may use fields that the other events lack. With a plain `if`, all of them would have
            // to compile for each type.
            if constexpr (std::is_same_v<T, event::Accounts>) {
                out = "Accounts " + debug_string(ev.accounts) + " current " +
                      debug_string(ev.current);
            } else if constexpr (std::is_same_v<T, event::AccountSwitched>) {
                out = "AccountSwitched " + debug_string(ev.account_id);
            } else if constexpr (std::is_same_v<T, event::AccountMetrics>) {
                out = "AccountMetrics " + debug_string(ev.account_id) + " " +
                      debug_string(ev.metrics);
            } else if constexpr (std::is_same_v<T, event::Orders>) {
                out = "Orders " + debug_string(ev.account_id) + " " + debug_string(ev.orders);
            } else if constexpr (std::is_same_v<T, event::Positions>) {
                out = "Positions " + debug_string(ev.account_id) + " " + debug_string(ev.positions);
            } else if constexpr (std::is_same_v<T, event::Instruments>) {
                out = "Instruments " + debug_string(ev.instruments);
            } else if constexpr (std::is_same_v<T, event::PriceUpdate>) {
                out = "PriceUpdate " + debug_string(ev.quote);
            } else if constexpr (std::is_same_v<T, event::ShortLocateDestinations>) {
                out = "ShortLocateDestinations " + debug_string(ev.destinations);
            } else if constexpr (std::is_same_v<T, event::ShortLocateUpdate>) {
                out = "ShortLocateUpdate " + debug_string(ev.request);
            } else if constexpr (std::is_same_v<T, event::OrderRejection>) {
                out = "OrderRejection " + debug_string(ev.rejection);
            } else if constexpr (std::is_same_v<T, event::Depth>) {
                out = "Depth " + debug_string(ev.symbol) + " bids ";
                append_levels(out, ev.bids);
                out += " asks ";
                append_levels(out, ev.asks);
            } else if constexpr (std::is_same_v<T, event::TimeAndSale>) {
                out = "TimeAndSale " + debug_string(ev.symbol) + " " + debug_string(ev.time) + " " +
                      debug_string(ev.exchange_code) + " " + debug_string(ev.price) + " " +
                      debug_string(ev.size) + " " + debug_string(ev.type);
            } else if constexpr (std::is_same_v<T, event::DefaultRoutes>) {
                out = "DefaultRoutes " + debug_string(ev.routes);
            } else if constexpr (std::is_same_v<T, event::UserSettings>) {
                out = "UserSettings " + debug_string(ev.settings);
            } else if constexpr (std::is_same_v<T, event::StreamAlive>) {
                out = "StreamAlive";
            } else if constexpr (std::is_same_v<T, event::Heartbeat>) {
                out = "Heartbeat";
            } else if constexpr (std::is_same_v<T, event::StreamEnded>) {
                out = "StreamEnded " + ev.reason;
            } else if constexpr (std::is_same_v<T, event::Notice>) {
                out = "Notice " + ev.text;
            } else if constexpr (std::is_same_v<T, event::PositionsUnknown>) {
                out = "PositionsUnknown " + ev.account_id + " " + ev.reason;
            } else {
                // The last branch takes whichever alternative is not named above and relies on its
                // `stale` field. A new alternative without that field fails to compile here until
                // it gets a branch of its own.
                out = std::string("StreamStale ") + (ev.stale ? "true" : "false");
            }
        },
        e);
    return out;
}

/// One frame through `parse_frame` and `to_events`, with every line and event it must give.
struct FrameCase {
    std::string name;
    std::string frame;
    // Matchers rather than plain strings, so a case can accept a line whose exact text varies; a
    // plain string still means an exact match.
    std::vector<::testing::Matcher<const std::string&>> debug_lines = {};
    // The defaults are expectations too: a case that leaves out a list asserts that the frame
    // gives none of those items.
    std::vector<BrokerEvent> events = {};
    std::vector<std::string> direct_lines = {};
    // Left empty, it asserts that the frame yields no tracking id.
    std::optional<std::string> tracking_id = std::nullopt;
};

// GoogleTest uses this to show a parameter, so a failure names the case instead of dumping its
// contents.
inline void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

/// The case's name as a test name.
inline std::string frame_case_name(const ::testing::TestParamInfo<FrameCase>& info) {
    // GoogleTest requires the names to be unique within a suite and made of letters, digits and
    // underscores, so `FrameCase::name` must not contain spaces or punctuation.
    return info.param.name;
}

/// Runs the frame as the stream thread does and checks the tracking id, the debug lines (from
/// decoding and from `to_events`, in order), the direct lines and the events.
inline void expect_frame(const FrameCase& c) {
    // Declared before the sinks, which point back into it.
    CapturedLines lines;
    const WireDiagnostics sinks = lines.sinks();
    ParsedFrame parsed = parse_frame(c.frame, sinks);
    std::vector<BrokerEvent> events;
    for (WsMessage& message : parsed.messages) {
        // Events of all messages in the frame gather in one vector, in message order. Each message
        // is used up here, so only the events are checked afterwards.
        append_events(std::move(message), events, sinks);
    }
    EXPECT_EQ(parsed.tracking_id, c.tracking_id);
    // The count and the order must both match, so an unexpected extra line fails the case as
    // surely as a missing one.
    EXPECT_THAT(lines.debug, ::testing::ElementsAreArray(c.debug_lines));
    EXPECT_EQ(lines.direct, c.direct_lines);
    EXPECT_EQ(events, c.events);
}

}  // namespace velquor::dxtrade::wire_test

namespace velquor::event {

// Found by argument-dependent lookup, so GoogleTest prints each event readably (it prints a
// variant alternative by alternative) instead of as bytes.
template <class E>
requires dxtrade::wire_test::kIsAlternative<E, BrokerEvent>
void PrintTo(const E& e, std::ostream* os) {
    *os << dxtrade::wire_test::describe_event(BrokerEvent(e));
}

}  // namespace velquor::event
