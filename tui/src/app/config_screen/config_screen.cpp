/*
 * Applies key presses to the configuration popup's form and, on Enter, carries the form over into
 * the configuration and its file. Typing, toggling and Tab change `app.config_form` alone, so Esc
 * can leave the popup without undoing anything. A save handles the broker part first, then the
 * account, the debug log and the file. An empty required address, a credential store error or a
 * failed file write keeps the popup open with a message.
 */
#include "app/config_screen/config_screen.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "app/text_input.hpp"
#include "credentials/credentials.hpp"
#include "diag/debug_log.hpp"

namespace velquor::app {
namespace {

using term::Key;

constexpr int kBroker = 0;
constexpr int kUrl = 1;
constexpr int kUsername = 2;
constexpr int kPassword = 3;
constexpr int kGateway = 4;
constexpr int kClientId = 5;
constexpr int kAccount = 6;
constexpr int kAllowLive = 7;
constexpr int kDebugLog = 8;

// Tab skips a field that is not listed for the chosen broker. Both cycles contain `kBroker`, the
// one field where the broker changes, so the focus is still in the cycle after a switch.
constexpr std::array<int, 7> kDxTradeCycle = {kBroker, kUrl,       kUsername, kPassword,
                                              kAccount, kAllowLive, kDebugLog};
constexpr std::array<int, 6> kIbkrCycle = {kBroker,  kGateway,    kClientId,
                                           kAccount, kAllowLive, kDebugLog};

// Null for the two choice rows and for unknown numbers. The Backspace branch dereferences the
// result unchecked, so it has to rule out the choice rows first.
std::string* text_field(ConfigForm& form, int field) {
    switch (field) {
        case kUrl:
            return &form.base_url;
        case kUsername:
            return &form.username;
        case kPassword:
            return &form.password;
        case kGateway:
            return &form.gateway_address;
        case kClientId:
            return &form.client_id;
        case kAccount:
            return &form.account;
        case kDebugLog:
            return &form.debug_log;
        default:
            return nullptr;
    }
}

// Does nothing on a text row, which lets Left and Right call it whatever field has the focus.
void toggle(ConfigForm& form) {
    if (form.field == kBroker) {
        form.broker_type =
            form.broker_type == BrokerType::DxTrade ? BrokerType::Ibkr : BrokerType::DxTrade;
    } else if (form.field == kAllowLive) {
        form.allow_live = !form.allow_live;
    }
}

void type_character(ConfigForm& form, char32_t ch) {
    if (form.field == kBroker || form.field == kAllowLive) {
        if (ch == U' ') {
            toggle(form);
        }
        return;
    }
    // A minus sign cannot be typed; a negative id gets into the field only when the form is filled
    // from the configuration.
    if (form.field == kClientId && !(ch >= U'0' && ch <= U'9')) {
        return;
    }
    if (std::string* text = text_field(form, form.field)) {
        append_utf8(*text, ch);
    }
}

// Writes the broker part of the form into the configuration; an error text stops the save.
std::optional<std::string> apply_broker(App& app, const ConfigForm& form) {
    BrokerConfig& broker = app.config.broker;
    if (form.broker_type == BrokerType::Ibkr) {
        const std::string gateway = trim(form.gateway_address);
        if (gateway.empty()) {
            return "Gateway address is required";
        }
        broker.broker_type = BrokerType::Ibkr;
        broker.gateway_address = gateway;
        // Text that is no 32-bit number, such as "2147483648" or an empty field, leaves the id
        // absent and does not stop the save.
        broker.client_id = parse_int32(trim(form.client_id));
        broker.base_url.clear();
        return std::nullopt;
    }
    const std::string url = trim(form.base_url);
    if (url.empty()) {
        return "URL is required";
    }
    // The store can fail, so it is written before the broker section changes. User name and
    // password go in untrimmed, as spaces may belong to them.
    if (app.services.credentials != nullptr) {
        if (auto saved = save_credentials(*app.services.credentials, form.username, form.password);
            !saved) {
            return "Keyring error: " + saved.error().display();
        }
    }
    broker.broker_type = BrokerType::DxTrade;
    broker.base_url = url;
    broker.gateway_address.reset();
    broker.client_id.reset();
    return std::nullopt;
}

// A failure in the broker step returns before `app.config` has changed. A failed file write comes
// last, so the new values then stay in memory while the popup remains open.
void save_form(App& app) {
    ConfigForm& form = app.config_form;
    if (auto failure = apply_broker(app, form)) {
        form.message = std::move(*failure);
        return;
    }
    const std::string account = trim(form.account);
    AccountConfig section;
    if (!account.empty()) {
        section.id = account;
    }
    section.allow_live = form.allow_live;
    app.config.account = section;

    const std::string debug_log = trim(form.debug_log);
    // The result of opening the log is dropped: a path that cannot be opened is still saved.
    if (!debug_log.empty()) {
        app.config.tui.debug_log = debug_log;
        (void)open_debug_log(debug_log);
    } else {
        app.config.tui.debug_log.reset();
    }

    if (auto saved = save(app.config); !saved) {
        form.message = "Save error: " + saved.error().display();
        return;
    }
    app.mode = Mode::Main;
    app.status = app.broker ? "Config saved — reconnect to apply" : "Config saved";
}

}  // namespace

int next_config_field(BrokerType broker_type, int field, bool backwards) {
    // The two arrays differ in length and therefore in type; the span gives them a common one.
    const std::span<const int> cycle = broker_type == BrokerType::Ibkr
                                           ? std::span<const int>(kIbkrCycle)
                                           : std::span<const int>(kDxTradeCycle);
    const auto it = std::find(cycle.begin(), cycle.end(), field);
    if (it == cycle.end()) {
        return cycle.front();  // a field of the other broker's cycle: start over
    }
    const auto index = static_cast<std::size_t>(it - cycle.begin());
    // Adding the size before taking 1 off keeps the unsigned index from wrapping below zero:
    // backwards from index 0 of six fields gives (0 + 6 − 1) % 6 = 5, the debug log.
    const std::size_t next =
        backwards ? (index + cycle.size() - 1) % cycle.size() : (index + 1) % cycle.size();
    return cycle[next];
}

void handle_config_key(App& app, const term::KeyEvent& key) {
    ConfigForm& form = app.config_form;
    switch (key.code.key) {
        case Key::Esc:
            app.mode = Mode::Main;
            break;
        case Key::Char:
            type_character(form, key.code.ch);
            break;
        case Key::Backspace:
            if (form.field != kBroker && form.field != kAllowLive) {
                pop_utf8(*text_field(form, form.field));
            }
            break;
        case Key::Left:
        case Key::Right:
            toggle(form);
            break;
        case Key::Tab:
            form.field = next_config_field(
                form.broker_type, form.field,
                term::has_modifier(key.modifiers, term::KeyModifiers::Shift));
            // Moving the focus is what clears an old message; typing leaves it standing.
            form.message.clear();
            break;
        case Key::Enter:
            save_form(app);
            break;
        default:
            break;
    }
}

}  // namespace velquor::app
