/*
 * Checks the permissions that `save` leaves on disk, for new files and folders and for a file that
 * was wider before. It needs a POSIX system, as it reads and sets mode bits.
 */
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "scoped_umask.hpp"
#include "temp_dir.hpp"

namespace velquor {
namespace {

using testing_support::mode_of;
using testing_support::ScopedUmask;
using testing_support::TempDir;

TEST(ConfigSaveFile, NewFileAndFoldersAreOwnerOnly) {
    // Under this mask a plainly created file would get 0644 and a folder 0755, so the owner-only
    // modes below must come from `save` itself.
    ScopedUmask mask(022);
    TempDir dir;
    const auto path = dir / "appdata/velquor/config.toml";

    ASSERT_TRUE(save(Config{}, path).has_value());

    EXPECT_EQ(mode_of(path), 0600);
    EXPECT_EQ(mode_of(dir / "appdata"), 0700);
    EXPECT_EQ(mode_of(dir / "appdata/velquor"), 0700);
    EXPECT_TRUE(load(path).has_value());
}

TEST(ConfigSaveFile, SavingRestrictsAWiderFileAndALeftoverTemporaryOne) {
    ScopedUmask mask(022);
    TempDir dir;
    const auto path = dir / "config.toml";
    std::ofstream(path) << "[broker]\nbase_url = \"https://old.example\"\n";
    std::ofstream(dir / "config.toml.saving") << "half a save";
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // Set explicitly because the mask would have kept the new file at 0644. This is the name
    // `save` writes to first, and the rename carries its mode over to the target.
    ASSERT_EQ(::chmod((dir / "config.toml.saving").c_str(), 0666), 0);
    Config config;
    config.broker.base_url = "https://new.example";

    ASSERT_TRUE(save(config, path).has_value());

    EXPECT_EQ(mode_of(path), 0600);
    EXPECT_FALSE(std::filesystem::exists(dir / "config.toml.saving"));
    const auto reloaded = load(path);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->broker.base_url, "https://new.example");
}

}  // namespace
}  // namespace velquor
