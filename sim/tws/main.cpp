// tws-sim: a simulated TWS on 127.0.0.1. Prints the bound port on standard output, then
// serves until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <chrono>

#include <pthread.h>

#include "tws/tws_sim.hpp"

namespace {

using velquor::sim::MarketDataEntitlement;
using velquor::sim::RequestKind;

// Scans the table for an exact, case-sensitive match. An unknown name gives nullopt, which main
// turns into the usage text. A new kind needs a row here and a word in the KIND list that usage
// prints.
std::optional<RequestKind> request_kind(std::string_view name) {
    const std::pair<std::string_view, RequestKind> names[] = {
        {"managed-accounts", RequestKind::ManagedAccounts},
        {"ids", RequestKind::Ids},
        {"positions", RequestKind::Positions},
        {"open-orders", RequestKind::OpenOrders},
        {"all-open-orders", RequestKind::AllOpenOrders},
        {"place-order", RequestKind::PlaceOrder},
        {"cancel-order", RequestKind::CancelOrder},
        {"contract-details", RequestKind::ContractDetails},
        {"matching-symbols", RequestKind::MatchingSymbols},
        {"account-summary", RequestKind::AccountSummary},
        {"pnl", RequestKind::Pnl},
        {"current-time", RequestKind::CurrentTime},
        {"market-data", RequestKind::MarketData},
        {"market-depth", RequestKind::MarketDepth},
        {"tick-by-tick", RequestKind::TickByTick},
    };
    for (const auto& [text, kind] : names) {
        if (text == name) {
            return kind;
        }
    }
    return std::nullopt;
}

// Shared by the --market-data option and the "market-data" control command. They treat nullopt
// differently: the option ends the program with the usage text, while the command leaves the
// current setting alone.
std::optional<MarketDataEntitlement> entitlement(std::string_view name) {
    if (name == "live") return MarketDataEntitlement::Live;
    if (name == "delayed-only") return MarketDataEntitlement::DelayedOnly;
    if (name == "none") return MarketDataEntitlement::None;
    return std::nullopt;
}

// Returns the exit status 2, so main can end with return usage(argv[0]). The text goes to standard
// error because standard output carries only the port number.
int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--server-version 176|177|178] [--pnl-interval-ms N]\n"
                 "          [--trailing-fields N] [--close-on-accept] [--reset-during-handshake]\n"
                 "          [--read-only] [--reject-orders REASON] [--fill-report-delay-ms N]\n"
                 "          [--stall KIND] [--drop-on KIND] [--market-data ENTITLEMENT]\n"
                 "          [--no-depth] [--quote-interval-ms N] [--seed N] [--commands]\n"
                 "--market-data: what the account may see (default live): live, delayed-only\n"
                 "      (delayed quotes at market data type 3 or 4, no depth, no tick-by-tick)\n"
                 "      or none\n"
                 "--no-depth: every market depth request draws error 10092\n"
                 "--quote-interval-ms: watched quotes take a random-walk step this often\n"
                 "      (default 250; 0: only fills and \"price\" move them)\n"
                 "--seed: seeds the random walk (default 20250102): same seed, same moves\n"
                 "--commands: read control commands from standard input, one per line:\n"
                 "      \"drop\" closes every open connection\n"
                 "      \"price SYMBOL PRICE\" trades SYMBOL at PRICE, quoted a tick either side\n"
                 "      \"market-data ENTITLEMENT\" governs market data requests from now on\n"
                 "      \"depth on|off\" offers market depth, or answers 10092\n"
                 "KIND: managed-accounts, ids, positions, open-orders, all-open-orders,\n"
                 "      place-order, cancel-order, contract-details, matching-symbols,\n"
                 "      account-summary, pnl, current-time, market-data, market-depth,\n"
                 "      tick-by-tick\n",
                 program);
    return 2;
}

