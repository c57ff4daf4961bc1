/*
 * Serves HTTP and WebSocket connections with blocking calls: one thread accepts, and each
 * connection gets a thread that does the TLS handshake if configured and then loops over requests.
 * Each request is copied into a RecordedRequest, and the handler's ServerAction decides between a
 * delay, an answer, an endless body and a plain close. An accepted upgrade hands the connection to
 * the WebSocket handler until that returns. One mutex guards the state shared with stop(), which
 * wakes blocked threads by shutting down their sockets and then joins them.
 */
#include "http_server.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace velquor::dxsim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

struct HttpServer::Impl {
    // Only backs the sockets: no asynchronous operation is started, so run() is not needed.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::optional<ssl::context> tls;
    RequestHandler handler;
    UpgradeCheck upgrade_check;
    WebSocketHandler websocket_handler;
    std::uint16_t port = 0;
    std::thread accept_thread;

    // Guards `stopping` to `connections` below. It is not held during a handler call or a blocking
    // read or write, since stop() needs it to wake those threads.
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    // Descriptors that stop() has to shut down; each is added before its thread starts and removed
    // before it is closed.
    std::set<int> open_sockets;
    std::size_t accepted = 0;
    // Finished threads stay here too, until stop() joins them.
    std::vector<std::thread> connections;

    void accept_loop();
    void serve_connection(tcp::socket socket);
    template <class Stream>
    void serve_requests(Stream& stream);
    template <class Stream>
    void serve_websocket(Stream& stream, const http::request<http::string_body>& request,
                         std::vector<std::pair<std::string, std::string>> extra_headers);
    template <class Stream>
    void write_endless_body(Stream& stream);
    // True when the server stopped during the wait.
    bool wait(std::chrono::milliseconds delay);
};

namespace {

// The time is taken after the whole request has been read. An upgrade request can be recorded
// twice, for the check and for the handler, each copy with its own time.
RecordedRequest record(const http::request<http::string_body>& request) {
    RecordedRequest out;
    out.method = std::string(request.method_string());
    out.target = std::string(request.target());
    for (const auto& field : request) {
        out.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    }
    out.body = request.body();
    out.received_at = std::chrono::steady_clock::now();
    return out;
}

http::response<http::string_body> to_beast(SimResponse response, unsigned version,
                                           bool keep_alive) {
    http::response<http::string_body> out{static_cast<http::status>(response.status), version};
    for (auto& [name, value] : response.headers) {
        // insert() keeps repeated names as separate fields, so two Set-Cookie headers both go out;
        // set() would keep only the last.
        out.insert(name, value);
    }
    out.body() = std::move(response.body);
    out.keep_alive(keep_alive);
    // Comes after the body is in place, because it derives Content-Length from it.
    out.prepare_payload();
    return out;
}

namespace websocket = boost::beast::websocket;

int native_fd(tcp::socket& socket) {
    return socket.native_handle();
}
int native_fd(ssl::stream<tcp::socket&>& stream) {
    return stream.next_layer().native_handle();
}
bool tls_pending(tcp::socket&) {
    return false;
}
// Bytes OpenSSL has already decrypted no longer show up in poll() on the descriptor, so without
// this check read() could report Idle with data at hand.
bool tls_pending(ssl::stream<tcp::socket&>& stream) {
    return SSL_pending(stream.native_handle()) > 0;
}

// One accepted WebSocket over `Stream`, driven by one thread with blocking calls; a read
// starts only when bytes are waiting, so the thread can also send between reads.
template <class Stream>
class BeastWsChannel final : public WsChannel {
  public:
    explicit BeastWsChannel(websocket::stream<Stream&>& ws) : ws_(ws) {}

