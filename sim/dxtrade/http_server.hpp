#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recorded_request.hpp"
#include "tls_files.hpp"
#include "ws_channel.hpp"

namespace velquor::dxsim {

struct SimResponse {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // repeated names allowed
    std::string body;
};

/// What to do with one request: wait `delay`, then answer, or close the connection when there
/// is no response (and no endless body).
struct ServerAction {
    std::chrono::milliseconds delay{0};
    std::optional<SimResponse> response;
    bool endless_body = false;  // instead of `response`: 200 and body bytes until the peer goes
};

using RequestHandler = std::function<ServerAction(const RecordedRequest&)>;

/// Decides whether a WebSocket upgrade request is accepted (nothing, or a 101 whose headers are
/// added to the upgrade answer) or answered (any other status).
using UpgradeCheck = std::function<std::optional<SimResponse>(const RecordedRequest&)>;
/// Serves one accepted WebSocket on its connection thread until it returns.
using WebSocketHandler = std::function<void(const RecordedRequest&, WsChannel&)>;

/// An HTTP/1.1 server (plain or TLS) on one address with a thread per connection and
/// keep-alive. The handler runs on connection threads, possibly several at once.
class HttpServer {
  public:
    static std::expected<std::unique_ptr<HttpServer>, std::string> start(
        const std::string& host, std::uint16_t port, const std::optional<TlsFiles>& tls,
        RequestHandler handler, UpgradeCheck upgrade_check = {},
        WebSocketHandler websocket_handler = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const;
    /// How many connections the server has accepted so far.
    std::size_t accepted_connections() const;
    /// Stops accepting, closes every connection (waking delayed answers) and joins the threads.
    void stop();

    struct Impl;

  private:
    explicit HttpServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace velquor::dxsim
