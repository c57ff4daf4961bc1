#pragma once

#include <span>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace velquor {

/// The entries of one table that the reader does not know, as TOML text.
struct UnknownText {
    std::string keys;    // `key = value` lines, to stand among the table's own keys
    std::string tables;  // its tables and arrays of tables, under full headers, after the keys
};

/// The entries of `table` whose keys are not in `known`, in key order. `path` is the table's
/// header, empty for the document itself.
UnknownText unknown_entries(const toml::table& table, std::span<const std::string_view> known,
                            std::string_view path);

}  // namespace velquor
