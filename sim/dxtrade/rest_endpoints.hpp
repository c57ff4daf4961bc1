#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dxtrade_sim.hpp"
#include "http_server.hpp"
#include "recorded_request.hpp"
#include "sim_records.hpp"

namespace velquor::dxsim {

/// The simulated platform's REST behaviour and state. Not synchronised: its owner serialises
/// every call.
class RestEndpoints {
  public:
    explicit RestEndpoints(const SimOptions& options);

    SimResponse handle(const RecordedRequest& request);

    const std::string& csrf_token() const { return csrf_token_; }
    const std::vector<std::string>& issued_cookie_values() const { return issued_cookies_; }

    /// Adds an account, or replaces the one with the same id.
    void add_account(SimAccount account);
    void add_instrument(SimInstrument instrument);
    void add_position(SimPosition position);
    const std::vector<SimOrder>& orders() const { return orders_; }
    const std::vector<SimPosition>& positions() const { return positions_; }
    const std::vector<SimLocate>& locates() const { return locates_; }
    const std::set<std::string>& quote_subscriptions() const { return quote_subscriptions_; }
    const std::set<std::string>& depth_subscriptions() const { return depth_subscriptions_; }
    const std::set<std::string>& time_and_sale_subscriptions() const {
        return time_and_sale_subscriptions_;
    }
    const std::map<std::string, std::string>& user_settings() const { return user_settings_; }
    const std::optional<std::string>& current_account() const { return current_account_; }
    const std::vector<SimAccount>& accounts() const { return accounts_; }
    const std::vector<SimInstrument>& instruments() const { return instruments_; }
    /// Whether the request carries a logged-in session cookie.
    bool has_session(const RecordedRequest& request) const;
    void set_user_setting(const std::string& key, const std::string& value) {
        user_settings_[key] = value;
    }
    /// Moves the price of a known instrument.
    void set_price(const std::string& symbol, double price);
    /// Moves the working orders the current market reaches: limits fill; stops trigger, a
    /// stop market order then filling at the market and a stop limit order working on as a
    /// limit order.
    void fill_reached_orders();
    /// One step of steady order churn on chain `slot` of the current account: it is placed
    /// (a one-share buy limit 2 % under the market), repriced twice, then cancelled, a step
    /// at a time, each step a new order id in the same chain, so the chains stay as many as
    /// the slots however long it runs. Returns the new version; nothing without an account.
    std::optional<SimOrder> churn_step(std::size_t slot);

  private:
    using Json = nlohmann::json;
    using Endpoint = SimResponse (RestEndpoints::*)(const RecordedRequest&);

    std::string random_hex(std::size_t length);
    std::string issue_cookie(const std::string& configured);
    std::optional<SimResponse> reject_unauthenticated(const RecordedRequest& request) const;

    SimResponse login_page(const RecordedRequest& request);
    SimResponse login(const RecordedRequest& request);
    SimResponse switch_account(const RecordedRequest& request);
    SimResponse pre_check(const RecordedRequest& request);
    SimResponse place_order(const RecordedRequest& request);
    SimResponse cancel_order(const RecordedRequest& request);
    SimResponse close_position(const RecordedRequest& request);
    SimResponse order_history(const RecordedRequest& request);
    SimResponse suggest(const RecordedRequest& request);
    SimResponse instrument_info(const RecordedRequest& request);
    SimResponse subscribe_instruments(const RecordedRequest& request);
    SimResponse subscribe_market_data(const RecordedRequest& request);
    SimResponse subscribe_depth(const RecordedRequest& request);
    SimResponse subscribe_time_and_sale(const RecordedRequest& request);
    SimResponse issue_locate(const RecordedRequest& request);
    SimResponse accept_locate(const RecordedRequest& request);
    SimResponse decline_locate(const RecordedRequest& request);
    SimResponse save_user_settings(const RecordedRequest& request);

    const SimAccount* account(std::string_view id) const;
    const SimInstrument* instrument(std::string_view symbol) const;
    SimPosition* position(std::string_view account, std::string_view code, std::string_view symbol);
    /// Marks `order` filled at `price` and moves the account's position.
    void fill(SimOrder& order, double price);
    /// The price a working limit order (or a triggered stop limit) trades at in the current
    /// market, if it trades.
    std::optional<double> limit_fill_price(const SimOrder& order) const;
    /// Whether the market has reached the stop of a stop order not yet triggered.
    bool stop_reached(const SimOrder& order) const;
    /// Triggers, and fills, what the market reaches of one working order.
    void work(SimOrder& order);

    SimOptions options_;
    std::mt19937_64 random_;
    std::string csrf_token_;
    std::string device_cookie_;
    std::vector<std::string> issued_cookies_;
    std::set<std::string> sessions_;
    std::map<std::string, std::pair<std::string, Endpoint>> routes_;  // path -> method, endpoint

    std::vector<SimAccount> accounts_;
    std::optional<std::string> current_account_;
    std::vector<SimInstrument> instruments_;
    std::vector<SimOrder> orders_;
    std::vector<SimPosition> positions_;
    std::vector<SimLocate> locates_;
    std::set<std::string> quote_subscriptions_;
    std::set<std::string> instrument_subscriptions_;
    std::set<std::string> depth_subscriptions_;
    std::set<std::string> time_and_sale_subscriptions_;
    std::map<std::string, std::string> user_settings_;
    std::int64_t next_id_ = 1;
    std::map<std::size_t, int> churn_steps_;  // per slot: the step its chain last took
};

}  // namespace velquor::dxsim
