#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velquor {

/// Any JSON value held exactly as received.
using Json = nlohmann::json;

/// Why a JSON text or value could not be read; callers report it as a `Json` core error.
struct JsonError {
    std::string message;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

/// The deepest nesting of arrays and objects `parse_json` accepts.
inline constexpr std::size_t kMaxJsonDepth = 256;

/// Parses exactly one JSON value (surrounding white space allowed). A key that occurs twice
/// in any object fails the parse, so a record can never silently take the last of two values;
/// nesting deeper than `kMaxJsonDepth` fails it too.
JsonResult<Json> parse_json(std::string_view text);

/// Compact JSON text of a value (no white space); invalid UTF-8 is replaced, never thrown.
std::string compact_json(const Json& value);

/// A short description of a value for error texts: `string "abc"`, `integer 5`, `map`, ...
std::string describe_json_value(const Json& value);

}  // namespace velquor
