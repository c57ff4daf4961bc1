/*
 * Offers a blocking WebSocket client on top of asynchronous Beast operations. `open` checks the
 * header values, then repeats `open_once` (resolve, connect, TLS, upgrade) until the server stops
 * redirecting. Each wait goes through `run_until`, which drives the one `io_context` on the
 * calling thread, so handlers run only inside such a wait and the flags in `Impl` need no lock. A
 * read begun by `read_frame` may therefore also advance while `send_frame` waits; its result stays
 * in `Impl` until the next `read_frame` collects it. Once `closed` is set, sends fail and no new
 * read starts.
 */
#include "dxtrade/ws/ws_connection.hpp"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/format.h>

#include "diag/debug_log.hpp"
#include "text/utf8_text.hpp"
#include "dxtrade/wire_log.hpp"

namespace velquor::dxtrade {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Three redirects mean up to four attempts: `open` gives up when the fourth answer is a redirect
// too.
constexpr int kMaxRedirects = 3;
// One budget for a whole `open_once`: if name resolution takes 10 s, connect, TLS and upgrade
// share the remaining 20 s. Each redirect starts a fresh budget.
constexpr auto kOpenTimeout = std::chrono::seconds(30);
constexpr auto kSendTimeout = std::chrono::seconds(10);
constexpr auto kCloseTimeout = std::chrono::seconds(2);
// A message is read in pieces of at most this many bytes, so its size is checked as it grows.
constexpr std::size_t kReadPieceBytes = 64 * 1024;

// A connector URL taken apart.
struct WsUrl {
    bool secure = false;
    std::string host;
    std::string port;
    std::string target;  // path and query, at least "/"
};

// Cuts the text after the scheme at the first "/" or "?", then drops user information and splits
// off the port. For example `u@h:81?x=1` gives host `h`, port `81` and target `/?x=1`.
std::expected<WsUrl, std::string> parse_ws_url(std::string_view url) {
    WsUrl out;
    std::string_view rest;
    if (url.starts_with("wss://")) {
        out.secure = true;
        rest = url.substr(6);
    } else if (url.starts_with("ws://")) {
        rest = url.substr(5);
    } else {
        return std::unexpected(fmt::format("URL scheme not supported: {}", url));
    }
    const auto slash = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, slash);
    out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (out.target.starts_with('?')) {
        out.target.insert(0, "/");
    }
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    const auto colon = authority.rfind(':');
    const bool bracketed = authority.starts_with('[');
    // In a bracketed IPv6 host without a port the last colon lies inside the brackets. Only a
    // colon right after "]" starts a port there; otherwise the default port applies.
    if (colon != std::string_view::npos && (!bracketed || authority[colon - 1] == ']')) {
        out.host = std::string(authority.substr(0, colon));
        out.port = std::string(authority.substr(colon + 1));
    } else {
        out.host = std::string(authority);
        out.port = out.secure ? "443" : "80";
    }
    if (out.host.starts_with('[') && out.host.ends_with(']')) {
        out.host = out.host.substr(1, out.host.size() - 2);
    }
    if (out.host.empty()) {
        return std::unexpected(fmt::format("URL has no host: {}", url));
    }
    // A trailing colon, as in `h:`, leaves the port empty and is an error; the default is used
    // only when there is no port colon at all.
    if (out.port.empty() || out.port.find_first_not_of("0123456789") != std::string::npos) {
        return std::unexpected(fmt::format("URL has an invalid port: {}", url));
    }
    return out;
}

// The header values a request line cannot carry: control characters other than tab.
bool usable_header_value(std::string_view value) {
    // The bytes must be read as unsigned: where `char` is signed, the bytes of non-ASCII text
    // would be negative, compare below 0x20 and be refused.
    for (const unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            return false;
        }
    }
    return true;
}

std::string io_kind_name(int value) {
    switch (value) {
        case ECONNRESET: return "ConnectionReset";
        case ECONNREFUSED: return "ConnectionRefused";
        case ECONNABORTED: return "ConnectionAborted";
        case EPIPE: return "BrokenPipe";
        case ETIMEDOUT: return "TimedOut";
        case ENOTCONN: return "NotConnected";
        case EADDRNOTAVAIL: return "AddrNotAvailable";
        case EINTR: return "Interrupted";
        case EHOSTUNREACH: return "HostUnreachable";
        case ENETUNREACH: return "NetworkUnreachable";
        case ENETDOWN: return "NetworkDown";
        default: return "Other";
    }
}

