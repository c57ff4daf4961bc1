#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "broker/result.hpp"

namespace velquor::tws {

/// Builds one message payload field by field, with locale-independent numbers. Text that is
/// not printable ASCII is refused: `finish()` then fails naming the field.
class FieldWriter {
public:
    FieldWriter& text(std::string_view value);
    FieldWriter& empty();
    FieldWriter& integer(long long value);
    FieldWriter& optional_integer(std::optional<long long> value);
    /// A double as the shortest round-trip text ("150.25", "0").
    FieldWriter& number(double value);
    /// A double that always shows a decimal point ("0.0", "150.0", "150.25").
    FieldWriter& real(double value);
    FieldWriter& optional_real(std::optional<double> value);
    /// A quantity as plain decimal text without exponent ("100", "0.5").
    FieldWriter& decimal(double value);
    FieldWriter& boolean(bool value);

    /// The payload, or the first refused text.
    Result<std::string> finish() const;

private:
    void append(std::string_view value);

    std::string payload_;
    std::size_t count_ = 0;
    std::optional<std::string> error_;
};

/// Reads one message's fields in order. The first failure (missing field, unreadable number)
/// sticks: later reads return defaults and `finish()` reports the first failure. Fields left
/// over at the end are ignored.
class FieldReader {
public:
    FieldReader(std::span<const std::string> fields, std::string_view message_name);

    std::string text();
    int integer();
    long long long_integer();
    /// Empty or 2147483647 read as unset.
    std::optional<int> optional_integer();
    double number();
    /// Empty or 1.7976931348623157E308 read as unset.
    std::optional<double> optional_number();
    /// A decimal quantity; empty and every "max" spelling read as unset.
    std::optional<double> decimal();
    bool boolean();
    void skip(std::size_t count = 1);
    /// A count that drives a repeated block; fails when fewer fields remain than `width` × count.
    std::size_t count(std::size_t width);

    /// Marks the message unreadable for `why` (kept only if nothing failed before).
    void reject(std::string why);

    std::size_t remaining() const;
    bool failed() const { return error_.has_value(); }
    /// Success, or the first failure with the message name in its text.
    Result<void> finish() const;

private:
    const std::string* next_field();

    std::span<const std::string> fields_;
    std::size_t index_ = 0;
    std::string message_name_;
    std::optional<std::string> error_;
};

/// Parses a whole field as a double ("C" rules: '.', exponent, "Infinity"); nullopt otherwise.
std::optional<double> parse_double(std::string_view text);
/// Parses a whole field as a 64-bit integer; nullopt otherwise.
std::optional<long long> parse_integer(std::string_view text);
/// Undoes TWS's \uXXXX escapes into UTF-8 and replaces invalid UTF-8 bytes by U+FFFD.
std::string decode_text(std::string_view raw);

}  // namespace velquor::tws
