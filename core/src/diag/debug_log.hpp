#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "broker/result.hpp"

// The process's three diagnostic sinks. Each has its own lock and writes whole lines, so
// lines from different threads never interleave; write failures are ignored. Control
// characters in a text are written escaped (`escape_control_chars`), so one call is one line.
namespace velquor {

/// Makes `path` the application's debug log file (appending, created if missing, open to its
/// owner only). A leading "~/" becomes $HOME/ ("./" when HOME is unset); missing parent
/// folders are created, open to their owner only. On failure the previously opened file stays
/// the target and the I/O error is returned.
Result<void> open_debug_log(std::string_view path);

/// Appends `text` and a line break to the application's debug log file; nothing when no file
/// is open.
void app_log(std::string_view text);

/// Whether a debug log file is open, so that a "see debug log" can point somewhere.
bool app_log_open();

/// The core library's timestamped diagnostic line on standard error:
/// "[YYYY-MM-DD HH:MM:SS.mmm] text" in local time.
void debug_line(std::string_view text);

/// A line written straight to standard error, without timestamp.
void stderr_line(std::string_view text);

/// True when VELQUOR_DEBUG is set (to anything, the empty value included); read once.
bool debug_enabled();

/// "[{timestamp}] {text}" for a moment in local time, without the line break.
std::string format_debug_line(std::chrono::system_clock::time_point when, std::string_view text);

/// The path `open_debug_log` opens for `path`, given the value of HOME (absent: ".").
std::string expand_debug_log_path(std::string_view path, const char* home);

}  // namespace velquor
