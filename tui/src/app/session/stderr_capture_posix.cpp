/*
 * Points standard error at a private file while the interface is up, then back at the terminal.
 * `start` keeps a duplicate of the terminal's descriptor both in the object and in one global
 * record; an ordinary end goes through `release`, a crash through `restore_after_fault`, which
 * reads the record alone. Both compare the file's size with its size at the start to tell whether
 * anything was written. The record describes a single capture, so captures must not overlap.
 */
#include "app/session/stderr_capture.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <string>

#include "files/private_files.hpp"

namespace velquor::app {
namespace {

// What the fault handler needs of the running capture, prepared in advance: a signal handler
// may neither allocate nor reach an object it was not given.
struct FaultRecord {
    std::atomic<int> saved_fd{-1};
    long start_size = 0;
    std::array<char, 4352> notice{};
    std::size_t notice_length = 0;
};

FaultRecord g_fault_record;

std::string notice_text(const std::filesystem::path& file) {
    return "velquor-tui: diagnostics of this session are in " + file.string() + "\n";
}

void arm_fault_record(int saved_fd, long start_size, const std::filesystem::path& file) {
    const std::string notice = notice_text(file);
    // A notice over 4352 bytes is cut and loses its end, line break included.
    g_fault_record.notice_length = std::min(notice.size(), g_fault_record.notice.size());
    std::copy_n(notice.begin(), g_fault_record.notice_length, g_fault_record.notice.begin());
    g_fault_record.start_size = start_size;
    // Stored last, since a non-negative descriptor tells the handler that the notice and the size
    // are ready.
    g_fault_record.saved_fd.store(saved_fd);
}

}  // namespace

std::unique_ptr<StderrCapture> StderrCapture::start(const std::filesystem::path& file) {
    if (isatty(STDERR_FILENO) == 0) {
        return nullptr;
    }
    (void)create_private_folders(file.parent_path());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(
        open_private_file(file, PrivateWrite::Append), &std::fclose);
    if (!opened) {
        return nullptr;
    }
    const int fd = fileno(opened.get());
    struct stat info {};
    // The file may hold text of earlier runs, so only growth beyond this size counts as output.
    const long start_size = fstat(fd, &info) == 0 ? static_cast<long>(info.st_size) : 0;
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    // Descriptor 2 keeps the file open after `opened` closes its own descriptor on return.
    if (saved < 0 || dup2(fd, STDERR_FILENO) < 0) {
        if (saved >= 0) {
            ::close(saved);
        }
        return nullptr;
    }
    arm_fault_record(saved, start_size, file);
    return std::unique_ptr<StderrCapture>(new StderrCapture(file, saved, start_size));
}

StderrCapture::StderrCapture(std::filesystem::path file, int saved_fd, long start_size)
    : file_(std::move(file)), saved_fd_(saved_fd), start_size_(start_size) {}

StderrCapture::~StderrCapture() { (void)release(); }

std::optional<std::filesystem::path> StderrCapture::release() {
    if (saved_fd_ < 0) {
        return std::nullopt;
    }
    // Disarmed before the descriptor is closed, so a later fault does not use a stale number.
    g_fault_record.saved_fd.store(-1);
    std::fflush(stderr);
    dup2(saved_fd_, STDERR_FILENO);
    ::close(saved_fd_);
    saved_fd_ = -1;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_, ec);
    if (!ec && static_cast<long>(size) > start_size_) {
        return file_;
    }
    return std::nullopt;
}

void StderrCapture::restore_after_fault() noexcept {
    // The exchange lets one caller take the descriptor; a second fault gets -1 and returns.
    const int saved = g_fault_record.saved_fd.exchange(-1);
    if (saved < 0) {
        return;
    }
    // Measured before `dup2`, while standard error is still the file.
    struct stat info {};
    const bool written =
        fstat(STDERR_FILENO, &info) == 0 && info.st_size > g_fault_record.start_size;
    if (dup2(saved, STDERR_FILENO) < 0 || !written) {
        return;
    }
    // A write may take only part of the notice, so the loop goes on from where it stopped.
    for (std::size_t at = 0; at < g_fault_record.notice_length;) {
        const ssize_t n = ::write(STDERR_FILENO, g_fault_record.notice.data() + at,
                                  g_fault_record.notice_length - at);
        if (n <= 0) {
            return;
        }
        at += static_cast<std::size_t>(n);
    }
}

}  // namespace velquor::app
