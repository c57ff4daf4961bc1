#pragma once

#include <string>

#include "config/config.hpp"
#include "credentials/credential_store.hpp"

namespace velquor::app {

/// The configuration popup's form. Fields by number: 0 broker, 1 URL, 2 username,
/// 3 password, 4 gateway, 5 client id, 6 account, 7 allow live, 8 debug log.
struct ConfigForm {
    std::string base_url;
    std::string username;
    std::string password;
    std::string gateway_address;
    std::string client_id;
    std::string account;
    std::string debug_log;
    std::string message;
    BrokerType broker_type = BrokerType::DxTrade;
    bool allow_live = false;
    int field = 0;

    bool operator==(const ConfigForm&) const = default;
};

/// The form for `config`, with the user name and password from `store` (both empty when
/// they cannot be loaded), focus on field 0 and no message.
ConfigForm fill_config_form(const Config& config, CredentialStore& store);

}  // namespace velquor::app
