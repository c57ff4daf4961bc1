// The Secret Service is a freedesktop service; a Windows build has no such store to test.
#ifndef _WIN32

#include "credentials/secret_service_store.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "credentials/credentials.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

extern char** environ;

namespace velquor {
namespace {

using Kind = CredentialError::Kind;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// GLib keeps its session bus connection for the life of the process, so a test that points
// the process at another bus must not follow one that already talked to a bus. ctest runs
// every case in a process of its own; this only matters when the binary runs them all.
bool bus_already_used = false;

std::string unique_schema_name() {
    static std::atomic<int> counter = 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return fmt::format("org.velquor.Test.p{}.t{}.n{}", ::getpid(), now, counter++);
}

// Output of a shell command, or nullopt when it cannot run or exits non-zero.
std::optional<std::string> command_output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe) {
        return std::nullopt;
    }
    std::string output;
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
        output.append(buffer, n);
    }
    const int status = ::pclose(pipe.release());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

bool program_available(const char* name) {
    return command_output(fmt::format("command -v {} >/dev/null 2>&1", name)).has_value();
}

// Tests against a real Secret Service. They run only inside scripts/with-keyring, whose
// throwaway HOME shows that the session bus and the keyring on it are private ones: the
// user's own keyring is never written.
class SecretServiceCredentialStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "no D-Bus session bus; run through scripts/with-keyring";
        }
        const char* keyring_home = std::getenv("VELQUOR_KEYRING_HOME");
        const char* home = std::getenv("HOME");
        if (keyring_home == nullptr || home == nullptr || std::string(keyring_home) != home) {
            GTEST_SKIP() << "not inside scripts/with-keyring; the user's keyring is left alone";
        }
        bus_already_used = true;
    }

    // A schema of its own per test keeps tests apart in the shared keyring.
    SecretServiceStore store_{unique_schema_name()};
};

TEST_F(SecretServiceCredentialStore, SavedCredentialsLoadBack) {
    const Credentials cases[] = {
        {"trader7", "s3cret"},
        {"bob@example.com", "pässwörd \u2014 with spaces, \"quotes\" and\ttabs"},
        {"trader7", "replaced"},
        {"x", ""},
    };
    for (const Credentials& c : cases) {
        SCOPED_TRACE(c.username);
        const auto saved = save_credentials(store_, c.username, c.password);
        ASSERT_TRUE(saved) << saved.error().display();
        const auto loaded = load_credentials(store_);
        ASSERT_TRUE(loaded) << loaded.error().display();
        EXPECT_EQ(loaded->username, c.username);
        EXPECT_EQ(loaded->password, c.password);
    }
}

TEST_F(SecretServiceCredentialStore, NothingStoredGivesTheNoCredentialsHint) {
    const auto read = store_.read_secret("velquor", "username");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, Kind::NoEntry) << read.error().message;

    const auto loaded = load_credentials(store_);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, CoreError::Kind::Configuration);
    const std::string& message = loaded.error().message;
    EXPECT_TRUE(message.starts_with("Failed to load credentials: ")) << message;
    EXPECT_TRUE(message.ends_with(
        " \u2014 No credentials saved. Open Settings and enter your broker username/password."))
        << message;
}

TEST_F(SecretServiceCredentialStore, MissingPasswordIsReportedWithoutHint) {
    ASSERT_TRUE(store_.write_secret("velquor", "username", "trader7"));
    const auto loaded = load_credentials(store_);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().message.starts_with("Failed to load password from keyring: "))
        << loaded.error().message;
    EXPECT_EQ(loaded.error().message.find("\u2014"), std::string::npos) << loaded.error().message;
}

TEST_F(SecretServiceCredentialStore, SecretsAreKeptApartByServiceEntryAndSchema) {
    ASSERT_TRUE(store_.write_secret("svc-a", "one", "a1"));
    ASSERT_TRUE(store_.write_secret("svc-a", "two", "a2"));
    ASSERT_TRUE(store_.write_secret("svc-b", "one", "b1"));

    EXPECT_EQ(store_.read_secret("svc-a", "one").value_or("<error>"), "a1");
    EXPECT_EQ(store_.read_secret("svc-a", "two").value_or("<error>"), "a2");
    EXPECT_EQ(store_.read_secret("svc-b", "one").value_or("<error>"), "b1");
    const auto absent = store_.read_secret("svc-b", "two");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().kind, Kind::NoEntry);

    SecretServiceStore other_schema(unique_schema_name());
    const auto foreign = other_schema.read_secret("svc-a", "one");
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().kind, Kind::NoEntry);
}

TEST_F(SecretServiceCredentialStore, NulInSecretIsRefusedNotTruncated) {
    const auto written = store_.write_secret("velquor", "password", std::string("ab\0cd", 5));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, Kind::Other);
    const auto read = store_.read_secret("velquor", "password");
    ASSERT_FALSE(read) << "something was stored";
    EXPECT_EQ(read.error().kind, Kind::NoEntry);
}

