#include "dxtrade/wire/ws_message.hpp"

#include <array>

namespace velquor::dxtrade {
namespace {

// By alternative index; `Unknown`, the last, is named by its envelope type instead.
constexpr std::array<std::string_view, std::variant_size_v<WsMessage> - 1> kKindNames{
    "Accounts",
    "AccountSwitched",
    "AccountMetrics",
    "Orders",
    "Positions",
    "Instruments",
    "Quotes",
    "Trades",
    "Summaries",
    "ShortLocateDestinations",
    "ShortLocateUpdate",
    "ShortLocateOrders",
    "DefaultRoutes",
    "UserSettings",
    "Ladder",
    "TimeAndSale",
    "OrderRejectReasons",
};

}  // namespace

std::string_view message_kind(const WsMessage& message) {
    if (const auto* unknown = std::get_if<message::Unknown>(&message)) {
        return unknown->msg_type;
    }
    return kKindNames[message.index()];
}

}  // namespace velquor::dxtrade
