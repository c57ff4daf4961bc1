// One DXtrade stream text frame as the stream thread takes it: split into envelopes, decoded,
// turned into events, each applied to an account state as the application applies them.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "dxtrade/wire/frame.hpp"
#include "dxtrade/wire/to_events.hpp"
#include "state/account_state.hpp"

namespace {

using namespace velquor;

// Lines are built, so their formatting of hostile text runs too, and then dropped.
const dxtrade::WireDiagnostics& dropping_sinks() {
    static const dxtrade::WireDiagnostics sinks{[](std::string_view) {}, [](std::string_view) {}};
    return sinks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    AccountState state([](std::string_view) {});
    dxtrade::ParsedFrame parsed = dxtrade::parse_frame(text, dropping_sinks());
    for (dxtrade::WsMessage& message : parsed.messages) {
        (void)dxtrade::message_kind(message);
        for (BrokerEvent& event : dxtrade::to_events(std::move(message), dropping_sinks())) {
            state.apply(std::move(event));
        }
    }
    return 0;
}
