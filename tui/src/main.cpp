// velquor-tui start-up.
#include <cstdio>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "build_version.hpp"
#include "config/config.hpp"
#include "diag/debug_log.hpp"

namespace {

struct CommandLine {
    std::optional<std::string> config;
    std::optional<std::string> debug_log;
};

void print_error_line(const std::string& text) {
    std::fputs((text + "\n").c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli("Velquor Trader TUI", "velquor-tui");
    cli.set_version_flag("-V,--version", VELQUOR_VERSION_TEXT);
    CommandLine args;
    cli.add_option("-c,--config", args.config, "Path to config file")->option_text("CONFIG");
    cli.add_option("--debug-log", args.debug_log,
                   "Write debug logs to this file (overrides config tui.debug_log)")
        ->option_text("DEBUG_LOG");
    CLI11_PARSE(cli, argc, argv);

    std::filesystem::path path;
    if (args.config) {
        path = *args.config;
    } else {
        auto default_path = velquor::config_path();
        if (!default_path) {
            print_error_line("Config error: " + default_path.error().display());
            return 1;
        }
        path = *default_path;
    }
    auto config = velquor::load(path);
    if (!config) {
        print_error_line("Config error: " + config.error().display());
        return 1;
    }
    if (args.debug_log) {
        (void)velquor::open_debug_log(*args.debug_log);
    } else if (config->tui.debug_log) {
        (void)velquor::open_debug_log(*config->tui.debug_log);
    }
    print_error_line("TUI error: the full-screen interface is not part of this build yet");
    return 1;
}