    // `wait` bounds only the time until the first bytes arrive; after that the read blocks until a
    // whole message is in or the stream fails.
    ReadStatus read(std::string& text, std::chrono::milliseconds wait) override {
        if (closed_) {
            return ReadStatus::Closed;
        }
        if (!tls_pending(ws_.next_layer())) {
            pollfd fd{native_fd(ws_.next_layer()), POLLIN, 0};
            // Only a timeout counts as idle. Any other result goes on to the read, whose error
            // code tells whether the stream has ended.
            if (::poll(&fd, 1, static_cast<int>(wait.count())) == 0) {
                return ReadStatus::Idle;
            }
        }
        beast::error_code ec;
        // The read appends to the buffer, so the previous message has to go first.
        buffer_.clear();
        ws_.read(buffer_, ec);
        if (ec) {
            closed_ = true;
            return ReadStatus::Closed;
        }
        text = beast::buffers_to_string(buffer_.data());
        return ReadStatus::Message;
    }
    bool send_text(std::string_view text) override {
        beast::error_code ec;
        ws_.text(true);
        ws_.write(asio::buffer(text.data(), text.size()), ec);
        return !ec;
    }
    bool send_ping(std::string_view payload) override {
        beast::error_code ec;
        websocket::ping_data data;
        // A control frame carries at most 125 bytes, so a longer payload is cut to fit.
        data.assign(payload.data(), std::min(payload.size(), data.max_size()));
        ws_.ping(data, ec);
        return !ec;
    }
    // Does the regular closing handshake, so it blocks until the peer answers or the connection
    // fails. With `code` 0 the frame has no payload and `reason` is dropped.
    void close(std::uint16_t code, std::string_view reason) override {
        beast::error_code ec;
        websocket::close_reason why;
        if (code != 0) {
            why.code = code;
            why.reason.assign(reason.data(), std::min(reason.size(), why.reason.max_size()));
        }
        ws_.close(why, ec);
        closed_ = true;
    }
    // Writes the Close frame beneath ws_, which therefore does not wait for an answer, and shuts
    // down the TCP descriptor directly, bypassing the TLS layer.
    void cut(std::uint16_t code, std::string_view reason) override {
        write_raw(close_frame(code, reason));
        ::shutdown(native_fd(ws_.next_layer()), SHUT_RDWR);
        closed_ = true;
    }
    void close_and_hold(std::uint16_t code, std::string_view reason) override {
        write_raw(close_frame(code, reason));
        closed_ = true;
        // Wait for the client to give up: its TCP end shows as readable at EOF or reset.
        char byte = 0;
        pollfd fd{native_fd(ws_.next_layer()), POLLIN, 0};
        while (::poll(&fd, 1, 100) >= 0) {
            // MSG_PEEK leaves the client's bytes unread. A positive count means the peer is still
            // there; 0 is EOF. The shutdown() in stop() ends this loop in the same way.
            if ((fd.revents & (POLLHUP | POLLERR)) != 0 ||
                ((fd.revents & POLLIN) != 0 &&
                 ::recv(fd.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)) {
                return;
            }
        }
    }
    // Splits the encoded frame, not the text: 10 characters make a 12-byte frame, so the first
    // half holds the two header bytes and four characters.
    bool send_stalled(std::string_view text, std::chrono::milliseconds pause) override {
        const std::string frame = text_frame(text);
        const std::size_t half = frame.size() / 2;
        if (!write_raw(frame.substr(0, half))) {
            return false;
        }
        std::this_thread::sleep_for(pause);
        return write_raw(frame.substr(half));
    }

  private:
    // Server frames are unmasked: FIN and opcode, the length, the payload.
    static std::string frame_header(char opcode, std::size_t length) {
        // 0x80 is the FIN bit: every frame built here is a complete message.
        std::string header = {static_cast<char>(0x80 | opcode)};
        // The length takes one of three forms, high byte first: 125 is the single byte 125; 300 is
        // 126, 0x01, 0x2C; 70000 is 127 followed by eight bytes ending in 01 11 70.
        if (length < 126) {
            header.push_back(static_cast<char>(length));
        } else if (length <= 0xffff) {
            header.push_back(126);
            header.push_back(static_cast<char>(length >> 8));
            header.push_back(static_cast<char>(length & 0xff));
        } else {
            header.push_back(127);
            for (int shift = 56; shift >= 0; shift -= 8) {
                header.push_back(static_cast<char>((length >> shift) & 0xff));
            }
        }
        return header;
    }
    static std::string text_frame(std::string_view text) {
        return frame_header(0x1, text.size()) + std::string(text);
    }
    static std::string close_frame(std::uint16_t code, std::string_view reason) {
        std::string payload;
        // Code 1000 becomes 0x03 0xE8. The reason is cut to 123 bytes, which with the two code
        // bytes reaches the 125-byte limit of a control frame.
        if (code != 0) {
            payload.push_back(static_cast<char>(code >> 8));
            payload.push_back(static_cast<char>(code & 0xff));
            payload.append(reason.substr(0, 123));
        }
        return frame_header(0x8, payload.size()) + payload;
    }
    // Goes through the layer under ws_, so TLS still encrypts the bytes but ws_ knows nothing of
    // them. Call it only between ws_ operations, or the bytes would land inside another frame.
    bool write_raw(std::string_view bytes) {
        beast::error_code ec;
        asio::write(ws_.next_layer(), asio::buffer(bytes.data(), bytes.size()), ec);
        return !ec;
    }

    websocket::stream<Stream&>& ws_;
    beast::flat_buffer buffer_;
    // Set by a failed read and by each of the closing calls. Only read() checks it; the send
    // methods report what the write returns.
    bool closed_ = false;
};

}  // namespace

template <class Stream>
void HttpServer::Impl::serve_websocket(
    Stream& stream, const http::request<http::string_body>& request,
    std::vector<std::pair<std::string, std::string>> extra_headers) {
    // Wraps the stream by reference, so the socket stays with serve_connection, which cleans it up
    // after the handler returns.
    websocket::stream<Stream&> ws(stream);
    // Has to be set before accept(), which runs the decorator while it builds the 101 answer.
    ws.set_option(websocket::stream_base::decorator(
        [extra = std::move(extra_headers)](websocket::response_type& response) {
            response.set(http::field::server, "dxtrade-sim");
            for (const auto& [name, value] : extra) {
                response.insert(name, value);
            }
        }));
    beast::error_code ec;
    // The request has already been read off the stream, so it is passed in instead of being read
    // again.
    ws.accept(request, ec);
    if (ec) {
        return;
    }
    BeastWsChannel<Stream> channel(ws);
    websocket_handler(record(request), channel);
}

template <class Stream>
void HttpServer::Impl::write_endless_body(Stream& stream) {
    // No length and no chunking: the body ends only when the connection does.
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[";
    // Spaces after the opening bracket are valid JSON whitespace, so a client's parser sees a
    // document that is unfinished but not wrong.
    const std::string chunk(64 * 1024, ' ');
    beast::error_code ec;
    asio::write(stream, asio::buffer(head), ec);
    // The flag is checked between chunks, with the lock released before the write. A write blocked
    // on a peer that does not read is ended by the shutdown() in stop().
    while (!ec) {
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                return;
            }
        }
        asio::write(stream, asio::buffer(chunk), ec);
    }
}