// One control line; unknown or malformed lines are ignored.
void run_command(velquor::sim::TwsSim& sim, const std::string& line) {
    // Extraction splits on whitespace, and words beyond those a command reads are ignored, so
    // "drop now" still drops.
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "drop") {
        sim.drop_connections();
    } else if (command == "price") {
        std::string symbol;
        double price = 0;
        // Both words must parse before anything changes: "price ABC 12.5" calls set_price("ABC",
        // 12.5), while "price ABC" or "price ABC x" does nothing.
        if (words >> symbol >> price) {
            sim.set_price(symbol, price);
        }
    } else if (command == "market-data") {
        std::string name;
        words >> name;
        if (const auto e = entitlement(name)) {
            sim.set_market_data(*e);
        }
    } else if (command == "depth") {
        std::string state;
        words >> state;
        // The check accepts only the two known words. Without it, any other word would compare
        // unequal to "on" and switch depth off.
        if (state == "on" || state == "off") {
            sim.set_depth_available(state == "on");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    velquor::sim::TwsSimOptions options;
    // Holds the settings that reach the simulator through setters. They have to wait here because
    // the simulator is constructed from the finished options, after the whole command line has
    // been read.
    struct Switches {
        bool close_on_accept = false;
        bool reset = false;
        bool read_only = false;
        std::optional<std::string> reject;
        // Repeating --stall adds another kind to this list, whereas a second --drop-on replaces
        // the first.
        std::vector<RequestKind> stalls;
        std::optional<RequestKind> drop_on;
        int fill_report_delay_ms = 0;
        bool commands = false;
        MarketDataEntitlement market_data = MarketDataEntitlement::Live;
        bool depth = true;
    } switches;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        // An option that needs a value but comes last fails its test below and falls through to
        // the final else, which prints the usage text.
        const bool has_value = k + 1 < argc;
        // Advances k onto the value, and the loop's own ++k then steps past it. Call it once per
        // option and only after has_value is known to be true, since it reads argv[k + 1].
        const auto number = [&] { return std::atoi(argv[++k]); };
        if (arg == "--port" && has_value) {
            options.port = static_cast<std::uint16_t>(number());
        } else if (arg == "--server-version" && has_value) {
            options.server_version = number();
        } else if (arg == "--pnl-interval-ms" && has_value) {
            options.pnl_interval = std::chrono::milliseconds(number());
        } else if (arg == "--trailing-fields" && has_value) {
            options.open_order_trailing_fields = number();
        } else if (arg == "--close-on-accept") {
            switches.close_on_accept = true;
        } else if (arg == "--reset-during-handshake") {
            switches.reset = true;
        } else if (arg == "--read-only") {
            switches.read_only = true;
        } else if (arg == "--commands") {
            switches.commands = true;
        } else if (arg == "--fill-report-delay-ms" && has_value) {
            switches.fill_report_delay_ms = number();
        } else if (arg == "--quote-interval-ms" && has_value) {
            options.quote_interval = std::chrono::milliseconds(number());
        } else if (arg == "--seed" && has_value) {
            // Uses strtoull instead of number() because a seed can be larger than an int holds.
            options.seed = std::strtoull(argv[++k], nullptr, 10);
        } else if (arg == "--no-depth") {
            switches.depth = false;
        } else if (arg == "--market-data" && has_value) {
            const auto e = entitlement(argv[++k]);
            if (!e) {
                return usage(argv[0]);
            }
            switches.market_data = *e;
        } else if (arg == "--reject-orders" && has_value) {
            switches.reject = argv[++k];
        } else if ((arg == "--stall" || arg == "--drop-on") && has_value) {
            // Both options take a KIND, so they share the lookup and its error path, and part only
            // where the result is stored.
            const auto kind = request_kind(argv[++k]);
            if (!kind) {
                return usage(argv[0]);
            }
            if (arg == "--stall") {
                switches.stalls.push_back(*kind);
            } else {
                switches.drop_on = kind;
            }
        } else {
            return usage(argv[0]);
        }
    }
    // Tested after the loop so that it covers the default as well as a given value. The message
    // layouts differ within this range: open orders change at 177 and execution details at 178.
    if (options.server_version < 176 || options.server_version > 178) {
        return usage(argv[0]);
    }

    // Signals go to sigwait below, not to the serving threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A new thread inherits the mask of the thread that creates it, so this must come before
    // sim.start() and the command thread. Left unblocked, either signal would by default end the
    // process before sim.stop() could run.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    velquor::sim::TwsSim sim(options);
    // All switches are applied before start(), so the very first connection already meets them.
    sim.set_close_on_accept(switches.close_on_accept);
    sim.set_reset_during_handshake(switches.reset);
    sim.set_read_only(switches.read_only);
    sim.set_reject_orders(switches.reject);
    for (const auto kind : switches.stalls) {
        sim.set_stall(kind, true);
    }
    sim.set_drop_on(switches.drop_on);
    sim.set_fill_report_delay(std::chrono::milliseconds(switches.fill_report_delay_ms));
    sim.set_market_data(switches.market_data);
    sim.set_depth_available(switches.depth);
    // A failed start exits with 1, which a caller can tell from the 2 of a bad command line.
    if (!sim.start()) {
        std::fprintf(stderr, "tws-sim: %s\n", sim.last_error().c_str());
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(sim.port()));
    // Output to a pipe is normally held in a buffer, and the main thread is about to block in
    // sigwait. Without the flush, a parent process waiting for the port would not see it.
    std::fflush(stdout);
    if (switches.commands) {
        // Ends with standard input; a stop signal does not wait for it.
        std::thread([&sim] {
            std::string line;
            // Runs each line in turn on this thread until standard input ends. After that the
            // simulator goes on serving.
            while (std::getline(std::cin, line)) {
                run_command(sim, line);
            }
        }).detach();
    }

    int received = 0;
    // Blocks the main thread until one of the two signals arrives. One that came during startup
    // has stayed pending since the mask was set and is taken here at once. Which signal it was
    // makes no difference: both lead to stop() and exit status 0.
    sigwait(&signals, &received);
    sim.stop();
    return 0;
}
