#pragma once

#include <functional>
#include <string_view>

namespace velquor::dxtrade {

/// Where the stream decoder's "[ws] …" lines go. `debug` receives the timestamped diagnostic
/// lines, `direct` the lines written straight to standard error ("[ws] ORDER REJECTED: …").
/// Each line arrives without its line break. An empty sink means the line is neither built
/// nor written.
struct WireDiagnostics {
    std::function<void(std::string_view)> debug;
    std::function<void(std::string_view)> direct;

    /// `debug_line` and `stderr_line`: the process's own sinks.
    static const WireDiagnostics& standard();
    /// Both sinks empty: nothing is built or written.
    static const WireDiagnostics& silent();

    /// Builds the text with `make_line` and hands it to `debug`, only when a sink is set.
    template <class MakeLine>
    void debug_with(MakeLine&& make_line) const {
        if (debug) {
            debug(make_line());
        }
    }

    /// Builds the text with `make_line` and hands it to `direct`, only when a sink is set.
    template <class MakeLine>
    void direct_with(MakeLine&& make_line) const {
        if (direct) {
            direct(make_line());
        }
    }
};

}  // namespace velquor::dxtrade
