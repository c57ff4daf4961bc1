#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace velquor::testing_support {

/// Sets the process's file mode creation mask for one scope (POSIX only), so a test of file
/// modes does not depend on the mask it was started with.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

/// The permission bits of `path`, or -1 when it cannot be read.
inline int mode_of(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

}  // namespace velquor::testing_support
