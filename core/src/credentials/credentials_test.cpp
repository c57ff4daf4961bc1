/*
 * Tests the saving, loading and migration of broker credentials against an in-memory store, so no
 * OS keyring is touched. Save and load tests inject failures per entry name and compare the
 * resulting error text, which joins a fixed prefix, the store's own message and, for user name
 * reads, a hint. Migration tests write a real configuration file into a temporary folder, load it,
 * migrate it, and then examine three places: the config in memory, the store and the bytes on
 * disk. The order matters there, because a migration changes the config it is given and may
 * rewrite the file it names.
 */
#include "credentials/credentials.hpp"

#include <fstream>
#include <ostream>
#include <sstream>

#include <gtest/gtest.h>

#include "credentials/memory_credential_store.hpp"
#include "temp_dir.hpp"

namespace velquor {
namespace {

using Kind = CredentialError::Kind;
using testing_support::TempDir;

// Binary mode keeps line endings untouched, so results can be compared byte for byte. A file that
// cannot be opened gives an empty string rather than an error.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces existing content. The temporary stream is destroyed at the end of the statement, which
// flushes and closes the file before a caller reads it back.
void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(CredentialsSave, StoresBothPlainValuesUnderTheVelquorService) {
    MemoryCredentialStore store;
    ASSERT_TRUE(save_credentials(store, "trader7", "s3cret pass"));

    EXPECT_EQ(store.stored("velquor", "username"), "trader7");
    EXPECT_EQ(store.stored("velquor", "password"), "s3cret pass");
    // The count rules out extra entries, such as a copy under another service name, that the two
    // lookups above would not notice.
    EXPECT_EQ(store.size(), 2u);

    // A second save replaces both values.
    ASSERT_TRUE(save_credentials(store, "trader8", "other"));
    EXPECT_EQ(store.stored("velquor", "username"), "trader8");
    EXPECT_EQ(store.stored("velquor", "password"), "other");
    // Still two, because the store is keyed by (service, entry) and the second save overwrote both
    // pairs.
    EXPECT_EQ(store.size(), 2u);
}

TEST(CredentialsSave, FailedUsernameWriteStopsBeforeThePassword) {
    MemoryCredentialStore store;
    store.fail_writes("username", {Kind::NoStore, "bus is gone"});

    const auto saved = save_credentials(store, "u", "p");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(),
              CoreError::configuration("Failed to save username to keyring: bus is gone"));
    // Password writes were not set to fail, so an absent password shows that the write was never
    // attempted.
    EXPECT_EQ(store.stored("velquor", "password"), std::nullopt);
    EXPECT_EQ(store.size(), 0u);
}

TEST(CredentialsSave, FailedPasswordWriteKeepsTheUsernameAndNamesThePassword) {
    MemoryCredentialStore store;
    store.fail_writes("password", {Kind::Other, "collection is locked"});

    const auto saved = save_credentials(store, "u", "p");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().display(),
              "config error: Failed to save password to keyring: collection is locked");
    // A failed second write is not rolled back: the new user name stays in the store without a
    // password beside it.
    EXPECT_EQ(store.stored("velquor", "username"), "u");
    EXPECT_EQ(store.stored("velquor", "password"), std::nullopt);
}

TEST(CredentialsLoad, ReturnsWhatWasSaved) {
    MemoryCredentialStore store;
    // The non-ASCII letters and the dash take several bytes each in UTF-8, so this also checks
    // that the text passes through unchanged.
    ASSERT_TRUE(save_credentials(store, "trader7", "pässwörd — with spaces"));

    const auto loaded = load_credentials(store);
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_EQ(loaded->username, "trader7");
    EXPECT_EQ(loaded->password, "pässwörd — with spaces");
}

TEST(CredentialsLoad, ReadsOnlyTheVelquorService) {
    MemoryCredentialStore store;
    // Both entry names match the real ones; the service name alone must keep them from being
    // found.
    ASSERT_TRUE(store.write_secret("someone-else", "username", "u"));
    ASSERT_TRUE(store.write_secret("someone-else", "password", "p"));

    const auto loaded = load_credentials(store);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().message.starts_with("Failed to load credentials: "));
}

