/*
 * Drives the configuration popup through key presses and checks the form, the configuration in
 * memory, the credential store and the written file. The fixture points APPDATA at a temporary
 * directory, so saves to the default file land there. A test sets up `app->config` first and then
 * calls `open`, because opening fills the form from the configuration; edits made to the
 * configuration later would not show in the form. `FormFilling` goes around the keys and calls
 * `fill_config_form` directly.
 */
#include "app/config_screen/config_screen.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace velquor::app {
namespace {

using namespace testing_support;
using term::Key;
using term::KeyModifiers;
using velquor::testing_support::ScopedEnv;
using velquor::testing_support::TempDir;

constexpr int kBroker = 0;
constexpr int kUrl = 1;
constexpr int kGateway = 4;
constexpr int kClientId = 5;
constexpr int kAllowLive = 7;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ConfigScreenTest : public AppFixture {
protected:
    ConfigScreenTest() {
        // Known values in the store let the tests tell credentials that were left alone from ones
        // that were overwritten.
        EXPECT_TRUE(store.write_secret("velquor", "username", "stored-user"));
        EXPECT_TRUE(store.write_secret("velquor", "password", "stored-pass"));
    }

    // Opens the popup from the main screen, as the trader does.
    void open(BrokerType type) {
        // The type has to be set before the key press, since Esc on the main screen opens the
        // popup and fills the form from the configuration.
        app->config.broker.broker_type = type;
        app->mode = Mode::Main;
        press(key(Key::Esc));
        ASSERT_EQ(app->mode, Mode::ConfigEdit);
        ASSERT_EQ(form().field, kBroker);
    }

    // Empties the focused text field.
    void clear_field() {
        // Far more presses than the tests' texts have characters; the surplus ones must leave an
        // empty field empty.
        for (int i = 0; i < 256; ++i) {
            press(key(Key::Backspace));
        }
    }

    // Moves the focus forwards until `field` has it.
    void focus(int field) {
        // Nine presses exceed the longer cycle's seven fields. For a field outside the current
        // cycle the loop therefore ends and the assertion fails, where an open-ended loop would
        // hang.
        for (int i = 0; i < 9 && form().field != field; ++i) {
            press(key(Key::Tab));
        }
        ASSERT_EQ(form().field, field);
    }

    ConfigForm& form() { return app->config_form; }
    std::filesystem::path default_file() const {
        return appdata_.path() / "velquor" / "config.toml";
    }

    // `env_` takes the directory's path in its initializer, so it must stay declared after
    // `appdata_`.
    TempDir appdata_;
    ScopedEnv env_{"APPDATA", appdata_.path().string()};
};

TEST_F(ConfigScreenTest, FocusCyclesDependOnTheBroker) {
    const struct {
        const char* name;
        BrokerType type;
        bool backwards;
        std::vector<int> fields;
    } cases[] = {
        {"IBKR forwards", BrokerType::Ibkr, false, {4, 5, 6, 7, 8, 0}},
        {"IBKR backwards", BrokerType::Ibkr, true, {8, 7, 6, 5, 4, 0}},
        {"dxTrade forwards", BrokerType::DxTrade, false, {1, 2, 3, 6, 7, 8, 0}},
        {"dxTrade backwards", BrokerType::DxTrade, true, {8, 7, 6, 3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.type);
        std::vector<int> seen;
        // There are as many presses as the cycle has fields, so the closing 0 in each list shows
        // that the focus comes back round to the broker.
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            press(key(Key::Tab, c.backwards ? KeyModifiers::Shift : KeyModifiers::None));
            seen.push_back(form().field);
        }
        EXPECT_EQ(seen, c.fields);
    }
}

TEST_F(ConfigScreenTest, SwitchingTheBrokerSwitchesTheCycle) {
    open(BrokerType::Ibkr);
    press(key(Key::Tab));
    EXPECT_EQ(form().field, kGateway);
    // Shift+Tab goes from the gateway back to the broker row, where the space switches the broker;
    // on the gateway row it would be typed as text.
    press(key(Key::Tab, KeyModifiers::Shift));
    press(ch(U' '));
    EXPECT_EQ(form().broker_type, BrokerType::DxTrade);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        press(key(Key::Tab));
        seen.push_back(form().field);
    }
    // 4 and 5, the gateway and the client id, are skipped now that the other cycle applies.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 6}));
}

