/*
 * Tests the configuration from text to `Config` and back: defaults, accepted and rejected input,
 * the exact rendered text, and loading and saving real files. `parse_config` and `render_config`
 * are tried on strings first, then `load` and `save` run in temporary folders so that paths,
 * messages and replacement are covered too. Many checks compare a whole `Config`, which includes
 * the `unknown` texts, so a key that silently lands in the wrong place fails them. Rendered text
 * is compared byte for byte, so a change in key order or number format has to be made here as
 * well.
 */
#include "config/config.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "file_text.hpp"

#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace velquor {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

using testing_support::read_text;

// The stream closes at the end of the statement, so the text is on disk before the caller loads
// it.
void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path) << text;
}

// Reports a parse failure with its message and then carries on with a default `Config`. It returns
// a value, so a fatal ASSERT, which needs a void function, cannot be used here.
Config parse_ok(std::string_view text) {
    auto config = parse_config(text);
    EXPECT_TRUE(config.has_value()) << (config ? "" : config.error());
    return config.value_or(Config{});
}

TEST(ConfigDefaults, BrokerTableWithEmptyUrlGetsEveryDefault) {
    // An empty `base_url` is accepted; only leaving the key out is an error, as the NoBaseUrl case
    // below shows.
    const Config config = parse_ok("[broker]\nbase_url = \"\"\n");
    EXPECT_EQ(config.broker.broker_type, BrokerType::DxTrade);
    EXPECT_EQ(config.broker.base_url, "");
    EXPECT_EQ(config.broker.gateway_address, std::nullopt);
    EXPECT_EQ(config.broker.client_id, std::nullopt);
    // A missing table stays absent rather than becoming a default `AccountConfig`, so the two can
    // be told apart when the file is written again.
    EXPECT_EQ(config.account, std::nullopt);
    EXPECT_EQ(config.tui.refresh_ms, 100u);
    EXPECT_EQ(config.tui.debug_log, std::nullopt);
    EXPECT_EQ(config.theme, std::nullopt);

    // Spelled out instead of calling `default_hotkeys()`, which would compare the list with itself
    // and miss an unwanted change.
    const std::vector<HotkeyBinding> expected = {
        {1.0, std::nullopt, "Shift+!", "limit_buy"},
        {2.0, std::nullopt, "Shift+@", "limit_buy"},
        {1.0, 0.05, "Alt+1", "limit_sell"},
        {2.0, 0.05, "Alt+2", "limit_sell"},
        {std::nullopt, std::nullopt, "Shift+C", "close_half"},
        {std::nullopt, std::nullopt, "Shift+X", "close_position"},
    };
    EXPECT_EQ(config.hotkeys, expected);
}

TEST(ConfigDefaults, ExampleFileSpellsOutTheDefaults) {
    // Reads the real example from the source tree, so editing that file or a default without the
    // other breaks this test.
    const auto example = load(std::filesystem::path(VELQUOR_SOURCE_DIR) / "config.example.toml");
    ASSERT_TRUE(example.has_value()) << example.error().display();
    Config expected;
    expected.broker.base_url = "https://dxtrade.example.com";
    // The example contains an `[account]` table, so the expected value must be present, with
    // nothing but defaults in it.
    expected.account = AccountConfig{};
    // Comparing whole values also covers `unknown`: a misspelled key in the example would be set
    // apart there and make the two differ.
    EXPECT_EQ(*example, expected);
}

TEST(ConfigDefaults, AccountTableWithoutAllowLiveIsFalse) {
    const Config config = parse_ok("[broker]\nbase_url = \"u\"\n[account]\nid = \"A1\"\n");
    ASSERT_TRUE(config.account.has_value());
    EXPECT_EQ(config.account->id, "A1");
    EXPECT_FALSE(config.account->allow_live);
}

TEST(ConfigDefaults, RiskAndReconnectAreOffUnlessConfigured) {
    const Config none = parse_ok("[broker]\nbase_url = \"u\"\n");
    EXPECT_FALSE(none.tui.reconnect);
    EXPECT_EQ(none.risk, std::nullopt);
    const Config empty_risk = parse_ok("[broker]\nbase_url = \"u\"\n[risk]\n");
    // A present but empty table gives limits that check nothing, which is not the same as no
    // table: an absent `risk` would compare unequal here.
    EXPECT_EQ(empty_risk.risk, RiskLimits{});
}

TEST(ConfigDefaults, MontageAndBrokerOptionsAreOffUnlessConfigured) {
    const Config none = parse_ok("[broker]\nbase_url = \"u\"\n");
    EXPECT_EQ(none.broker.market_data, std::nullopt);
    EXPECT_FALSE(none.broker.close_positions);
    EXPECT_EQ(none.montage, std::nullopt);
    // With no foreign keys in the text, nothing may be set apart; a known key wrongly treated as
    // unknown would show up here.
    EXPECT_EQ(none.unknown, UnknownEntries{});

    // The bare header is enough to switch the montage on, and its three numbers then come from the
    // defaults of the struct.
    const Config empty_montage = parse_ok("[broker]\nbase_url = \"u\"\n[montage]\n");
    ASSERT_TRUE(empty_montage.montage.has_value());
    EXPECT_TRUE(empty_montage.montage->watchlist.empty());
    EXPECT_EQ(empty_montage.montage->depth_levels, 10);
    EXPECT_EQ(empty_montage.montage->tape_rows, 20);
    EXPECT_EQ(empty_montage.montage->chart_minutes, 30);
}