WsReadError read_error(const beast::error_code& ec) {
    WsReadError error;
    error.message = ec.message();
    // These two are not system errors, so they need their own test to be reported as I/O.
    // `stream_truncated` is a TLS peer that ended the connection without close_notify.
    if (ec == asio::error::eof || ec == ssl::error::stream_truncated) {
        error.kind = WsReadError::Kind::Io;
        error.io_kind = "UnexpectedEof";
    } else if (ec.category() == asio::error::get_system_category()) {
        error.kind = WsReadError::Kind::Io;
        error.io_kind = io_kind_name(ec.value());
    } else if (ec == websocket::error::closed) {
        error.kind = WsReadError::Kind::ConnectionClosed;
    }
    return error;
}

std::string joined(const std::vector<std::string>& items) {
    return fmt::format("{}", fmt::join(items, ", "));
}

}  // namespace

struct WsConnection::Impl {
    using Plain = websocket::stream<beast::tcp_stream>;
    using Secure = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    // Declared first so that it is destroyed last: the stream below is built on this context and
    // must not outlive it.
    asio::io_context io;
    ssl::context tls{ssl::context::tls_client};
    // Holds a null `Plain` pointer until `open_once` installs a stream, and again between
    // redirects.
    std::variant<std::unique_ptr<Plain>, std::unique_ptr<Secure>> ws;

    beast::flat_buffer buffer;
    // `read_pending` lasts from the start of a read until its result is taken, over as many
    // `read_frame` calls as that needs; `read_done` says that the result is ready. Together they
    // keep a second read from starting on the same stream.
    bool read_pending = false;
    bool read_done = false;
    bool read_too_large = false;
    beast::error_code read_ec;
    std::deque<WsFrame> control;  // Ping and Pong frames seen while reading
    // The server's Close, kept as it arrives: the closing handshake and teardown that follow
    // may fail or never end (a TLS peer that cuts TCP without close_notify, or keeps it open),
    // and must not take its code and reason with them.
    std::optional<std::optional<WsCloseFrame>> close_seen;
    // The three flags order the end of the stream: `close_delivered` once the Close frame was
    // handed out, `closed_reported` once the single ConnectionClosed error after it was given.
    // `closed` alone, as after `close_stream` or a failed read, leads straight to AlreadyClosed.
    bool close_delivered = false;
    bool closed_reported = false;
    bool closed = false;
    std::chrono::nanoseconds read_timeout = std::chrono::seconds(15);

    template <class Done>
    bool run_until(Done done, Clock::time_point deadline);
    // Calls `fn` with whichever stream is in use. It dereferences the pointer, so a stream must be
    // installed first. `decltype(auto)` passes references through, which `take_close` uses for the
    // close reason.
    template <class Visit>
    decltype(auto) visit(Visit&& fn) {
        return std::visit([&](auto& stream) -> decltype(auto) { return fn(*stream); }, ws);
    }
    std::expected<void, std::string> open_once(const WsUrl& url, std::string_view url_text,
                                               const std::vector<http::field>& names,
                                               const std::vector<std::string>& values,
                                               std::optional<std::string>& redirect);
    WsFrame take_read();
    WsFrame take_close();
    void read_piece();
};

// Reads on until the message is whole, it fails, or it outgrows the limit. The library's own
// limit would fail the connection first and report whatever its teardown ran into instead.
void WsConnection::Impl::read_piece() {
    // Each completion either ends the read or starts the next piece, and `buffer` collects the
    // pieces. A message of exactly `kMaxWsMessageBytes` still passes, because only a larger size
    // counts as too large. The handler keeps `this` and the stream by reference, so both must stay
    // in place while `io` runs.
    visit([this](auto& stream) {
        stream.async_read_some(buffer, kReadPieceBytes,
                               [this, &stream](beast::error_code ec, std::size_t) {
                                   if (!ec && buffer.size() > kMaxWsMessageBytes) {
                                       read_too_large = true;
                                       read_done = true;
                                   } else if (ec || stream.is_message_done()) {
                                       read_ec = ec;
                                       read_done = true;
                                   } else {
                                       read_piece();
                                   }
                               });
    });
}