TEST_F(SecretServiceCredentialStore, ThreadsMayUseOneStoreAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 5;
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &failures] {
            const std::string entry = fmt::format("entry-{}", t);
            for (int round = 0; round < kRounds; ++round) {
                const std::string value = fmt::format("value-{}-{}", t, round);
                const auto written = store_.write_secret("velquor", entry, value);
                const auto read = store_.read_secret("velquor", entry);
                if (!written || !read || *read != value) {
                    failures[t] = fmt::format("{} round {}: {}", entry, round,
                                              !written ? written.error().message
                                              : !read  ? read.error().message
                                                       : "read back " + *read);
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& failure : failures) {
        EXPECT_EQ(failure, "");
    }
}

// The only test that uses the application's own store and schema: migration from a file
// lands in items that any Secret Service client finds under service "velquor".
TEST_F(SecretServiceCredentialStore, MigrationFillsTheVelquorItems) {
    TempDir dir;
    const std::filesystem::path path = dir / "config.toml";
    std::ofstream(path) << "[broker]\nbase_url = \"https://dx.example\"\n"
                           "username = \"migrated-user\"\npassword = \"migrated-pass\"\n";
    auto config = load(path);
    ASSERT_TRUE(config) << config.error().display();

    migrate_credentials(*config, path, default_credential_store());

    std::stringstream rewritten;
    rewritten << std::ifstream(path).rdbuf();
    EXPECT_EQ(rewritten.str().find("username"), std::string::npos) << rewritten.str();
    EXPECT_EQ(rewritten.str().find("password"), std::string::npos) << rewritten.str();
    const auto loaded = load_credentials(default_credential_store());
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_EQ(*loaded, (Credentials{"migrated-user", "migrated-pass"}));

    if (!program_available("secret-tool")) {
        GTEST_SKIP() << "secret-tool (libsecret-tools) is not installed";
    }
    // Other tests keep items with these attributes too, under schema names of their own.
    const std::string lookup =
        fmt::format("secret-tool lookup xdg:schema {} service velquor entry ",
                    SecretServiceStore::kSchemaName);
    EXPECT_EQ(command_output(lookup + "username"), "migrated-user");
    EXPECT_EQ(command_output(lookup + "password"), "migrated-pass");
}

// Every operation fails quickly with the no-store kind, and loading shows the no-store hint.
void expect_no_store(CredentialStore& store) {
    const auto started = std::chrono::steady_clock::now();

    const auto read = store.read_secret("velquor", "username");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, Kind::NoStore) << read.error().message;
    const auto written = store.write_secret("velquor", "username", "u");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, Kind::NoStore) << written.error().message;

    const auto loaded = load_credentials(store);
    ASSERT_FALSE(loaded);
    const std::string& message = loaded.error().message;
    EXPECT_TRUE(message.starts_with("Failed to load credentials: ")) << message;
    EXPECT_TRUE(message.ends_with(std::string(" \u2014 ") + std::string(kNoStoreHint))) << message;
    const auto saved = save_credentials(store, "u", "p");
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().message.starts_with("Failed to save username to keyring: "))
        << saved.error().message;

    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(SecretServiceCredentialStoreUnreachable, NoSessionBusAndNoneIsLaunched) {
    // GLib's last resort without a bus address is running dbus-launch from PATH; a stand-in
    // that leaves a mark shows whether anything tried.
    TempDir dir;
    const std::filesystem::path mark = dir / "dbus-launch-ran";
    const std::filesystem::path fake = dir / "dbus-launch";
    std::ofstream(fake) << "#!/bin/sh\ntouch '" << mark.string() << "'\nexit 1\n";
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const ScopedEnv search_path("PATH",
                                dir.path().string() + ":" + (path ? path : "/usr/bin:/bin"));
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const ScopedEnv runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    // GLib autolaunches only when some X display is named; no X server is needed for that.
    const ScopedEnv display("DISPLAY", ":99");

    SecretServiceStore store(unique_schema_name());
    expect_no_store(store);
    EXPECT_FALSE(std::filesystem::exists(mark)) << "a session bus launch was attempted";
}

TEST(SecretServiceCredentialStoreUnreachable, BusAddressWithNothingListening) {
    if (bus_already_used) {
        GTEST_SKIP() << "this process already holds a session bus connection; run under ctest";
    }
    TempDir dir;
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS",
                            "unix:path=" + (dir / "no-bus-here").string());
    bus_already_used = true;
    SecretServiceStore store(unique_schema_name());
    expect_no_store(store);
}

// A private dbus-daemon that can start no services, so no Secret Service provider ever
// appears on it. Stopped (and reaped) when the object goes.
class BusWithoutProviders {
public:
    explicit BusWithoutProviders(const TempDir& dir) {
        const std::filesystem::path config = dir / "bus.conf";
        std::ofstream(config) << fmt::format(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir={}</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n",
            dir.path().string());

        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end may itself be descriptor 3: close it before the write end moves there.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        if (fds[1] != 3) {
            posix_spawn_file_actions_addclose(&actions, fds[1]);
        }
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string config_arg = "--config-file=" + config.string();
        const char* argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--nopidfile",
                              "--print-address=3", nullptr};
        const int spawned = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr,
                                           const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            address_ += c;
        }
        ::close(fds[0]);
    }

    ~BusWithoutProviders() { stop(); }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    BusWithoutProviders(const BusWithoutProviders&) = delete;
    BusWithoutProviders& operator=(const BusWithoutProviders&) = delete;

    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

TEST(SecretServiceCredentialStoreUnreachable, BusWithoutSecretServiceProvider) {
    if (bus_already_used) {
        GTEST_SKIP() << "this process already holds a session bus connection; run under ctest";
    }
    if (!program_available("dbus-daemon")) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    TempDir dir;
    BusWithoutProviders bus(dir);
    ASSERT_FALSE(bus.address().empty()) << "the private dbus-daemon did not start";
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    bus_already_used = true;
    SecretServiceStore store(unique_schema_name());
    expect_no_store(store);

    // The bus going away must neither end this process nor change the kind of failure.
    bus.stop();
    expect_no_store(store);
}

}  // namespace
}  // namespace velquor

#endif  // _WIN32