TEST(ConfigDefaults, EmptyHotkeyArrayMeansNoHotkeys) {
    // The key has to stand before the first table header, since after `[broker]` TOML would read
    // it as a key of that table. An explicit empty list replaces the six defaults, while a missing
    // key keeps them.
    EXPECT_TRUE(parse_ok("hotkeys = []\n[broker]\nbase_url = \"\"\n").hotkeys.empty());
}

TEST(ConfigParse, ReadsEveryKeyAndSetsTheUnknownOnesApart) {
    // Sets each known key to something other than its default, so a reader that skips one is
    // noticed. `surprise` and `extra` are the two foreign keys, one at the top level and one
    // inside a known table.
    const Config config = parse_ok(R"(theme = "dark"
surprise = 1
[broker]
broker_type = "ibkr"
base_url = "https://dx.example"
gateway_address = "127.0.0.1:4002"
client_id = 7
username = "u"
password = "p"
market_data = "delayed"
close_positions = true
extra = true
[account]
id = "DU1"
allow_live = true
[tui]
refresh_ms = 250
debug_log = "~/logs/app.log"
reconnect = true
[risk]
max_order_quantity = 500
max_order_notional = 25000.5
price_band_pct = 2.5
max_position_quantity = 1000
daily_loss_limit = 750
require_quote = true
[montage]
watchlist = ["AAPL", "brk.b"]
depth_levels = 50
tape_rows = 1
chart_minutes = 1440
[[hotkeys]]
key = "Ctrl+B"
action = "limit_buy"
quantity = 5
price_offset = 0.02
)");
    EXPECT_EQ(config.theme, "dark");
    EXPECT_EQ(config.broker.broker_type, BrokerType::Ibkr);
    EXPECT_EQ(config.broker.gateway_address, "127.0.0.1:4002");
    EXPECT_EQ(config.broker.client_id, 7);
    EXPECT_EQ(config.broker.username, "u");
    EXPECT_EQ(config.broker.password, "p");
    EXPECT_EQ(config.broker.market_data, "delayed");
    EXPECT_TRUE(config.broker.close_positions);
    EXPECT_EQ(config.account, (AccountConfig{"DU1", true}));
    EXPECT_EQ(config.tui.refresh_ms, 250u);
    // The tilde is kept as written; parsing does not expand it.
    EXPECT_EQ(config.tui.debug_log, "~/logs/app.log");
    EXPECT_TRUE(config.tui.reconnect);
    // Whole numbers are accepted where a limit is a floating-point value: `max_order_quantity =
    // 500` reads as 500.0.
    EXPECT_EQ(config.risk, (RiskLimits{500.0, 25000.5, 2.5, 1000.0, 750.0, true}));
    // The numbers sit on the edges of their ranges, 50 and 1440 at the top and 1 at the bottom, so
    // the limits themselves must be accepted.
    EXPECT_EQ(config.montage,
              (MontageConfig{{"AAPL", "brk.b"}, 50, 1, 1440}));  // symbols as written
    ASSERT_EQ(config.hotkeys.size(), 1u);
    EXPECT_EQ(config.hotkeys[0], (HotkeyBinding{5.0, 0.02, "Ctrl+B", "limit_buy"}));
    // Only the two keys no reader takes; credentials are read, never kept.
    UnknownEntries unknown;
    // Foreign keys are kept as TOML lines with their line break, filed under the place they came
    // from.
    unknown.top_keys = "surprise = 1\n";
    unknown.broker = "extra = true\n";
    EXPECT_EQ(config.unknown, unknown);
}

// One text that must be refused, with a fragment of the error it must produce. The strings are
// literals, so the pointers stay valid for the whole run.
struct BadConfigCase {
    const char* name;
    const char* text;
    const char* expected_in_error;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BadConfigCase& c, std::ostream* os) { *os << c.name; }

class ConfigParseRejects : public testing::TestWithParam<BadConfigCase> {};

TEST_P(ConfigParseRejects, WithLocatedMessage) {
    const auto config = parse_config(GetParam().text);
    ASSERT_FALSE(config.has_value());
    // Looks for a fragment, so the cases can state the part that matters and leave the rest of the
    // message open.
    EXPECT_NE(config.error().find(GetParam().expected_in_error), std::string::npos)
        << config.error();
    // Whatever the cause, the message must tell the user where to look, including for a missing
    // field, which has no value to point at.
    EXPECT_NE(config.error().find("line "), std::string::npos) << config.error();
    EXPECT_NE(config.error().find("column "), std::string::npos) << config.error();
}

