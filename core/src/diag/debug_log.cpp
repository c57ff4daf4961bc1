/*
 * Sends diagnostic lines to two places, a log file held in one process-wide sink and standard
 * error, each behind its own mutex. Both end in `write_line`, which escapes, writes and flushes
 * while the caller holds the lock. `open_debug_log` has to succeed before `app_log` has any
 * effect; until then its texts are dropped. `debug_line` adds a timestamp through
 * `format_debug_line`, while `app_log` and `stderr_line` write the text without one.
 */
#include "diag/debug_log.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "diag/local_time.hpp"
#include "files/private_files.hpp"
#include "text/control_chars.hpp"
#include "text/env_text.hpp"

namespace velquor {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) {
            std::fclose(f);
        }
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The application's debug log file: process-wide by design, like standard error.
struct AppLogSink {
    std::mutex mutex;
    FileHandle file;
};

AppLogSink& app_log_sink() {
    // Built on the first call, with initialization that C++ makes thread-safe, so logging does not
    // depend on the order in which other static objects are set up.
    static AppLogSink sink;
    return sink;
}

std::mutex& stderr_mutex() {
    static std::mutex mutex;
    return mutex;
}

// One write per line, so a line is never split between other writers' output. Lines carry
// server texts; a line break or terminal control sequence in one must not forge or split a line.
void write_line(std::FILE* file, std::string_view text) {
    std::string line = escape_control_chars(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
}

}  // namespace

std::string expand_debug_log_path(std::string_view path, const char* home) {
    // Only the exact prefix "~/" is replaced: "~" and "~user/x" come back unchanged.
    if (path.starts_with("~/")) {
        return std::string(home != nullptr ? home : ".") + "/" + std::string(path.substr(2));
    }
    return std::string(path);
}

Result<void> open_debug_log(std::string_view path) {
    const auto home = env_text("HOME");
    const std::filesystem::path target =
        expand_debug_log_path(path, home ? home->c_str() : nullptr);
    // A bare name such as "app.log" has no parent to create. The folder result is dropped because
    // the open below fails anyway when the folder is unusable, and that error is the one returned.
    if (target.has_parent_path()) {
        (void)create_private_folders(target.parent_path());
    }
    FileHandle file(open_private_file(target, PrivateWrite::Append));
    if (!file) {
        return fail(CoreError::io_errno(errno));
    }
    auto& sink = app_log_sink();
    std::lock_guard lock(sink.mutex);
    // Assigning closes the previous file, so it must happen under the lock that `app_log` holds
    // while writing. Failures return before this point and leave the old file in place.
    sink.file = std::move(file);
    return {};
}

void app_log(std::string_view text) {
    auto& sink = app_log_sink();
    std::lock_guard lock(sink.mutex);
    if (sink.file) {
        write_line(sink.file.get(), text);
    }
}

bool app_log_open() {
    auto& sink = app_log_sink();
    std::lock_guard lock(sink.mutex);
    return sink.file != nullptr;
}

std::string format_debug_line(std::chrono::system_clock::time_point when, std::string_view text) {
    using namespace std::chrono;
    // Rounding down (not toward zero) keeps the milliseconds right before 1970 too.
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto millis = duration_cast<milliseconds>(when - seconds).count();
    const std::tm tm = local_calendar_time(system_clock::to_time_t(seconds));
    // `tm_year` counts from 1900 and `tm_mon` from 0, so 125 and 2 print as 2025-03.
    return fmt::format("[{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}] {}", tm.tm_year + 1900,
                       tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis, text);
}

void debug_line(std::string_view text) {
    const std::string line = format_debug_line(std::chrono::system_clock::now(), text);
    std::lock_guard lock(stderr_mutex());
    write_line(stderr, line);
}

void stderr_line(std::string_view text) {
    std::lock_guard lock(stderr_mutex());
    write_line(stderr, text);
}

bool debug_enabled() {
    static const bool enabled = env_text("VELQUOR_DEBUG").has_value();
    return enabled;
}

}  // namespace velquor