TEST(CredentialsLoad, NothingStoredGivesTheNoCredentialsHint) {
    MemoryCredentialStore store;
    const auto loaded = load_credentials(store);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, CoreError::Kind::Configuration);
    // Three parts meet here: the load prefix, the message built by the memory store's read, and
    // after the dash the hint chosen for `NoEntry`.
    EXPECT_EQ(loaded.error().message,
              "Failed to load credentials: no secret for entry \"username\" of service "
              "\"velquor\" in memory \u2014 No credentials saved. Open Settings and enter your "
              "broker username/password.");
}

TEST(CredentialsLoad, MissingPasswordHasNoHint) {
    MemoryCredentialStore store;
    // With the user name present, the load gets as far as the password read. That failure is also
    // `NoEntry`, yet it gets a different prefix and no hint.
    ASSERT_TRUE(store.write_secret("velquor", "username", "u"));
    const auto loaded = load_credentials(store);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(),
              CoreError::configuration("Failed to load password from keyring: no secret for "
                                       "entry \"password\" of service \"velquor\" in memory"));
}

// Each failure of the user name read, or of the password read, and the exact error it gives.
struct LoadFailureCase {
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // hold only characters GoogleTest accepts there.
    const char* name;
    const char* failing_entry;
    CredentialError store_error;
    const char* expected_message;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const LoadFailureCase& c, std::ostream* out) { *out << c.name; }

class CredentialsLoadFailure : public ::testing::TestWithParam<LoadFailureCase> {};

TEST_P(CredentialsLoadFailure, GivesTheExactErrorText) {
    const LoadFailureCase& c = GetParam();
    MemoryCredentialStore store;
    // Both entries are stored first, so the injected failure is the only reason the load can fail.
    ASSERT_TRUE(save_credentials(store, "u", "p"));
    store.fail_reads(c.failing_entry, c.store_error);

    const auto loaded = load_credentials(store);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), CoreError::configuration(c.expected_message));
}

// For the user name the error kind selects the hint: `NoStore` with "no session bus" gives the
// prefix, that message, a dash and the advice about a Secret Service provider.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CredentialsLoadFailure,
    ::testing::Values(
        LoadFailureCase{"UsernameMissing", "username", {Kind::NoEntry, "not there"},
                        "Failed to load credentials: not there \u2014 No credentials saved. "
                        "Open Settings and enter your broker username/password."},
        LoadFailureCase{"NoStore", "username", {Kind::NoStore, "no session bus"},
                        "Failed to load credentials: no session bus \u2014 No credential store "
                        "backend is available. On Linux a Secret Service provider (such as "
                        "gnome-keyring-daemon or KeePassXC) must be running on the D-Bus "
                        "session bus."},
        LoadFailureCase{"OtherUsernameFailure", "username", {Kind::Other, "timed out"},
                        "Failed to load credentials: timed out \u2014 Check that your OS "
                        "keyring service is running."},
        // The password read has no hint, whatever the kind.
        LoadFailureCase{"PasswordMissing", "password", {Kind::NoEntry, "not there"},
                        "Failed to load password from keyring: not there"},
        LoadFailureCase{"PasswordNoStore", "password", {Kind::NoStore, "bus closed"},
                        "Failed to load password from keyring: bus closed"},
        LoadFailureCase{"PasswordOther", "password", {Kind::Other, "locked"},
                        "Failed to load password from keyring: locked"}),
    [](const ::testing::TestParamInfo<LoadFailureCase>& info) { return info.param.name; });

// Migration of a configuration file that still holds plain-text credentials.
class CredentialMigration : public ::testing::Test {
protected:
    // Ends with a newline and with the broker table still open, so key lines appended directly
    // after it belong to `[broker]`.
    static constexpr std::string_view kBrokerTable =
        "[broker]\nbroker_type = \"dxtrade\"\nbase_url = \"https://dx.example\"\n";

