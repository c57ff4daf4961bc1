/*
 * Checks the permission bits that `open_debug_log` leaves on files and folders, and that `app_log`
 * then appends to the same file.
 */
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "file_text.hpp"

#include "diag/debug_log.hpp"
#include "scoped_umask.hpp"
#include "temp_dir.hpp"

namespace velquor {
namespace {

using testing_support::mode_of;
using testing_support::ScopedUmask;
using testing_support::TempDir;

using testing_support::read_text;

TEST(DebugLogFile, NewFileAndFoldersAreOwnerOnly) {
    // A umask of 022 alone would leave group and other read access, so the owner-only modes below
    // must come from the opening code.
    ScopedUmask mask(022);
    TempDir dir;
    const auto log = dir / "logs/today/app.log";

    ASSERT_TRUE(open_debug_log(log.string()).has_value());
    app_log("first");

    EXPECT_EQ(mode_of(log), 0600);
    EXPECT_EQ(mode_of(dir / "logs"), 0700);
    EXPECT_EQ(mode_of(dir / "logs/today"), 0700);
    EXPECT_EQ(read_text(log), "first\n");
}

TEST(DebugLogFile, AWiderExistingFileIsRestrictedAndStillAppendedTo) {
    ScopedUmask mask(022);
    TempDir dir;
    const auto log = dir / "app.log";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // log opens.
    std::ofstream(log) << "earlier\n";
    ASSERT_EQ(::chmod(log.c_str(), 0644), 0);

    ASSERT_TRUE(open_debug_log(log.string()).has_value());
    app_log("later");

    EXPECT_EQ(mode_of(log), 0600);
    EXPECT_EQ(read_text(log), "earlier\nlater\n");
}

}  // namespace
}  // namespace velquor
