// The TOML form of `Config`: reading with every default, and the text `save` writes.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "config/config.hpp"
#include "config/toml_float_text.hpp"
#include "config/unknown_entries.hpp"
#include "text/quoted_text.hpp"

namespace velquor {
namespace {

// A failed read: the message plus where in the text it applies.
struct ParseFailure {
    std::string message;
    toml::source_position where;
};

using Check = std::optional<ParseFailure>;

// Names a node's type and value for error messages, so that a wrong entry reads "integer `5`" or
// "string "abc"". Each case matches the type just switched on, so the `as_...()` pointer it
// dereferences cannot be null.
std::string describe(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string:
            return fmt::format("string \"{}\"", node.as_string()->get());
        case toml::node_type::integer:
            return fmt::format("integer `{}`", node.as_integer()->get());
        case toml::node_type::floating_point:
            return fmt::format("floating point `{}`", node.as_floating_point()->get());
        case toml::node_type::boolean:
            return fmt::format("boolean `{}`", node.as_boolean()->get());
        case toml::node_type::table:
            return "map";
        case toml::node_type::array:
            return "sequence";
        // The remaining TOML types are dates, times and date-times, and no reader here accepts any
        // of them.
        default:
            return "date or time";
    }
}

// Builds the message for a node of the wrong type. With `base_url = 5` the result is "invalid
// type: integer `5`, expected a string", placed where the value begins.
ParseFailure invalid_type(const toml::node& node, std::string_view expected) {
    return {fmt::format("invalid type: {}, expected {}", describe(node), expected),
            node.source().begin};
}

// An absent key has no position of its own, so the error points at the start of the table that
// should have held it.
ParseFailure missing(std::string_view key, const toml::node& parent) {
    return {fmt::format("missing field `{}`", key), parent.source().begin};
}

// The `read` overloads share one contract: return `std::nullopt` after filling `out`, or a failure
// carrying the position of the offending node. The field templates further down choose the
// overload from the type of the field, so a new field type needs its own overload.
Check read(const toml::node& node, std::string& out) {
    if (const auto* s = node.as_string()) {
        out = s->get();
        return std::nullopt;
    }
    return invalid_type(node, "a string");
}

Check read(const toml::node& node, bool& out) {
    if (const auto* b = node.as_boolean()) {
        out = b->get();
        return std::nullopt;
    }
    return invalid_type(node, "a boolean");
}

Check read(const toml::node& node, double& out) {
    if (const auto* f = node.as_floating_point()) {
        out = f->get();
        return std::nullopt;
    }
    // TOML keeps integers and floats apart, so `100` arrives as an integer node. Accepting it here
    // lets a limit be written as `100` as well as `100.0`.
    if (const auto* i = node.as_integer()) {
        out = static_cast<double>(i->get());
        return std::nullopt;
    }
    return invalid_type(node, "f64");
}

Check read(const toml::node& node, std::int32_t& out) {
    const auto* i = node.as_integer();
    if (i == nullptr) {
        return invalid_type(node, "i32");
    }
    // The range is checked on the 64-bit value before the cast, since narrowing first would change
    // the number. For instance 2147483648 is one above the maximum and is refused rather than
    // turned negative.
    if (i->get() < std::numeric_limits<std::int32_t>::min() ||
        i->get() > std::numeric_limits<std::int32_t>::max()) {
        return ParseFailure{fmt::format("invalid value: integer `{}`, expected i32", i->get()),
                            node.source().begin};
    }
    out = static_cast<std::int32_t>(i->get());
    return std::nullopt;
}

Check read(const toml::node& node, std::int64_t& out) {
    if (const auto* i = node.as_integer()) {
        out = i->get();
        return std::nullopt;
    }
    return invalid_type(node, "i64");
}

Check read(const toml::node& node, std::uint64_t& out) {
    const auto* i = node.as_integer();
    if (i == nullptr) {
        return invalid_type(node, "u64");
    }
    // TOML integers are signed 64-bit, so the sign is the only thing to check: a cast of -1 would
    // give 18446744073709551615. Values above the signed maximum cannot arrive through this path.
    if (i->get() < 0) {
        return ParseFailure{fmt::format("invalid value: integer `{}`, expected u64", i->get()),
                            node.source().begin};
    }
    out = static_cast<std::uint64_t>(i->get());
    return std::nullopt;
}

// Matches the exact lower-case names. `out` is assigned only on a match, so a failed read leaves
// it as it was.
Check read(const toml::node& node, BrokerType& out) {
    std::string name;
    if (auto failure = read(node, name)) {
        return failure;
    }
    if (name == "dxtrade") {
        out = BrokerType::DxTrade;
    } else if (name == "ibkr") {
        out = BrokerType::Ibkr;
    } else {
        return ParseFailure{
            fmt::format("unknown variant `{}`, expected `dxtrade` or `ibkr`", name),
            node.source().begin};
    }
    return std::nullopt;
}

// A number that must also pass `accepts`; `expected` names the rule in the error.
Check read_number_where(const toml::node& node, double& out, bool (*accepts)(double),
                        std::string_view expected) {
    // The type check comes first, so a string is reported as an invalid type, while a number that
    // breaks the rule is reported as an invalid value. `out` already holds the refused number by
    // then, so callers must look at the result before using it.
    if (auto failure = read(node, out)) {
        return failure;
    }
    if (!accepts(out)) {
        return ParseFailure{fmt::format("invalid value: {}, expected {}", describe(node), expected),
                            node.source().begin};
    }
    return std::nullopt;
}

// A risk limit: a number that is neither negative nor NaN.
struct Limit {
    double value = 0;
};

// NaN fails because every ordered comparison with it is false, so `v >= 0` needs no separate test.
// Zero and infinity both pass.
Check read(const toml::node& node, Limit& out) {
    return read_number_where(node, out.value, [](double v) { return v >= 0; },
                             "a number of at least 0");
}

// A hotkey's share count: a number above 0. A negative or NaN one would pass every limit and
// reach the broker as something else.
struct Shares {
    double value = 0;
};

// `v > 0` already turns away zero, negatives and NaN; `isfinite` adds infinity, which TOML can
// spell as `inf`.
Check read(const toml::node& node, Shares& out) {
    return read_number_where(node, out.value,
                             [](double v) { return v > 0 && std::isfinite(v); },
                             "a number above 0");
}

// A price offset: any finite number.
struct Offset {
    double value = 0;
};

// Negative offsets and zero are accepted; only NaN and the infinities are refused.
Check read(const toml::node& node, Offset& out) {
    return read_number_where(node, out.value, [](double v) { return std::isfinite(v); },
                             "a finite number");
}

// The broker's quote feed.
struct MarketData {
    std::string value;
};

Check read(const toml::node& node, MarketData& out) {
    if (auto failure = read(node, out.value)) {
        return failure;
    }
    if (out.value != "live" && out.value != "delayed") {
        return ParseFailure{
            fmt::format("unknown variant `{}`, expected `live` or `delayed`", out.value),
            node.source().begin};
    }
    return std::nullopt;
}

// A whole number from `Low` to `High`, as the montage sizes are.
template <std::int64_t Low, std::int64_t High>
struct Count {
    // The bounds are part of the type, so each field states its range where it is read, as in
    // `Count<1, 50>`, and the error text takes its numbers from the same place.
    std::int64_t value = 0;
};

template <std::int64_t Low, std::int64_t High>
Check read(const toml::node& node, Count<Low, High>& out) {
    if (auto failure = read(node, out.value)) {
        return failure;
    }
    // Both ends are inclusive: for `Count<1, 50>`, 1 and 50 pass while 0 and 51 are refused.
    if (out.value < Low || out.value > High) {
        return ParseFailure{fmt::format("invalid value: {}, expected a number from {} to {}",
                                        describe(node), Low, High),
                            node.source().begin};
    }
    return std::nullopt;
}

// Watchlist symbols: a symbol with a space, or none at all, could never be subscribed.
struct Watchlist {
    std::vector<std::string> value;
};

// Appends to `out`, which `read_checked` always supplies empty. The finished list then replaces
// the field as a whole, so symbols from the file are not added to default ones. An empty array is
// valid and gives an empty list.
Check read(const toml::node& node, Watchlist& out) {
    const auto* array = node.as_array();
    if (array == nullptr) {
        return invalid_type(node, "a sequence");
    }
    for (const toml::node& item : *array) {
        std::string symbol;
        if (auto failure = read(item, symbol)) {
            return failure;
        }
        // Tabs count as spaces here. The failure points at the single bad symbol rather than at
        // the array.
        if (symbol.empty() || symbol.find_first_of(" \t") != std::string::npos) {
            return ParseFailure{fmt::format("invalid value: {}, expected a symbol: not empty, "
                                            "without spaces",
                                            describe(item)),
                                item.source().begin};
        }
        out.value.push_back(std::move(symbol));
    }
    return std::nullopt;
}

// Declared ahead so the field templates below can find them.
Check read(const toml::node& node, BrokerConfig& out);
Check read(const toml::node& node, RiskLimits& out);
Check read(const toml::node& node, AccountConfig& out);
Check read(const toml::node& node, TuiConfig& out);
Check read(const toml::node& node, MontageConfig& out);
Check read(const toml::node& node, std::vector<HotkeyBinding>& out);

// Reads into a local value first, so `out` changes only after the whole value has been accepted.
// An absent key is no failure and leaves `out` untouched. For a nested table such as `risk`, the
// local starts from that struct's own defaults, and keys missing inside the table keep them.
template <class T>
Check read_optional(const toml::table& table, std::string_view key, std::optional<T>& out) {
    if (const toml::node* node = table.get(key)) {
        T value{};
        if (auto failure = read(*node, value)) {
            return failure;
        }
        out = std::move(value);
    }
    return std::nullopt;
}

// Reads straight into the field, so whatever `out` held before the call is the default that an
// absent key leaves in place. A failure partway through a nested table can leave `out` partly
// filled, which is harmless as long as the caller drops the whole `Config`, as `parse_config`
// does.
template <class T>
Check read_defaulted(const toml::table& table, std::string_view key, T& out) {
    if (const toml::node* node = table.get(key)) {
        return read(*node, out);
    }
    return std::nullopt;
}

template <class T>
Check read_required(const toml::table& table, std::string_view key, T& out) {
    if (const toml::node* node = table.get(key)) {
        return read(*node, out);
    }
    return missing(key, table);
}

// A value read through a checked wrapper (`Limit`, `Count`, `MarketData`, ...) into `out`, a
// plain or an optional field; an absent key leaves it as it was.
template <class Checked>
Check read_checked(const toml::table& table, std::string_view key, auto& out) {
    // The wrapper exists only during the read: it selects the checking `read` overload, and just
    // its plain `value` reaches the field. The stored config therefore carries no trace of the
    // rule, and code that sets the field elsewhere does not pass through the check.
    std::optional<Checked> checked;
    if (auto failure = read_optional(table, key, checked)) {
        return failure;
    }
    if (checked) {
        out = std::move(checked->value);
    }
    return std::nullopt;
}

// Returns null exactly when it has set `failure`, so callers test the pointer and hand back
// `failure`. `name` appears only in the error text.
const toml::table* as_table(const toml::node& node, std::string_view name, Check& failure) {
    const auto* table = node.as_table();
    if (table == nullptr) {
        failure = invalid_type(node, fmt::format("struct {}", name));
    }
    return table;
}

Check read(const toml::node& node, BrokerConfig& out) {
    Check failure;
    const auto* t = as_table(node, "BrokerConfig", failure);
    if (t == nullptr) {
        return failure;
    }
    // Each step assigns `failure` and tests it, and `||` stops at the first one set. An error in
    // an earlier field of this list hides later ones, whatever their order in the file. `base_url`
    // is the only key that must be present, for either broker type.
    if ((failure = read_defaulted(*t, "broker_type", out.broker_type)) ||
        (failure = read_required(*t, "base_url", out.base_url)) ||
        (failure = read_optional(*t, "gateway_address", out.gateway_address)) ||
        (failure = read_optional(*t, "client_id", out.client_id)) ||
        (failure = read_optional(*t, "username", out.username)) ||
        (failure = read_optional(*t, "password", out.password)) ||
        (failure = read_checked<MarketData>(*t, "market_data", out.market_data)) ||
        (failure = read_defaulted(*t, "close_positions", out.close_positions))) {
        return failure;
    }
    return std::nullopt;
}

Check read(const toml::node& node, AccountConfig& out) {
    Check failure;
    const auto* t = as_table(node, "AccountConfig", failure);
    if (t == nullptr) {
        return failure;
    }
    if ((failure = read_optional(*t, "id", out.id)) ||
        (failure = read_defaulted(*t, "allow_live", out.allow_live))) {
        return failure;
    }
    return std::nullopt;
}

Check read(const toml::node& node, TuiConfig& out) {
    Check failure;
    const auto* t = as_table(node, "TuiConfig", failure);
    if (t == nullptr) {
        return failure;
    }
    if ((failure = read_defaulted(*t, "refresh_ms", out.refresh_ms)) ||
        (failure = read_optional(*t, "debug_log", out.debug_log)) ||
        (failure = read_defaulted(*t, "reconnect", out.reconnect))) {
        return failure;
    }
    return std::nullopt;
}

Check read(const toml::node& node, RiskLimits& out) {
    Check failure;
    const auto* t = as_table(node, "RiskLimits", failure);
    if (t == nullptr) {
        return failure;
    }
    // The five limits go through `Limit`, so a negative or NaN value stops the load instead of
    // becoming a limit.
    if ((failure = read_checked<Limit>(*t, "max_order_quantity", out.max_order_quantity)) ||
        (failure = read_checked<Limit>(*t, "max_order_notional", out.max_order_notional)) ||
        (failure = read_checked<Limit>(*t, "price_band_pct", out.price_band_pct)) ||
        (failure = read_checked<Limit>(*t, "max_position_quantity", out.max_position_quantity)) ||
        (failure = read_checked<Limit>(*t, "daily_loss_limit", out.daily_loss_limit)) ||
        (failure = read_defaulted(*t, "require_quote", out.require_quote))) {
        return failure;
    }
    return std::nullopt;
}

Check read(const toml::node& node, MontageConfig& out) {
    Check failure;
    const auto* t = as_table(node, "MontageConfig", failure);
    if (t == nullptr) {
        return failure;
    }
    if ((failure = read_checked<Watchlist>(*t, "watchlist", out.watchlist)) ||
        (failure = read_checked<Count<1, 50>>(*t, "depth_levels", out.depth_levels)) ||
        (failure = read_checked<Count<1, 500>>(*t, "tape_rows", out.tape_rows)) ||
        (failure = read_checked<Count<1, 1440>>(*t, "chart_minutes", out.chart_minutes))) {
        return failure;
    }
    return std::nullopt;
}

// The actions a binding may name.
constexpr std::string_view kHotkeyActions[] = {"limit_buy",      "limit_sell", "close_half",
                                               "close_position", "cancel_all", "flatten"};

// A key chord as the hotkeys read it: "Shift+", "Ctrl+" or "Alt+" pieces before one character
// or one of the named keys. Anything else could never fire, so it is refused when the file
// loads rather than left silently dead.
bool is_key_chord(std::string_view text) {
    static constexpr std::string_view names[] = {"Enter", "Esc",  "Tab",   "Backspace", "Up",
                                                 "Down",  "Left", "Right", "Space"};
    // As the hotkeys split it: at every "+", the last piece the key, the others modifiers.
    std::size_t plus;
    // Each round checks and cuts off one modifier. "Ctrl+Shift+a" loses "Ctrl+", then "Shift+",
    // and leaves "a". In "Ctrl++" the second round finds an empty modifier before the last "+" and
    // refuses it, so "+" itself cannot be bound.
    while ((plus = text.find('+')) != std::string_view::npos) {
        const std::string_view modifier = text.substr(0, plus);
        if (modifier != "Shift" && modifier != "Ctrl" && modifier != "Alt") {
            return false;
        }
        text.remove_prefix(plus + 1);
    }
    // What is left must be the key. Text ending in "+", such as "Shift+", leaves an empty
    // remainder, which has size 0 and matches no name, so it is refused.
    return text.size() == 1 || std::ranges::find(names, text) != std::end(names);
}

// Needs a table whose `key` and `action` have already been read successfully, because it
// dereferences both nodes to find their positions.
Check check_binding(const toml::table& table, const HotkeyBinding& binding) {
    if (!is_key_chord(binding.key)) {
        return ParseFailure{
            fmt::format("invalid value: string \"{}\", expected a key chord: Shift+, Ctrl+ or Alt+ "
                        "before one character or Enter, Esc, Tab, Backspace, Up, Down, Left, "
                        "Right, Space",
                        binding.key),
            table.get("key")->source().begin};
    }
    // The error text spells out the same names as `kHotkeyActions`; a new action has to be added
    // in both places.
    if (std::ranges::find(kHotkeyActions, binding.action) == std::end(kHotkeyActions)) {
        return ParseFailure{
            fmt::format("unknown variant `{}`, expected one of `limit_buy`, `limit_sell`, "
                        "`close_half`, `close_position`, `cancel_all`, `flatten`",
                        binding.action),
            table.get("action")->source().begin};
    }
    return std::nullopt;
}

Check read(const toml::node& node, HotkeyBinding& out) {
    Check failure;
    const auto* t = as_table(node, "HotkeyBinding", failure);
    if (t == nullptr) {
        return failure;
    }
    // `check_binding` has to stay last: the two required reads before it guarantee that the nodes
    // it looks up exist, and `||` skips it if either failed.
    if ((failure = read_required(*t, "key", out.key)) ||
        (failure = read_required(*t, "action", out.action)) ||
        (failure = read_checked<Shares>(*t, "quantity", out.quantity)) ||
        (failure = read_checked<Offset>(*t, "price_offset", out.price_offset)) ||
        (failure = check_binding(*t, out))) {
        return failure;
    }
    return std::nullopt;
}

Check read(const toml::node& node, std::vector<HotkeyBinding>& out) {
    const auto* array = node.as_array();
    if (array == nullptr) {
        return invalid_type(node, "a sequence");
    }
    // Drops the default bindings already in `out`, so a `hotkeys` key in the file replaces them
    // completely. `hotkeys = []` therefore means no bindings, while leaving the key out keeps the
    // defaults.
    out.clear();
    for (const toml::node& item : *array) {
        HotkeyBinding binding;
        if (auto failure = read(item, binding)) {
            return failure;
        }
        out.push_back(std::move(binding));
    }
    return std::nullopt;
}

// `broker` is the only table a file must have. An absent `account`, `risk` or `montage` leaves its
// optional as `Config` set it up, whereas `tui` and `hotkeys` are plain fields that fall back to
// their defaults.
Check read_config(const toml::table& root, Config& out) {
    Check failure;
    if ((failure = read_required(root, "broker", out.broker)) ||
        (failure = read_optional(root, "account", out.account)) ||
        (failure = read_optional(root, "risk", out.risk)) ||
        (failure = read_defaulted(root, "tui", out.tui)) ||
        (failure = read_defaulted(root, "hotkeys", out.hotkeys)) ||
        (failure = read_optional(root, "theme", out.theme)) ||
        (failure = read_optional(root, "montage", out.montage))) {
        return failure;
    }
    return std::nullopt;
}

// The keys the readers above take, table by table; the rest of the file is kept as text.
// Entries of `hotkeys` bindings are not kept.
constexpr std::string_view kTopKeys[] = {"broker", "account", "risk",   "tui",
                                         "hotkeys", "theme",  "montage"};
// `username` and `password` are listed because the reader takes them, although `render_config`
// writes neither. Being known, they do not reach the text kept for unknown entries either.
constexpr std::string_view kBrokerKeys[] = {"broker_type", "base_url",    "gateway_address",
                                            "client_id",   "username",    "password",
                                            "market_data", "close_positions"};
constexpr std::string_view kAccountKeys[] = {"id", "allow_live"};
constexpr std::string_view kTuiKeys[] = {"refresh_ms", "debug_log", "reconnect"};
constexpr std::string_view kRiskKeys[] = {"max_order_quantity",    "max_order_notional",
                                          "price_band_pct",        "max_position_quantity",
                                          "daily_loss_limit",      "require_quote"};
constexpr std::string_view kMontageKeys[] = {"watchlist", "depth_levels", "tape_rows",
                                             "chart_minutes"};

// The unknown entries of one known table, all written after its own keys.
std::string unknown_in(const toml::table& root, std::string_view name,
                       std::span<const std::string_view> known) {
    // Null here means the table is absent: `read_config` has already refused a file in which one
    // of these names is something other than a table.
    const auto* table = root.get_as<toml::table>(name);
    if (table == nullptr) {
        return {};
    }
    UnknownText text = unknown_entries(*table, known, name);
    // Plain keys go before sub-tables, because a key written after a sub-table's header would
    // belong to that sub-table.
    return text.keys + text.tables;
}

// At the top level, keys and tables stay separate, since `render_config` writes the keys before
// `[broker]` and the tables at the very end.
UnknownEntries unknown_of(const toml::table& root) {
    UnknownText top = unknown_entries(root, kTopKeys, "");
    // The values are matched to the fields of `UnknownEntries` by position. They are all strings,
    // so swapping two would still compile and would save entries under the wrong table.
    return {std::move(top.keys),
            unknown_in(root, "broker", kBrokerKeys),
            unknown_in(root, "account", kAccountKeys),
            unknown_in(root, "tui", kTuiKeys),
            unknown_in(root, "risk", kRiskKeys),
            unknown_in(root, "montage", kMontageKeys),
            std::move(top.tables)};
}

// Lines and columns count from 1, and a position that was never set holds 0, so both are raised to
// at least 1 before they are shown.
std::string located(std::string_view message, const toml::source_position& where) {
    return fmt::format("TOML parse error at line {}, column {}: {}", std::max(1u, where.line),
                       std::max(1u, where.column), message);
}

}  // namespace

