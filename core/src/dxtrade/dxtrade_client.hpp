#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "broker/broker.hpp"
#include "dxtrade/cookie_jar.hpp"
#include "dxtrade/http_client.hpp"
#include "dxtrade/http_types.hpp"

namespace velquor::dxtrade {

/// The DXtrade backend behind `Broker`: a logged-in browser-like HTTP session plus the REST
/// operations on it. Built by the connect sequence after login and stream start; apart from
/// the cookie map and the active account it never changes.
/// Thread safety: every member may be called from any thread. The cookie map and the active
/// account each sit behind their own lock, held only briefly (the account switch excepted,
/// which holds the cookie lock for its whole exchange); HTTP exchanges run one at a time.
class DxTradeClient final : public Broker {
  public:
    /// `base_url` loses its trailing "/" characters. Without `http` the client builds its own
    /// with the standard settings.
    DxTradeClient(std::string base_url, std::string csrf_token, std::string tracking_id,
                  CookieMap cookies, std::optional<std::string> active_account,
                  std::optional<std::string> default_stock_route = std::nullopt,
                  std::unique_ptr<HttpClient> http = nullptr);
    ~DxTradeClient() override;

    /// The one REST request primitive: `method` ("GET", "POST", "PUT", "DELETE") to the full
    /// `url` with the XHR headers and the session cookies; `body` empty for none. Writes the
    /// wire log lines and stores the answer's cookies. Any status is a reply.
    Transport<HttpReply> rest_call(std::string_view method, std::string_view url,
                                   std::string_view body) const;

    const std::string& base_url() const { return base_url_; }
    const std::string& csrf_token() const { return csrf_token_; }
    const std::string& tracking_id() const { return tracking_id_; }
    const std::optional<std::string>& default_stock_route() const { return default_stock_route_; }

    /// A copy of the account orders, closes and short locates act on.
    std::optional<std::string> active_account() const;
    /// A copy of the session cookies.
    CookieMap cookies() const;
    /// The "Cookie" header text of the session cookies, as the stream handshake sends it.
    std::string cookie_header_text() const;

    Result<std::string> place_order(const OrderTicket& ticket) const override;
    /// `order_id` is the order chain id.
    Result<std::string> cancel_order(std::string_view account_id,
                                     std::string_view order_id) const override;
    Result<std::string> close_position(std::string_view position_code,
                                       std::string_view symbol) const override;
    Result<std::vector<SymbolMatch>> search_symbol(std::string_view text) const override;
    Result<Instrument> get_instrument_info(std::string_view symbol) const override;
    /// The server-side switch (any answer counts), then the account becomes the active one.
    Result<void> switch_account(std::string_view account_id) const override;
    /// Never fails; the outcome is only in the wire log.
    Result<void> subscribe_quotes(const std::vector<std::string>& symbols) const override;
    /// Never fails; the outcome is only in the wire log.
    Result<void> subscribe_depth(const std::vector<std::string>& symbols_to_add,
                                 const std::vector<std::string>& symbols_to_remove) const override;
    /// Never fails; the outcome is only in the wire log.
    Result<void> subscribe_time_and_sale(
        const std::vector<std::string>& symbols_to_add,
        const std::vector<std::string>& symbols_to_remove) const override;
    /// Empty: positions arrive over the stream.
    Result<std::vector<Position>> fetch_positions() const override;
    /// Empty: orders arrive over the stream.
    Result<std::vector<Order>> fetch_open_orders() const override;
    std::string_view broker_name() const override;
    /// Never fails; the history arrives over the stream.
    Result<void> request_order_history(std::int64_t from, std::int64_t to) const override;
    Result<void> issue_short_locate(std::string_view symbol, std::int64_t quantity) const override;
    Result<void> accept_short_locate(std::string_view short_locate_order_id) const override;
    Result<void> decline_short_locate(std::string_view locate_id) const override;
    /// Does nothing: there is no logout.
    void disconnect() const override;
    /// Closes positions itself; the stream reports account switches and holds the lists.
    BrokerCapabilities capabilities() const override {
        return {.closes_positions = true,
                .reports_account_switch = true,
                .lists_from_stream = true};
    }

  private:
    struct ShortLocateCall;

    std::string url(std::string_view path_and_query) const;
    std::shared_ptr<const HttpHeaders> xhr_headers() const;
    void store_cookies(const std::vector<std::string>& set_cookies) const;
    Result<void> short_locate(const ShortLocateCall& call) const;

    const std::string base_url_;
    const std::string csrf_token_;
    const std::string tracking_id_;
    const std::optional<std::string> default_stock_route_;
    const std::unique_ptr<HttpClient> http_;

    // The two cells the const `Broker` operations update, each behind its own lock.
    mutable std::mutex cookies_mutex_;
    mutable CookieMap cookies_;
    // The XHR header set of the current cookies, built on first use after each change.
    mutable std::shared_ptr<const HttpHeaders> xhr_headers_;
    mutable std::mutex account_mutex_;
    mutable std::optional<std::string> active_account_;
};

}  // namespace velquor::dxtrade
