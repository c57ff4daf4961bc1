// The configuration file's text as start-up reads it. A configuration that loads must come back
// unchanged from the text a save writes (less the credentials, which a save never writes).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velquor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = parse_config(text);
    if (!config) {
        return 0;
    }
    const auto rendered = render_config(*config);
    if (!rendered) {
        return 0;  // a text that is not UTF-8 cannot be saved, and says so
    }
    const auto again = parse_config(*rendered);
    fuzz::check(again.has_value(), "a saved configuration loads");
    config->broker.username.reset();
    config->broker.password.reset();
    // NaN never equals itself, so a configuration holding one cannot be compared.
    if (*config == *config) {
        fuzz::check(*again == *config, "a saved configuration loads unchanged");
    }
    return 0;
}