// Works in three steps: toml++ checks the syntax, `read_config` checks names, types and ranges,
// and only then are the unknown entries collected. Syntax and content errors both come back as one
// located message, and on failure the partly filled `Config` is dropped.
std::expected<Config, std::string> parse_config(std::string_view text) {
    toml::table root;
    // Only the syntax step reports by exception; the readers return their failures. `root` is
    // declared outside the block because the later steps still need it.
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        return std::unexpected(located(e.description(), e.source().begin));
    }
    Config config;
    if (auto failure = read_config(root, config)) {
        return std::unexpected(located(failure->message, failure->where));
    }
    config.unknown = unknown_of(root);
    return config;
}

namespace {

// Decodes every character rather than just checking byte patterns, because overlong forms and
// surrogates have well-formed bytes but are still invalid. Empty text is valid.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The high bits of the lead byte give the number of continuation bytes, and the mask keeps
        // the bits that belong to the character. A stray continuation byte (0x80 to 0xBF) or a
        // lead of 0xF8 and above fits no case and is refused.
        if ((lead >> 5) == 0x6) {
            extra = 1, code = lead & 0x1F;
        } else if ((lead >> 4) == 0xE) {
            extra = 2, code = lead & 0x0F;
        } else if ((lead >> 3) == 0x1E) {
            extra = 3, code = lead & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at `i + extra`, so this must be inside the text before
        // the loop reads it. A lead byte at the very end with nothing after it fails here.
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 0x2) {
                return false;
            }
            // Each continuation byte adds six bits. For C3 A9 the lead leaves 3, and (3 << 6) |
            // 0x29 gives 0xE9.
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by the number of continuation bytes, this is the lowest code that needs that
        // length. C0 80 decodes to 0, below the 0x80 required of a two-byte form, so it is refused
        // as overlong. Surrogates and codes above 0x10FFFF are refused as well.
        const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Builds the text strictly in call order. A `put` lands under whichever header was written last,
// so callers must finish one table before starting the next.
class TomlWriter {
public:
    // Set when a string cannot be written. Writing goes on after that, with the bad entry left
    // out, so the text is incomplete and the caller must check this before `take`. If several
    // strings fail, the last one is named.
    std::optional<std::string> error;

