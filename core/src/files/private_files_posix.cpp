/*
 * Creates folders and files with owner-only modes and takes group and other access away from
 * regular files that already exist. New entries get their mode in the creating call itself, so
 * there is no moment when others could open them. Existing files pass one shared check of their
 * type and mode bits, reached by path when only access matters and by descriptor when the file is
 * also opened for writing.
 */
#include "files/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velquor {
namespace {

constexpr mode_t owner_only_file = 0600;
constexpr mode_t owner_only_folder = 0700;

std::error_code last_error() { return {errno, std::generic_category()}; }

// A device or pipe is shared by design (`--debug-log /dev/null` must not lock others out).
bool needs_restricting(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & 077) != 0;
}

void restrict_open_file(int fd) {
    struct stat info {};
    if (fstat(fd, &info) == 0 && needs_restricting(info)) {
        // A file of another owner cannot be changed; it is used as it is.
        (void)fchmod(fd, info.st_mode & 0700);
    }
}

}  // namespace

std::error_code create_private_folders(const std::filesystem::path& folder) {
    if (folder.empty() || ::mkdir(folder.c_str(), owner_only_folder) == 0) {
        return {};
    }
    const int err = errno;
    if (err == EEXIST) {
        std::error_code ec;
        return std::filesystem::is_directory(folder, ec)
                   ? std::error_code()
                   : std::make_error_code(std::errc::not_a_directory);
    }
    const std::filesystem::path parent = folder.parent_path();
    // Only a missing parent is worth recursing for; an empty parent, or one equal to the folder
    // itself, ends the recursion.
    if (err != ENOENT || parent.empty() || parent == folder) {
        return {err, std::generic_category()};
    }
    if (auto failed = create_private_folders(parent)) {
        return failed;
    }
    // EEXIST is success here: the parent of "a/b/" is "a/b", so the recursive call may already
    // have made this very folder.
    if (::mkdir(folder.c_str(), owner_only_folder) == 0 || errno == EEXIST) {
        return {};
    }
    return last_error();
}

std::error_code restrict_existing_file(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? std::error_code() : last_error();
    }
    if (needs_restricting(info) && ::chmod(path.c_str(), info.st_mode & 0700) != 0) {
        return last_error();
    }
    return {};
}

std::error_code make_private_file(const std::filesystem::path& path) {
    // O_EXCL fails with EEXIST when the path is taken, which tells a new file from one that has to
    // be restricted.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only_file);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno != EEXIST) {
        return last_error();
    }
    return restrict_existing_file(path);
}

std::FILE* open_private_file(const std::filesystem::path& path, PrivateWrite mode) {
    const bool append = mode == PrivateWrite::Append;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, owner_only_file);
    if (fd < 0) {
        return nullptr;
    }
    restrict_open_file(fd);
    std::FILE* file = ::fdopen(fd, append ? "a" : "w");
    if (file == nullptr) {
        // Closing the descriptor may change errno, which the caller reads for the cause.
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

}  // namespace velquor