template <class Done>
bool WsConnection::Impl::run_until(Done done, Clock::time_point deadline) {
    // The condition is tested before the clock, so a result that is already there counts even when
    // the deadline has passed.
    while (!done()) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        // A context that ran out of work stays stopped and would run nothing more, not even newly
        // started operations, until it is restarted.
        if (io.stopped()) {
            io.restart();
        }
        // Zero handlers with a stopped context means that no work is left, so waiting for the
        // deadline would be pointless. Zero without a stop is just the time running out, which the
        // next pass notices.
        if (io.run_one_for(deadline - now) == 0 && io.stopped()) {
            return done();
        }
    }
    return true;
}

// Makes one attempt at one URL. Success with `redirect` set means that the server pointed
// elsewhere and no WebSocket is open. After a time-out a handler that refers to the locals here
// may still be queued, so the caller must not run `io` again after an error; `open` discards the
// whole `Impl`.
std::expected<void, std::string> WsConnection::Impl::open_once(
    const WsUrl& url, std::string_view url_text, const std::vector<http::field>& names,
    const std::vector<std::string>& values, std::optional<std::string>& redirect) {
    const auto deadline = Clock::now() + kOpenTimeout;
    beast::error_code ec;
    bool finished = false;
    // Waits for the step just started and turns its outcome into a result. `finished` has to be
    // cleared here, or the next step's wait would return before that step had run.
    const auto wait = [&](const char* what) -> std::expected<void, std::string> {
        if (!run_until([&] { return finished; }, deadline)) {
            return std::unexpected(fmt::format("{} timed out", what));
        }
        finished = false;
        if (ec) {
            return std::unexpected(ec.message());
        }
        return {};
    };

    tcp::resolver resolver(io);
    tcp::resolver::results_type endpoints;
    resolver.async_resolve(url.host, url.port,
                           [&](beast::error_code e, tcp::resolver::results_type r) {
                               ec = e;
                               endpoints = std::move(r);
                               finished = true;
                           });
    if (auto ok = wait("name resolution"); !ok) {
        return ok;
    }
    if (url.secure) {
        ws = std::make_unique<Secure>(io, tls);
    } else {
        ws = std::make_unique<Plain>(io);
    }
    visit([&](auto& stream) {
        beast::get_lowest_layer(stream).async_connect(
            endpoints, [&](beast::error_code e, const tcp::endpoint&) {
                ec = e;
                finished = true;
            });
    });
    if (auto ok = wait("connect"); !ok) {
        return ok;
    }
    if (url.secure) {
        auto& stream = *std::get<std::unique_ptr<Secure>>(ws);
        beast::error_code address_ec;
        asio::ip::make_address(url.host, address_ec);
        // Server name indication carries host names only, so a host that parses as an IP address
        // is left out. The certificate check below applies to both.
        if (address_ec && !SSL_set_tlsext_host_name(stream.next_layer().native_handle(),
                                                    url.host.c_str())) {
            return std::unexpected("TLS server name could not be set");
        }
        stream.next_layer().set_verify_mode(ssl::verify_peer);
        stream.next_layer().set_verify_callback(ssl::host_name_verification(url.host));
        stream.next_layer().async_handshake(ssl::stream_base::client, [&](beast::error_code e) {
            ec = e;
            finished = true;
        });
        if (auto ok = wait("TLS handshake"); !ok) {
            return ok;
        }
    }

    websocket::response_type response;
    visit([&](auto& stream) {
        stream.set_option(websocket::stream_base::decorator(
            [&, url_text = std::string(url_text)](websocket::request_type& request) {
                // Beast generated this key and checks the server's answer against it, so it is
                // saved before the erase and put back in place of the empty entry in `values`.
                const std::string key(request[http::field::sec_websocket_key]);
                for (const auto field :
                     {http::field::host, http::field::upgrade, http::field::connection,
                      http::field::sec_websocket_key, http::field::sec_websocket_version,
                      http::field::user_agent}) {
                    // `insert` adds a field beside an existing one of the same name, so Beast's
                    // own fields go first. The request then carries each of these once, in the
                    // order of `names`.
                    request.erase(field);
                }
                std::vector<std::string> logged;
                for (std::size_t i = 0; i < names.size(); ++i) {
                    const std::string value =
                        names[i] == http::field::sec_websocket_key ? key : values[i];
                    request.insert(names[i], value);
                    logged.push_back(fmt::format(
                        "{}={}", http::to_string(names[i]),
                        names[i] == http::field::cookie ? std::string(kRedacted) : value));
                }
                debug_line(fmt::format("[wire/ws-handshake-tx] url={} headers=[{}]", url_text,
                                       joined(logged)));
            }));
        stream.control_callback(
            [this, &stream](websocket::frame_type kind, beast::string_view payload) {
                if (kind == websocket::frame_type::ping) {
                    control.push_back({WsFrame::Kind::Ping, std::string(payload), {}});
                } else if (kind == websocket::frame_type::pong) {
                    control.push_back({WsFrame::Kind::Pong, std::string(payload), {}});
                } else if (!close_seen) {
                    const websocket::close_reason& reason = stream.reason();
                    // The outer optional records that a Close arrived, the inner one whether it
                    // had a code. A Close without a code thus still ends the wait in `read_frame`.
                    close_seen.emplace();
                    if (reason.code != websocket::close_code::none) {
                        *close_seen = WsCloseFrame{static_cast<std::uint16_t>(reason.code),
                                                   std::string(payload)};
                    }
                }
            });
        stream.read_message_max(0);  // no library limit: `read_piece` keeps ours
        stream.async_handshake(response, values.front(), url.target, [&](beast::error_code e) {
            ec = e;
            finished = true;
        });
    });
    // Does not use `wait`, because a declined upgrade must still be told apart by its `ec` before
    // it becomes an error text.
    if (!run_until([&] { return finished; }, deadline)) {
        return std::unexpected("WebSocket handshake timed out");
    }
    // The server answered with something other than 101. A 3xx with a Location is handed back as a
    // redirect; a 302 without one, or a 403, becomes an error that names the status.
    if (ec == websocket::error::upgrade_declined) {
        const auto status = response.result_int();
        const auto location = response.find(http::field::location);
        if (status >= 300 && status < 400 && location != response.end()) {
            redirect = std::string(location->value());
            return {};
        }
        return std::unexpected(fmt::format("{} (HTTP status {})", ec.message(), status));
    }
    if (ec) {
        return std::unexpected(ec.message());
    }
    std::vector<std::string> headers;
    for (const auto& field : response) {
        const std::string_view value(field.value().data(), field.value().size());
        headers.push_back(fmt::format("{}={}", std::string_view(field.name_string()),
                                      field.name() == http::field::set_cookie ? kRedacted
                                      : is_valid_utf8(value)                  ? value
                                                                              : "<binary>"));
    }
    debug_line(fmt::format("[wire/ws-handshake] status={} headers=[{}]", response.result_int(),
                           joined(headers)));
    return {};
}