// The predicate covers spurious wakeups and a stop() that came before the wait began, in which
// case this returns true at once.
bool HttpServer::Impl::wait(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    return stopped.wait_for(lock, delay, [this] { return stopping; });
}

template <class Stream>
void HttpServer::Impl::serve_requests(Stream& stream) {
    // Lives across requests because a read may already take in the start of the next one.
    beast::flat_buffer buffer;
    for (;;) {
        // A parser handles a single message, so each round needs a new one.
        http::request_parser<http::string_body> parser;
        parser.body_limit(16 * 1024 * 1024);
        beast::error_code ec;
        http::read(stream, buffer, parser, ec);
        // Covers the peer closing between requests as well as malformed input and a body over the
        // 16 MiB limit; each ends the connection without an answer.
        if (ec) {
            return;
        }
        const auto request = parser.release();
        // Without a WebSocket handler, an upgrade request goes to the ordinary handler like any
        // other.
        if (websocket_handler && websocket::is_upgrade(request)) {
            auto answer = upgrade_check ? upgrade_check(record(request)) : std::nullopt;
            // A refusal is sent with keep-alive off and ends the connection. No answer, or a 101,
            // goes on to the upgrade, and only the headers of the 101 are used.
            if (answer && answer->status != 101) {
                auto response = to_beast(std::move(*answer), request.version(), false);
                http::write(stream, response, ec);
                return;
            }
            serve_websocket(stream, request, answer ? answer->headers : decltype(answer->headers){});
            return;
        }
        ServerAction action = handler(record(request));
        if (action.delay.count() > 0 && wait(action.delay)) {
            return;
        }
        // Checked before `response`, so the endless body wins when both are set.
        if (action.endless_body) {
            write_endless_body(stream);
            return;
        }
        if (!action.response) {
            return;
        }
        auto response =
            to_beast(std::move(*action.response), request.version(), request.keep_alive());
        http::write(stream, response, ec);
        // Keep-alive follows the request: one with "Connection: close" gets its answer and the
        // loop ends.
        if (ec || !response.keep_alive()) {
            return;
        }
    }
}

void HttpServer::Impl::serve_connection(tcp::socket socket) {
    // A WebSocket close tears the socket down itself, so the descriptor is taken now.
    const int fd = socket.native_handle();
    beast::error_code ec;
    if (tls) {
        // Refers to the socket without owning it, so the cleanup below works the same for plain
        // and TLS connections, a failed handshake included.
        ssl::stream<tcp::socket&> stream(socket, *tls);
        stream.handshake(ssl::stream_base::server, ec);
        if (!ec) {
            serve_requests(stream);
        }
    } else {
        serve_requests(socket);
    }
    // No TLS close_notify exchange: a peer that is gone would block it. The registry entry goes
    // before the descriptor is closed so `stop` never shuts down a reused descriptor.
    {
        std::lock_guard lock(mutex);
        open_sockets.erase(fd);
    }
    if (socket.is_open()) {
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
    }
}

