#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "broker/result.hpp"

namespace velquor {

enum class BrokerType { DxTrade, Ibkr };

/// "dxtrade" or "ibkr", as written in the configuration file.
std::string_view broker_type_name(BrokerType type);

struct BrokerConfig {
    BrokerType broker_type = BrokerType::DxTrade;
    std::string base_url;
    std::optional<std::string> gateway_address;
    std::optional<std::int32_t> client_id;
    std::optional<std::string> username;  // read only to migrate old files; never written
    std::optional<std::string> password;  // read only to migrate old files; never written
    /// "live" or "delayed": which quotes to ask the broker for; absent leaves its default.
    std::optional<std::string> market_data{};
    /// Close a position with a market order where the backend has no close of its own.
    bool close_positions = false;

    bool operator==(const BrokerConfig&) const = default;
};

struct AccountConfig {
    std::optional<std::string> id;
    bool allow_live = false;

    bool operator==(const AccountConfig&) const = default;
};

struct TuiConfig {
    std::uint64_t refresh_ms = 100;
    std::optional<std::string> debug_log;
    /// After the stream ends on its own, connect again with a growing pause.
    bool reconnect = false;

    bool operator==(const TuiConfig&) const = default;
};

/// One key chord bound to a trading action.
struct HotkeyBinding {
    std::optional<double> quantity;
    std::optional<double> price_offset;
    std::string key;
    std::string action;

    bool operator==(const HotkeyBinding&) const = default;
};

/// The `risk` table: limits every order is checked against before it is sent. An absent
/// limit checks nothing; all are non-negative.
struct RiskLimits {
    std::optional<double> max_order_quantity{};
    /// Quantity × limit price, or × the quote's reference price for a market order.
    std::optional<double> max_order_notional{};
    /// How far, in percent, a limit price may be from the quote it trades against.
    std::optional<double> price_band_pct{};
    /// The absolute position in the symbol once the order and the working orders on the
    /// same side have filled.
    std::optional<double> max_position_quantity{};
    /// At or below minus this day P&L (realized plus open), only orders that reduce a
    /// position go.
    std::optional<double> daily_loss_limit{};
    /// Block orders that a quote-based limit cannot check for want of a quote.
    bool require_quote = false;

    bool operator==(const RiskLimits&) const = default;
};

/// The `montage` table: the book, the prints and the chart of the active symbol, and a
/// watchlist.
struct MontageConfig {
    std::vector<std::string> watchlist;  // symbols, in order
    std::int64_t depth_levels = 10;      // rows per side of the book, 1..50
    std::int64_t tape_rows = 20;         // prints kept and shown, 1..500
    std::int64_t chart_minutes = 30;     // minutes of prices on the chart, 1..1440

    bool operator==(const MontageConfig&) const = default;
};

/// What the file holds that this version does not read, as TOML text, so that a rewrite
/// keeps it: a newer version's settings or the user's own notes. A table's text goes back
/// after that table's own keys, and only while the table is still written.
struct UnknownEntries {
    std::string top_keys;  // before the first table
    std::string broker;
    std::string account;
    std::string tui;
    std::string risk;
    std::string montage;
    std::string tables;  // whole tables and arrays of tables, after the known ones

    bool operator==(const UnknownEntries&) const = default;
};

struct Config {
    BrokerConfig broker;
    std::optional<AccountConfig> account;
    std::optional<RiskLimits> risk;
    TuiConfig tui;
    std::vector<HotkeyBinding> hotkeys = default_hotkeys();
    std::optional<std::string> theme;
    std::optional<MontageConfig> montage;
    UnknownEntries unknown;

    /// The six bindings used when the file has no `hotkeys` key.
    static std::vector<HotkeyBinding> default_hotkeys();

    bool operator==(const Config&) const = default;
};

/// $APPDATA/velquor/config.toml; fails when APPDATA is not set.
Result<std::filesystem::path> config_path();

/// Reads and parses the file at `path`, applying every default.
Result<Config> load(const std::filesystem::path& path);

/// Parses configuration text; the error text names line and column. `load` reports it as
/// "Failed to parse {path}: {error}".
std::expected<Config, std::string> parse_config(std::string_view text);

/// The TOML text `save` writes: never `username` or `password`, absent values left out.
std::expected<std::string, std::string> render_config(const Config& config);

/// Writes `config` to `path`, or to `config_path()` when no path is given. The file is
/// replaced whole by one open to its owner only, and missing folders are created the same
/// way: a failed save leaves the old file as it was.
Result<void> save(const Config& config, const std::optional<std::filesystem::path>& path = {});

}  // namespace velquor