WsFrame WsConnection::Impl::take_close() {
    // From here on sends are refused, and the next `read_frame` with no queued control frame
    // reports ConnectionClosed.
    closed = true;
    close_delivered = true;
    WsFrame frame;
    frame.kind = WsFrame::Kind::Close;
    if (close_seen) {
        // The copy made on arrival wins over the stream's own state; the branch below serves a
        // read that ended as closed without the callback having recorded a Close.
        frame.close = *close_seen;
    } else {
        const websocket::close_reason& reason =
            visit([](auto& s) -> const websocket::close_reason& { return s.reason(); });
        if (reason.code != websocket::close_code::none) {
            frame.close = WsCloseFrame{static_cast<std::uint16_t>(reason.code),
                                       std::string(reason.reason.data(), reason.reason.size())};
        }
    }
    return frame;
}

// Takes the result of a finished read and frees the slot for the next one. Call it only with
// `read_done` set and `read_ec` either clear or `closed`; `read_frame` handles the other errors
// first.
WsFrame WsConnection::Impl::take_read() {
    read_pending = false;
    read_done = false;
    if (read_ec == websocket::error::closed) {
        return take_close();
    }
    WsFrame frame;
    const bool text = visit([](auto& s) { return s.got_text(); });
    frame.kind = text ? WsFrame::Kind::Text : WsFrame::Kind::Binary;
    frame.data = beast::buffers_to_string(buffer.data());
    // The buffer must be empty before the next read: its size is what `read_piece` measures
    // against the limit, and its whole content becomes the next frame.
    buffer.consume(buffer.size());
    return frame;
}

WsConnection::WsConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because destroying the `unique_ptr` needs the complete `Impl`, which the header
// only declares.
WsConnection::~WsConnection() = default;

