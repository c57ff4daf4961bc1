/*
 * Moves the broker login between memory and the credential store passed in, turning store failures
 * into configuration errors. Saving and loading share one service name and entry names, so each
 * finds what the other wrote. Migration builds on saving and rewrites the configuration file only
 * after both store writes succeed.
 */
#include "credentials/credentials.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

namespace velquor {

namespace {

std::string_view hint_for(CredentialError::Kind kind) {
    switch (kind) {
        case CredentialError::Kind::NoEntry:
            return kNoCredentialsHint;
        case CredentialError::Kind::NoStore:
            return kNoStoreHint;
        case CredentialError::Kind::Other:
            break;
    }
    // Reached by `Other`, which breaks out of the switch instead of returning a hint there.
    return kKeyringServiceHint;
}

}  // namespace

Result<void> save_credentials(CredentialStore& store, std::string_view username,
                              std::string_view password) {
    if (auto written = store.write_secret(kCredentialService, kUsernameEntry, username);
        !written) {
        return fail(CoreError::configuration(
            fmt::format("Failed to save username to keyring: {}", written.error().message)));
    }
    // Nothing is rolled back if this write fails: the new user name stays stored, and a repeated
    // call overwrites it.
    if (auto written = store.write_secret(kCredentialService, kPasswordEntry, password);
        !written) {
        return fail(CoreError::configuration(
            fmt::format("Failed to save password to keyring: {}", written.error().message)));
    }
    return {};
}

Result<Credentials> load_credentials(CredentialStore& store) {
    auto username = store.read_secret(kCredentialService, kUsernameEntry);
    if (!username) {
        return fail(CoreError::configuration(
            fmt::format("Failed to load credentials: {} \u2014 {}", username.error().message,
                        hint_for(username.error().kind))));
    }
    auto password = store.read_secret(kCredentialService, kPasswordEntry);
    if (!password) {
        return fail(CoreError::configuration(
            fmt::format("Failed to load password from keyring: {}", password.error().message)));
    }
    return Credentials{std::move(*username), std::move(*password)};
}

void migrate_credentials(Config& config, const std::filesystem::path& path,
                         CredentialStore& store) {
    // Exchanging empties both fields before any early return, so a later save of this config
    // cannot write them back.
    const std::optional<std::string> username = std::exchange(config.broker.username, {});
    const std::optional<std::string> password = std::exchange(config.broker.password, {});
    if (!username || !password || username->empty() || password->empty()) {
        return;
    }
    // On failure the file is left untouched and still holds the login, so the next start can
    // retry.
    if (!save_credentials(store, *username, *password)) {
        return;
    }
    // A failed rewrite leaves the old file; the next start migrates it again.
    (void)save(config, path);
}

}  // namespace velquor
