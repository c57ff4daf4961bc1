#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "order_book.hpp"
#include "sim_records.hpp"
#include "trade_prints.hpp"

// The stream messages of the simulated platform as JSON envelopes, and their framing.
namespace velquor::dxsim {

using Json = nlohmann::json;
using RouteMap = std::map<std::string, std::map<std::string, std::string>>;

/// {"type":…,"accountId":…,"body":…}
std::string envelope(const std::string& type, const Json& account_id, const Json& body);

std::string accounts_message(const std::vector<SimAccount>& accounts,
                             const std::optional<std::string>& current);
std::string metrics_message(const SimAccount& account, const std::vector<SimPosition>& positions,
                            const std::vector<SimInstrument>& instruments);
std::string positions_message(const std::string& account,
                              const std::vector<SimPosition>& positions,
                              const std::vector<SimInstrument>& instruments);
/// With `version`, every order of the message carries it as "version".
std::string orders_message(const std::string& account, const std::vector<SimOrder>& orders,
                           std::optional<std::int64_t> version = std::nullopt);
std::string user_settings_message(const std::map<std::string, std::string>& settings);
std::string default_routes_message(const RouteMap& routes);
std::string destinations_message(const std::vector<std::string>& codes);
std::string switched_message(const std::string& account);
std::string quote_message(const std::string& symbol, double bid, double ask, double mark);
/// LADDER with the book twice, as the platform answers a depth subscription: by order
/// ("ORDER") and by region ("COMPOSITE_REGIONAL").
std::string ladder_message(const std::string& symbol, const SimBook& book);
/// TIME_AND_SALE with `prints` of one symbol, oldest first.
std::string time_and_sale_message(const std::string& symbol, const std::vector<SimPrint>& prints);

/// Milliseconds since 1970-01-01 UTC now: the times the messages carry.
std::int64_t now_ms();

/// "{length}|{message}" of the track-message-size framing.
std::string framed(const std::string& message);

/// Several messages in one frame: each framed, the pieces separated by "|" so that every
/// message stays a piece of its own when the frame is split at "|".
std::string packed(const std::vector<std::string>& messages);

/// A random version-4 UUID, 36 characters.
std::string random_uuid();

}  // namespace velquor::dxsim
