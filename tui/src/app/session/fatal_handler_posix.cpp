#include "app/session/fatal_handler.hpp"

#include <csignal>
#include <cstdlib>
#include <exception>

namespace velquor::app {
namespace {

// Process-wide by nature: signal handlers cannot carry state.
RestoreConsole g_restore = nullptr;
std::terminate_handler g_previous_terminate = nullptr;
struct sigaction g_previous_actions[NSIG];

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void on_fatal_signal(int signal) {
    if (g_restore != nullptr) {
        g_restore();
    }
    // Hand the signal to whoever handled it before (the default: a core dump report).
    sigaction(signal, &g_previous_actions[signal], nullptr);
    raise(signal);
}

void on_terminate() {
    if (g_restore != nullptr) {
        g_restore();
    }
    if (g_previous_terminate != nullptr) {
        g_previous_terminate();
    }
    std::abort();
}

}  // namespace

void install_fatal_handler(RestoreConsole restore) {
    g_restore = restore;
    g_previous_terminate = std::set_terminate(on_terminate);
    for (const int signal : kFatalSignals) {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, &g_previous_actions[signal]);
    }
}

}  // namespace velquor::app
