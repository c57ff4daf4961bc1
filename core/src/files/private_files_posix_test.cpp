/*
 * Checks the permission bits, contents and error codes that the private file functions leave
 * behind, on real files in temporary folders. The table-driven tests prepare a file with a given
 * mode, or none, call one function and compare the mode and text afterwards. Most of them fix the
 * umask first, so the modes they see do not depend on the shell that runs them.
 */
#include "files/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "file_text.hpp"

#include "scoped_umask.hpp"
#include "temp_dir.hpp"

namespace velquor {
namespace {

using testing_support::mode_of;
using testing_support::ScopedUmask;
using testing_support::TempDir;

// Under this umask a file requested with 0666 ends up 0644, so a result of 0600 shows that the
// code asked for the narrower mode.
constexpr mode_t usual_umask = 022;

using testing_support::read_text;

void write_with_mode(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    // The temporary stream closes at the end of this statement, so the text is on file before
    // chmod takes access away, even for modes 0400 and 0000.
    std::ofstream(path) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(PrivateFolders, CreatedFoldersAreOwnerOnlyAndExistingOnesKeepTheirMode) {
    ScopedUmask mask(usual_umask);
    TempDir dir;
    std::filesystem::create_directory(dir / "shared");
    // chmod ignores the umask, so the starting mode is exactly 0755.
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 0755), 0);

    ASSERT_FALSE(create_private_folders(dir / "shared/a/b/c"));

    EXPECT_EQ(mode_of(dir / "shared"), 0755);
    // The missing parents are checked as well as the last folder, since each one is made by its
    // own recursive call.
    for (const char* made : {"shared/a", "shared/a/b", "shared/a/b/c"}) {
        EXPECT_EQ(mode_of(dir / made), 0700) << made;
    }
    // Again, and with a trailing separator: nothing to do.
    EXPECT_FALSE(create_private_folders(dir / "shared/a/b/c"));
    EXPECT_FALSE(create_private_folders(dir.path() / "shared/a/b/"));
    EXPECT_FALSE(create_private_folders({}));
}

TEST(PrivateFolders, AFileInTheWayIsNotAFolder) {
    TempDir dir;
    std::ofstream(dir / "plain") << "x";

    // The two paths fail differently: mkdir reports EEXIST for the file itself and the folder
    // check then refuses it, while below the file mkdir reports ENOTDIR at once.
    EXPECT_EQ(create_private_folders(dir / "plain"), std::errc::not_a_directory);
    EXPECT_EQ(create_private_folders(dir / "plain/below"), std::errc::not_a_directory);
}

struct OpenCase {
    const char* name;
    std::optional<mode_t> existing;  // the file before, holding "old\n"; none: missing
    PrivateWrite write;
    int expected_mode;
    const char* expected_text;
};

// Bits are only removed: 0750 becomes 0700, keeping the owner's execute bit, and 0644 becomes
// 0600.
TEST(PrivateFiles, OpenedFilesAreOwnerOnlyBeforeAnythingIsWritten) {
    const OpenCase cases[] = {
        {"new, appending", std::nullopt, PrivateWrite::Append, 0600, "new\n"},
        {"new, truncating", std::nullopt, PrivateWrite::Truncate, 0600, "new\n"},
        {"world-readable, appending", 0644, PrivateWrite::Append, 0600, "old\nnew\n"},
        {"world-writable, truncating", 0666, PrivateWrite::Truncate, 0600, "new\n"},
        {"group-readable executable", 0750, PrivateWrite::Append, 0700, "old\nnew\n"},
        {"already private", 0600, PrivateWrite::Append, 0600, "old\nnew\n"},
    };
    ScopedUmask mask(usual_umask);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "file";
        if (c.existing) {
            write_with_mode(path, "old\n", *c.existing);
        }

        std::FILE* file = open_private_file(path, c.write);
        ASSERT_NE(file, nullptr);
        // Checked while the stream is open and still unwritten, since a file restricted only after
        // writing would expose its first bytes.
        EXPECT_EQ(mode_of(path), c.expected_mode);
        std::fputs("new\n", file);
        std::fclose(file);

        EXPECT_EQ(mode_of(path), c.expected_mode);
        EXPECT_EQ(read_text(path), c.expected_text);
    }
}

TEST(PrivateFiles, OpenFailureSetsErrno) {
    TempDir dir;
    // Cleared first so that ENOENT can only come from the call below, which does not create the
    // missing parent folder.
    errno = 0;
    EXPECT_EQ(open_private_file(dir / "missing/file", PrivateWrite::Append), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

struct MakeCase {
    const char* name;
    std::optional<mode_t> existing;
    int expected_mode;
};

// The 0000 file works because O_EXCL reports EEXIST without needing access to it, and stat needs
// no permission on the file itself. Its group and other bits are already clear, so no chmod
// follows.
TEST(PrivateFiles, MadeFilesAreOwnerOnlyAndKeepTheirContent) {
    const MakeCase cases[] = {
        {"missing", std::nullopt, 0600},
        {"world-readable", 0644, 0600},
        {"group-writable", 0660, 0600},
        {"read-only for its owner stays so", 0400, 0400},
        {"nobody's, not widened", 0000, 0000},
    };
    ScopedUmask mask(usual_umask);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "orders.db";
        if (c.existing) {
            write_with_mode(path, "kept", *c.existing);
        }

        EXPECT_FALSE(make_private_file(path));

        EXPECT_EQ(mode_of(path), c.expected_mode);
        // Four bytes are the text "kept"; a file made from nothing must be empty.
        EXPECT_EQ(std::filesystem::file_size(path), c.existing ? 4u : 0u);
    }
}

TEST(PrivateFiles, RestrictingLeavesMissingPathsAndOtherKindsOfFileAlone) {
    ScopedUmask mask(usual_umask);
    TempDir dir;
    EXPECT_FALSE(restrict_existing_file(dir / "missing"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // A pipe (like a device) is shared on purpose: opening it to write must not change it.
    const auto pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // Opening a pipe for writing blocks until it has a reader, so this end is opened first;
    // O_NONBLOCK lets it open without a writer.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::FILE* writer = open_private_file(pipe, PrivateWrite::Append);
    ASSERT_NE(writer, nullptr);
    std::fclose(writer);
    ::close(reader);
    EXPECT_FALSE(restrict_existing_file(pipe));
    EXPECT_FALSE(make_private_file(pipe));

    EXPECT_EQ(mode_of(pipe), 0644);
}

}  // namespace
}  // namespace velquor
