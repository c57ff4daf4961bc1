/*
 * Logs in over HTTP, opens the stream with the session cookies and folds the stream's events into
 * one account state. If an account id is configured or reported, that account is then selected on
 * the server, and the stream is replaced when the account differs from the reported one. The live
 * account guard judges the state left by those steps, before any default route is written. State,
 * cookies, HTTP client and stream are finally moved into the result, whose reader starts only on
 * request.
 */
#include "dxtrade/connect/connect.hpp"

#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "credentials/credentials.hpp"
#include "diag/debug_log.hpp"
#include "dxtrade/auth.hpp"
#include "dxtrade/cookie_jar.hpp"
#include "dxtrade/dxtrade_client.hpp"
#include "dxtrade/http_client.hpp"
#include "dxtrade/wire/frame.hpp"
#include "dxtrade/wire/to_events.hpp"
#include "dxtrade/wire_log.hpp"

namespace velquor::dxtrade {
namespace {

using Clock = std::chrono::steady_clock;

// Applies every event of a text frame to `state`; true when the frame held ACCOUNTS.
bool apply_frame(std::string_view text, AccountState& state,
                 std::optional<std::string>* tracking_id) {
    // A frame without a tracking id leaves the caller's value alone, and a later id replaces an
    // earlier one. A null pointer means the caller wants no update.
    ParsedFrame parsed = parse_frame(text);
    if (tracking_id != nullptr && parsed.tracking_id) {
        *tracking_id = std::move(parsed.tracking_id);
    }
    bool accounts = false;
    for (WsMessage& message : parsed.messages) {
        // The type test must come before the move below, which gives the message away. Messages
        // that follow ACCOUNTS in the same frame are still applied.
        accounts = accounts || std::holds_alternative<message::Accounts>(message);
        for (BrokerEvent& event : to_events(std::move(message))) {
            state.apply(std::move(event));
        }
    }
    return accounts;
}

std::string counts(const AccountState& state) {
    return fmt::format("{} destinations, {} requests", state.destinations.size(),
                       state.requests.size());
}

// Reads until `deadline`: text frames applied, a time-out continues; false on Close or error.
void read_window(WsConnection& connection, AccountState& state, Clock::time_point deadline,
                 std::optional<std::string>* tracking_id) {
    // The deadline is tested only between reads, so a read already waiting may overrun it by up to
    // the connection's read timeout.
    while (Clock::now() <= deadline) {
        auto frame = connection.read_frame();
        if (!frame) {
            if (frame.error().kind == WsReadError::Kind::Timeout) {
                continue;
            }
            return;
        }
        if (frame->kind == WsFrame::Kind::Close) {
            return;
        }
        if (frame->kind == WsFrame::Kind::Text) {
            apply_frame(frame->data, state, tracking_id);
        }
    }
}

void sleep_for(std::chrono::nanoseconds duration) {
    std::this_thread::sleep_for(duration);
}

// The PUT of the stock route when the stream could not take it; only warnings on failure.
void save_route_by_rest(const HttpClient& http, const std::string& base_url,
                        const std::string& csrf_token, const CookieMap& cookies,
                        const nlohmann::json& settings) {
    const std::string url = base_url + "/api/users/settings";
    const HttpHeaders headers = {{"Content-Type", "application/json; charset=UTF-8"},
                                 {"X-CSRF-Token", csrf_token},
                                 {"Cookie", cookie_header(cookies)}};
    // The settings object is wrapped under a "settings" key, the same shape as the body of the
    // stream frame.
    const std::string body = nlohmann::json{{"settings", settings}}.dump();
    log_http_tx("PUT", url, headers, body);
    auto answer = http.perform(HttpRequest{"PUT", url, headers, body});
    if (!answer) {
        stderr_line("[connect] WARNING: Could not set default stock route via REST: " +
                    answer.error().message);
        return;
    }
    const std::string text = answer->text();
    log_http_rx(answer->status, answer->headers, text);
    // The answer is not reported to the caller: connecting goes on with the chosen route even if
    // the server did not store it.
    if (answer->status >= 400) {
        stderr_line(fmt::format("[connect] WARNING: userSettings REST {} {}", answer->status,
                                text));
    }
}

// Gives no value both when the account has no routes and when it has routes but none for "STOCK",
// so callers need a single fallback.
std::optional<std::string> stock_route(const AccountState& state, const std::string& account) {
    const auto routes = state.default_routes.find(account);
    if (routes == state.default_routes.end()) {
        return std::nullopt;
    }
    const auto route = routes->second.find("STOCK");
    if (route == routes->second.end()) {
        return std::nullopt;
    }
    return route->second;
}

}  // namespace

// Only a Close in the first window is an error. A time-out keeps reading, while another read error
// or the end of the window finishes with whatever state was gathered so far.
Result<InitialSync> initial_sync(WsConnection& connection, const ConnectTimings& timings) {
    InitialSync out;
    std::optional<std::string> tracking_id;
    // This timeout stays set on the connection after the return, and the second window reads with
    // it too.
    connection.set_read_timeout(timings.sync_read_timeout);
    const auto first_deadline = Clock::now() + timings.first_window;
    bool second_window = false;
    while (Clock::now() <= first_deadline) {
        auto frame = connection.read_frame();
        if (!frame) {
            if (frame.error().kind == WsReadError::Kind::Timeout) {
                continue;
            }
            break;
        }
        if (frame->kind == WsFrame::Kind::Close) {
            return fail(CoreError::web_socket(
                "server closed connection during handshake (stale session)"));
        }
        if (frame->kind == WsFrame::Kind::Text &&
            apply_frame(frame->data, out.state, &tracking_id)) {
            // ACCOUNTS ends the first window early. With the default timings, ACCOUNTS after 4
            // seconds means reading on until about second 7, not until second 12.
            second_window = true;
            break;
        }
    }
    if (second_window) {
        read_window(connection, out.state, Clock::now() + timings.second_window, &tracking_id);
    }
    out.state.status = "Connected";
    out.state.connected = true;
    out.tracking_id = tracking_id.value_or("");
    return out;
}

Result<BrokerConnection> connect(const Config& config, CredentialStore& credentials,
                                 const ConnectTimings& timings) {
    auto http = std::make_unique<HttpClient>();
    const std::string base_url = trim_base_url(config.broker.base_url);

    Credentials login_pair;
    // The configured pair counts only when both halves are set; a username without a password
    // falls through to the credential store.
    if (config.broker.username && config.broker.password) {
        login_pair = {*config.broker.username, *config.broker.password};
    } else {
        auto loaded = load_credentials(credentials);
        if (!loaded) {
            return fail(loaded.error());
        }
        login_pair = std::move(*loaded);
    }

    // One cookie map serves the whole sequence: each HTTP step receives it, and each stream
    // handshake renders it afresh. The login page comes first because it yields the CSRF token
    // that the account switch and the REST route save send.
    CookieMap cookies;
    auto csrf_token = fetch_login_page(*http, base_url, cookies);
    if (!csrf_token) {
        return fail(csrf_token.error());
    }
    if (auto logged_in = login(*http, base_url, login_pair.username, login_pair.password, cookies);
        !logged_in) {
        return fail(logged_in.error());
    }

    auto connection = WsConnection::open(base_url, cookie_header(cookies));
    if (!connection) {
        return fail(connection.error());
    }
    auto synced = initial_sync(**connection, timings);
    if (!synced) {
        return fail(synced.error());
    }
    std::unique_ptr<WsConnection> stream = std::move(*connection);
    AccountState state = std::move(synced->state);
    std::string tracking_id = std::move(synced->tracking_id);

    // A configured id wins over the account the stream reported. With neither, there is no target,
    // and both the switch and the saving of a default route are skipped.
    const std::optional<std::string> configured =
        config.account ? config.account->id : std::nullopt;
    const std::optional<std::string> target =
        configured ? configured : state.current_account_id();
    if (target) {
        const auto current = state.current_account_id();
        // The switch request is sent even when the target is already current; only the new stream
        // depends on this flag. Target B with current A, or with no current account, reopens the
        // stream, while target A with current A keeps it.
        const bool needs_new_ws = !current || *current != *target;
        stderr_line(fmt::format("[connect] Account switch: target={}, current={}, needs_new_ws={}",
                                *target,
                                current ? fmt::format("Some(\"{}\")", *current) : "None",
                                needs_new_ws));
        stderr_line("[connect] Pre-drain short locate: " + counts(state));

        if (auto switched = switch_account(*http, base_url, *csrf_token, *target, cookies);
            !switched) {
            return fail(switched.error());
        }
        sleep_for(timings.after_switch);
        // The short timeout keeps the drain near its window: with the defaults, a silent stream
        // gives about four reads of 500 ms within 2 seconds. The longer sync timeout could hold a
        // single read far beyond it.
        stream->set_read_timeout(timings.drain_read_timeout);
        const auto drain_deadline = Clock::now() + timings.drain_window;
        while (Clock::now() < drain_deadline) {
            auto frame = stream->read_frame();
            if (!frame) {
                if (frame.error().kind == WsReadError::Kind::Timeout) {
                    continue;
                }
                break;
            }
            if (frame->kind == WsFrame::Kind::Close) {
                break;
            }
            if (frame->kind == WsFrame::Kind::Text) {
                // The null pointer keeps the tracking id from the first sync; only a reopened
                // stream replaces it.
                apply_frame(frame->data, state, nullptr);
            }
        }
        stream->set_read_timeout(timings.sync_read_timeout);
        stderr_line("[connect] Post-drain short locate: " + counts(state));

        if (needs_new_ws) {
            // Copies are needed because the new sync starts from an empty state that replaces this
            // one. They hold everything gathered up to the end of the drain.
            const auto saved_destinations = state.destinations;
            const auto saved_requests = state.requests;
            stderr_line(fmt::format("[connect] Saved {} destinations and {} locates before new WS",
                                    saved_destinations.size(), saved_requests.size()));
            // The old stream is closed and released before the new one opens, so the two never
            // overlap. If the reopening fails, no stream is left and the connect fails.
            stream->close_stream("account_switch");
            stream.reset();
            auto reopened = WsConnection::open(base_url, cookie_header(cookies));
            if (!reopened) {
                return fail(reopened.error());
            }
            auto resynced = initial_sync(**reopened, timings);
            if (!resynced) {
                return fail(resynced.error());
            }
            stream = std::move(*reopened);
            state = std::move(resynced->state);
            tracking_id = std::move(resynced->tracking_id);
            stderr_line("[connect] New WS handshake: " + counts(state));
            // Each list is restored only when the new stream brought none. For example, 3 saved
            // destinations return if the new state has 0, but 1 new destination stands alone and
            // is not merged with them.
            if (state.destinations.empty() && !saved_destinations.empty()) {
                state.destinations = saved_destinations;
            }
            if (state.requests.empty() && !saved_requests.empty()) {
                state.requests = saved_requests;
            }
        }
        stderr_line("[connect] Final short locate: " + counts(state));
    }

    // Live trading needs an account section with allow_live set. The guard stands after the
    // switch, so it judges the current account of the final state, and before the route save, so a
    // refused account gets no settings written.
    const bool allow_live = config.account && config.account->allow_live;
    if (!allow_live) {
        if (!state.current) {
            return fail(CoreError::live_account_guard("unknown", std::nullopt));
        }
        // Only a definite true passes: an account whose paper flag is unknown is refused just like
        // a live one.
        if (state.current->paper_money != true) {
            return fail(CoreError::live_account_guard(state.current->id,
                                                      state.current->paper_money));
        }
    }

    std::optional<std::string> default_stock_route;
    if (const auto current = state.current_account_id()) {
        default_stock_route = stock_route(state, *current);
    }
    // Writes a default only when the user has no stock route yet: the target's own default if
    // known, otherwise "SMART". For target A1 without a default, the setting is
    // "DEFAULT_ORDER_ROUTE_A1 STOCK" with the value "SMART".
    if (target && !state.has_user_stock_route()) {
        const std::string value = stock_route(state, *target).value_or("SMART");
        const nlohmann::json settings = {{fmt::format("DEFAULT_ORDER_ROUTE_{} STOCK", *target),
                                          value}};
        // The ordered variant writes keys as inserted, so "body" precedes "type" in the text sent.
        nlohmann::ordered_json frame;
        frame["body"] = {{"settings", settings}};
        frame["type"] = "SAVE_USER_SETTINGS";
        if (stream->send_frame(WsFrame::text(frame.dump()))) {
            // The pause follows only a successful send; a failed send goes straight to the REST
            // request.
            sleep_for(timings.after_route_frame);
        } else {
            save_route_by_rest(*http, base_url, *csrf_token, cookies, settings);
        }
        // A route already found for the current account is kept; the value just saved only fills a
        // gap.
        if (!default_stock_route) {
            default_stock_route = value;
        }
    }

    // Must run before the cookies are moved into the client below. Only names are logged, never
    // the values.
    debug_line("[connect] Final cookie keys: " + cookie_names_list(cookies));

    // Read before the state is moved into the result; a configured id again wins over the reported
    // one.
    const std::optional<std::string> active = configured ? configured : state.current_account_id();
    auto client = std::make_shared<DxTradeClient>(base_url, *csrf_token, tracking_id,
                                                  std::move(cookies), active,
                                                  std::move(default_stock_route), std::move(http));
    BrokerConnection result{std::move(state), std::move(client), {}, kStreamLivenessLimit};
    // The closure owns the stream, so dropping the result without starting it also releases the
    // connection. The first call moves the pointer out, which leaves it null, so a second call
    // gets the error instead of a second reader.
    result.start_stream = [stream = std::move(stream), settings = timings.stream]() mutable
        -> Result<Receiver<BrokerEvent>> {
        if (!stream) {
            return fail(CoreError::web_socket("stream already started"));
        }
        return start_stream(std::move(stream), settings);
    };
    return result;
}

}  // namespace velquor::dxtrade
