// place_order (buying-power pre-check + order) against the in-process simulator, beside the
// floor it cannot beat: the same two POSTs sent with bare libcurl on one kept-alive handle.
// Run: build/dx-rel/bench/dxtrade_place_order_bench 2>/dev/null (the client logs every
// exchange on standard error; the benchmark keeps that cost but not a terminal's).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "dxtrade/auth.hpp"
#include "dxtrade/dxtrade_client.hpp"
#include "dxtrade/header_sets.hpp"
#include "dxtrade_sim.hpp"
#include "order_tickets.hpp"

namespace {

using ::velquor::testing_support::ticket;

using velquor::dxtrade::CookieMap;
using velquor::dxtrade::DxTradeClient;
using velquor::dxtrade::HttpClient;

// Also written out in the JSON body of BM_TwoPlainCurlPosts; change both together.
constexpr const char* kAccount = "BENCH-1";

// One simulator and one logged-in client for the whole run.
struct Setup {
    // Declared before the client, so it is destroyed after it: the simulator outlives the client
    // that talks to it.
    std::unique_ptr<velquor::dxsim::DxTradeSim> sim;
    std::unique_ptr<DxTradeClient> client;
};

Setup& setup() {
    // Runs on the first call only, and both benchmarks call setup() before their timed loops, so
    // start and login are never measured. If it throws, the static stays unset and the next call
    // tries again.
    static Setup s = [] {
        Setup out;
        velquor::dxsim::SimOptions options;
        options.record_requests = false;
        auto sim = velquor::dxsim::DxTradeSim::start(options);
        if (!sim) {
            throw std::runtime_error(sim.error());
        }
        out.sim = std::move(*sim);
        out.sim->add_account({kAccount, true, 1e15});
        auto http = std::make_unique<HttpClient>();
        CookieMap cookies;
        auto token = velquor::dxtrade::fetch_login_page(*http, out.sim->base_url(), cookies);
        // The login page comes first: it fills the cookies that login goes on with, and its token
        // is handed to the client below. When there is no token, login is not attempted.
        if (!token || !velquor::dxtrade::login(*http, out.sim->base_url(), options.user,
                                               options.password, cookies)) {
            throw std::runtime_error("login to the simulator failed");
        }
        // The client takes over the same HttpClient and cookies that logged in.
        out.client = std::make_unique<DxTradeClient>(out.sim->base_url(), *token, "trk-bench",
                                                     std::move(cookies), std::string(kAccount),
                                                     std::nullopt, std::move(http));
        return out;
    }();
    return s;
}

void BM_PlaceOrder(benchmark::State& state) {
    const DxTradeClient& client = *setup().client;
    for (auto _ : state) {
        auto placed = client.place_order(ticket("AAPL", "BUY", "MARKET", 1));
        if (!placed) {
            state.SkipWithError(placed.error().display().c_str());
            // SkipWithError only marks the run as failed; leaving the loop is up to the code.
            break;
        }
        benchmark::DoNotOptimize(placed);
    }
    // Kept-alive connections: the simulator's total stays at one per client handle.
    state.counters["connections"] = static_cast<double>(setup().sim->accepted_connections());
}
// Wall-clock time, because the calling thread mostly waits for answers and CPU time would leave
// that out.
BENCHMARK(BM_PlaceOrder)->UseRealTime()->MinTime(3.0);

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl's write callback: it may be called several times for one answer, so it appends.
// Returning less than size * count would make the transfer fail.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The same two requests with the same headers and body, nothing else: no header building,
// no logging, no cookie handling, no JSON.
void BM_TwoPlainCurlPosts(benchmark::State& state) {
    DxTradeClient& client = *setup().client;
    const std::string base = client.base_url();
    const std::string check_url = base + "/api/prospectiveMetrics/orders/single";
    const std::string order_url = base + "/api/orders/single";
    // Has to describe the same order as the ticket in BM_PlaceOrder: one AAPL, BUY, MARKET.
    const std::string body =
        R"({"accountId":"BENCH-1","legs":[{"positionEffect":"OPENING","ratioQuantity":1,)"
        R"("symbol":"AAPL"}],"orderSide":"BUY","orderType":"MARKET","quantity":1,)"
        R"("requestId":"gwt-uid-1234-trk-bench","timeInForce":"DAY"})";

    // Declared before the handle and so freed after it; libcurl keeps the pointer to the list, not
    // a copy.
    std::unique_ptr<curl_slist, ListDeleter> headers;
    const auto api = velquor::dxtrade::api_headers(velquor::dxtrade::ApiHeaderSet::Xhr,
                                                   {.base_url = base,
                                                    .csrf_token = client.csrf_token(),
                                                    .tracking_id = client.tracking_id(),
                                                    .cookie = client.cookie_header_text()});
    for (const auto& h : api) {
        const std::string line = h.name + ": " + h.value;
        // The append returns the head of the list, which is the old head once there is one.
        // Without release(), reset would free the list it had just been given.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::string answer;
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, velquor::dxtrade::kUserAgent.data());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &answer);
    // libcurl does not copy the body, so the string must live until the last transfer.
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    for (auto _ : state) {
        // One handle serves both URLs, which lets libcurl keep the connection open; the pre-check
        // goes first, as in place_order.
        for (const std::string* url : {&check_url, &order_url}) {
            answer.clear();
            curl_easy_setopt(easy.get(), CURLOPT_URL, url->c_str());
            if (curl_easy_perform(easy.get()) != CURLE_OK) {
                state.SkipWithError("plain POST failed");
                return;
            }
        }
        // A transfer counts as CURLE_OK whatever the HTTP status, hence the separate check. The
        // code read is that of the latest transfer, the order POST.
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            state.SkipWithError(("plain POST answered " + std::to_string(status)).c_str());
            return;
        }
        benchmark::DoNotOptimize(answer);
    }
    // The simulator's total since it started, so it includes the connections made by the login and
    // by BM_PlaceOrder if that ran before.
    state.counters["connections"] = static_cast<double>(setup().sim->accepted_connections());
}
BENCHMARK(BM_TwoPlainCurlPosts)->UseRealTime()->MinTime(3.0);

}  // namespace
