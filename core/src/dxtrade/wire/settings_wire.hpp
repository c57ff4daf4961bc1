#pragma once

#include <optional>
#include <string>

#include "broker/broker_event.hpp"
#include "model/json.hpp"

// The platform-settings bodies of the stream: default order routes and user settings.
namespace velquor::dxtrade {

/// The body of "VEDE_DEFAULT_BROKERAGE_ROUTING".
struct DefaultRoutesBody {
    DefaultRouteMap default_routes;  // required

    bool operator==(const DefaultRoutesBody&) const = default;
};

/// The body of "USER_SETTINGS".
struct UserSettingsBody {
    UserSettingsMap settings;  // required

    bool operator==(const UserSettingsBody&) const = default;
};

std::optional<std::string> read_json_value(const Json& j, DefaultRoutesBody& out);
std::optional<std::string> read_json_value(const Json& j, UserSettingsBody& out);

}  // namespace velquor::dxtrade
