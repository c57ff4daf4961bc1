#include "dxtrade_sim.hpp"

#include <mutex>

#include "gzip.hpp"
#include "http_server.hpp"
#include "rest_endpoints.hpp"

namespace velquor::dxsim {

Fault Fault::respond(unsigned status, std::string body, std::string content_type) {
    Fault fault;
    fault.kind = Kind::Respond;
    fault.status = status;
    fault.body = std::move(body);
    fault.content_type = std::move(content_type);
    return fault;
}

Fault Fault::redirect(std::string location, std::string set_cookie, unsigned status) {
    Fault fault = respond(status, {}, "text/plain");
    fault.headers.emplace_back("Location", std::move(location));
    if (!set_cookie.empty()) {
        fault.headers.emplace_back("Set-Cookie", std::move(set_cookie));
    }
    return fault;
}

Fault Fault::stall_for(std::chrono::milliseconds duration) {
    Fault fault;
    fault.kind = Kind::Stall;
    fault.stall = duration;
    return fault;
}

Fault Fault::close_connection() {
    Fault fault;
    fault.kind = Kind::Close;
    return fault;
}

struct DxTradeSim::Impl {
    explicit Impl(SimOptions o) : options(std::move(o)), endpoints(options) {}

    ServerAction on_request(const RecordedRequest& request);
    std::optional<Fault> take_fault(const std::string& path);
    void compress(const RecordedRequest& request, SimResponse& response) const;

    const SimOptions options;
    mutable std::mutex mutex;  // guards everything below
    RestEndpoints endpoints;
    std::vector<RecordedRequest> requests;
    std::map<std::string, Fault, std::less<>> faults;

    std::unique_ptr<HttpServer> server;  // last: stopped before the rest goes away
};

std::optional<Fault> DxTradeSim::Impl::take_fault(const std::string& path) {
    const auto it = faults.find(path);
    if (it == faults.end()) {
        return std::nullopt;
    }
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) {
        faults.erase(it);
    }
    return fault;
}

void DxTradeSim::Impl::compress(const RecordedRequest& request, SimResponse& response) const {
    if (!options.gzip_responses || response.body.empty() ||
        request.header("Accept-Encoding").value_or("").find("gzip") == std::string::npos) {
        return;
    }
    response.body = gzip_compress(response.body);
    response.headers.emplace_back("Content-Encoding", "gzip");
}

ServerAction DxTradeSim::Impl::on_request(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    if (options.record_requests) {
        requests.push_back(request);
    }
    ServerAction action;
    const auto fault = take_fault(request.path());
    if (fault && fault->kind == Fault::Kind::Close) {
        return action;
    }
    if (fault && fault->kind == Fault::Kind::Respond) {
        action.response =
            SimResponse{fault->status, {{"Content-Type", fault->content_type}}, fault->body};
        action.response->headers.insert(action.response->headers.end(), fault->headers.begin(),
                                        fault->headers.end());
    } else {
        action.response = endpoints.handle(request);
        if (fault) {
            action.delay = fault->stall;
        }
    }
    compress(request, *action.response);
    action.response->headers.emplace_back("Server", "dxtrade-sim");
    return action;
}

DxTradeSim::DxTradeSim(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DxTradeSim::~DxTradeSim() {
    stop();
}

std::expected<std::unique_ptr<DxTradeSim>, std::string> DxTradeSim::start(SimOptions options) {
    auto impl = std::make_unique<Impl>(std::move(options));
    Impl* raw = impl.get();
    auto server = HttpServer::start(
        raw->options.host, raw->options.port, raw->options.tls,
        [raw](const RecordedRequest& request) { return raw->on_request(request); });
    if (!server) {
        return std::unexpected(server.error());
    }
    impl->server = std::move(*server);
    return std::unique_ptr<DxTradeSim>(new DxTradeSim(std::move(impl)));
}

void DxTradeSim::stop() {
    if (impl_ && impl_->server) {
        impl_->server->stop();
    }
}

std::uint16_t DxTradeSim::port() const {
    return impl_->server->port();
}

std::string DxTradeSim::base_url() const {
    return (impl_->options.tls ? "https://" : "http://") + impl_->options.host + ":" +
           std::to_string(port());
}

const std::string& DxTradeSim::csrf_token() const {
    return impl_->endpoints.csrf_token();
}

std::size_t DxTradeSim::accepted_connections() const {
    return impl_->server->accepted_connections();
}

std::vector<std::string> DxTradeSim::issued_cookie_values() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.issued_cookie_values();
}

std::vector<RecordedRequest> DxTradeSim::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<RecordedRequest> DxTradeSim::requests_to(std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<RecordedRequest> out;
    for (const auto& request : impl_->requests) {
        if (request.path() == path) {
            out.push_back(request);
        }
    }
    return out;
}

void DxTradeSim::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

void DxTradeSim::set_fault(std::string path, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.insert_or_assign(std::move(path), std::move(fault));
}

void DxTradeSim::clear_faults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

void DxTradeSim::add_account(SimAccount account) {
    std::lock_guard lock(impl_->mutex);
    impl_->endpoints.add_account(std::move(account));
}

void DxTradeSim::add_instrument(SimInstrument instrument) {
    std::lock_guard lock(impl_->mutex);
    impl_->endpoints.add_instrument(std::move(instrument));
}

void DxTradeSim::add_position(SimPosition position) {
    std::lock_guard lock(impl_->mutex);
    impl_->endpoints.add_position(std::move(position));
}

std::vector<SimOrder> DxTradeSim::orders() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.orders();
}

std::vector<SimPosition> DxTradeSim::positions() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.positions();
}

std::vector<SimLocate> DxTradeSim::locates() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.locates();
}

std::set<std::string> DxTradeSim::quote_subscriptions() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.quote_subscriptions();
}

std::map<std::string, std::string> DxTradeSim::user_settings() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.user_settings();
}

std::optional<std::string> DxTradeSim::current_account() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endpoints.current_account();
}

}  // namespace velquor::dxsim
