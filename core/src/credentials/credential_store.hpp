#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velquor {

/// Why a credential store operation failed, with the store's own error text.
struct CredentialError {
    enum class Kind {
        NoEntry,  // nothing is stored under that service and entry
        NoStore,  // no credential store can be reached on this machine
        Other,
    };

    Kind kind = Kind::Other;
    std::string message;

    bool operator==(const CredentialError&) const = default;
};

template <class T>
using CredentialResult = std::expected<T, CredentialError>;

/// The operating system's credential store: one secret per (service, entry) pair. Secrets are
/// plain text. Implementations keep no per-call state and may be called from any thread.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    /// Stores `secret` for (`service`, `entry`), replacing what was stored there before.
    virtual CredentialResult<void> write_secret(std::string_view service, std::string_view entry,
                                                std::string_view secret) = 0;

    /// The secret stored for (`service`, `entry`); `NoEntry` when there is none.
    virtual CredentialResult<std::string> read_secret(std::string_view service,
                                                      std::string_view entry) = 0;
};

/// The platform's store, shared by the whole process: the freedesktop Secret Service on
/// Linux. Lives until exit.
CredentialStore& default_credential_store();

}  // namespace velquor
