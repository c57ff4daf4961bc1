/*
 * Runs message_kind over a default-built value of each named alternative, plus an Unknown whose
 * envelope text has to come back in place of the alternative's name.
 */
#include "dxtrade/wire/ws_message.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velquor::dxtrade {
namespace {

TEST(MessageKind, IsTheAlternativeNameOrTheUnknownEnvelopeType) {
    // One row for each alternative of the variant; an alternative added to WsMessage needs its own
    // row here, since nothing else in this test notices a gap.
    const std::pair<WsMessage, std::string> cases[] = {
        {message::Accounts{}, "Accounts"},
        {message::AccountSwitched{}, "AccountSwitched"},
        {message::AccountMetrics{}, "AccountMetrics"},
        {message::Orders{}, "Orders"},
        {message::Positions{}, "Positions"},
        {message::Instruments{}, "Instruments"},
        {message::Quotes{}, "Quotes"},
        {message::Trades{}, "Trades"},
        {message::Summaries{}, "Summaries"},
        {message::ShortLocateDestinations{}, "ShortLocateDestinations"},
        {message::ShortLocateUpdate{}, "ShortLocateUpdate"},
        {message::ShortLocateOrders{}, "ShortLocateOrders"},
        {message::DefaultRoutes{}, "DefaultRoutes"},
        {message::UserSettings{}, "UserSettings"},
        {message::Ladder{}, "Ladder"},
        {message::TimeAndSale{}, "TimeAndSale"},
        {message::OrderRejectReasons{}, "OrderRejectReasons"},
        {message::Unknown{"HEARTBEAT_X", Json()}, "HEARTBEAT_X"},
    };
    for (const auto& [message, kind] : cases) {
        // The Unknown kind is a view tied to the message, which stays alive in the array during
        // the comparison.
        EXPECT_EQ(message_kind(message), kind);
    }
}

}  // namespace
}  // namespace velquor::dxtrade
