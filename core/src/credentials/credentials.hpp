#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "broker/result.hpp"
#include "config/config.hpp"
#include "credentials/credential_store.hpp"

// The broker user name and password live in the credential store, never in the
// configuration file. These functions keep no state and may be called from any thread.
namespace velquor {

/// The service both entries are stored under.
inline constexpr std::string_view kCredentialService = "velquor";
inline constexpr std::string_view kUsernameEntry = "username";
inline constexpr std::string_view kPasswordEntry = "password";

/// Hints appended to a failed read of the user name, one per kind of store failure.
inline constexpr std::string_view kNoCredentialsHint =
    "No credentials saved. Open Settings and enter your broker username/password.";
inline constexpr std::string_view kNoStoreHint =
    "No credential store backend is available. On Linux a Secret Service provider (such as "
    "gnome-keyring-daemon or KeePassXC) must be running on the D-Bus session bus.";
inline constexpr std::string_view kKeyringServiceHint =
    "Check that your OS keyring service is running.";

struct Credentials {
    std::string username;
    std::string password;

    bool operator==(const Credentials&) const = default;
};

/// Stores the user name, then the password. A failed user name write stops before the
/// password. Errors are `Configuration`: "Failed to save {username|password} to keyring: {error}".
Result<void> save_credentials(CredentialStore& store, std::string_view username,
                              std::string_view password);

/// Reads the user name, then the password. A failed user name read is `Configuration`
/// "Failed to load credentials: {error} — {hint}" with a hint chosen by the kind of failure;
/// a failed password read is `Configuration` "Failed to load password from keyring: {error}".
Result<Credentials> load_credentials(CredentialStore& store);

/// Start-up move of plain-text credentials out of a loaded configuration. `username` and
/// `password` are always cleared from `config.broker`. When both were present and non-empty
/// they are saved to `store` and, if that worked, `config` is saved to `path`, which drops
/// the two keys from the file. Failures are ignored: the program starts either way.
void migrate_credentials(Config& config, const std::filesystem::path& path,
                         CredentialStore& store);

}  // namespace velquor
