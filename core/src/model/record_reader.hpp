#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.hpp"

namespace velquor {

// Reading a single JSON value into a field. Each overload returns an error text, or
// nothing on success. Records provide their own `read_json_value(const Json&, Record&)`
// overload (found by argument-dependent lookup), so lists and nested records compose.
std::optional<std::string> read_json_value(const Json& j, std::string& out);
std::optional<std::string> read_json_value(const Json& j, double& out);
std::optional<std::string> read_json_value(const Json& j, std::int64_t& out);
std::optional<std::string> read_json_value(const Json& j, std::int32_t& out);
std::optional<std::string> read_json_value(const Json& j, bool& out);
std::optional<std::string> read_json_value(const Json& j, Json& out);
std::optional<std::string> read_json_value(const Json& j, std::map<std::string, Json>& out);

template <class T>
std::optional<std::string> read_json_value(const Json& j, std::vector<T>& out) {
    if (!j.is_array()) {
        return "invalid type: " + describe_json_value(j) + ", expected a sequence";
    }
    out.clear();
    out.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        T item{};
        if (auto error = read_json_value(j[i], item)) {
            std::string located = "[";
            located += std::to_string(i);
            located += "]: ";
            located += *error;
            return located;
        }
        out.push_back(std::move(item));
    }
    return std::nullopt;
}

template <class T>
std::optional<std::string> read_json_value(const Json& j, std::map<std::string, T>& out) {
    if (!j.is_object()) {
        return "invalid type: " + describe_json_value(j) + ", expected a map";
    }
    out.clear();
    for (const auto& [key, item] : j.items()) {
        T value{};
        if (auto error = read_json_value(item, value)) {
            return key + ": " + *error;
        }
        out.emplace(key, std::move(value));
    }
    return std::nullopt;
}

/// Reads one record from a JSON object (by key; unknown keys ignored) or from a JSON array
/// holding exactly the record's values in field order. The first failure wins.
///
///     RecordReader r(j, "OrderLeg", 8);
///     r.optional("instrument", leg.instrument).optional("price", leg.price) ...;
///     return r.error();
class RecordReader {
public:
    RecordReader(const Json& value, std::string_view record_name, std::size_t field_count);

    /// Absent key or null leaves `out` absent.
    template <class T>
    RecordReader& optional(std::string_view key, std::optional<T>& out) {
        const Json* value = next(key);
        if (value != nullptr && !value->is_null()) {
            T item{};
            fail_with(key, read_json_value(*value, item));
            out = std::move(item);
        }
        return *this;
    }

    /// Absent key (or null, for every type but a JSON value) fails with a missing-field error.
    template <class T>
    RecordReader& required(std::string_view key, T& out) {
        const Json* value = next(key);
        if (error_) {
            return *this;
        }
        if (value == nullptr || (value->is_null() && !std::is_same_v<T, Json>)) {
            error_ = "missing field `" + std::string(key) + "`";
            return *this;
        }
        fail_with(key, read_json_value(*value, out));
        return *this;
    }

    /// Absent key or null leaves `out` at its default.
    template <class T>
    RecordReader& defaulted(std::string_view key, T& out) {
        const Json* value = next(key);
        if (value != nullptr && !value->is_null()) {
            fail_with(key, read_json_value(*value, out));
        }
        return *this;
    }

    /// The first failure, if any; call after the last field.
    std::optional<std::string> error() const;

private:
    const Json* next(std::string_view key);
    void fail_with(std::string_view key, std::optional<std::string> error);

    const Json& value_;
    std::string record_name_;
    std::size_t field_count_;
    std::size_t position_ = 0;
    std::optional<std::string> error_;
};

/// Reads a whole record of type T; the error text says which field failed and why.
template <class T>
JsonResult<T> read_record(const Json& j) {
    T record{};
    if (auto error = read_json_value(j, record)) {
        return std::unexpected(JsonError{std::move(*error)});
    }
    return record;
}

/// Parses JSON text and reads a record of type T from it.
template <class T>
JsonResult<T> read_record(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    return read_record<T>(*parsed);
}

}  // namespace velquor