void HttpServer::Impl::accept_loop() {
    for (;;) {
        tcp::socket socket(io);
        beast::error_code ec;
        acceptor.accept(socket, ec);
        // Held from the stop check through registration, so a connection is either in open_sockets
        // when stop() walks it or dropped here because `stopping` is already set.
        std::lock_guard lock(mutex);
        if (stopping) {
            return;
        }
        if (ec) {
            continue;
        }
        // Sends small writes such as single WebSocket frames at once instead of letting TCP
        // collect them.
        socket.set_option(tcp::no_delay(true), ec);
        ++accepted;
        open_sockets.insert(socket.native_handle());
        // The thread takes ownership of the socket; the descriptor had to be registered before
        // this move empties it.
        connections.emplace_back(
            [this, s = std::move(socket)]() mutable { serve_connection(std::move(s)); });
    }
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The threads use the Impl through a plain pointer, so they must be joined before impl_ is
// destroyed.
HttpServer::~HttpServer() {
    stop();
}

// Every failure is returned as text naming the step, before any thread exists. The handlers are
// stored first because connection threads read them without a lock.
std::expected<std::unique_ptr<HttpServer>, std::string> HttpServer::start(
    const std::string& host, std::uint16_t port, const std::optional<TlsFiles>& tls,
    RequestHandler handler, UpgradeCheck upgrade_check, WebSocketHandler websocket_handler) {
    auto impl = std::make_unique<Impl>();
    impl->handler = std::move(handler);
    impl->upgrade_check = std::move(upgrade_check);
    impl->websocket_handler = std::move(websocket_handler);
    beast::error_code ec;
    if (tls) {
        impl->tls.emplace(ssl::context::tls_server);
        impl->tls->use_certificate_chain_file(tls->certificate_chain_file, ec);
        if (ec) {
            return std::unexpected("certificate " + tls->certificate_chain_file + ": " +
                                   ec.message());
        }
        impl->tls->use_private_key_file(tls->private_key_file, ssl::context::pem, ec);
        if (ec) {
            return std::unexpected("private key " + tls->private_key_file + ": " + ec.message());
        }
    }
    // Takes a literal IP address; host names are not resolved.
    const auto address = asio::ip::make_address(host, ec);
    if (ec) {
        return std::unexpected("address " + host + ": " + ec.message());
    }
    const tcp::endpoint endpoint(address, port);
    impl->acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the one before it succeeded, so `ec` keeps the first failure for the
    // message below.
    if (!ec) {
        impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        impl->acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        return std::unexpected("listen on " + host + ":" + std::to_string(port) + ": " +
                               ec.message());
    }
    // With port 0 the system picks a free port, so the actual one is read back from the socket.
    impl->port = impl->acceptor.local_endpoint().port();
    // Stays valid when the unique_ptr is moved below, since the Impl itself does not move.
    Impl* raw = impl.get();
    impl->accept_thread = std::thread([raw] { raw->accept_loop(); });
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

std::uint16_t HttpServer::port() const {
    return impl_->port;
}

std::size_t HttpServer::accepted_connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

// Only the first call does the work; a later one returns at once. It must not be called from a
// handler, whose own thread it would try to join.
void HttpServer::stop() {
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping) {
            return;
        }
        // Set before the shutdown() calls so that threads woken by them find it true.
        impl_->stopping = true;
        // shutdown() wakes a blocked accept() or read() on another thread; close() would not.
        ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
        for (const int fd : impl_->open_sockets) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    impl_->stopped.notify_all();
    // The accept thread goes first: once it has ended, no connection can be added to the list
    // taken below.
    if (impl_->accept_thread.joinable()) {
        impl_->accept_thread.join();
    }
    {
        std::lock_guard lock(impl_->mutex);
        // The list is moved out so the joins run without the lock, which each connection thread
        // needs to remove its descriptor.
        connections.swap(impl_->connections);
    }
    for (auto& thread : connections) {
        thread.join();
    }
    beast::error_code ec;
    // Closed only now, when no thread uses the acceptor any more.
    impl_->acceptor.close(ec);
}

}  // namespace velquor::dxsim
