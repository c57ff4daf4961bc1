#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "credentials/credential_store.hpp"

namespace velquor {

/// A credential store in memory, for tests of the code that uses one. Reads of a pair never
/// written fail with `NoEntry`; `fail_writes` and `fail_reads` make chosen entries fail with
/// any kind of error. Safe to call from any thread.
class MemoryCredentialStore final : public CredentialStore {
public:
    CredentialResult<void> write_secret(std::string_view service, std::string_view entry,
                                        std::string_view secret) override {
        std::lock_guard lock(mutex_);
        if (auto failure = find(write_failures_, entry)) {
            return std::unexpected(*failure);
        }
        secrets_[{std::string(service), std::string(entry)}] = std::string(secret);
        return {};
    }

    CredentialResult<std::string> read_secret(std::string_view service,
                                              std::string_view entry) override {
        std::lock_guard lock(mutex_);
        if (auto failure = find(read_failures_, entry)) {
            return std::unexpected(*failure);
        }
        const auto found = secrets_.find({std::string(service), std::string(entry)});
        if (found == secrets_.end()) {
            return std::unexpected(CredentialError{
                CredentialError::Kind::NoEntry,
                "no secret for entry \"" + std::string(entry) + "\" of service \"" +
                    std::string(service) + "\" in memory"});
        }
        return found->second;
    }

    /// Every later write of `entry` (under any service) fails with `error`; nothing is stored.
    void fail_writes(std::string entry, CredentialError error) {
        std::lock_guard lock(mutex_);
        write_failures_[std::move(entry)] = std::move(error);
    }

    /// Every later read of `entry` (under any service) fails with `error`.
    void fail_reads(std::string entry, CredentialError error) {
        std::lock_guard lock(mutex_);
        read_failures_[std::move(entry)] = std::move(error);
    }

    /// What is stored for (`service`, `entry`), bypassing injected failures.
    std::optional<std::string> stored(std::string_view service, std::string_view entry) const {
        std::lock_guard lock(mutex_);
        const auto found = secrets_.find({std::string(service), std::string(entry)});
        if (found == secrets_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    /// How many (service, entry) pairs hold a secret.
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return secrets_.size();
    }

private:
    using Failures = std::map<std::string, CredentialError, std::less<>>;

    static std::optional<CredentialError> find(const Failures& failures, std::string_view entry) {
        const auto found = failures.find(entry);
        if (found == failures.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> secrets_;
    Failures write_failures_;
    Failures read_failures_;
};

}  // namespace velquor
