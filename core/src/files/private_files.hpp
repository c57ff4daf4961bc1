#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

// Files and folders that hold a trader's private data (the order journal, logs, the
// configuration) are open to their owner only. One implementation file per platform.
namespace velquor {

/// Creates `folder` and its missing parents; every folder it creates is open to its owner
/// only (0700 on POSIX). Folders that exist keep their access. An empty path does nothing.
std::error_code create_private_folders(const std::filesystem::path& folder);

/// Creates an empty regular file at `path` open to its owner only (0600 on POSIX), or
/// restricts the one that is there (`restrict_existing_file`). Never writes to it.
std::error_code make_private_file(const std::filesystem::path& path);

/// Takes every access of group and others away from the regular file at `path`; the owner's
/// access is never widened. Nothing for a missing path or another kind of file (a device, a
/// pipe): those are not ours to change.
std::error_code restrict_existing_file(const std::filesystem::path& path);

enum class PrivateWrite { Append, Truncate };

/// Opens `path` for writing as `make_private_file` would leave it (created or restricted
/// before anything is written), appending or from an emptied file. Null on failure, with
/// `errno` set.
std::FILE* open_private_file(const std::filesystem::path& path, PrivateWrite mode);

}  // namespace velquor
