#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace velquor::app {

/// While the full-screen interface is up, standard error must not scribble on it. When
/// standard error is a terminal, this sends it to an append-only file, open to its owner only,
/// until `release`; when it is redirected, nothing changes.
class StderrCapture {
public:
    /// Starts capturing into `file` when standard error is a terminal.
    static std::unique_ptr<StderrCapture> start(const std::filesystem::path& file);

    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    /// Puts standard error back. Returns the file's path when anything was written to it.
    std::optional<std::filesystem::path> release();

    /// For the fault handler: puts standard error of the running capture back and, when the
    /// file has grown, writes the notice naming it, so a crash report that follows reaches the
    /// console. Async-signal-safe; does nothing without a running capture.
    static void restore_after_fault() noexcept;

private:
    StderrCapture(std::filesystem::path file, int saved_fd, long start_size);

    std::filesystem::path file_;
    int saved_fd_ = -1;
    long start_size_ = 0;
};

}  // namespace velquor::app
