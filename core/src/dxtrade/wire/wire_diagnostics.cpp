/*
 * Holds the two shared sink sets, each built on its first call, so the returned references stay
 * valid between calls.
 */
#include "dxtrade/wire/wire_diagnostics.hpp"

#include "diag/debug_log.hpp"

namespace velquor::dxtrade {

const WireDiagnostics& WireDiagnostics::standard() {
    static const WireDiagnostics sinks{&debug_line, &stderr_line};
    return sinks;
}

const WireDiagnostics& WireDiagnostics::silent() {
    static const WireDiagnostics sinks{};
    return sinks;
}

}  // namespace velquor::dxtrade