    void table(std::string_view name) { text_ += fmt::format("\n[{}]\n", name); }
    void array_entry(std::string_view name) { text_ += fmt::format("\n[[{}]]\n", name); }

    // TOML text must be UTF-8, so a bad string is caught here instead of producing a file that
    // could not be loaded again.
    void put(std::string_view key, const std::string& value) {
        if (!valid_utf8(value)) {
            error = fmt::format("`{}` is not valid UTF-8", key);
            return;
        }
        text_ += fmt::format("{} = {}\n", key, quoted(value));
    }
    void put(std::string_view key, bool value) {
        text_ += fmt::format("{} = {}\n", key, value ? "true" : "false");
    }
    void put(std::string_view key, std::int64_t value) {
        text_ += fmt::format("{} = {}\n", key, value);
    }
    void put(std::string_view key, std::uint64_t value) {
        text_ += fmt::format("{} = {}\n", key, value);
    }
    void put(std::string_view key, double value) {
        text_ += fmt::format("{} = {}\n", key, toml_float_text(value));
    }
    // One bad element drops the whole key. Two values give `watchlist = ["AB", "CD"]`, and an
    // empty list gives `watchlist = []`.
    void put(std::string_view key, const std::vector<std::string>& values) {
        std::string list;
        for (const std::string& value : values) {
            if (!valid_utf8(value)) {
                error = fmt::format("`{}` is not valid UTF-8", key);
                return;
            }
            list += list.empty() ? "" : ", ";
            list += quoted(value);
        }
        text_ += fmt::format("{} = [{}]\n", key, list);
    }
    // Appends text as it stands, without quoting or checks, so it must already be valid TOML for
    // the current position, including its line ends.
    void raw(std::string_view text) { text_ += text; }