Result<std::unique_ptr<WsConnection>> WsConnection::open(std::string_view base_url,
                                                         std::string_view cookie_header) {
    std::string url_text = connector_url(base_url);
    // `names` and `values` run in parallel by index. Host must stay first: the handshake uses
    // `values.front()` and a redirect rewrites `values[0]`. The key's value is empty because the
    // real one exists only once Beast builds the request.
    std::vector<http::field> names = {
        http::field::host,    http::field::cookie,   http::field::origin,
        http::field::connection, http::field::upgrade, http::field::sec_websocket_version,
        http::field::sec_websocket_key};
    std::vector<std::string> values = {host_value(base_url), std::string(cookie_header),
                                       std::string(base_url), "Upgrade", "websocket", "13", ""};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!usable_header_value(values[i])) {
            return fail(CoreError::web_socket(fmt::format(
                "Failed to build WS request: invalid value for header {}",
                http::to_string(names[i]))));
        }
    }
    auto url = parse_ws_url(url_text);
    if (!url) {
        return fail(CoreError::web_socket("Failed to build WS request: " + url.error()));
    }

    auto impl = std::make_unique<Impl>();
    beast::error_code ec;
    impl->tls.set_verify_mode(ssl::verify_peer);
    // A variable that is set but empty counts as unset. A named file is used instead of the system
    // roots, not in addition to them.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
        impl->tls.load_verify_file(file, ec);
    } else {
        impl->tls.set_default_verify_paths(ec);
    }
    if (ec) {
        return fail(CoreError::web_socket("TLS trust store: " + ec.message()));
    }
    for (int redirects = 0;; ++redirects) {
        std::optional<std::string> redirect;
        auto opened = impl->open_once(*url, url_text, names, values, redirect);
        if (!opened) {
            return fail(CoreError::web_socket(opened.error()));
        }
        if (!redirect) {
            break;
        }
        if (redirects == kMaxRedirects) {
            return fail(CoreError::web_socket("too many redirects"));
        }
        std::string next = *redirect;
        if (next.starts_with("/")) {
            next = fmt::format("{}://{}:{}{}", url->secure ? "wss" : "ws", url->host, url->port,
                               next);
        } else if (next.starts_with("https://")) {
            next = "wss://" + next.substr(8);
        } else if (next.starts_with("http://")) {
            next = "ws://" + next.substr(7);
        }
        auto next_url = parse_ws_url(next);
        if (!next_url) {
            return fail(CoreError::web_socket("redirect: " + next_url.error()));
        }
        if (url->secure && !next_url->secure) {
            return fail(CoreError::web_socket("redirect from TLS to plain text refused: " + next));
        }
        // The session cookie belongs to the host that set it, never to whichever the
        // Location names.
        if (const auto cookie = std::ranges::find(names, http::field::cookie);
            cookie != names.end() && next_url->host != url->host) {
            // The value goes first, since its index comes from the iterator that the second erase
            // invalidates. The header is not added again, even if a later redirect returns to the
            // first host.
            values.erase(values.begin() + (cookie - names.begin()));
            names.erase(cookie);
        }
        url = std::move(next_url);
        url_text = std::move(next);
        // The Host value leaves out the scheme's default port: TLS on 443 gives `h`, on 8443 it
        // gives `h:8443`.
        values[0] = url->port == (url->secure ? "443" : "80")
                        ? url->host
                        : fmt::format("{}:{}", url->host, url->port);
        // Destroys the old stream, and with it the old connection, before the next attempt.
        // `visit` must not be called until `open_once` has installed a new one.
        impl->ws = std::unique_ptr<Impl::Plain>();
        impl->io.restart();
    }
    return std::unique_ptr<WsConnection>(new WsConnection(std::move(impl)));
}

