/*
 * Sends the process's standard error into a file for as long as the object lives, but only when it
 * is a terminal. `start` keeps a duplicate of the terminal's descriptor, and `release`, or the
 * destructor in its place, puts it back. `release` names the file only if it grew meanwhile.
 */
#include "app/stderr_capture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace velquor::app {

std::unique_ptr<StderrCapture> StderrCapture::start(const std::filesystem::path& file) {
    if (isatty(STDERR_FILENO) == 0) {
        return nullptr;
    }
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    const long start_size = fstat(fd, &info) == 0 ? static_cast<long>(info.st_size) : 0;
    // Text still buffered in stdio must reach the old target before the descriptor changes under
    // it.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    if (saved < 0 || dup2(fd, STDERR_FILENO) < 0) {
        ::close(fd);
        if (saved >= 0) {
            ::close(saved);
        }
        return nullptr;
    }
    ::close(fd);
    return std::unique_ptr<StderrCapture>(new StderrCapture(file, saved, start_size));
}

StderrCapture::StderrCapture(std::filesystem::path file, int saved_fd, long start_size)
    : file_(std::move(file)), saved_fd_(saved_fd), start_size_(start_size) {}

StderrCapture::~StderrCapture() { (void)release(); }

std::optional<std::filesystem::path> StderrCapture::release() {
    if (saved_fd_ < 0) {
        return std::nullopt;
    }
    std::fflush(stderr);
    dup2(saved_fd_, STDERR_FILENO);
    ::close(saved_fd_);
    // Marks the capture as released, so the destructor does nothing after an explicit call.
    saved_fd_ = -1;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_, ec);
    // Appending keeps older content: starting from 100 bytes, 100 now gives nothing and 101 gives
    // the path.
    if (!ec && static_cast<long>(size) > start_size_) {
        return file_;
    }
    return std::nullopt;
}

}  // namespace velquor::app