TEST_F(ConfigScreenTest, KeysOnChoiceRows) {
    open(BrokerType::DxTrade);
    // On a choice row a letter and Backspace do nothing; space, Left and Right toggle it.
    press({ch(U'i'), key(Key::Backspace)});
    EXPECT_EQ(form().broker_type, BrokerType::DxTrade);
    press(ch(U' '));
    EXPECT_EQ(form().broker_type, BrokerType::Ibkr);
    press(key(Key::Left));
    EXPECT_EQ(form().broker_type, BrokerType::DxTrade);
    press(key(Key::Right));
    EXPECT_EQ(form().broker_type, BrokerType::Ibkr);

    focus(kAllowLive);
    press({ch(U'y'), key(Key::Backspace)});
    EXPECT_FALSE(form().allow_live);
    press(ch(U' '));
    EXPECT_TRUE(form().allow_live);
    press(key(Key::Left));
    EXPECT_FALSE(form().allow_live);
    // The toggles on this row must not reach the broker, which the same keys change on row 0.
    EXPECT_EQ(form().broker_type, BrokerType::Ibkr);
}

TEST_F(ConfigScreenTest, KeysOnTextRows) {
    open(BrokerType::DxTrade);
    focus(kUrl);
    type("ab c");
    press(ch(U'ü'));
    // On a text row the arrows neither toggle a choice nor move an insertion point: the text stays
    // as it is and typing goes on at its end.
    press({key(Key::Left), key(Key::Right)});
    EXPECT_EQ(form().base_url, "ab cü");
    // `ü` is two bytes in UTF-8, and one Backspace has to remove both.
    press(key(Key::Backspace));
    EXPECT_EQ(form().base_url, "ab c");
    EXPECT_EQ(form().broker_type, BrokerType::DxTrade);

    open(BrokerType::Ibkr);
    focus(kClientId);
    // The letters, the space and the minus sign are refused one by one, so "1a2 3-x" leaves "123".
    type("1a2 3-x");
    EXPECT_EQ(form().client_id, "123");
    press(key(Key::Backspace));
    EXPECT_EQ(form().client_id, "12");
}

TEST_F(ConfigScreenTest, TabEmptiesTheMessage) {
    open(BrokerType::DxTrade);
    // Enter with an empty URL is the quickest way to get a message into the form.
    press(key(Key::Enter));
    ASSERT_EQ(form().message, "URL is required");
    press(key(Key::Tab));
    EXPECT_EQ(form().message, "");
}

