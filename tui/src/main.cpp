// velquor-tui start-up: command line, configuration, credentials migration, debug log, the
// fatal-error handler, then the full-screen session.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "app/app.hpp"
#include "app/session/fatal_handler.hpp"
#include "app/session/file_size_signal.hpp"
#include "app/session/run.hpp"
#include "app/session/stderr_capture.hpp"
#include "build_version.hpp"
#include "config/config.hpp"
#include "credentials/credentials.hpp"
#include "diag/debug_log.hpp"
#include "dxtrade/connect/connect.hpp"
#include "history/order_journal.hpp"
#include "history/order_logger.hpp"
#include "ibkr/connect.hpp"
#include "term/curses/curses_backend.hpp"
#include "term/curses/key_reader.hpp"
#include "term/terminal.hpp"
#include "term/wake_signal.hpp"

namespace {

using namespace velquor;

// An empty option means the flag was not given, which is what makes the functions below fall back
// to another source.
struct CommandLine {
    std::optional<std::string> config;
    std::optional<std::string> debug_log;
};

void print_line(const std::string& text) { std::fputs((text + "\n").c_str(), stderr); }

// A path given on the command line is returned unchecked; otherwise the default lookup decides. By
// the time nullopt comes back the error has been printed, so the caller only has to exit.
std::optional<std::filesystem::path> choose_config_path(const CommandLine& args) {
    if (args.config) {
        return std::filesystem::path(*args.config);
    }
    auto path = config_path();
    if (!path) {
        print_line("Config error: " + path.error().display());
        return std::nullopt;
    }
    return *path;
}

// The command line wins over the configuration, and with neither set no log is opened. The result
// is discarded, so a log that fails to open does not stop start-up.
void open_chosen_debug_log(const CommandLine& args, const Config& config) {
    if (args.debug_log) {
        (void)open_debug_log(*args.debug_log);
    } else if (config.tui.debug_log) {
        (void)open_debug_log(*config.tui.debug_log);
    }
}

// The configured backend's connect, run on the connection thread.
Result<BrokerConnection> connect_configured(const Config& config) {
    if (config.broker.broker_type == BrokerType::Ibkr) {
        return ibkr::connect(config);
    }
    return dxtrade::connect(config, default_credential_store());
}

// A crash gives back the console first, then standard error, so the report that follows is
// readable where the trader looks.
void restore_after_fault() noexcept {
    term::curses::CursesBackend::emergency_restore();
    app::StderrCapture::restore_after_fault();
}

app::AppServices production_services() {
    app::AppServices services;
    services.connect = connect_configured;
    services.start_order_logger = [](const std::filesystem::path& path) {
        return start_order_logger(path);
    };
    services.orders_db_path = [] { return orders_db_path(); };
    // A pointer to the same store that connect_configured and the credentials migration in main
    // use, so all three work on one set of credentials.
    services.credentials = &default_credential_store();
    return services;
}

// The full-screen session: console takeover, the main loop, console restore.
term::TermStatus run(app::App& app) {
    auto backend = term::curses::CursesBackend::open();
    if (!backend) {
        return std::unexpected(backend.error());
    }
    // The terminal and the key reader are built on the backend and declared after it, so they are
    // destroyed before it.
    term::Terminal terminal(**backend);
    term::curses::CursesKeyReader keys(**backend);
    // News from the broker's threads ends the wait for keys, so an idle session can sleep.
    // Shared: a backend thread may still hold a waker while the session ends.
    std::shared_ptr<term::WakeSignal> wake;
    // A wake signal that cannot be opened is not fatal: wake stays null, no waker is installed in
    // the services, and the loop below waits on keys and the timeout alone.
    if (auto opened = term::WakeSignal::open()) {
        wake = std::move(*opened);
        app.services.wake = [wake] { wake->raise(); };
    }
    const auto result = app::run_loop(
        app, terminal,
        [&keys, &wake](std::chrono::milliseconds timeout, bool news_ends_wait) {
            // Passing null makes this one wait ignore broker news, which the loop asks for by
            // setting news_ends_wait to false.
            return keys.read(timeout, news_ends_wait ? wake.get() : nullptr);
        },
        VELQUOR_VERSION_TEXT);
    // Both restore steps run before the loop's result is looked at, so the console is given back
    // after a failed session too.
    auto restored = (*backend)->restore();
    if (auto cursor = (*backend)->show_cursor(); !cursor) {
        print_line("Failed to show the cursor: " + cursor.error().message);
    }
    // An error from the loop takes precedence over one from restoring the console, which is
    // returned only when the loop itself ended well.
    if (!result) {
        return result;
    }
    return restored;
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
    // On a parse error, and also for help and version requests, this macro returns from main with
    // the exit code, so nothing below runs.
    CLI11_PARSE(cli, argc, argv);
    app::ignore_file_size_signal();

    const auto path = choose_config_path(args);
    if (!path) {
        return 1;
    }
    auto config = load(*path);
    if (!config) {
        print_line("Config error: " + config.error().display());
        return 1;
    }
    migrate_credentials(*config, *path, default_credential_store());
    open_chosen_debug_log(args, *config);
    // Installed before run takes over the console, so a crash at any point of the session finds
    // the handler in place.
    app::install_fatal_handler(&restore_after_fault);

    // The configuration is moved into the app here; every earlier step that reads it has to stay
    // above this line.
    app::App app = app::make_app(std::move(*config), production_services());
    // The capture file sits in the same directory as the orders database. Start-up errors above
    // are printed before capturing begins, and a capture that did not start leaves the session
    // running without one.
    auto capture = app::StderrCapture::start(orders_db_path().parent_path() / "stderr.log");
    const auto result = run(app);
    if (capture) {
        // Released before the TUI error below is printed, so that message is not captured along
        // with the session's diagnostics. The hint appears only when release hands back a path.
        if (const auto written = capture->release()) {
            print_line("velquor-tui: diagnostics of this session are in " + written->string());
        }
    }
    if (!result) {
        print_line("TUI error: " + result.error().message);
        return 1;
    }
    return 0;
}
