/*
 * Answers the simulator's REST requests from state held in memory. handle finds the endpoint by
 * path, checks the method and, for API paths other than the login, the session and the CSRF token,
 * and then calls the endpoint through a member pointer. New orders are matched against the
 * instrument's current price by work and fill. set_price only stores a price, so
 * fill_reached_orders has to run afterwards for resting orders to react to it. Nothing here takes
 * a lock, so callers on several threads must take turns.
 */
#include "rest_endpoints.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <expected>
#include <iterator>
#include <regex>

#include "instrument_catalog.hpp"

namespace velquor::dxsim {
namespace {

using Json = nlohmann::json;

constexpr const char* kJsonType = "application/json;charset=UTF-8";

// The extra headers are appended to a list, not merged by name, so a login can send two Set-Cookie
// headers in one answer.
SimResponse json_answer(unsigned status, const Json& body,
                        std::vector<std::pair<std::string, std::string>> extra = {}) {
    SimResponse response{
        status, {{"Content-Type", kJsonType}, {"Cache-Control", "no-store"}}, body.dump()};
    for (auto& header : extra) {
        response.headers.push_back(std::move(header));
    }
    return response;
}

// The usual error shape. The locate endpoints and a wrong password build their own bodies instead,
// so a client cannot expect errorCode in every refusal.
SimResponse error_answer(unsigned status, std::string_view code, std::string_view message) {
    return json_answer(status, {{"errorCode", code}, {"message", message}});
}

SimResponse bad_request(std::string_view message) {
    return error_answer(400, "BAD_REQUEST", message);
}

// Reads the first Cookie header only. Parts without "=" are skipped, and a name that occurs twice
// keeps its last value.
std::map<std::string, std::string> request_cookies(const RecordedRequest& request) {
    std::map<std::string, std::string> cookies;
    // This copy must stay alive through the loop, because the views below point into it.
    const std::string header = request.header("Cookie").value_or("");
    std::string_view text = header;
    while (!text.empty()) {
        const auto end = text.find(';');
        std::string_view pair = text.substr(0, end);
        while (pair.starts_with(' ')) {
            pair.remove_prefix(1);
        }
        // Splits at the first "=", so a value may itself contain that sign.
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos) {
            cookies[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return cookies;
}

// Passing false turns parse exceptions off, so malformed text comes back as a discarded value.
// Arrays, numbers and other non-objects are turned down too, which lets callers look up members
// without a type check of their own.
std::optional<Json> parse_object(std::string_view text) {
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

// The whole text has to be one number that fits: "12x", an empty text, a leading plus or blank and
// an overflow all give nullopt, while "-5" is accepted.
std::optional<std::int64_t> parse_int(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// An empty array passes. Callers hand in a null value for a missing member, which fails the array
// test, so absence and wrong type are refused alike.
bool is_string_array(const Json& value) {
    return value.is_array() &&
           std::ranges::all_of(value, [](const Json& item) { return item.is_string(); });
}

// An order as the order endpoints read it.
struct OrderForm {
    std::string account;
    std::string symbol;
    std::string side;
    std::string type;
    std::string time_in_force;
    std::string request_id;
    std::string position_effect;
    // Signed: place_order wants a negative quantity for a sell and a positive one for a buy.
    double quantity = 0;
    // Optional, so that a price left out stays distinct from a price of zero; which prices are
    // required depends on the order type and is decided later.
    std::optional<double> limit_price;
    std::optional<double> stop_price;
    std::optional<std::int64_t> instrument_id;
    std::optional<std::string> route;
};

// The JSON shape of an order body; a wrong shape is a 400.
std::expected<OrderForm, SimResponse> read_order_form(std::string_view body) {
    // Stops at the first problem, so a body with several faults reports just one. Only the shape
    // is judged here; whether the account, symbol, side or type makes sense is left to the
    // endpoints.
    const auto order = parse_object(body);
    if (!order) {
        return std::unexpected(bad_request("Order body is not a JSON object"));
    }
    // Null means missing or not a string, so a single test covers both.
    const auto text = [&](const char* name) -> const Json* {
        const auto it = order->find(name);
        return it != order->end() && it->is_string() ? &*it : nullptr;
    };
    OrderForm form;
    // All five are checked before the assignments below, whose conversions would throw on a
    // missing or differently typed member.
    for (const char* name : {"accountId", "orderSide", "orderType", "requestId", "timeInForce"}) {
        if (text(name) == nullptr) {
            return std::unexpected(bad_request(std::string("Missing string member ") + name));
        }
    }
    form.account = (*order)["accountId"];
    form.side = (*order)["orderSide"];
    form.type = (*order)["orderType"];
    form.request_id = (*order)["requestId"];
    form.time_in_force = (*order)["timeInForce"];
    const auto quantity = order->find("quantity");
    if (quantity == order->end() || !quantity->is_number()) {
        return std::unexpected(bad_request("Missing number member quantity"));
    }
    form.quantity = quantity->get<double>();
    // Each name is paired with the address of the field it fills. An absent price leaves the field
    // empty, but one that is present has to be a number, so an explicit null is refused.
    for (const auto& [name, out] :
         {std::pair{"limitPrice", &form.limit_price}, std::pair{"stopPrice", &form.stop_price}}) {
        if (const auto it = order->find(name); it != order->end()) {
            if (!it->is_number()) {
                return std::unexpected(bad_request(std::string(name) + " must be a number"));
            }
            *out = it->get<double>();
        }
    }
    // The member may be left out. When it is there it must be an object with DXBRO_ROUTING as its
    // sole entry, so an additional key is refused as well.
    if (const auto it = order->find("additionalParameters"); it != order->end()) {
        const auto route = it->is_object() ? it->find("DXBRO_ROUTING") : it->end();
        if (!it->is_object() || it->size() != 1 || route == it->end() || !route->is_string()) {
            return std::unexpected(bad_request("additionalParameters must hold DXBRO_ROUTING"));
        }
        form.route = route->get<std::string>();
    }
    const auto legs = order->find("legs");
    // The size is tested before the first element is read.
    if (legs == order->end() || !legs->is_array() || legs->size() != 1 || !(*legs)[0].is_object()) {
        return std::unexpected(bad_request("An order has exactly one leg"));
    }
    const Json& leg = (*legs)[0];
    // A missing ratioQuantity is replaced by null, which differs from 1 and so fails. JSON numbers
    // compare by value, so 1.0 passes.
    if (!leg.contains("symbol") || !leg["symbol"].is_string() || !leg.contains("positionEffect") ||
        !leg["positionEffect"].is_string() || leg.value("ratioQuantity", Json()) != Json(1)) {
        return std::unexpected(bad_request("Leg needs symbol, positionEffect, ratioQuantity 1"));
    }
    form.symbol = leg["symbol"];
    form.position_effect = leg["positionEffect"];
    if (leg.contains("instrumentId")) {
        // Optional, but a fraction or a quoted number is refused when it is present.
        if (!leg["instrumentId"].is_number_integer()) {
            return std::unexpected(bad_request("instrumentId must be an integer"));
        }
        form.instrument_id = leg["instrumentId"].get<std::int64_t>();
    }
    return form;
}

// STOP_LIMIT is true for this and for needs_stop, so such an order must bring both prices.
bool needs_limit(const std::string& type) {
    return type == "LIMIT" || type == "STOP_LIMIT";
}
bool needs_stop(const std::string& type) {
    return type == "STOP_MARKET" || type == "STOP_LIMIT";
}

// Only the id, symbol, description, type and tick size come from the instrument, with the subtype
// derived from its type; the rest is the same for all of them. The id is sent as a string here,
// whereas suggest sends it as a number.
Json instrument_json(const SimInstrument& i) {
    return {{"id", std::to_string(i.id)},
            {"symbol", i.symbol},
            {"description", i.description},
            {"type", i.type},
            {"subtype", i.type == "ETF" ? "ETF" : "COMMON"},
            {"currency", "USD"},
            {"currencyPrecision", 2},
            {"precision", 2},
            {"pipsSize", i.tick_size},
            {"quantityIncrement", 1.0},
            {"quantityPrecision", 0},
            {"priceIncrement", i.tick_size},
            {"lotSize", 1.0},
            {"multiplier", 1.0},
            {"open", true},
            {"tradingHours", "09:30-16:00 America/New_York"}};
}

}  // namespace

// A token or device cookie set in the options is used as it is, which gives repeatable runs; an
// empty one is replaced by a random value that stays the same for the life of the object.
RestEndpoints::RestEndpoints(const SimOptions& options)
    : options_(options), random_(std::random_device{}()) {
    csrf_token_ = options_.csrf_token.empty() ? random_hex(32) : options_.csrf_token;
    device_cookie_ = options_.device_cookie.empty() ? random_hex(24) : options_.device_cookie;
    // Paths are matched exactly and each has one method. A new endpoint under /api/ gets the
    // session and token checks from handle without further work.
    routes_ = {
        {"/", {"GET", &RestEndpoints::login_page}},
        {"/api/auth/login", {"POST", &RestEndpoints::login}},
        {"/api/accounts/switch", {"POST", &RestEndpoints::switch_account}},
        {"/api/prospectiveMetrics/orders/single", {"POST", &RestEndpoints::pre_check}},
        {"/api/orders/single", {"POST", &RestEndpoints::place_order}},
        {"/api/orders/cancel", {"DELETE", &RestEndpoints::cancel_order}},
        {"/api/positions/close", {"POST", &RestEndpoints::close_position}},
        {"/api/orders/historyToOrders", {"POST", &RestEndpoints::order_history}},
        {"/api/suggest/multiasset", {"GET", &RestEndpoints::suggest}},
        {"/api/instruments/info", {"GET", &RestEndpoints::instrument_info}},
        {"/api/instruments/subscribeInstrumentSymbols",
         {"PUT", &RestEndpoints::subscribe_instruments}},
        {"/api/marketdata", {"PUT", &RestEndpoints::subscribe_market_data}},
        {"/api/marketdepth", {"PUT", &RestEndpoints::subscribe_depth}},
        {"/api/timeandsale", {"PUT", &RestEndpoints::subscribe_time_and_sale}},
        {"/api/shortlocate/issue", {"POST", &RestEndpoints::issue_locate}},
        {"/api/shortlocate/accept", {"POST", &RestEndpoints::accept_locate}},
        {"/api/shortlocate/decline", {"POST", &RestEndpoints::decline_locate}},
        {"/api/users/settings", {"PUT", &RestEndpoints::save_user_settings}},
    };
    // Order matters: the first login makes the first account the current one.
    accounts_ = {
        {"DEMO-1001", true, 100'000}, {"DEMO-1002", true, 25'000}, {"LIVE-2001", false, 50'000}};
    instruments_ = default_instruments();
    // One open position of 100 AAPL shares at 180.25, so a close can be tried without trading
    // first.
    positions_ = {{"DEMO-1001", "POS-1", "AAPL", 100, 180.25}};
    // One counter numbers orders, positions and locates alike, so a number is not handed out
    // twice.
    next_id_ = 5000;
}

// The length counts hex characters, each carrying four bits, so 32 characters hold 128 bits.
std::string RestEndpoints::random_hex(std::size_t length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(length, '0');
    for (char& c : out) {
        c = kHex[random_() % 16];
    }
    return out;
}

// Remembers every value handed out. Being issued does not make a cookie a valid session; login
// adds that separately to sessions_.
std::string RestEndpoints::issue_cookie(const std::string& configured) {
    std::string value = configured.empty() ? random_hex(32) : configured;
    issued_cookies_.push_back(value);
    return value;
}

SimResponse RestEndpoints::handle(const RecordedRequest& request) {
    const std::string path = request.path();
    const auto route = routes_.find(path);
    // An unknown path is a 404 and a known path with another method a 405, both decided before the
    // session is looked at.
    if (route == routes_.end()) {
        return error_answer(404, "NOT_FOUND", "No endpoint " + path);
    }
    const auto& [method, endpoint] = route->second;
    if (request.method != method) {
        return error_answer(405, "METHOD_NOT_ALLOWED", request.method + " " + path);
    }
    // The page and the login are exempt because they are where a client first gets its token and
    // its session.
    if (path.starts_with("/api/") && path != "/api/auth/login") {
        if (auto rejected = reject_unauthenticated(request)) {
            return *rejected;
        }
    }
    return (this->*endpoint)(request);
}

// Returns the refusal, or nothing when the request may go on. The session is checked first, so a
// request lacking both session and token gets 401, not 403.
std::optional<SimResponse> RestEndpoints::reject_unauthenticated(
    const RecordedRequest& request) const {
    const auto cookies = request_cookies(request);
    const auto session = cookies.find("JSESSIONID");
    if (session == cookies.end() || !sessions_.contains(session->second)) {
        return error_answer(401, "UNAUTHORIZED", "Session is not authenticated");
    }
    // An absent header is an empty optional, which is unequal to any string and so is refused like
    // a wrong token.
    if (request.header("X-CSRF-Token") != csrf_token_) {
        return error_answer(403, "CSRF", "Invalid CSRF token");
    }
    return std::nullopt;
}

// The page carries the CSRF token in a meta tag, where the client must pick it up to send it back
// as X-CSRF-Token. The cookie set here does not authenticate anything.
SimResponse RestEndpoints::login_page(const RecordedRequest&) {
    const std::string pre = issue_cookie(options_.pre_session_cookie);
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Web Trader</title>\n<meta name=\"viewport\" content=\"width=device-width\">\n"
        "<meta name=\"csrf\" content=\"" +
        csrf_token_ + "\">\n</head>\n<body>\n<div id=\"root\">Loading…</div>\n</body>\n</html>\n";
    return SimResponse{200,
                       {{"Content-Type", "text/html;charset=UTF-8"},
                        {"Set-Cookie", "DXPRE=" + pre + "; Path=/; Secure; HttpOnly"}},
                       std::move(page)};
}

SimResponse RestEndpoints::login(const RecordedRequest& request) {
    // A prefix test, so a charset after the media type is accepted.
    if (!request.header("Content-Type").value_or("").starts_with("application/json")) {
        return error_answer(415, "UNSUPPORTED_MEDIA_TYPE", "Expected application/json");
    }
    const auto body = parse_object(request.body);
    if (!body || !body->contains("username") || !(*body)["username"].is_string() ||
        !body->contains("password") || !(*body)["password"].is_string()) {
        return bad_request("username and password are required");
    }
    if ((*body)["username"] != options_.user) {
        return error_answer(401, "UNAUTHORIZED", "Unknown user");
    }
    // A wrong password is answered with status 200 and successful set to false, while an unknown
    // user gets 401. A client therefore has to read the body to know whether it is logged in.
    if ((*body)["password"] != options_.password) {
        return json_answer(
            200, {{"loginInfoTO", {{"successful", false}, {"reason", "INVALID_CREDENTIALS"}}}});
    }
    const std::string session = issue_cookie(options_.session_cookie);
    // Earlier sessions stay valid; a new login adds to the set and does not replace it.
    sessions_.insert(session);
    issued_cookies_.push_back(device_cookie_);
    // Only fills in a missing choice, so a later login keeps the account that was switched to.
    if (!current_account_ && !accounts_.empty()) {
        current_account_ = accounts_.front().id;
    }
    return json_answer(
        200,
        {{"loginInfoTO",
          {{"successful", true}, {"userLogin", options_.user}, {"sessionTimeoutSeconds", 1800}}}},
        {{"Set-Cookie", "JSESSIONID=" + session + "; Path=/; Secure; HttpOnly"},
         {"Set-Cookie",
          "DXTFID=" + device_cookie_ + "; Path=/; Max-Age=31536000; Secure; SameSite=Strict"}});
}

SimResponse RestEndpoints::switch_account(const RecordedRequest& request) {
    const auto id = request.query("accountId");
    if (!id) {
        return bad_request("accountId is required");
    }
    if (account(*id) == nullptr) {
        return error_answer(403, "FORBIDDEN", "Account " + *id + " is not available");
    }
    // There is one current account for the whole simulator, not one per session, so a switch
    // affects every client. A refused switch above leaves it as it was.
    current_account_ = *id;
    return json_answer(200, {{"accountId", *id}, {"status", "OK"}});
}

// The pointer leads into accounts_ and must not be kept across add_account, which may move the
// elements.
const SimAccount* RestEndpoints::account(std::string_view id) const {
    const auto it = std::ranges::find(accounts_, id, &SimAccount::id);
    return it == accounts_.end() ? nullptr : &*it;
}

// Compares case exactly, unlike the search: "aapl" finds nothing here.
const SimInstrument* RestEndpoints::instrument(std::string_view symbol) const {
    const auto it = std::ranges::find(instruments_, symbol, &SimInstrument::symbol);
    return it == instruments_.end() ? nullptr : &*it;
}

// An empty code stands for any code, which lets fill find a holding by account and symbol alone.
SimPosition* RestEndpoints::position(std::string_view account, std::string_view code,
                                     std::string_view symbol) {
    for (auto& p : positions_) {
        if (p.account == account && (code.empty() || p.code == code) && p.symbol == symbol) {
            return &p;
        }
    }
    return nullptr;
}

// Quantities are signed, so adding the order's quantity nets it against the holding: 100 held and
// -40 filled leaves 60, and -100 leaves nothing and removes the position. A holding that remains
// keeps its entry price; only a new position records the fill price.
void RestEndpoints::fill(SimOrder& order, double price) {
    order.status = "FILLED";
    order.fill_price = price;
    if (SimPosition* held = position(order.account, {}, order.symbol)) {
        held->quantity += order.quantity;
        if (held->quantity == 0) {
            // Compares addresses, so just this one element goes. The pointer is no longer usable
            // afterwards, which is why nothing below touches it.
            std::erase_if(positions_, [&](const SimPosition& p) { return &p == held; });
        }
        return;
    }
    positions_.push_back(
        {order.account, "POS-" + std::to_string(next_id_++), order.symbol, order.quantity, price});
}

// Gives the price at which a limit order would trade now, or nullopt if it has to wait. A
// stop-limit order counts only once its stop has triggered.
std::optional<double> RestEndpoints::limit_fill_price(const SimOrder& order) const {
    const SimInstrument* inst = instrument(order.symbol);
    const bool limit = order.type == "LIMIT" || (order.type == "STOP_LIMIT" && order.triggered);
    if (!limit || !order.limit_price || inst == nullptr) {
        return std::nullopt;
    }
    // Half a tick of slack: prices arrive as decimals that binary doubles only approximate.
    const double slack = inst->tick_size / 2;
    // The fill happens at the market's price, not at the limit: a buy limit of 190.00 with the ask
    // at 189.51 trades at 189.51. With a tick of 0.01 the slack is 0.005, too small to let a limit
    // one full tick away through.
    if (order.side == "BUY" && *order.limit_price >= inst->ask() - slack) {
        return inst->ask();
    }
    if (order.side == "SELL" && *order.limit_price <= inst->bid() + slack) {
        return inst->bid();
    }
    return std::nullopt;
}

// False for an order that has already triggered, so a stop fires once. A sell stop at 180 is
// reached when the mark is 180 or lower, a buy stop at 200 when it is 200 or higher.
bool RestEndpoints::stop_reached(const SimOrder& order) const {
    const SimInstrument* inst = instrument(order.symbol);
    if (!needs_stop(order.type) || order.triggered || !order.stop_price || inst == nullptr) {
        return false;
    }
    // The mark stands for the last trade, which is what a stop watches.
    const double slack = inst->tick_size / 2;
    return order.side == "BUY" ? inst->price >= *order.stop_price - slack
                               : inst->price <= *order.stop_price + slack;
}

// Moves one order as far as the current price allows. Orders that are filled or cancelled are left
// alone, so it can be run on the whole list after each price change.
void RestEndpoints::work(SimOrder& order) {
    if (order.status != "WORKING") {
        return;
    }
    if (stop_reached(order)) {
        // Set before the limit check below, which looks at this flag. A stop-limit order can thus
        // trigger and fill in the same call, or stay working as a plain limit order even if the
        // price turns back.
        order.triggered = true;
        if (order.type == "STOP_MARKET") {
            // Cannot be null here, because stop_reached is false for an unknown symbol.
            const SimInstrument* inst = instrument(order.symbol);
            fill(order, order.side == "BUY" ? inst->ask() : inst->bid());
            return;
        }
    }
    if (const auto price = limit_fill_price(order)) {
        fill(order, *price);
    }
}

// Goes through the orders in the order they were stored. Filling changes positions_ but never
// orders_, so the loop's references stay valid.
void RestEndpoints::fill_reached_orders() {
    for (auto& order : orders_) {
        work(order);
    }
}

// Advances one slot's order by a single version and returns a copy of it. The cycle is placed,
// repriced twice, cancelled, then placed again. Gives nullopt while there is no current account or
// no instrument.
std::optional<SimOrder> RestEndpoints::churn_step(std::size_t slot) {
    if (!current_account_ || instruments_.empty()) {
        return std::nullopt;
    }
    // Slots beyond the number of instruments start over at the first one; their chain ids still
    // differ.
    const SimInstrument& inst = instruments_[slot % instruments_.size()];
    const std::string chain = "CHURN-" + std::to_string(slot);
    // The account is part of the match, so after a switch the slot gets an order of its own in the
    // new account.
    auto it = std::ranges::find_if(orders_, [&](const SimOrder& o) {
        return o.chain_id == chain && o.account == *current_account_;
    });
    // A reference, so the assignment below is remembered for the slot's next call.
    int& step = churn_steps_[slot];
    // A chain the market filled, or one never placed, starts over with a placement.
    step = (it == orders_.end() || it->status != "WORKING") ? 0 : (step + 1) % 4;
    if (it == orders_.end()) {
        SimOrder order;
        order.chain_id = chain;
        order.account = *current_account_;
        order.symbol = inst.symbol;
        order.side = "BUY";
        order.type = "LIMIT";
        order.time_in_force = "GTC";
        order.quantity = 1;
        order.position_effect = "OPENING";
        orders_.push_back(std::move(order));
        // The old iterator was the end, and push_back may have moved the elements, so it is taken
        // again.
        it = std::prev(orders_.end());
    }
    // Every version gets a new order id while the chain id stays, which ties the versions
    // together.
    it->order_id = std::to_string(next_id_++);
    // The same record is reused after a fill, so the old fill price has to go.
    it->fill_price.reset();
    if (step == 3) {
        it->status = "CANCELED";
    } else {
        it->status = "WORKING";
        // Two percent below the mark keeps the buy from trading right away, and each step lowers
        // it by one tick so that versions differ. At a price of 100 and a tick of 0.01 this is
        // 9800, 9799 and 9798 ticks: 98.00, 97.99 and 97.98.
        const double ticks = std::round(inst.price * 0.98 / inst.tick_size) - step;
        // Never below one tick, which matters for very cheap instruments.
        it->limit_price = std::max(inst.tick_size, ticks * inst.tick_size);
    }
    return *it;
}

// Estimates what an order would cost without storing or changing anything. It does not check type,
// side or the sign of the quantity, as place_order does.
SimResponse RestEndpoints::pre_check(const RecordedRequest& request) {
    const auto form = read_order_form(request.body);
    if (!form) {
        return form.error();
    }
    const SimAccount* acc = account(form->account);
    const SimInstrument* inst = instrument(form->symbol);
    if (acc == nullptr) {
        return error_answer(422, "UNKNOWN_ACCOUNT", "Account '" + form->account + "' not found");
    }
    if (inst == nullptr) {
        return error_answer(422, "UNKNOWN_INSTRUMENT", "Unknown instrument " + form->symbol);
    }
    // Takes the limit price if there is one, else the stop price, else the mark.
    const double price = form->limit_price.value_or(form->stop_price.value_or(inst->price));
    // Negative for buys and sells alike, because the size is taken without its sign. 10 shares at
    // 189.50 give -1895, which takes 100000 down to 98105.
    const double effect = -std::fabs(form->quantity) * price;
    return json_answer(200, {{"resultingBP", acc->buying_power + effect},
                             {"estimatedBPEffect", effect},
                             {"metrics",
                              {{"buyingPower", acc->buying_power},
                               {"potentialDayTrader", false},
                               {"dayTradesLeft", 3}}}});
}

// Every check comes before the first change, so a refused order uses up no id and leaves no trace.
// The first failing check picks the error code.
SimResponse RestEndpoints::place_order(const RecordedRequest& request) {
    const auto form = read_order_form(request.body);
    if (!form) {
        return form.error();
    }
    const SimAccount* acc = account(form->account);
    if (acc == nullptr) {
        return error_answer(422, "UNKNOWN_ACCOUNT", "Account '" + form->account + "' not found");
    }
    const SimInstrument* inst = instrument(form->symbol);
    if (inst == nullptr) {
        return error_answer(422, "UNKNOWN_INSTRUMENT", "Unknown instrument " + form->symbol);
    }
    static const std::set<std::string> kTypes{"LIMIT", "MARKET", "STOP_MARKET", "STOP_LIMIT"};
    if (!kTypes.contains(form->type)) {
        return error_answer(422, "INVALID_ORDER_TYPE", "Unsupported order type " + form->type);
    }
    if (needs_limit(form->type) && !form->limit_price) {
        return error_answer(422, "INVALID_PRICE", "Limit price is required for " + form->type);
    }
    if (needs_stop(form->type) && !form->stop_price) {
        return error_answer(422, "INVALID_PRICE", "Stop price is required for " + form->type);
    }
    if (form->side != "BUY" && form->side != "SELL") {
        return error_answer(422, "INVALID_SIDE", "Unsupported side " + form->side);
    }
    if (form->quantity == 0) {
        return error_answer(422, "INVALID_QUANTITY", "Quantity must not be zero");
    }
    // Refuses a sell with a positive quantity and a buy with a negative one. Zero has been dealt
    // with above; here it would have passed as a buy.
    if ((form->side == "SELL") != (form->quantity < 0)) {
        return error_answer(422, "INVALID_QUANTITY", "Quantity sign does not match " + form->side);
    }
    static const std::set<std::string> kTifs{"DAY", "GTC", "IOC", "FOK", "GTD"};
    if (!kTifs.contains(form->time_in_force)) {
        return error_answer(422, "INVALID_TIF", "Unsupported time in force");
    }
    // The same choice of price as in pre_check, so both endpoints judge an order by the same cost.
    const double price = form->limit_price.value_or(form->stop_price.value_or(inst->price));
    // An order that costs exactly the buying power is accepted.
    if (std::fabs(form->quantity) * price > acc->buying_power) {
        return error_answer(422, "INSUFFICIENT_BUYING_POWER",
                            "Order exceeds the buying power of " + acc->id);
    }
    // A new order starts its own chain, so this number serves as order id and chain id; cancelling
    // goes by the chain id.
    const std::string id = std::to_string(next_id_++);
    // Filled by position, so the values must follow the field order of SimOrder.
    SimOrder order{id,
                   id,
                   acc->id,
                   form->symbol,
                   form->side,
                   form->type,
                   form->time_in_force,
                   form->quantity,
                   form->limit_price,
                   form->stop_price,
                   "WORKING",
                   std::nullopt,
                   form->position_effect};
    // A market order trades at once; a limit or a stop the market already reaches, too.
    if (form->type == "MARKET") {
        // Trades at the mark, whereas a triggered STOP_MARKET order trades at the ask or the bid.
        fill(order, inst->price);
    } else {
        work(order);
    }
    // Stored after matching, because the list takes a copy: stored earlier, it would keep the
    // status WORKING even after a fill.
    orders_.push_back(order);
    return json_answer(200, {{"orderId", id},
                             {"orderChainId", id},
                             {"requestId", form->request_id},
                             {"status", order.status}});
}

// The chain must belong to the given account. Missing parameters turn into empty texts that match
// no order placed here, so they end in a 404.
SimResponse RestEndpoints::cancel_order(const RecordedRequest& request) {
    const auto account_id = request.query("accountId").value_or("");
    const auto chain = request.query("orderChainId").value_or("");
    const auto it = std::ranges::find_if(
        orders_, [&](const SimOrder& o) { return o.chain_id == chain && o.account == account_id; });
    if (it == orders_.end()) {
        return error_answer(404, "ORDER_NOT_FOUND", "Order " + chain + " not found");
    }
    if (it->status != "WORKING") {
        return error_answer(422, "ORDER_NOT_WORKING", "Order " + chain + " is " + it->status);
    }
    // The order stays in the list, so cancelling it a second time gives 422 and not 404.
    it->status = "CANCELED";
    return json_answer(200, {{"orderChainId", chain}, {"status", "CANCELED"}});
}

SimResponse RestEndpoints::close_position(const RecordedRequest& request) {
    // The part after the four digits has the form of a version 4 UUID in lower case. Static, since
    // compiling a regex is slow and the pattern does not change.
    static const std::regex kRequestId(
        "gwt-uid-[0-9]{4}-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const auto body = parse_object(request.body);
    if (!body || !body->contains("positionKey") || !(*body)["positionKey"].is_object() ||
        !body->contains("requestId") || !(*body)["requestId"].is_string()) {
        return bad_request("positionKey and requestId are required");
    }
    const Json& key = (*body)["positionKey"];
    const std::string request_id = (*body)["requestId"];
    if (!std::regex_match(request_id, kRequestId)) {
        return bad_request("Malformed requestId " + request_id);
    }
    if (!key.contains("positionCode") || !key["positionCode"].is_string() ||
        !key.contains("symbol") || !key["symbol"].is_string()) {
        return bad_request("positionKey needs positionCode and symbol");
    }
    // A missing account is answered with 422, while the other missing members give 400.
    if (!key.contains("accountId") || !key["accountId"].is_string()) {
        return error_answer(422, "UNKNOWN_ACCOUNT", "Account is required");
    }
    const std::string code = key["positionCode"];
    SimPosition* held =
        position(key["accountId"].get<std::string>(), code, key["symbol"].get<std::string>());
    // An empty code would match any position of that symbol in the lookup above, so it is turned
    // down here.
    if (held == nullptr || code.empty()) {
        return error_answer(404, "POSITION_NOT_FOUND", "Position " + code + " not found");
    }
    const std::string id = std::to_string(next_id_++);
    const SimInstrument* inst = instrument(held->symbol);
    // Closes the whole holding with an order recorded as already filled: 100 shares held become a
    // SELL of -100. An instrument that is not listed leaves the fill price empty.
    orders_.push_back({id, id, held->account, held->symbol, held->quantity > 0 ? "SELL" : "BUY",
                       "MARKET", "DAY", -held->quantity, std::nullopt, std::nullopt, "FILLED",
                       inst ? std::optional(inst->price) : std::nullopt, "CLOSING"});
    // Comes after the order was built, since that still reads the position.
    std::erase_if(positions_, [&](const SimPosition& p) { return &p == held; });
    return json_answer(200,
                       {{"status", "FILLED"}, {"positionCode", code}, {"requestId", request_id}});
}

// Acknowledges the request once both bounds are integers; the answer itself carries no orders.
SimResponse RestEndpoints::order_history(const RecordedRequest& request) {
    const auto from = parse_int(request.query("from").value_or(""));
    const auto to = parse_int(request.query("to").value_or(""));
    if (!from || !to) {
        return bad_request("from and to must be integers");
    }
    return json_answer(200, {{"status", "OK"}});
}

// instrumentTypes may be repeated, so all its values are collected. A text that is present but
// empty is accepted and lists every instrument of those types.
SimResponse RestEndpoints::suggest(const RecordedRequest& request) {
    const auto text = request.query("text");
    const auto types = request.query_values("instrumentTypes");
    if (!text || types.empty() || request.query("groupBy") != "NONE") {
        return bad_request("text, instrumentTypes and groupBy=NONE are required");
    }
    // Made an array from the start, so a search without matches sends [] and not null.
    Json suggests = Json::array();
    for (const SimInstrument* i : search_instruments(instruments_, *text, types)) {
        suggests.push_back({{"id", i->id},
                            {"name", i->symbol},
                            {"description", i->description},
                            {"type", i->type},
                            {"exchange", i->exchange},
                            {"tickSize", i->tick_size}});
    }
    return json_answer(200, {{"root", {{"suggests", suggests}}}});
}

SimResponse RestEndpoints::instrument_info(const RecordedRequest& request) {
    const auto symbol = request.query("symbol");
    // The offset has to be an integer and may be negative. withExDividends only has to be present;
    // its value is not looked at.
    if (!symbol || !parse_int(request.query("timezoneOffset").value_or("")) ||
        !request.query("withExDividends")) {
        return bad_request("symbol, timezoneOffset and withExDividends are required");
    }
    const SimInstrument* inst = instrument(*symbol);
    if (inst == nullptr) {
        return error_answer(404, "INSTRUMENT_NOT_FOUND", "Instrument " + *symbol + " not found");
    }
    return json_answer(200, instrument_json(*inst));
}

// Only adds symbols; this endpoint has no way to take one off again. Symbols are not checked
// against the instrument list.
SimResponse RestEndpoints::subscribe_instruments(const RecordedRequest& request) {
    const auto body = parse_object(request.body);
    if (!body || body->size() != 1 || !is_string_array(body->value("instruments", Json()))) {
        return bad_request("Expected {\"instruments\": [symbols]}");
    }
    for (const auto& symbol : (*body)["instruments"]) {
        instrument_subscriptions_.insert(symbol.get<std::string>());
    }
    return json_answer(200, {{"status", "OK"}});
}

SimResponse RestEndpoints::subscribe_market_data(const RecordedRequest& request) {
    const auto body = parse_object(request.body);
    if (!body || body->size() != 2 || !is_string_array(body->value("symbolsToAdd", Json())) ||
        !is_string_array(body->value("symbolsToRemove", Json()))) {
        return bad_request("Expected symbolsToAdd and symbolsToRemove");
    }
    // Additions come before removals, so a symbol named in both lists ends up unsubscribed.
    for (const auto& symbol : (*body)["symbolsToAdd"]) {
        quote_subscriptions_.insert(symbol.get<std::string>());
    }
    for (const auto& symbol : (*body)["symbolsToRemove"]) {
        quote_subscriptions_.erase(symbol.get<std::string>());
    }
    return json_answer(200, {{"status", "OK"}});
}

SimResponse RestEndpoints::subscribe_depth(const RecordedRequest& request) {
    const auto body = parse_object(request.body);
    // Each entry needs exactly modelFilter and symbol, both strings. The object test comes first
    // because value throws on anything else. Only the symbol is kept, so two entries that differ
    // in their filter count as one subscription.
    const auto entries_ok = [](const Json& list) {
        return list.is_array() && std::ranges::all_of(list, [](const Json& e) {
                   return e.is_object() && e.size() == 2 &&
                          e.value("modelFilter", Json()).is_string() &&
                          e.value("symbol", Json()).is_string();
               });
    };
    if (!body || body->size() != 2 || !entries_ok(body->value("symbolsToAdd", Json())) ||
        !entries_ok(body->value("symbolsToRemove", Json()))) {
        return bad_request("Expected symbolsToAdd and symbolsToRemove entries");
    }
    for (const auto& entry : (*body)["symbolsToAdd"]) {
        depth_subscriptions_.insert(entry["symbol"].get<std::string>());
    }
    for (const auto& entry : (*body)["symbolsToRemove"]) {
        depth_subscriptions_.erase(entry["symbol"].get<std::string>());
    }
    return json_answer(200, {{"status", "OK"}});
}

// Takes the same body as subscribe_market_data but keeps a list of its own, so prints and quotes
// are subscribed to independently.
SimResponse RestEndpoints::subscribe_time_and_sale(const RecordedRequest& request) {
    const auto body = parse_object(request.body);
    if (!body || body->size() != 2 || !is_string_array(body->value("symbolsToAdd", Json())) ||
        !is_string_array(body->value("symbolsToRemove", Json()))) {
        return bad_request("Expected symbolsToAdd and symbolsToRemove");
    }
    for (const auto& symbol : (*body)["symbolsToAdd"]) {
        time_and_sale_subscriptions_.insert(symbol.get<std::string>());
    }
    for (const auto& symbol : (*body)["symbolsToRemove"]) {
        time_and_sale_subscriptions_.erase(symbol.get<std::string>());
    }
    return json_answer(200, {{"status", "OK"}});
}

// Only an unknown account is an HTTP error. The other refusals come with status 200 and a FAILED
// or ERROR status in the body, so a client must read that field.
SimResponse RestEndpoints::issue_locate(const RecordedRequest& request) {
    const auto account_id = request.query("accountId").value_or("");
    if (account(account_id) == nullptr) {
        return json_answer(
            400, {{"error", "BAD_REQUEST"}, {"message", "Unknown account '" + account_id + "'"}});
    }
    const auto symbol = request.query("symbol").value_or("");
    const auto quantity = parse_int(request.query("quantity").value_or(""));
    if (!quantity || *quantity <= 0) {
        return json_answer(200, {{"status", "FAILED"}, {"message", "Quantity must be positive"}});
    }
    const SimInstrument* inst = instrument(symbol);
    if (inst == nullptr) {
        return json_answer(200, {{"status", "FAILED"}});
    }
    if (!inst->shortable) {
        return json_answer(200,
                           {{"status", "ERROR"}, {"message", "No shares available for " + symbol}});
    }
    // One number makes both ids, for example L-5000 and SLO-5000. Accepting goes by the second and
    // declining by the first.
    const std::string n = std::to_string(next_id_++);
    locates_.push_back({"L-" + n, "SLO-" + n, account_id, symbol, *quantity, "PENDING"});
    return json_answer(
        200, {{"status", "PENDING"}, {"locateId", "L-" + n}, {"shortLocateOrderId", "SLO-" + n}});
}

SimResponse RestEndpoints::accept_locate(const RecordedRequest& request) {
    const auto id = request.query("shortLocateOrderId").value_or("");
    const auto it = std::ranges::find(locates_, id, &SimLocate::order_id);
    if (it == locates_.end()) {
        return json_answer(422, {{"message", ""}, {"error", "Unknown short locate order " + id}});
    }
    // Only a pending locate can be decided, so a second accept, or an accept after a decline,
    // fails without changing it.
    if (it->status != "PENDING") {
        return json_answer(200, {{"status", "FAILED"},
                                 {"message", "Locate " + it->locate_id + " is " + it->status}});
    }
    it->status = "ACCEPTED";
    return json_answer(200, {{"status", "ACCEPTED"}, {"locateId", it->locate_id}});
}

// An unknown locate is a 404 here, while accept_locate answers 422 for one.
SimResponse RestEndpoints::decline_locate(const RecordedRequest& request) {
    const auto id = request.query("locateId").value_or("");
    const auto it = std::ranges::find(locates_, id, &SimLocate::locate_id);
    if (it == locates_.end()) {
        return json_answer(404, {{"status", "ERROR"}, {"message", "Unknown locate " + id}});
    }
    if (it->status != "PENDING") {
        return json_answer(
            200, {{"status", "ERROR"}, {"message", "Locate " + id + " is " + it->status}});
    }
    it->status = "DECLINED";
    return json_answer(200, {{"status", "DECLINED"}, {"locateId", id}});
}

// Merges into the stored settings: keys that are sent replace their old values and the others
// stay.
SimResponse RestEndpoints::save_user_settings(const RecordedRequest& request) {
    const auto body = parse_object(request.body);
    if (!body || !body->contains("settings") || !(*body)["settings"].is_object()) {
        return bad_request("Expected {\"settings\": {...}}");
    }
    for (const auto& [key, value] : (*body)["settings"].items()) {
        if (!value.is_string()) {
            return bad_request("Setting " + key + " must be a string");
        }
        user_settings_[key] = value.get<std::string>();
    }
    return json_answer(200, Json::object());
}

// Looks at the session cookie alone and, unlike reject_unauthenticated, does not ask for the CSRF
// token.
bool RestEndpoints::has_session(const RecordedRequest& request) const {
    const auto cookies = request_cookies(request);
    const auto session = cookies.find("JSESSIONID");
    return session != cookies.end() && sessions_.contains(session->second);
}

// Goes through the whole list because add_instrument does not prevent a symbol from appearing
// twice. An unknown symbol changes nothing.
void RestEndpoints::set_price(const std::string& symbol, double price) {
    for (auto& inst : instruments_) {
        if (inst.symbol == symbol) {
            inst.price = price;
        }
    }
}

// An account with a known id is replaced where it stands, so the order of the accounts, and with
// it the default one, is kept.
void RestEndpoints::add_account(SimAccount account) {
    if (const auto it = std::ranges::find(accounts_, account.id, &SimAccount::id);
        it != accounts_.end()) {
        *it = std::move(account);
        return;
    }
    accounts_.push_back(std::move(account));
}

// Symbol lookups return the first match, so an added instrument does not override a listed one of
// the same symbol.
void RestEndpoints::add_instrument(SimInstrument instrument) {
    instruments_.push_back(std::move(instrument));
}

// Appended as given, without netting against a holding of the same account and symbol as fill
// would do.
void RestEndpoints::add_position(SimPosition position) {
    positions_.push_back(std::move(position));
}

}  // namespace velquor::dxsim
