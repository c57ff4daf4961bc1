#pragma once

#include <functional>
#include <string_view>

namespace velquor::ibkr {

/// Receives the backend's "[ibkr] …" diagnostic lines, one whole line per call, without the
/// line break. Called from the connecting thread, the main thread and the stream threads, so
/// it must be thread-safe. Standard error (`stderr_line`) unless a caller injects another.
using LineSink = std::function<void(std::string_view)>;

/// `sink` when it is set, else the sink that writes straight to standard error.
LineSink line_sink_or_stderr(LineSink sink);

}  // namespace velquor::ibkr