    // An empty optional writes nothing at all, since TOML has no null; on the next load the key is
    // simply absent.
    template <class T>
    void put_if(std::string_view key, const std::optional<T>& value) {
        if (value) {
            put(key, *value);
        }
    }

    // Moves the text out, so the writer is finished after this call.
    std::string take() {
        // Tables start with a blank line; the file itself should not.
        if (text_.starts_with('\n')) {
            text_.erase(0, 1);
        }
        return std::move(text_);
    }

private:
    static std::string quoted(std::string_view value) {
        std::string out;
        append_quoted(out, value, QuoteSyntax::Toml);
        return out;
    }

    std::string text_;
};

}  // namespace

// Writes in the order TOML requires: top-level keys, then each table with its unknown entries
// directly after its own keys, then the bindings, then the unknown tables. Only strings are
// checked here; ranges, chords and action names are checked when the text is loaded.
std::expected<std::string, std::string> render_config(const Config& config) {
    TomlWriter w;
    // Top-level keys must precede every table.
    w.put_if("theme", config.theme);
    if (config.hotkeys.empty()) {
        w.raw("hotkeys = []\n");  // an absent key would bring back the default bindings
    }
    // These are bare keys, so they have to go out before the `[broker]` header, which would
    // otherwise claim them.
    w.raw(config.unknown.top_keys);
    w.table("broker");
    // The explicit `std::string` picks the string overload of `put`. A `std::string_view` would
    // match none, and a plain character pointer would convert to `bool` instead.
    w.put("broker_type", std::string(broker_type_name(config.broker.broker_type)));
    w.put("base_url", config.broker.base_url);
    w.put_if("gateway_address", config.broker.gateway_address);
    if (config.broker.client_id) {
        // `put` has no 32-bit overload, and an `std::int32_t` would convert equally well to
        // `bool`, to either 64-bit type or to `double`, so the call would be ambiguous without the
        // cast.
        w.put("client_id", static_cast<std::int64_t>(*config.broker.client_id));
    }
    w.put_if("market_data", config.broker.market_data);
    // Written only when true. Leaving it out stands for false, which survives a reload only while
    // the field's default is false; the same goes for `reconnect` and `require_quote` below.
    if (config.broker.close_positions) {
        w.put("close_positions", true);
    }
    w.raw(config.unknown.broker);
    if (config.account) {
        w.table("account");
        w.put_if("id", config.account->id);
        w.put("allow_live", config.account->allow_live);
        // Inside the block on purpose: without an `[account]` header, these entries would end up
        // in the table before it. The unknown entries of `risk` and `montage` are tied to their
        // tables in the same way.
        w.raw(config.unknown.account);
    }
    w.table("tui");
    w.put("refresh_ms", config.tui.refresh_ms);
    w.put_if("debug_log", config.tui.debug_log);
    if (config.tui.reconnect) {
        w.put("reconnect", true);
    }
    w.raw(config.unknown.tui);
    if (const auto& risk = config.risk) {
        w.table("risk");
        w.put_if("max_order_quantity", risk->max_order_quantity);
        w.put_if("max_order_notional", risk->max_order_notional);
        w.put_if("price_band_pct", risk->price_band_pct);
        w.put_if("max_position_quantity", risk->max_position_quantity);
        w.put_if("daily_loss_limit", risk->daily_loss_limit);
        if (risk->require_quote) {
            w.put("require_quote", true);
        }
        w.raw(config.unknown.risk);
    }
    if (const auto& montage = config.montage) {
        w.table("montage");
        w.put("watchlist", montage->watchlist);
        w.put("depth_levels", montage->depth_levels);
        w.put("tape_rows", montage->tape_rows);
        w.put("chart_minutes", montage->chart_minutes);
        w.raw(config.unknown.montage);
    }
    // Each binding becomes its own `[[hotkeys]]` entry, in list order, which is the order the
    // reader appends them in. With no bindings the loop writes nothing, so this form never meets
    // the `hotkeys = []` line written at the top.
    for (const auto& binding : config.hotkeys) {
        w.array_entry("hotkeys");
        w.put("key", binding.key);
        w.put("action", binding.action);
        w.put_if("quantity", binding.quantity);
        w.put_if("price_offset", binding.price_offset);
    }
    // Goes last so that no key written above can fall under one of these tables.
    w.raw(config.unknown.tables);
    // Checked once, after all the writes, so that incomplete text is never returned.
    if (w.error) {
        return std::unexpected(*w.error);
    }
    return w.take();
}

}  // namespace velquor