    // Writes `broker_extra` into the broker table of a fresh file, `rest` after its `tui`
    // table, and loads it.
    Config load_file_with(std::string_view broker_extra, std::string_view rest = {}) {
        // The order decides ownership, since a TOML key belongs to the last table header above it.
        // `broker_extra` must therefore precede `[tui]`, and `rest` should open tables of its own.
        original_text_ = std::string(kBrokerTable) + std::string(broker_extra) +
                         "[tui]\nrefresh_ms = 250\n" + std::string(rest);
        write_text(path_, original_text_);
        auto config = load(path_);
        // ASSERT macros need a function returning void, so a failed load is recorded here and a
        // default config is returned.
        EXPECT_TRUE(config) << config.error().display();
        return config.value_or(Config{});
    }

    TempDir dir_;
    // Must stay declared after `dir_`, because members are initialised in declaration order and
    // this one uses the folder.
    std::filesystem::path path_ = dir_ / "config.toml";
    std::string original_text_;
    MemoryCredentialStore store_;
};

TEST_F(CredentialMigration, MovesBothValuesIntoTheStoreAndRewritesTheFileWithoutThem) {
    Config config = load_file_with("username = \"trader7\"\npassword = \"s3cret\"\n");
    // Proves that the file's values really reached memory; otherwise the checks for cleared fields
    // below would pass without a migration.
    ASSERT_EQ(config.broker.username, "trader7");
    ASSERT_EQ(config.broker.password, "s3cret");

    migrate_credentials(config, path_, store_);

    EXPECT_EQ(config.broker.username, std::nullopt);
    EXPECT_EQ(config.broker.password, std::nullopt);
    const auto loaded = load_credentials(store_);
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_EQ(*loaded, (Credentials{"trader7", "s3cret"}));

    const std::string rewritten = read_text(path_);
    EXPECT_NE(rewritten, original_text_);
    EXPECT_EQ(rewritten.find("username"), std::string::npos) << rewritten;
    EXPECT_EQ(rewritten.find("password"), std::string::npos) << rewritten;
    EXPECT_EQ(rewritten.find("s3cret"), std::string::npos) << rewritten;
    // Everything else survives the rewrite.
    const auto reread = load(path_);
    ASSERT_TRUE(reread) << reread.error().display();
    // The file on disk and the migrated config in memory must agree, both now without credentials.
    EXPECT_EQ(*reread, config);
    EXPECT_EQ(reread->broker.base_url, "https://dx.example");
    EXPECT_EQ(reread->tui.refresh_ms, 250u);
}

// A file written by a newer version loses nothing to the rewrite but its credentials.
TEST_F(CredentialMigration, RewriteKeepsTablesAndKeysThisVersionDoesNotRead) {
    Config config = load_file_with(
        "username = \"trader7\"\npassword = \"s3cret\"\nfeed = \"sip\"\n",
        "[montage]\nwatchlist = [\"AAPL\", \"MSFT\"]\ndepth_levels = 5\nlayout = \"wide\"\n"
        "[scanner]\nmin_volume = 1_000_000\n");

    migrate_credentials(config, path_, store_);

    const std::string rewritten = read_text(path_);
    EXPECT_EQ(rewritten.find("s3cret"), std::string::npos) << rewritten;
    // The volume was written as `1_000_000` and is expected back as `1000000`: values survive the
    // rewrite, but their original spelling need not.
    for (const char* kept : {"feed = \"sip\"\n", "\n[montage]\n", "watchlist = [\"AAPL\", \"MSFT\"]\n",
                             "layout = \"wide\"\n", "\n[scanner]\nmin_volume = 1000000\n"}) {
        EXPECT_NE(rewritten.find(kept), std::string::npos) << kept << " lost from\n" << rewritten;
    }
    const auto reread = load(path_);
    ASSERT_TRUE(reread) << reread.error().display();
    EXPECT_EQ(*reread, config);
    ASSERT_TRUE(reread->montage.has_value());
    EXPECT_EQ(reread->montage->depth_levels, 5);
}

