/*
 * Turns the simulator's records into the JSON text its stream carries. Each message builder
 * assembles a body and hands it to envelope, which adds type and account id and serialises the
 * whole. Builders about one account pass its id, the others pass null. framed and packed work on
 * finished strings and ignore their content, so framing comes after a message is complete. Nothing
 * is kept between calls except the random engine behind random_uuid, so the caller supplies the
 * current records each time.
 */
#include "stream_messages.hpp"

#include <chrono>
#include <cstdio>
#include <random>

namespace velquor::dxsim {
namespace {

// The asset types become a JSON array because the inner braces hold plain strings; a brace list
// made only of pairs that start with a string becomes an object. The paper flag is written first
// and erased afterwards, so an account without it lacks the member altogether instead of carrying
// null or false.
Json account_json(const SimAccount& account) {
    Json entry{{"id", account.id},
               {"accountCode", account.id},
               {"paperMoney", account.paper},
               {"cashType", "MARGIN"},
               {"tradeAssetTypes", {"STOCK", "ETF"}},
               {"currency", "USD"}};
    if (!account.paper_flag_sent) {
        entry.erase("paperMoney");
    }
    return entry;
}

// The first instrument with the symbol wins. metrics_message passes the position's open price as
// the fallback, so a position in an unlisted symbol counts as unmoved: no profit or loss, and a
// market value at its open price.
double price_of(const std::vector<SimInstrument>& instruments, const std::string& symbol,
                double fallback) {
    for (const auto& inst : instruments) {
        if (inst.symbol == symbol) {
            return inst.price;
        }
    }
    return fallback;
}

}  // namespace

// Reads the wall clock, so values can step backwards when the system time is set, and two calls
// within one message may differ.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// nlohmann::json keeps object keys sorted, so the text reads accountId, body, type whatever the
// order written here. dump adds no whitespace and throws when a string is not valid UTF-8.
std::string envelope(const std::string& type, const Json& account_id, const Json& body) {
    return Json{{"type", type}, {"accountId", account_id}, {"body", body}}.dump();
}

// The list starts as an explicit array so that no accounts gives [] and not null. "currentAccount"
// is left out when `current` is unset or matches no account.
std::string accounts_message(const std::vector<SimAccount>& accounts,
                             const std::optional<std::string>& current) {
    Json body{{"availableAccounts", Json::array()}};
    for (const auto& account : accounts) {
        body["availableAccounts"].push_back(account_json(account));
        if (current && account.id == *current) {
            body["currentAccount"] = account_json(account);
        }
    }
    return envelope("ACCOUNTS", nullptr, body);
}

// Works in two steps: sum the account's positions, then derive the figures from those sums and a
// quarter of the buying power. With buying power 100000 and 100 shares opened at 50 and now at 52,
// open P/L is 200, market value 5200, equity 25000 + 200 = 25200 and initial margin 1300.
std::string metrics_message(const SimAccount& account, const std::vector<SimPosition>& positions,
                            const std::vector<SimInstrument>& instruments) {
    double open_pl = 0;
    double market_value = 0;
    for (const auto& p : positions) {
        if (p.account == account.id) {
            const double price = price_of(instruments, p.symbol, p.open_price);
            // The signed quantity makes shorts gain when the price falls: -100 shares from 50 to
            // 49 give (49 - 50) * -100 = 100.
            open_pl += (price - p.open_price) * p.quantity;
            market_value += price * p.quantity;
        }
    }
    const double equity = account.buying_power / 4 + open_pl;
    Json metrics{{"availableFunds", account.buying_power / 4}, {"openPl", open_pl},
                 {"equity", equity},          {"initialMargin", market_value / 4},
                 {"maintenanceMargin", market_value / 4}, {"netLiquidation", equity},
                 {"cashWithoutLoan", account.buying_power / 4},
                 {"stockBuyingPower", account.buying_power},
                 {"settledFunds", account.buying_power / 4}, {"dayClosedPl", 0.0},
                 {"dayNetPl", open_pl},       {"dayOpenPl", open_pl}};
    return envelope("ACCOUNT_METRICS", account.id, {{"allMetrics", metrics}});
}

std::string positions_message(const std::string& account,
                              const std::vector<SimPosition>& positions,
                              const std::vector<SimInstrument>& instruments) {
    Json body = Json::array();
    for (const auto& p : positions) {
        if (p.account != account) {
            continue;
        }
        // Stays empty when no instrument has the symbol; the position is still sent. With
        // duplicate symbols the last one sets the id, whereas price_of takes the first.
        std::string instrument_id;
        for (const auto& inst : instruments) {
            if (inst.symbol == p.symbol) {
                instrument_id = std::to_string(inst.id);
            }
        }
        body.push_back({{"uid", p.code},
                        {"accountId", p.account},
                        {"positionKey",
                         {{"instrumentId", instrument_id}, {"positionCode", p.code}}},
                        {"quantity", p.quantity},
                        {"cost", p.open_price * p.quantity},
                        {"costBasis", p.open_price},
                        {"openCost", p.open_price * p.quantity},
                        {"time", now_ms()},
                        {"symbol", p.symbol}});
    }
    return envelope("POSITIONS", account, body);
}

// Sends the account's orders in the order given, whatever their status; an account with none gets
// an empty array. Both times are read while the message is built, so they change from one message
// to the next.
std::string orders_message(const std::string& account, const std::vector<SimOrder>& orders,
                           std::optional<std::int64_t> version) {
    Json body = Json::array();
    for (const auto& o : orders) {
        if (o.account != account) {
            continue;
        }
        // Fills are all or nothing: a FILLED order of 100 reports 100 filled and 0 remaining,
        // while any other status, CANCELED included, reports 0 filled and 100 remaining.
        const bool filled = o.status == "FILLED";
        Json order{{"account", o.account},       {"orderId", o.order_id},
                   {"orderCode", o.order_id},    {"orderChainId", o.chain_id},
                   {"type", o.type},             {"instrument", o.symbol},
                   {"status", o.status},         {"finalStatus", o.status != "WORKING"},
                   {"side", o.side},             {"timeInForce", o.time_in_force},
                   {"quantity", o.quantity},     {"filledQuantity", filled ? o.quantity : 0.0},
                   {"remainingQuantity", filled ? 0.0 : o.quantity},
                   {"createdTime", now_ms()},    {"modifiedTime", now_ms()}};
        // Members for unset values are omitted, not sent as null, so a reader has to test for
        // their presence.
        if (o.limit_price) {
            order["limitPrice"] = *o.limit_price;
        }
        if (o.stop_price) {
            order["stopPrice"] = *o.stop_price;
        }
        if (o.fill_price) {
            order["averagePrice"] = *o.fill_price;
        }
        if (version) {
            order["version"] = *version;
        }
        if (!o.position_effect.empty()) {
            order["legs"] = Json::array({Json{{"instrument", o.symbol},
                                              {"positionEffect", o.position_effect},
                                              {"quantity", o.quantity}}});
        }
        body.push_back(std::move(order));
    }
    return envelope("ORDERS", account, body);
}

std::string user_settings_message(const std::map<std::string, std::string>& settings) {
    return envelope("USER_SETTINGS", nullptr, {{"settings", settings}});
}

// The nested maps become nested objects. Without routes the member is still present, as an empty
// object.
std::string default_routes_message(const RouteMap& routes) {
    return envelope("VEDE_DEFAULT_BROKERAGE_ROUTING", nullptr,
                    {{"defaultRoutes", routes.empty() ? Json::object() : Json(routes)}});
}

std::string destinations_message(const std::vector<std::string>& codes) {
    return envelope("SHORT_LOCATE_DESTINATIONS", nullptr, {{"destinationCodes", codes}});
}

std::string switched_message(const std::string& account) {
    return envelope("ACCOUNT_SWITCHED", account, {{"accountId", account}});
}

// The body is an array holding a single quote object, not the bare object.
std::string quote_message(const std::string& symbol, double bid, double ask, double mark) {
    return envelope("QUOTE", nullptr,
                    Json::array({{{"symbol", symbol},
                                  {"bid", bid},
                                  {"ask", ask},
                                  {"markPrice", mark},
                                  {"date", now_ms()}}}));
}

namespace {

// Keeps the order of the levels and of the makers within each; a side without levels gives an
// empty array.
Json levels_json(const std::vector<SimLevel>& levels) {
    Json out = Json::array();
    for (const auto& level : levels) {
        Json makers = Json::array();
        for (const auto& maker : level.makers) {
            makers.push_back({{"exchangeCode", maker.exchange}, {"size", maker.size}});
        }
        out.push_back({{"price", level.price}, {"size", level.size}, {"marketMakerTOs", makers}});
    }
    return out;
}

}  // namespace

// Both entries carry identical levels and differ only in their filter.
std::string ladder_message(const std::string& symbol, const SimBook& book) {
    Json body = Json::array();
    for (const char* filter : {"ORDER", "COMPOSITE_REGIONAL"}) {
        body.push_back({{"orderBookSymbol", {{"symbol", symbol}, {"modelFilter", filter}}},
                        {"bids", levels_json(book.bids)},
                        {"asks", levels_json(book.asks)}});
    }
    return envelope("LADDER", nullptr, body);
}

// The symbol stands once beside the list, not in each print, so prints of different symbols need
// separate calls.
std::string time_and_sale_message(const std::string& symbol,
                                  const std::vector<SimPrint>& prints) {
    Json list = Json::array();
    for (const auto& print : prints) {
        list.push_back({{"time", print.time_ms},
                        {"exchangeCode", print.exchange},
                        {"price", print.price},
                        {"size", print.size},
                        {"type", print.type}});
    }
    return envelope("TIME_AND_SALE", nullptr, Json::array({{{"symbol", symbol}, {"list", list}}}));
}

// The length counts bytes, not characters: "abc" becomes "3|abc", and a character that takes two
// bytes in UTF-8 adds 2.
std::string framed(const std::string& message) {
    return std::to_string(message.size()) + "|" + message;
}

// "ab" and "cde" give "2|ab|3|cde"; no messages give an empty string. Testing the frame for
// emptiness is enough to place the separators, because a framed piece has at least its length and
// bar.
std::string packed(const std::vector<std::string>& messages) {
    std::string frame;
    for (const auto& message : messages) {
        if (!frame.empty()) {
            frame += '|';
        }
        frame += framed(message);
    }
    return frame;
}

// The engine is thread_local, so threads share no state and need no lock; each seeds its own on
// first use. Every byte keeps the low eight bits of one draw.
std::string random_uuid() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    unsigned char bytes[16];
    for (auto& b : bytes) {
        b = static_cast<unsigned char>(random());
    }
    // The high four bits of byte 6 must be 4, the version, and the top two bits of byte 8 must be
    // binary 10, the variant: 0xff becomes 0x4f and 0xbf respectively.
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    // 32 hex digits, 4 hyphens and the terminating null make 37.
    char out[37];
    std::snprintf(out, sizeof out,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                  bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                  bytes[15]);
    return out;
}

}  // namespace velquor::dxsim
