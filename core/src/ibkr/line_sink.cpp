/*
 * Chooses where diagnostic lines go: the caller's sink if callable, otherwise standard error.
 */
#include "ibkr/line_sink.hpp"

#include "diag/debug_log.hpp"

namespace velquor::ibkr {

LineSink line_sink_or_stderr(LineSink sink) {
    if (sink) {
        return sink;
    }
    return [](std::string_view line) { stderr_line(line); };
}

}  // namespace velquor::ibkr
