#include "http_server.hpp"

#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace velquor::dxsim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

struct HttpServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::optional<ssl::context> tls;
    RequestHandler handler;
    std::uint16_t port = 0;
    std::thread accept_thread;

    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::set<int> open_sockets;
    std::size_t accepted = 0;
    std::vector<std::thread> connections;

    void accept_loop();
    void serve_connection(tcp::socket socket);
    template <class Stream>
    void serve_requests(Stream& stream);
    // True when the server stopped during the wait.
    bool wait(std::chrono::milliseconds delay);
};

namespace {

RecordedRequest record(const http::request<http::string_body>& request) {
    RecordedRequest out;
    out.method = std::string(request.method_string());
    out.target = std::string(request.target());
    for (const auto& field : request) {
        out.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    }
    out.body = request.body();
    return out;
}

http::response<http::string_body> to_beast(SimResponse response, unsigned version,
                                           bool keep_alive) {
    http::response<http::string_body> out{static_cast<http::status>(response.status), version};
    for (auto& [name, value] : response.headers) {
        out.insert(name, value);
    }
    out.body() = std::move(response.body);
    out.keep_alive(keep_alive);
    out.prepare_payload();
    return out;
}

}  // namespace

bool HttpServer::Impl::wait(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    return stopped.wait_for(lock, delay, [this] { return stopping; });
}

template <class Stream>
void HttpServer::Impl::serve_requests(Stream& stream) {
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(16 * 1024 * 1024);
        beast::error_code ec;
        http::read(stream, buffer, parser, ec);
        if (ec) {
            return;
        }
        const auto request = parser.release();
        ServerAction action = handler(record(request));
        if (action.delay.count() > 0 && wait(action.delay)) {
            return;
        }
        if (!action.response) {
            return;
        }
        auto response =
            to_beast(std::move(*action.response), request.version(), request.keep_alive());
        http::write(stream, response, ec);
        if (ec || !response.keep_alive()) {
            return;
        }
    }
}

void HttpServer::Impl::serve_connection(tcp::socket socket) {
    beast::error_code ec;
    if (tls) {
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
        open_sockets.erase(socket.native_handle());
    }
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

void HttpServer::Impl::accept_loop() {
    for (;;) {
        tcp::socket socket(io);
        beast::error_code ec;
        acceptor.accept(socket, ec);
        std::lock_guard lock(mutex);
        if (stopping) {
            return;
        }
        if (ec) {
            continue;
        }
        socket.set_option(tcp::no_delay(true), ec);
        ++accepted;
        open_sockets.insert(socket.native_handle());
        connections.emplace_back(
            [this, s = std::move(socket)]() mutable { serve_connection(std::move(s)); });
    }
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() {
    stop();
}

std::expected<std::unique_ptr<HttpServer>, std::string> HttpServer::start(
    const std::string& host, std::uint16_t port, const std::optional<TlsFiles>& tls,
    RequestHandler handler) {
    auto impl = std::make_unique<Impl>();
    impl->handler = std::move(handler);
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
    const auto address = asio::ip::make_address(host, ec);
    if (ec) {
        return std::unexpected("address " + host + ": " + ec.message());
    }
    const tcp::endpoint endpoint(address, port);
    impl->acceptor.open(endpoint.protocol(), ec);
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
    impl->port = impl->acceptor.local_endpoint().port();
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

void HttpServer::stop() {
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping) {
            return;
        }
        impl_->stopping = true;
        // shutdown() wakes a blocked accept() or read() on another thread; close() would not.
        ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
        for (const int fd : impl_->open_sockets) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    impl_->stopped.notify_all();
    if (impl_->accept_thread.joinable()) {
        impl_->accept_thread.join();
    }
    {
        std::lock_guard lock(impl_->mutex);
        connections.swap(impl_->connections);
    }
    for (auto& thread : connections) {
        thread.join();
    }
    beast::error_code ec;
    impl_->acceptor.close(ec);
}

}  // namespace velquor::dxsim
