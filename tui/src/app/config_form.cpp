/*
 * Turns a configuration and the stored credentials into the text the configuration popup edits,
 * with empty strings for optional values that are absent.
 */
#include "app/config_form.hpp"

#include "credentials/credentials.hpp"

namespace velquor::app {

ConfigForm fill_config_form(const Config& config, CredentialStore& store) {
    ConfigForm form;
    form.broker_type = config.broker.broker_type;
    form.base_url = config.broker.base_url;
    if (auto credentials = load_credentials(store)) {
        form.username = std::move(credentials->username);
        form.password = std::move(credentials->password);
    }
    // An absent gateway and an empty one look the same in the form.
    form.gateway_address = config.broker.gateway_address.value_or("");
    if (config.broker.client_id) {
        form.client_id = std::to_string(*config.broker.client_id);
    }
    // Without an account section `allow_live` keeps its default, false.
    if (config.account) {
        form.account = config.account->id.value_or("");
        form.allow_live = config.account->allow_live;
    }
    form.debug_log = config.tui.debug_log.value_or("");
    return form;
}

}  // namespace velquor::app