std::expected<WsFrame, WsReadError> WsConnection::read_frame() {
    Impl& d = *impl_;
    const auto deliver = [](WsFrame frame) -> std::expected<WsFrame, WsReadError> {
        debug_line("[wire/ws-rx] " + frame_log_text(frame));
        return frame;
    };
    // Frames queued earlier, perhaps while a send was waiting, go out before the closed checks, so
    // a Ping received ahead of a Close is not lost.
    if (!d.control.empty()) {
        WsFrame frame = std::move(d.control.front());
        d.control.pop_front();
        return deliver(std::move(frame));
    }
    if (d.close_delivered && !d.closed_reported) {
        d.closed_reported = true;
        return std::unexpected(
            WsReadError{WsReadError::Kind::ConnectionClosed, "Connection closed normally", {}});
    }
    if (d.closed) {
        return std::unexpected(WsReadError{WsReadError::Kind::AlreadyClosed,
                                           "Trying to work with closed connection", {}});
    }
    // Starts a read only if none is under way. After a time-out or a control frame the earlier
    // read is still going, and its partial data remains in `buffer`.
    if (!d.read_pending) {
        d.read_pending = true;
        d.read_done = false;
        d.read_piece();
    }
    // The result is ignored because the state is examined below. A control frame ends the wait as
    // well: if a Ping arrives in the middle of a Text, this call returns the Ping and a later call
    // returns the Text from the same read.
    d.run_until([&] { return d.read_done || !d.control.empty() || d.close_seen.has_value(); },
                Clock::now() + d.read_timeout);
    if (!d.control.empty()) {
        WsFrame frame = std::move(d.control.front());
        d.control.pop_front();
        return deliver(std::move(frame));
    }
    if (d.close_seen) {
        // Whatever the closing handshake still does, or however it fails, the Close is in.
        return deliver(d.take_close());
    }
    if (!d.read_done) {
        return std::unexpected(
            WsReadError{WsReadError::Kind::Timeout, "Resource temporarily unavailable", {}});
    }
    // The rest of the message is still unread, so the stream cannot continue with a next one; it
    // is marked closed and the collected bytes are dropped.
    if (d.read_too_large) {
        d.read_pending = false;
        d.read_done = false;
        d.closed = true;
        d.buffer.consume(d.buffer.size());
        return std::unexpected(WsReadError{
            WsReadError::Kind::Other,
            fmt::format("message larger than the limit of {} bytes", kMaxWsMessageBytes), {}});
    }
    // `closed` is let through on purpose: `take_read` turns it into a Close frame instead of an
    // error.
    if (d.read_ec && d.read_ec != websocket::error::closed) {
        const beast::error_code ec = d.read_ec;
        d.read_pending = false;
        d.read_done = false;
        d.closed = true;
        return std::unexpected(read_error(ec));
    }
    return deliver(d.take_read());
}

std::expected<void, std::string> WsConnection::send_frame(const WsFrame& frame) {
    Impl& d = *impl_;
    debug_line("[wire/ws-tx] " + frame_log_text(frame));
    if (d.closed) {
        return std::unexpected("Trying to work with closed connection");
    }
    // The handler may outlive this call when the send times out.
    auto outcome = std::make_shared<std::optional<beast::error_code>>();
    const auto done = [outcome](beast::error_code e, std::size_t = 0) { *outcome = e; };
    websocket::ping_data ping;
    // A control frame carries at most 125 bytes, so a longer Ping or Pong payload is cut to that
    // length. Text and Binary do not use this copy.
    ping.assign(frame.data.data(), std::min(frame.data.size(), ping.max_size()));
    d.visit([&](auto& stream) {
        switch (frame.kind) {
            case WsFrame::Kind::Text:
            case WsFrame::Kind::Binary:
                stream.text(frame.kind == WsFrame::Kind::Text);
                stream.async_write(asio::buffer(frame.data), done);
                break;
            case WsFrame::Kind::Ping:
                stream.async_ping(ping, done);
                break;
            case WsFrame::Kind::Pong:
                stream.async_pong(ping, done);
                break;
            case WsFrame::Kind::Close:
                stream.async_close(websocket::close_reason{}, done);
                break;
        }
    });
    // Running `io` here also runs the handlers of a pending read; what they bring stays queued for
    // `read_frame`.
    if (!d.run_until([&] { return outcome->has_value(); }, Clock::now() + kSendTimeout)) {
        return std::unexpected("send timed out");
    }
    if (**outcome) {
        return std::unexpected((*outcome)->message());
    }
    return {};
}

void WsConnection::close_stream(std::string_view reason) {
    Impl& d = *impl_;
    debug_line(fmt::format("[wire/ws-tx] opcode=Close len=0 local_initiated reason={}", reason));
    if (d.closed) {
        return;
    }
    // Set before the handshake and regardless of its outcome, so a second call only writes its log
    // line.
    d.closed = true;
    // Shared with the handler, since the wait below may end after two seconds while the close is
    // still pending.
    auto finished = std::make_shared<bool>(false);
    d.visit([&](auto& stream) {
        stream.async_close(websocket::close_reason{},
                           [finished](beast::error_code) { *finished = true; });
    });
    d.run_until([&] { return *finished; }, Clock::now() + kCloseTimeout);
}

// With zero, `run_until` returns before it runs a handler, so `read_frame` could deliver only what
// is already there.
void WsConnection::set_read_timeout(std::chrono::nanoseconds timeout) {
    impl_->read_timeout = timeout;
}

}  // namespace velquor::dxtrade
