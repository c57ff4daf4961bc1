#include "ibkr/backend_state.hpp"

#include <utility>

namespace velquor::ibkr {

BackendState::BackendState(std::shared_ptr<tws::Connection> client, std::string account)
    : client_(std::move(client)), account_(std::move(account)) {
    // TWS reports each position a fill moves: the poller reads them at once instead of at its
    // next round. Whoever takes the client closes it, which ends the reader that calls this
    // before the state can go.
    if (client_) {
        client_->set_positions_listener([this] { request_positions(); });
    }
}

BackendState::~BackendState() {
    if (client_) {
        client_->set_positions_listener({});
    }
}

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
