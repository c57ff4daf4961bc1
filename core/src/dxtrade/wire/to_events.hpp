#pragma once

#include <vector>

#include "broker/broker_event.hpp"
#include "dxtrade/wire/wire_diagnostics.hpp"
#include "dxtrade/wire/ws_message.hpp"

namespace velquor::dxtrade {

/// The application events of one decoded message, in order; the message's lists and texts are
/// moved into them. An `Unknown` message gives none and writes "[ws] Unhandled message
/// type={type} body={at most 200 characters of the body's compact JSON}" on `sinks.debug`.
std::vector<BrokerEvent> to_events(WsMessage&& message,
                                   const WireDiagnostics& sinks = WireDiagnostics::standard());

/// The same, appended to `events` (so a caller can reuse one vector across messages).
void append_events(WsMessage&& message, std::vector<BrokerEvent>& events,
                   const WireDiagnostics& sinks = WireDiagnostics::standard());

}  // namespace velquor::dxtrade
