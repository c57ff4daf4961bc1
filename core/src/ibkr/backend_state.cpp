#include "ibkr/backend_state.hpp"

#include <utility>

namespace velquor::ibkr {

BackendState::BackendState(std::shared_ptr<tws::Connection> client, std::string account)
    : client_(std::move(client)), account_(std::move(account)) {}

Result<std::shared_ptr<tws::Connection>> BackendState::client() const {
    std::lock_guard lock(client_mutex_);
    if (!client_) {
        return fail(CoreError::configuration("IBKR client disconnected"));
    }
    return client_;
}

std::shared_ptr<tws::Connection> BackendState::take_client() {
    std::lock_guard lock(client_mutex_);
    return std::exchange(client_, nullptr);
}

std::string BackendState::account() const {
    std::lock_guard lock(account_mutex_);
    return account_;
}

void BackendState::set_account(std::string_view account) {
    std::lock_guard lock(account_mutex_);
    account_ = std::string(account);
}

}  // namespace velquor::ibkr
