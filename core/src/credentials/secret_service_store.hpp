#pragma once

#include <string>
#include <string_view>

#include "credentials/credential_store.hpp"

namespace velquor {

/// The freedesktop Secret Service (gnome-keyring-daemon, KeePassXC, ...) on the D-Bus session
/// bus, through libsecret. Each secret is an item of the default collection carrying the
/// attributes `service` and `entry`. Without a reachable session bus, or with no Secret
/// Service provider on it, operations fail at once with `NoStore`; no bus is ever launched.
/// Calls block on D-Bus round trips and may be made from any thread.
class SecretServiceStore final : public CredentialStore {
public:
    /// The schema name the application's items carry.
    static constexpr std::string_view kSchemaName = "org.velquor.Credential";

    /// Items are matched on `schema_name` as well, so stores with different schema names
    /// never see each other's items (tests use this to keep runs apart).
    explicit SecretServiceStore(std::string schema_name = std::string(kSchemaName));

    CredentialResult<void> write_secret(std::string_view service, std::string_view entry,
                                        std::string_view secret) override;
    CredentialResult<std::string> read_secret(std::string_view service,
                                              std::string_view entry) override;

private:
    std::string schema_name_;
};

}  // namespace velquor