// Files that must not be migrated: the keys still leave memory, but the store stays empty
// and the file keeps every byte.
struct NotMigratedCase {
    const char* name;
    const char* broker_extra;
};

void PrintTo(const NotMigratedCase& c, std::ostream* out) { *out << c.name; }

// The base fixture already derives from `::testing::Test`, so only the parameter interface is
// added; `TestWithParam` would bring in a second `Test` base.
class CredentialMigrationNotApplied : public CredentialMigration,
                                   public ::testing::WithParamInterface<NotMigratedCase> {};

TEST_P(CredentialMigrationNotApplied, DropsTheKeysFromMemoryOnly) {
    Config config = load_file_with(GetParam().broker_extra);

    migrate_credentials(config, path_, store_);

    EXPECT_EQ(config.broker.username, std::nullopt);
    EXPECT_EQ(config.broker.password, std::nullopt);
    EXPECT_EQ(store_.size(), 0u);
    EXPECT_EQ(read_text(path_), original_text_);
}

// Only a pair with both values present and non-empty is migrated. With user name "a" and an empty
// password, for example, nothing is stored, not even the "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, CredentialMigrationNotApplied,
    ::testing::Values(NotMigratedCase{"EmptyPassword", "username = \"a\"\npassword = \"\"\n"},
                      NotMigratedCase{"EmptyUsername", "username = \"\"\npassword = \"p\"\n"},
                      NotMigratedCase{"UsernameOnly", "username = \"a\"\n"},
                      NotMigratedCase{"PasswordOnly", "password = \"p\"\n"},
                      NotMigratedCase{"Neither", ""}),
    [](const ::testing::TestParamInfo<NotMigratedCase>& info) { return info.param.name; });

TEST_F(CredentialMigration, StoreFailureLeavesTheFileAsItWas) {
    for (const char* failing_entry : {"username", "password"}) {
        SCOPED_TRACE(failing_entry);
        // A fresh store for each pass keeps the failure injected for "username" from also
        // affecting the "password" pass. The file and config are likewise recreated below, since
        // migration clears the config.
        MemoryCredentialStore store;
        store.fail_writes(failing_entry, {Kind::NoStore, "no session bus"});
        Config config = load_file_with("username = \"u\"\npassword = \"p\"\n");

        migrate_credentials(config, path_, store);

        EXPECT_EQ(config.broker.username, std::nullopt);
        EXPECT_EQ(config.broker.password, std::nullopt);
        // Only the password is checked: in the second pass the user name was written before the
        // failure and remains in the store.
        EXPECT_EQ(store.stored("velquor", "password"), std::nullopt);
        EXPECT_EQ(read_text(path_), original_text_);
    }
}

TEST_F(CredentialMigration, FileRewriteFailureIsIgnoredAfterTheStoreWasWritten) {
    Config config = load_file_with("username = \"u\"\npassword = \"p\"\n");
    // A regular file where the folder should be: the rewrite cannot create its directory.
    const std::filesystem::path blocked = dir_ / "not-a-folder";
    write_text(blocked, "x");

    // The config came from `path_`, but the migration is pointed at the blocked path, so the store
    // writes succeed and only the file step fails.
    migrate_credentials(config, blocked / "config.toml", store_);

    EXPECT_EQ(config.broker.username, std::nullopt);
    EXPECT_EQ(config.broker.password, std::nullopt);
    EXPECT_EQ(store_.stored("velquor", "username"), "u");
    EXPECT_EQ(store_.stored("velquor", "password"), "p");
    // The blocking file must not be deleted or replaced to make room for the folder.
    EXPECT_EQ(read_text(blocked), "x");
    EXPECT_EQ(read_text(path_), original_text_);
}

}  // namespace
}  // namespace velquor
