#pragma once

#include "dxtrade/wire/envelope.hpp"
#include "dxtrade/wire/wire_diagnostics.hpp"
#include "dxtrade/wire/ws_message.hpp"

namespace velquor::dxtrade {

/// Decodes one envelope by its type (compared exactly) into a message; never fails. A body
/// that cannot be read is reported on `sinks.debug` ("[ws] Failed to parse … body: {error}")
/// and comes back as `Unknown` with the envelope's type and body; so does an unknown type,
/// without a line. The body is moved, not copied, into whatever keeps it.
WsMessage decode_envelope(WsEnvelope envelope,
                          const WireDiagnostics& sinks = WireDiagnostics::standard());

}  // namespace velquor::dxtrade