// Positions in the expected texts count from 1 and point at the value: in "quantity = -500" eleven
// characters come before the minus sign, hence column 12. Inside a list they point at the element,
// so the empty symbol after "AAPL" is at column 22. The range cases sit just outside the limits,
// such as 0 and 51 for a depth of 1 to 50, and 4294967296 is too large for a 32-bit id. The case
// names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigParseRejects,
    testing::Values(
        BadConfigCase{"NoBroker", "theme = \"x\"\n", "missing field `broker`"},
        BadConfigCase{"NoBaseUrl", "[broker]\nbroker_type = \"dxtrade\"\n",
                      "missing field `base_url`"},
        BadConfigCase{"UpperCaseBrokerType", "[broker]\nbroker_type = \"IBKR\"\nbase_url = \"\"\n",
                      "unknown variant `IBKR`, expected `dxtrade` or `ibkr`"},
        BadConfigCase{"HotkeyWithoutKey", "[broker]\nbase_url = \"\"\n[[hotkeys]]\naction = \"x\"\n",
                      "missing field `key`"},
        BadConfigCase{"HotkeyWithoutAction", "[broker]\nbase_url = \"\"\n[[hotkeys]]\nkey = \"x\"\n",
                      "missing field `action`"},
        BadConfigCase{"ClientIdTooLarge", "[broker]\nbase_url = \"\"\nclient_id = 4294967296\n",
                      "expected i32"},
        BadConfigCase{"NegativeRefresh", "[broker]\nbase_url = \"\"\n[tui]\nrefresh_ms = -1\n",
                      "expected u64"},
        BadConfigCase{"TextForBool", "[broker]\nbase_url = \"\"\n[account]\nallow_live = \"yes\"\n",
                      "invalid type"},
        BadConfigCase{"NegativeRiskLimit",
                      "[broker]\nbase_url = \"\"\n[risk]\ndaily_loss_limit = -500\n",
                      "invalid value: integer `-500`, expected a number of at least 0"},
        BadConfigCase{"TextRiskLimit",
                      "[broker]\nbase_url = \"\"\n[risk]\nprice_band_pct = \"5%\"\n",
                      "invalid type: string \"5%\", expected f64"},
        BadConfigCase{"NanRiskLimit", "[broker]\nbase_url = \"\"\n[risk]\nmax_order_quantity = nan\n",
                      "expected a number of at least 0"},
        // A hotkey quantity the guard would pass and the broker would read as something else.
        BadConfigCase{"NegativeHotkeyQuantity",
                      "[broker]\nbase_url = \"\"\n[[hotkeys]]\nkey = \"Shift+B\"\n"
                      "action = \"limit_buy\"\nquantity = -500\n",
                      "line 6, column 12: invalid value: integer `-500`, expected a number above 0"},
        BadConfigCase{"ZeroHotkeyQuantity",
                      "[broker]\nbase_url = \"\"\n[[hotkeys]]\nkey = \"B\"\naction = \"limit_buy\"\n"
                      "quantity = 0\n",
                      "expected a number above 0"},
        BadConfigCase{"NanHotkeyQuantity",
                      "[broker]\nbase_url = \"\"\n[[hotkeys]]\nkey = \"B\"\naction = \"limit_buy\"\n"
                      "quantity = nan\n",
                      "expected a number above 0"},
        BadConfigCase{"InfiniteHotkeyQuantity",
                      "[broker]\nbase_url = \"\"\n[[hotkeys]]\nkey = \"B\"\naction = \"limit_buy\"\n"
                      "quantity = inf\n",
                      "expected a number above 0"},
        BadConfigCase{"NanPriceOffset",
                      "[broker]\nbase_url = \"\"\n[[hotkeys]]\nkey = \"B\"\naction = \"limit_buy\"\n"
                      "price_offset = nan\n",
                      "expected a finite number"},
        // A binding that could never fire is refused, not left silently dead.
        BadConfigCase{"UnknownHotkeyAction",
                      "[broker]\nbase_url = \"\"\n[[hotkeys]]\nkey = \"B\"\naction = \"buy\"\n",
                      "line 5, column 10: unknown variant `buy`, expected one of `limit_buy`"},
        BadConfigCase{"FunctionKey",
                      "[broker]\nbase_url = \"\"\n[[hotkeys]]\nkey = \"F5\"\naction = \"flatten\"\n",
                      "line 4, column 7: invalid value: string \"F5\", expected a key chord"},
        BadConfigCase{"UnknownModifier",
                      "[broker]\nbase_url = \"\"\n[[hotkeys]]\nkey = \"Meta+B\"\naction = \"flatten\"\n",
                      "expected a key chord"},
        BadConfigCase{"NoKeyAfterTheModifier",
                      "[broker]\nbase_url = \"\"\n[[hotkeys]]\nkey = \"Shift+\"\naction = \"flatten\"\n",
                      "expected a key chord"},
        BadConfigCase{"PlusAlone",
                      "[broker]\nbase_url = \"\"\n[[hotkeys]]\nkey = \"+\"\naction = \"flatten\"\n",
                      "expected a key chord"},
        BadConfigCase{"MarketDataInCapitals",
                      "[broker]\nbase_url = \"\"\nmarket_data = \"Live\"\n",
                      "line 3, column 15: unknown variant `Live`, expected `live` or `delayed`"},
        BadConfigCase{"MarketDataNotText", "[broker]\nbase_url = \"\"\nmarket_data = 3\n",
                      "line 3, column 15: invalid type: integer `3`, expected a string"},
        BadConfigCase{"TextForClosePositions",
                      "[broker]\nbase_url = \"\"\nclose_positions = \"yes\"\n",
                      "line 3, column 19: invalid type: string \"yes\", expected a boolean"},
        BadConfigCase{"NoDepth", "[broker]\nbase_url = \"\"\n[montage]\ndepth_levels = 0\n",
                      "line 4, column 16: invalid value: integer `0`, expected a number from 1 "
                      "to 50"},
        BadConfigCase{"DeepBook", "[broker]\nbase_url = \"\"\n[montage]\ndepth_levels = 51\n",
                      "invalid value: integer `51`, expected a number from 1 to 50"},
        BadConfigCase{"LongTape", "[broker]\nbase_url = \"\"\n[montage]\ntape_rows = 501\n",
                      "line 4, column 13: invalid value: integer `501`, expected a number from 1 "
                      "to 500"},
        BadConfigCase{"NegativeTape", "[broker]\nbase_url = \"\"\n[montage]\ntape_rows = -1\n",
                      "invalid value: integer `-1`, expected a number from 1 to 500"},
        BadConfigCase{"ChartPastADay",
                      "[broker]\nbase_url = \"\"\n[montage]\nchart_minutes = 1441\n",
                      "line 4, column 17: invalid value: integer `1441`, expected a number from 1 "
                      "to 1440"},
        BadConfigCase{"FractionalDepth",
                      "[broker]\nbase_url = \"\"\n[montage]\ndepth_levels = 2.5\n",
                      "line 4, column 16: invalid type: floating point `2.5`, expected i64"},
        BadConfigCase{"EmptySymbol",
                      "[broker]\nbase_url = \"\"\n[montage]\nwatchlist = [\"AAPL\", \"\"]\n",
                      "line 4, column 22: invalid value: string \"\", expected a symbol: not "
                      "empty, without spaces"},
        BadConfigCase{"SymbolWithASpace",
                      "[broker]\nbase_url = \"\"\n[montage]\nwatchlist = [\"BRK B\"]\n",
                      "line 4, column 14: invalid value: string \"BRK B\", expected a symbol"},
        BadConfigCase{"SymbolNotText", "[broker]\nbase_url = \"\"\n[montage]\nwatchlist = [1]\n",
                      "line 4, column 14: invalid type: integer `1`, expected a string"},
        BadConfigCase{"WatchlistNotAList",
                      "[broker]\nbase_url = \"\"\n[montage]\nwatchlist = \"AAPL\"\n",
                      "line 4, column 13: invalid type: string \"AAPL\", expected a sequence"},
        BadConfigCase{"MontageNotATable", "montage = 1\n[broker]\nbase_url = \"\"\n",
                      "invalid type: integer `1`, expected struct MontageConfig"},
        BadConfigCase{"BrokenToml", "[broker\nbase_url = \"\"\n", "TOML parse error"},
        // The TOML library's source reaches __builtin_unreachable on these; the build of it
        // we link must still answer with an error.
        BadConfigCase{"NonAsciiAfterValue", "[broker]\nbase_url = \"\"\na = 1 \u00e9\n",
                      "expected a comment or whitespace"},
        BadConfigCase{"NonAsciiInTableHeader", "[broker\ufef8] = \"\"\n", "expected ']'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigPath, UnderAppDataOrFails) {
    {
        ScopedEnv app_data("APPDATA", "/data/roaming");
        EXPECT_EQ(config_path().value(), std::filesystem::path("/data/roaming/velquor/config.toml"));
    }
    // An absent variable and one with undecodable bytes must end in the same error; the byte 0xFF
    // occurs in no valid UTF-8 text.
    for (const std::optional<std::string>& value : {std::optional<std::string>(),
                                                    std::optional<std::string>("/d\xff/x")}) {
        ScopedEnv app_data("APPDATA", value);  // absent, or not valid text
        const auto path = config_path();
        ASSERT_FALSE(path.has_value());
        EXPECT_EQ(path.error().display(), "config error: Cannot determine APPDATA directory");
    }
}

TEST(ConfigLoad, MissingFileNamesThePathTwice) {
    TempDir dir;
    const auto path = dir / "other.toml";
    const auto config = load(path);
    ASSERT_FALSE(config.has_value());
    // The path comes up first as the place searched and again as the place to copy the example to.
    EXPECT_EQ(config.error().display(),
              "config error: Config file not found: " + path.string() +
                  ". Copy config.example.toml to " + path.string());
}

TEST(ConfigLoad, UnreadableAndUnparsableFiles) {
    TempDir dir;
    const auto folder = dir / "folder.toml";
    // A folder passes the existence check in `load` and fails only in the read, which is how this
    // reaches the "Failed to read" message without changing permissions.
    std::filesystem::create_directory(folder);
    const auto unreadable = load(folder);
    ASSERT_FALSE(unreadable.has_value());
    // Compares only the start, because the reason after the colon is worded by the system.
    EXPECT_TRUE(unreadable.error().display().starts_with("config error: Failed to read " +
                                                         folder.string() + ": "))
        << unreadable.error().display();

    const auto latin1 = dir / "latin1.toml";
    // 0xE9 is an accented e in Latin-1. In UTF-8 it opens a three-byte sequence, and the quote
    // that follows cannot continue one, so the text is invalid.
    write_text(latin1, "[broker]\nbase_url = \"caf\xe9\"\n");
    const auto not_text = load(latin1);
    ASSERT_FALSE(not_text.has_value());
    EXPECT_EQ(not_text.error().display(), "config error: Failed to read " + latin1.string() +
                                              ": stream did not contain valid UTF-8");

    const auto broken = dir / "broken.toml";
    // Well-formed TOML with a wrong value, so the failure comes from reading the settings and
    // `load` only puts the path in front of it.
    write_text(broken, "[broker]\nbroker_type = \"IBKR\"\nbase_url = \"\"\n");
    const auto unparsable = load(broken);
    ASSERT_FALSE(unparsable.has_value());
    EXPECT_TRUE(unparsable.error().display().starts_with("config error: Failed to parse " +
                                                         broken.string() + ": "))
        << unparsable.error().display();
}

// The exact text a save writes, every known key in its place.
TEST(ConfigRender, WritesTheKnownKeysInTheirOrder) {
    Config minimal;
    minimal.broker.base_url = "https://dx.example";
    // Absent values and switches that are off leave no line, but `refresh_ms` is written even at
    // its default. Quantities keep a decimal point, 1.0 rather than 1, so they read back as
    // floating-point numbers.
    EXPECT_EQ(render_config(minimal).value(), R"([broker]
broker_type = "dxtrade"
base_url = "https://dx.example"

[tui]
refresh_ms = 100

[[hotkeys]]
key = "Shift+!"
action = "limit_buy"
quantity = 1.0

[[hotkeys]]
key = "Shift+@"
action = "limit_buy"
quantity = 2.0

[[hotkeys]]
key = "Alt+1"
action = "limit_sell"
quantity = 1.0
price_offset = 0.05

[[hotkeys]]
key = "Alt+2"
action = "limit_sell"
quantity = 2.0
price_offset = 0.05

[[hotkeys]]
key = "Shift+C"
action = "close_half"

[[hotkeys]]
key = "Shift+X"
action = "close_position"
)");

    Config full;
    full.theme = "dark \"q\"";
    // The credentials are set on purpose: the expected text below has no trace of them. The two
    // broker fields not listed here keep their defaults and are left out too.
    full.broker = {BrokerType::Ibkr, "", std::string("127.0.0.1:4002"), -3, std::string("u"),
                   std::string("p")};
    full.account = AccountConfig{std::string("DU1"), true};
    full.tui = {250, std::string("C:\\logs\\app.log"), true};
    full.risk = RiskLimits{500.0, 25000.5, 2.5, 1000.0, 750.0, true};
    // A negative offset is a legal setting, unlike a negative quantity, and must keep its sign.
    full.hotkeys = {{5.0, -0.02, "Ctrl+B", "limit_buy"}};
    // Tables follow a fixed order in which `[tui]` comes before `[risk]`, although `Config`
    // declares them the other way round. Quotes and backslashes in strings come out escaped.
    EXPECT_EQ(render_config(full).value(), R"(theme = "dark \"q\""

[broker]
broker_type = "ibkr"
base_url = ""
gateway_address = "127.0.0.1:4002"
client_id = -3

[account]
id = "DU1"
allow_live = true

[tui]
refresh_ms = 250
debug_log = "C:\\logs\\app.log"
reconnect = true

[risk]
max_order_quantity = 500.0
max_order_notional = 25000.5
price_band_pct = 2.5
max_position_quantity = 1000.0
daily_loss_limit = 750.0
require_quote = true

[[hotkeys]]
key = "Ctrl+B"
action = "limit_buy"
quantity = 5.0
price_offset = -0.02
)");

    Config no_hotkeys = minimal;
    no_hotkeys.hotkeys.clear();
    // An empty list needs a line of its own, since leaving the key out would bring back the six
    // defaults on the next load. It goes above the first table, where TOML still reads it as a
    // top-level key.
    EXPECT_EQ(render_config(no_hotkeys).value(), R"(hotkeys = []

[broker]
broker_type = "dxtrade"
base_url = "https://dx.example"

[tui]
refresh_ms = 100
)");
}

TEST(ConfigRender, WritesTheOptInSettingsOnlyWhenSet) {
    Config config;
    // A new `Config` starts with the six default bindings; they are removed so the expected text
    // stays short and holds just the one added below.
    config.hotkeys.clear();
    config.broker.broker_type = BrokerType::Ibkr;
    config.broker.client_id = 7;
    config.broker.market_data = "delayed";
    config.broker.close_positions = true;
    config.risk = RiskLimits{};
    // With this flag alone set, the `[risk]` table must still appear, and the absent limits must
    // leave no lines in it.
    config.risk->require_quote = true;
    // The quote inside the second symbol checks that list elements are escaped like other strings.
    config.montage = MontageConfig{{"AAPL", "A\"B"}, 5, 100, 60};
    config.hotkeys.push_back({std::nullopt, std::nullopt, "Shift+X", "close_position"});
    const std::string text = render_config(config).value();
    EXPECT_EQ(text, R"([broker]
broker_type = "ibkr"
base_url = ""
client_id = 7
market_data = "delayed"
close_positions = true

[tui]
refresh_ms = 100

[risk]
require_quote = true

[montage]
watchlist = ["AAPL", "A\"B"]
depth_levels = 5
tape_rows = 100
chart_minutes = 60

[[hotkeys]]
key = "Shift+X"
action = "close_position"
)");
    // Parsing the text must give the starting value back, so nothing that was set got lost or
    // moved into `unknown`.
    EXPECT_EQ(parse_ok(text), config);

    // Defaults are written out, so the file shows what the montage uses.
    config.montage = MontageConfig{};
    const std::string defaults = render_config(config).value();
    // The fragment runs on to the next header, so an extra or missing line inside the montage
    // table would break the match.
    EXPECT_NE(defaults.find("[montage]\nwatchlist = []\ndepth_levels = 10\ntape_rows = 20\n"
                            "chart_minutes = 30\n\n[[hotkeys]]"),
              std::string::npos)
        << defaults;
    EXPECT_EQ(parse_ok(defaults), config);
}

// A save keeps what this version does not read, where it was: the file after a load and a
// save, and the same again after a second round.
struct KeptCase {
    // Also serves as the test's name, so it may hold no spaces or punctuation.
    const char* name;
    // The file as a user might have written it, with keys and tables in an order that a save does
    // not keep.
    const char* before;
    // The exact file expected after one save; saving that file again must not change it.
    const char* after;
};

// Prints the name instead of the struct's bytes, which are pointers and would differ between runs.
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class ConfigSaveKeeps : public testing::TestWithParam<KeptCase> {};

// Loads the hand-written file, saves it over itself and compares the result, then loads that
// result and renders it once more. The second round shows that the text has settled and does not
// drift a little with each save.
TEST_P(ConfigSaveKeeps, WhatItDoesNotKnow) {
    TempDir dir;
    const auto path = dir / "config.toml";
    write_text(path, GetParam().before);
    const auto loaded = load(path);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();

    ASSERT_TRUE(save(*loaded, path).has_value());
    EXPECT_EQ(read_text(path), GetParam().after);

    const auto reloaded = load(path);
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error().display();
    // This covers `unknown` as well, so the first load must already store foreign entries in their
    // final spelling: 0xff in the source has to be held as 0xFF, or the two loads would differ.
    EXPECT_EQ(*reloaded, *loaded);
    EXPECT_EQ(render_config(*reloaded).value(), GetParam().after);
}

// Foreign keys go after the known keys of their table and foreign tables after the hotkeys. In
// these cases the keys of one table come back sorted by name, so `big` precedes `bits`, while the
// elements of an array of tables keep their order. Values keep their meaning but not always their
// spelling: numbers stay in hexadecimal, octal or binary, a literal string becomes a quoted one
// with doubled backslashes, and a date and time joined by a space get a T. A parent that holds
// only tables, such as `a.b`, gets no header, but the empty `[a.d]` keeps its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigSaveKeeps,
    testing::Values(
        KeptCase{"TopLevelKey",
                 "hotkeys = []\nnotes = \"mine\"\n[broker]\nbase_url = \"u\"\n",
                 "hotkeys = []\nnotes = \"mine\"\n\n[broker]\nbroker_type = \"dxtrade\"\n"
                 "base_url = \"u\"\n\n[tui]\nrefresh_ms = 100\n"},
        KeptCase{"KeysInKnownTables",
                 "hotkeys = []\n[tui]\ncolour = \"amber\"\nrefresh_ms = 50\n"
                 "[broker]\nregion = \"eu\"\nbase_url = \"u\"\n[account]\nlabel = 3\n"
                 "[risk]\nnote = \"ok\"\n[montage]\nlayout = \"wide\"\n",
                 "hotkeys = []\n\n[broker]\nbroker_type = \"dxtrade\"\nbase_url = \"u\"\n"
                 "region = \"eu\"\n\n[account]\nallow_live = false\nlabel = 3\n\n[tui]\n"
                 "refresh_ms = 50\ncolour = \"amber\"\n\n[risk]\nnote = \"ok\"\n\n[montage]\n"
                 "watchlist = []\ndepth_levels = 10\ntape_rows = 20\nchart_minutes = 30\n"
                 "layout = \"wide\"\n"},
        KeptCase{"TableUnderAKnownTable",
                 "hotkeys = []\n[broker]\nbase_url = \"u\"\n[tui.colours]\nfg = \"white\"\n"
                 "[tui]\nreconnect = true\n",
                 "hotkeys = []\n\n[broker]\nbroker_type = \"dxtrade\"\nbase_url = \"u\"\n\n"
                 "[tui]\nrefresh_ms = 100\nreconnect = true\n\n[tui.colours]\nfg = \"white\"\n"},
        // Unknown tables follow every known one, the hotkeys included.
        KeptCase{"TableAfterTheHotkeys",
                 "[layout]\nsplit = 0.4\n[broker]\nbase_url = \"u\"\n"
                 "[[hotkeys]]\nkey = \"Shift+X\"\naction = \"close_position\"\n",
                 "[broker]\nbroker_type = \"dxtrade\"\nbase_url = \"u\"\n\n[tui]\n"
                 "refresh_ms = 100\n\n[[hotkeys]]\nkey = \"Shift+X\"\naction = "
                 "\"close_position\"\n\n[layout]\nsplit = 0.4\n"},
        KeptCase{"NestedTables",
                 "hotkeys = []\n[broker]\nbase_url = \"u\"\n[a.b.c]\nx = true\n[a]\ny = 2\n"
                 "[a.d]\n",
                 "hotkeys = []\n\n[broker]\nbroker_type = \"dxtrade\"\nbase_url = \"u\"\n\n"
                 "[tui]\nrefresh_ms = 100\n\n[a]\ny = 2\n\n[a.b.c]\nx = true\n\n[a.d]\n"},
        KeptCase{"ArrayOfTables",
                 "hotkeys = []\n[broker]\nbase_url = \"u\"\n[[alerts]]\nsymbol = \"AAPL\"\n"
                 "[[alerts]]\nsymbol = \"MSFT\"\n[alerts.when]\nabove = 200.5\n"
                 "[[alerts.sent]]\nat = 1\n",
                 "hotkeys = []\n\n[broker]\nbroker_type = \"dxtrade\"\nbase_url = \"u\"\n\n"
                 "[tui]\nrefresh_ms = 100\n\n[[alerts]]\nsymbol = \"AAPL\"\n\n[[alerts]]\n"
                 "symbol = \"MSFT\"\n\n[[alerts.sent]]\nat = 1\n\n[alerts.when]\nabove = 200.5\n"},
        KeptCase{"ValuesOfEveryKind",
                 "hotkeys = []\n"
                 "text = \"tab\\there \\\"q\\\" back\\\\slash caf\\u00e9 bell\\u0007\"\n"
                 "literal = 'C:\\logs'\n"
                 "multi = \"\"\"\nline 1\nline 2\"\"\"\n"
                 "hex = 0xff\noctal = 0o755\nbits = 0b1010\nbig = -9223372036854775808\n"
                 "ratio = 0.1\ntiny = 1e-300\nno = false\n"
                 "day = 2024-02-29\nstamp = 2024-02-29T09:30:00.5-05:00\nlocal = "
                 "2024-02-29 09:30:00\nopen = 09:30:00\n"
                 "list = [1, [\"a\", 2.5], { k = \"v\" }]\nempty = []\n"
                 "point = { x = 1, \"y z\" = { deep = true } }\n"
                 "\"odd key\" = 1\n"
                 "[broker]\nbase_url = \"u\"\n"
                 "[\"dotted.name\".inner]\nv = 1\n",
                 "hotkeys = []\n"
                 "big = -9223372036854775808\nbits = 0b1010\n"
                 "day = 2024-02-29\nempty = []\nhex = 0xFF\n"
                 "list = [1, [\"a\", 2.5], { k = \"v\" }]\n"
                 "literal = \"C:\\\\logs\"\n"
                 "local = 2024-02-29T09:30:00\n"
                 "multi = \"line 1\\nline 2\"\n"
                 "no = false\n"
                 "octal = 0o755\n"
                 "\"odd key\" = 1\n"
                 "open = 09:30:00\n"
                 "point = { x = 1, \"y z\" = { deep = true } }\n"
                 "ratio = 0.1\n"
                 "stamp = 2024-02-29T09:30:00.5-05:00\n"
                 "text = \"tab\\there \\\"q\\\" back\\\\slash caf\u00e9 bell\\u0007\"\n"
                 "tiny = 1e-300\n"
                 "\n[broker]\nbroker_type = \"dxtrade\"\nbase_url = \"u\"\n\n"
                 "[tui]\nrefresh_ms = 100\n\n[\"dotted.name\".inner]\nv = 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigSave, RoundTripsAndNeverWritesCredentials) {
    TempDir dir;
    // Neither folder exists yet, so the save has to create both levels.
    const auto path = dir / "nested/deeper/config.toml";
    // Credentials are parsed because old files may hold them, which makes this the way to get them
    // into a `Config` that is then saved.
    Config config = parse_ok(R"(theme = "dark \"quoted\""
[broker]
broker_type = "ibkr"
base_url = "https://dx.example/a?b=c"
gateway_address = "127.0.0.1:4002"
client_id = -3
username = "secret-user"
password = "secret-pass"
[account]
id = "DU1"
[tui]
refresh_ms = 50
debug_log = "C:\\logs\\app.log"
reconnect = true
[risk]
price_band_pct = 5
daily_loss_limit = 1500.25
require_quote = true
)");
    ASSERT_TRUE(save(config, path).has_value());

    const std::string text = read_text(path);
    EXPECT_EQ(text.find("username"), std::string::npos) << text;
    EXPECT_EQ(text.find("password"), std::string::npos) << text;
    // Both credential values contain this word, so the search would also find them if they were
    // written under some other key.
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    // The source text leaves this switch out; once the account table exists, its value is written
    // even when false.
    EXPECT_NE(text.find("allow_live = false"), std::string::npos) << text;

    const auto reloaded = load(path);
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error().display();
    // The parsed value still holds the credentials and the reloaded one cannot, so they are
    // removed before the two are compared in full.
    config.broker.username.reset();
    config.broker.password.reset();
    EXPECT_EQ(*reloaded, config);
}

TEST(ConfigSave, AbsentValuesAreLeftOutAndEmptyHotkeysSurvive) {
    TempDir dir;
    const auto path = dir / "config.toml";
    Config config;
    config.hotkeys.clear();
    // A binding with neither quantity nor offset; the default ones would put both words into the
    // file and defeat the search below.
    config.hotkeys.push_back({std::nullopt, std::nullopt, "Shift+X", "close_position"});
    Config no_hotkeys;
    no_hotkeys.hotkeys.clear();

    ASSERT_TRUE(save(config, path).has_value());
    const std::string text = read_text(path);
    // These are plain substring searches over the whole file, so "quantity" would also match a key
    // such as `max_order_quantity`; no risk table is set here.
    for (const char* absent :
         {"gateway_address", "client_id", "[account]", "debug_log", "theme", "quantity",
          "price_offset", "reconnect", "[risk]"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << " in\n" << text;
    }
    EXPECT_EQ(load(path).value(), config);

    // Saves over the file from the first half, so the old binding must be gone as well as the
    // defaults not coming back.
    ASSERT_TRUE(save(no_hotkeys, path).has_value());
    EXPECT_EQ(load(path).value(), no_hotkeys);
}

TEST(ConfigSave, WithoutPathUsesAppData) {
    TempDir dir;
    // The default path hangs below this variable, so the test writes into its own folder and not
    // into a user's real settings.
    ScopedEnv app_data("APPDATA", dir.path().string());
    ASSERT_TRUE(save(Config{}).has_value());
    EXPECT_TRUE(std::filesystem::exists(dir / "velquor/config.toml"));

    // Hides the value set above. With no path given and none to derive, `save` passes on the error
    // of `config_path` unchanged, before it creates anything.
    ScopedEnv no_app_data("APPDATA", std::nullopt);
    EXPECT_EQ(save(Config{}).error().display(), "config error: Cannot determine APPDATA directory");
}

TEST(ConfigSave, FailuresLeaveTheOldFileAlone) {
    TempDir dir;
    const auto blocker = dir / "file";
    write_text(blocker, "not a folder");
    // The parent of the target is a regular file, so creating the folder fails and the message
    // names that parent rather than the target.
    const auto result = save(Config{}, blocker / "config.toml");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().display().starts_with("config error: Failed to create config directory " +
                                                     blocker.string() + ": "))
        << result.error().display();

    const auto target = dir / "config.toml";
    write_text(target, "old");
    Config bad;
    // These two bytes are not valid UTF-8 and so cannot be written as TOML text; the failure comes
    // from rendering.
    bad.broker.base_url = "\xff\xfe";
    const auto unserializable = save(bad, target);
    ASSERT_FALSE(unserializable.has_value());
    EXPECT_TRUE(unserializable.error().display().starts_with("config error: Failed to serialize config: "));
    // Rendering comes before the temporary file is opened, so the old content is still there in
    // full.
    EXPECT_EQ(read_text(target), "old");

    const auto into_folder = dir / "folder";
    // A folder in the target's place lets the temporary file be written beside it and makes the
    // final rename fail, which tests the last step of the replacement.
    std::filesystem::create_directory(into_folder);
    const auto unwritable = save(Config{}, into_folder);
    ASSERT_FALSE(unwritable.has_value());
    // The path named is the target the caller asked for, not the temporary file; the system's own
    // reason after the colon is left open.
    EXPECT_TRUE(unwritable.error().display().starts_with("config error: Failed to write " +
                                                         into_folder.string() + ": "))
        << unwritable.error().display();
}

}  // namespace
}  // namespace velquor
