// dxtrade-sim: the simulated DXtrade platform as a program, REST and stream connector. Prints its
// port on standard output and serves until SIGINT or SIGTERM. Its accounts are two paper
// accounts and a live one; the quotes of subscribed symbols move on their own, books and prints
// stream for the depth and time-and-sales subscriptions, and every open stream gets the current
// account's figures periodically.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "dxtrade_sim.hpp"

namespace {

// Test and demo control (what a trader's market or a broker's server would do on its own),
// and what a measurement needs to know of what was streamed.
void follow_commands(velquor::dxsim::DxTradeSim& sim) {
    // Returns when standard input ends. A blank line or an unknown command matches no branch and
    // is skipped without a message.
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "price") {
            std::string symbol;
            double mark = 0;
            // Both words must parse, or the command is dropped and the market stays where it is.
            if (words >> symbol >> mark) {
                sim.set_price(symbol, mark);
            }
        } else if (command == "burst") {
            std::size_t orders = 0;
            std::size_t versions = 0;
            if (words >> orders >> versions) {
                sim.push_order_burst(orders, versions);
            }
        } else if (command == "close-streams") {
            // Without a readable number the code stays 0 and the stream has failed, so the reason
            // below stays empty too.
            int code = 0;
            words >> code;
            std::string reason;
            // std::ws drops the blanks after the code; the rest of the line is the reason, inner
            // spaces included. "close-streams 1001 going away" gives code 1001 and reason "going
            // away".
            std::getline(words >> std::ws, reason);
            sim.close_streams(static_cast<std::uint16_t>(code), reason);
        } else if (command == "stall-streams") {
            sim.stall_streams();
        } else if (command == "counts") {
            // Both figures come from one call, so the printed line describes a single answer of
            // the simulator.
            const auto counts = sim.counts();
            // std::endl flushes, so a program reading this through a pipe gets the line at once.
            std::cout << "quotes " << counts.quotes << " churn-versions " << counts.churn_versions
                      << std::endl;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    velquor::dxsim::SimOptions options;
    std::string cert;
    std::string key;
    // The intervals are plain integers because the command line writes into them; they become
    // chrono durations only after parsing.
    int quote_interval_ms = 1000;
    CLI::App app{"Simulated DXtrade platform (REST and stream)"};
    app.add_option("--port", options.port, "Port on 127.0.0.1; 0 picks a free one");
    app.add_option("--tls-cert", cert, "PEM certificate chain; serve HTTPS");
    app.add_option("--tls-key", key, "PEM private key for --tls-cert");
    app.add_option("--user", options.user, "Login user name")->capture_default_str();
    app.add_option("--password", options.password, "Login password");
    app.add_option("--csrf-token", options.csrf_token, "Fixed CSRF token (default: random)");
    app.add_flag("--gzip", options.gzip_responses, "gzip response bodies when accepted");
    app.add_option("--quote-interval-ms", quote_interval_ms,
                   "Move the quotes of subscribed symbols this often; 0 keeps them still")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    int market_data_interval_ms = 250;
    app.add_option("--market-data-interval-ms", market_data_interval_ms,
                   "Change the books and trade a few prints of the depth and time-and-sales "
                   "subscriptions this often; 0 only when a price is set")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    // Seeded from SimOptions, so --help shows that default and leaving the flag out keeps it.
    int metrics_interval_ms = static_cast<int>(options.metrics_interval.count());
    app.add_option("--metrics-interval-ms", metrics_interval_ms,
                   "Send the current account's figures on every open stream this often; 0 never")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    int heartbeat_interval_ms = static_cast<int>(options.heartbeat_interval.count());
    app.add_option("--heartbeat-interval-ms", heartbeat_interval_ms,
                   "Send the Atmosphere heartbeat on a stream that has sent nothing this long; "
                   "0 never")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    // A double, so rates below one version a second can be asked for.
    double churn_per_second = 0;
    app.add_option("--order-churn-per-second", churn_per_second,
                   "Steady order churn for soak runs: this many order versions a second on the "
                   "current account (placed, repriced, cancelled); 0 none")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    // Must be at least one even though it matters only when a churn rate is set; the check runs
    // while the command line is parsed.
    std::size_t churn_chains = 20;
    app.add_option("--order-churn-chains", churn_chains,
                   "How many order chains the churn cycles through")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    bool commands = false;
    app.add_flag("--commands", commands,
                 "Read control commands from standard input, one per line: "
                 "\"price SYMBOL MARK\" moves a market as a trade at MARK would (stop "
                 "orders it reaches trigger), \"close-streams CODE [REASON]\" ends "
                 "every open stream with that Close, \"burst ORDERS VERSIONS\" streams VERSIONS "
                 "versions of ORDERS working orders as fast as the streams take them, "
                 "\"stall-streams\" makes every open stream fall silent (heartbeats too) "
                 "with its connection left open, \"counts\" prints the quotes and churn "
                 "versions streamed so far");
    // Leaves main here for --help or a bad argument, before anything has been started. The options
    // above are bound by reference, so their variables hold the final values only from this point
    // on.
    CLI11_PARSE(app, argc, argv);
    // The parsed integers have to be copied back, because the parser never wrote to these two
    // option fields itself.
    options.metrics_interval = std::chrono::milliseconds(metrics_interval_ms);
    options.heartbeat_interval = std::chrono::milliseconds(heartbeat_interval_ms);
    // True when exactly one of the two is given. Status 2 marks wrong usage, while a failed start
    // below gives 1.
    if (cert.empty() != key.empty()) {
        std::cerr << "dxtrade-sim: --tls-cert and --tls-key go together\n";
        return 2;
    }
    if (!cert.empty()) {
        options.tls = velquor::dxsim::TlsFiles{cert, key};
    }

    // Block the stop signals before any thread starts so that only sigwait receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // A new thread inherits the signal mask of the thread that creates it, which carries the block
    // into the command reader and any other thread started from here on.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // The result holds either the simulator or an error text. The error goes to standard error, so
    // standard output never shows anything but a port as its first line.
    auto sim = velquor::dxsim::DxTradeSim::start(options);
    if (!sim) {
        std::cerr << "dxtrade-sim: " << sim.error() << "\n";
        return 1;
    }
    // With 0 the timer is never started, and quotes then move only through other means such as the
    // price command.
    if (quote_interval_ms > 0) {
        (*sim)->start_quotes(std::chrono::milliseconds(quote_interval_ms));
    }
    if (market_data_interval_ms > 0) {
        (*sim)->start_market_data(std::chrono::milliseconds(market_data_interval_ms));
    }
    if (churn_per_second > 0) {
        (*sim)->start_order_churn(churn_per_second, churn_chains);
    }
    // Printed only after a successful start, so a caller that passed --port 0 learns here which
    // port was picked. The flush lets a waiting parent process go on.
    std::cout << (*sim)->port() << std::endl;
    if (commands) {
        // Ends with standard input; a stop signal does not wait for it.
        std::thread([&sim] { follow_commands(**sim); }).detach();
    }
    // A stop signal that arrives during startup is not lost: being blocked, it stays pending and
    // sigwait returns at once.
    int received = 0;
    sigwait(&stop_signals, &received);
    (*sim)->stop();
    // Being stopped by a signal is the normal end, hence success.
    return 0;
}
