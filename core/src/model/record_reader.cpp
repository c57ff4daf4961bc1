/*
 * Turns JSON values into typed fields and reports a mismatch as returned text. A record's own
 * `read_json_value` builds a `RecordReader` and makes one call per field; the call takes its value
 * from `next`, hands it to the overload for the field's type and passes the outcome to
 * `fail_with`. The first error is kept and makes `next` return null from then on, so later fields
 * are skipped. The record's reader returns `error` at the end.
 */
#include "model/record_reader.hpp"

#include <cmath>
#include <limits>

namespace velquor {
namespace {

std::string invalid_type(const Json& j, std::string_view expected) {
    return "invalid type: " + describe_json_value(j) + ", expected " + std::string(expected);
}

}  // namespace

std::optional<std::string> read_json_value(const Json& j, std::string& out) {
    if (!j.is_string()) {
        return invalid_type(j, "a string");
    }
    out = j.get_ref<const std::string&>();
    return std::nullopt;
}

std::optional<std::string> read_json_value(const Json& j, double& out) {
    if (!j.is_number()) {
        return invalid_type(j, "f64");
    }
    out = j.get<double>();
    return std::nullopt;
}

// A JSON integer that fits `Int`; the parser keeps non-negative integers unsigned, and
// `is_number_integer` holds for both kinds, so the unsigned case must come first.
template <typename Int>
std::optional<std::string> read_integer(const Json& j, Int& out, const char* type_name) {
    const auto out_of_range = [&](const auto value) -> std::optional<std::string> {
        return "invalid value: integer `" + std::to_string(value) + "`, expected " + type_name;
    };
    if (j.is_number_unsigned()) {
        const auto value = j.get<std::uint64_t>();
        // The limit is cast so that both sides compare as unsigned: for i32, 2147483648 is above
        // 2147483647 and is refused before the cast below could change it.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
            return out_of_range(value);
        }
        out = static_cast<Int>(value);
        return std::nullopt;
    }
    if (j.is_number_integer()) {
        const auto value = j.get<std::int64_t>();
        if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
            return out_of_range(value);
        }
        out = static_cast<Int>(value);
        return std::nullopt;
    }
    return invalid_type(j, type_name);
}

std::optional<std::string> read_json_value(const Json& j, std::int64_t& out) {
    return read_integer(j, out, "i64");
}

std::optional<std::string> read_json_value(const Json& j, std::int32_t& out) {
    return read_integer(j, out, "i32");
}

std::optional<std::string> read_json_value(const Json& j, bool& out) {
    if (!j.is_boolean()) {
        return invalid_type(j, "a boolean");
    }
    out = j.get<bool>();
    return std::nullopt;
}

std::optional<std::string> read_json_value(const Json& j, Json& out) {
    out = j;
    return std::nullopt;
}

// As a non-template, this overload is chosen over the header's map template when the values are
// plain JSON; it copies them without a per-item check.
std::optional<std::string> read_json_value(const Json& j, std::map<std::string, Json>& out) {
    if (!j.is_object()) {
        return invalid_type(j, "a map");
    }
    out = j.get<std::map<std::string, Json>>();
    return std::nullopt;
}

RecordReader::RecordReader(const Json& value, std::string_view record_name,
                           std::size_t field_count)
    : value_(value), record_name_(record_name), field_count_(field_count) {
    // An array has no keys to match by, so its length must be exact.
    if (value_.is_array()) {
        if (value_.size() != field_count_) {
            error_ = "invalid length " + std::to_string(value_.size()) + ", expected struct " +
                     record_name_ + " with " + std::to_string(field_count_) + " elements";
        }
    } else if (!value_.is_object()) {
        error_ = invalid_type(value_, "struct " + record_name_);
    }
}

const Json* RecordReader::next(std::string_view key) {
    // Counts the call whether or not a value is found, so that calls and array elements stay in
    // step.
    const std::size_t index = position_++;
    if (error_) {
        return nullptr;
    }
    if (value_.is_array()) {
        // The constructor has already refused other lengths, so the bound only matters if a record
        // reads more fields than it declared.
        return index < value_.size() ? &value_[index] : nullptr;
    }
    const auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
}

void RecordReader::fail_with(std::string_view key, std::optional<std::string> error) {
    if (error && !error_) {
        // Nested readers each add their part in front: a text price in the first leg gives `[0]:
        // price: invalid type: ...`, and the outer field then adds its own key.
        error_ = std::string(key) + ": " + *error;
    }
}

std::optional<std::string> RecordReader::error() const { return error_; }

}  // namespace velquor