TEST_F(ConfigScreenTest, IbkrSaveWritesGatewayAndClientId) {
    // A 32-bit id goes up to 2147483647. One more, or a longer number, is saved as no id at all,
    // with no message.
    const struct {
        const char* typed;
        std::optional<std::int32_t> saved;
    } cases[] = {
        {"99999999999", std::nullopt}, {"2147483648", std::nullopt}, {"", std::nullopt}, {"17", 17},
        {"2147483647", 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh configuration keeps one case's id out of the next. The old URL is there to show
        // that an IBKR save empties it.
        app->config = Config{};
        app->config.broker.base_url = "https://old.example";
        open(BrokerType::Ibkr);
        focus(kGateway);
        // The spaces around the address must be gone from the saved value.
        type(" 10.0.0.5:4002 ");
        press(key(Key::Tab));
        type(c.typed);
        // Two Tabs lead from the client id (5) over the account (6) to allow live (7).
        press({key(Key::Tab), key(Key::Tab), ch(U' ')});  // Allow live: Yes
        press(key(Key::Enter));
        EXPECT_EQ(form().message, "");
        EXPECT_EQ(app->mode, Mode::Main);
        EXPECT_EQ(app->status, "Config saved");
        const BrokerConfig expected{BrokerType::Ibkr, "",           std::string("10.0.0.5:4002"),
                                    c.saved,          std::nullopt, std::nullopt};
        EXPECT_EQ(app->config.broker, expected);
        EXPECT_EQ(app->config.account, (AccountConfig{std::nullopt, true}));
        // Reading the file back must give the configuration held in memory, absent values
        // included.
        EXPECT_EQ(load(default_file()), app->config);
    }
    // The form carries the user name and password under IBKR too, but saving it must not write
    // them to the store.
    EXPECT_EQ(store.stored("velquor", "username"), "stored-user");
    EXPECT_EQ(store.stored("velquor", "password"), "stored-pass");
}

// The form takes no typed minus sign, so the "-5" put there by filling must come through an
// unedited save unchanged.
TEST_F(ConfigScreenTest, ANegativeClientIdSurvivesTheForm) {
    app->config.broker.gateway_address = "gw:4001";
    app->config.broker.client_id = -5;
    open(BrokerType::Ibkr);
    EXPECT_EQ(form().client_id, "-5");
    press(key(Key::Enter));
    EXPECT_EQ(app->config.broker.client_id, -5);
}

TEST_F(ConfigScreenTest, RequiredAddressesStopTheSaveAndChangeNothing) {
    const struct {
        const char* name;
        BrokerType type;
        int field;
        const char* typed;
        const char* message;
    } cases[] = {
        {"empty gateway", BrokerType::Ibkr, kGateway, "", "Gateway address is required"},
        {"gateway of spaces", BrokerType::Ibkr, kGateway, "  ", "Gateway address is required"},
        {"empty URL", BrokerType::DxTrade, kUrl, "", "URL is required"},
        {"URL of spaces", BrokerType::DxTrade, kUrl, "   ", "URL is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.type);
        focus(c.field);
        type(c.typed);
        // Allow live is changed as well, so a save that got past the refused address would show in
        // the account section.
        focus(kAllowLive);
        press(ch(U' '));
        const Config before = app->config;
        press(key(Key::Enter));
        EXPECT_EQ(form().message, c.message);
        EXPECT_EQ(app->mode, Mode::ConfigEdit);
        EXPECT_EQ(app->config, before);
        EXPECT_FALSE(std::filesystem::exists(default_file()));
    }
    // The URL is checked before the store is written, so a refused save leaves the credentials
    // alone.
    EXPECT_EQ(store.stored("velquor", "username"), "stored-user");
}

TEST_F(ConfigScreenTest, DxTradeSaveStoresCredentialsAndKeepsThemOutOfTheFile) {
    app->config.broker =
        BrokerConfig{BrokerType::Ibkr, "", std::string("gw:4001"), 3, std::nullopt, std::nullopt};
    // The refresh time, hotkeys and theme are not in the form; a save has to keep them.
    app->config.tui.refresh_ms = 250;
    app->config.hotkeys = {{1.0, std::nullopt, "F", "limit_buy"}};
    app->config.theme = "dark";
    // Copied before the popup opens; below, just the broker and account sections are replaced, so
    // a change anywhere else fails the comparison.
    Config expected = app->config;

    open(BrokerType::Ibkr);
    press(ch(U' '));
    focus(kUrl);
    type(" https://trade.example ");
    press(key(Key::Tab));
    // The stored user name is already in the field, and typing would append to it.
    clear_field();
    type(" bob ");
    press(key(Key::Tab));
    clear_field();
    type("Pa55 w0rd");
    press(key(Key::Tab));
    type("ACC-1 ");
    // Enter saves from any row; here the focus is still on the account.
    press(key(Key::Enter));

    EXPECT_EQ(form().message, "");
    EXPECT_EQ(app->status, "Config saved");
    expected.broker = BrokerConfig{BrokerType::DxTrade, "https://trade.example",
                                   std::nullopt,        std::nullopt,
                                   std::nullopt,        std::nullopt};
    expected.account = AccountConfig{std::string("ACC-1"), false};
    EXPECT_EQ(app->config, expected);
    // The credentials keep their spaces, while the URL and the account lose theirs.
    EXPECT_EQ(store.stored("velquor", "username"), " bob ");
    EXPECT_EQ(store.stored("velquor", "password"), "Pa55 w0rd");

    const std::string saved = read_file(default_file());
    EXPECT_NE(saved.find("https://trade.example"), std::string::npos) << saved;
    // Neither part of the password, nor the word itself as a key, nor the user name may appear in
    // the file's text.
    EXPECT_EQ(saved.find("Pa55"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("password"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("bob"), std::string::npos) << saved;
    EXPECT_EQ(load(default_file()), expected);
}

TEST_F(ConfigScreenTest, KeyringFailureLeavesConfigurationAndFileAsTheyWere) {
    app->config.broker.base_url = "https://old.example";
    // Saved first so that there is a file whose text can be compared after the failure.
    ASSERT_TRUE(save(app->config));
    const std::string file_before = read_file(default_file());
    const Config before = app->config;
    store.fail_writes("password", {CredentialError::Kind::Other, "The keyring is locked"});

    open(BrokerType::DxTrade);
    focus(kUrl);
    // Typed text goes to the end of the URL already in the field, so the form now differs from the
    // configuration.
    type("/new");
    focus(kAllowLive);
    press(ch(U' '));
    press(key(Key::Enter));
    EXPECT_EQ(form().message,
              "Keyring error: config error: Failed to save password to keyring: The keyring is "
              "locked");
    EXPECT_EQ(app->mode, Mode::ConfigEdit);
    EXPECT_EQ(app->config, before);
    EXPECT_EQ(read_file(default_file()), file_before);
}

TEST_F(ConfigScreenTest, SavedWhileConnectedAsksForAReconnect) {
    connect_fake();
    app->broker_label = "dxtrade";
    app->config.broker.base_url = "https://old.example";
    open(BrokerType::DxTrade);
    press(key(Key::Enter));
    EXPECT_EQ(app->status, "Config saved — reconnect to apply");
    EXPECT_EQ(app->mode, Mode::Main);
    EXPECT_EQ(app->broker, broker);
    // Saving neither disconnects nor sends anything: the same broker stays held, with no calls
    // recorded and its label unchanged.
    EXPECT_TRUE(broker->calls.empty());
    EXPECT_EQ(app->broker_label, "dxtrade");
}

// Starts from a configuration loaded from another path. That file must keep its text, and the
// edited values must appear in the default file.
TEST_F(ConfigScreenTest, SaveAlwaysWritesTheDefaultFile) {
    TempDir elsewhere;
    const auto given = elsewhere.path() / "given.toml";
    Config original;
    original.broker.base_url = "https://given.example";
    ASSERT_TRUE(save(original, given));
    const std::string given_before = read_file(given);
    auto loaded = load(given);
    ASSERT_TRUE(loaded);
    // The services are copied out of the old `App` before the assignment destroys it.
    app = std::make_unique<App>(make_app(*loaded, app->services));

    open(BrokerType::DxTrade);
    focus(kUrl);
    type("/v2");
    press(key(Key::Enter));
    EXPECT_EQ(app->status, "Config saved");
    EXPECT_EQ(read_file(given), given_before);
    const auto written = load(default_file());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->broker.base_url, "https://given.example/v2");
}

TEST_F(ConfigScreenTest, AFailedFileWriteKeepsTheNewValuesInMemory) {
    // Without APPDATA there is no default path, so the save fails at its last step, after the
    // configuration has taken the new values.
    ScopedEnv no_appdata("APPDATA", std::nullopt);
    open(BrokerType::DxTrade);
    focus(kUrl);
    type("https://new.example");
    press(key(Key::Enter));
    EXPECT_EQ(form().message, "Save error: config error: Cannot determine APPDATA directory");
    EXPECT_EQ(app->mode, Mode::ConfigEdit);
    EXPECT_EQ(app->config.broker.base_url, "https://new.example");
    // The account section is created even when its field is empty, with no id and live trading
    // off.
    EXPECT_EQ(app->config.account, (AccountConfig{std::nullopt, false}));
}

TEST_F(ConfigScreenTest, DebugLogPathIsSavedAndOpenedAtOnce) {
    TempDir logs;
    // The test does not create `sub`; opening the log has to.
    const auto log = logs.path() / "sub" / "debug.log";
    // A dxTrade save is refused without a URL, so one is needed to get as far as the debug log.
    app->config.broker.base_url = "https://old.example";
    open(BrokerType::DxTrade);
    focus(8);
    type(" " + log.string() + " ");
    press(key(Key::Enter));
    EXPECT_EQ(app->config.tui.debug_log, log.string());
    EXPECT_TRUE(std::filesystem::exists(log));

    open(BrokerType::DxTrade);
    focus(8);
    clear_field();
    press(key(Key::Enter));
    // An emptied field removes the setting and does not save an empty path.
    EXPECT_EQ(app->config.tui.debug_log, std::nullopt);
}

TEST_F(ConfigScreenTest, EscClosesWithoutSavingAndTheNextOpeningStartsAfresh) {
    app->config.broker.base_url = "https://old.example";
    const Config before = app->config;
    open(BrokerType::DxTrade);
    focus(kUrl);
    type("/edited");
    press(key(Key::Esc));
    EXPECT_EQ(app->mode, Mode::Main);
    EXPECT_EQ(app->config, before);
    EXPECT_FALSE(std::filesystem::exists(default_file()));
    // Esc leaves the edited text in the form; it is the next opening that replaces it.
    EXPECT_EQ(form().base_url, "https://old.example/edited");

    // The popup is closed now, so this Esc goes to the main screen and opens it again.
    press(key(Key::Esc));
    EXPECT_EQ(form().base_url, "https://old.example");
    EXPECT_EQ(form().field, kBroker);
}

TEST_F(ConfigScreenTest, FormFilling) {
    Config config;
    config.broker =
        BrokerConfig{BrokerType::Ibkr, "https://x", std::nullopt, -5, std::nullopt, std::nullopt};
    config.tui.debug_log = "~/velquor.log";
    // Fields not set here must keep their defaults: the absent gateway gives an empty text, and
    // the missing account section no account and no live trading.
    ConfigForm expected;
    expected.broker_type = BrokerType::Ibkr;
    expected.base_url = "https://x";
    expected.client_id = "-5";
    expected.username = "stored-user";
    expected.password = "stored-pass";
    expected.debug_log = "~/velquor.log";
    EXPECT_EQ(fill_config_form(config, store), expected);

    // Only the password cannot be read, yet the user name must be empty too: the credentials are
    // loaded as a pair or not at all.
    store.fail_reads("password", {CredentialError::Kind::NoStore, "no Secret Service"});
    expected.username.clear();
    expected.password.clear();
    EXPECT_EQ(fill_config_form(config, store), expected);
}

}  // namespace
}  // namespace velquor::app
