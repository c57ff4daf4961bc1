#include "ibkr/tws/fields.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "ibkr/tws/protocol.hpp"

namespace velquor::tws {

namespace {

bool printable_ascii(std::string_view value) {
    for (const char c : value) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

std::string shortest(double value, std::chars_format format) {
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    if (ec != std::errc()) {
        return "0";
    }
    return std::string(buffer, end);
}

bool is_unset_double(double value) { return value == std::numeric_limits<double>::max(); }

void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::optional<unsigned> hex4(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + 4, value, 16);
    if (ec != std::errc() || end != text.data() + 4) {
        return std::nullopt;
    }
    return value;
}

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is invalid.
std::size_t utf8_sequence_length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
    } else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

}  // namespace

void FieldWriter::append(std::string_view value) {
    payload_.append(value);
    payload_.push_back('\0');
    ++count_;
}

FieldWriter& FieldWriter::text(std::string_view value) {
    if (!error_ && !printable_ascii(value)) {
        error_ = fmt::format("field {} is not printable ASCII: \"{}\"", count_ + 1, value);
    }
    append(value);
    return *this;
}

FieldWriter& FieldWriter::empty() {
    append({});
    return *this;
}

FieldWriter& FieldWriter::integer(long long value) {
    append(std::to_string(value));
    return *this;
}

FieldWriter& FieldWriter::optional_integer(std::optional<long long> value) {
    return value ? integer(*value) : empty();
}

FieldWriter& FieldWriter::number(double value) {
    append(shortest(value, std::chars_format::general));
    return *this;
}

FieldWriter& FieldWriter::real(double value) {
    std::string text = shortest(value, std::chars_format::general);
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos) {
        text += ".0";
    }
    append(text);
    return *this;
}

FieldWriter& FieldWriter::optional_real(std::optional<double> value) {
    return value ? real(*value) : empty();
}

FieldWriter& FieldWriter::decimal(double value) {
    append(shortest(value, std::chars_format::fixed));
    return *this;
}

FieldWriter& FieldWriter::boolean(bool value) {
    append(value ? "1" : "0");
    return *this;
}

Result<std::string> FieldWriter::finish() const {
    if (error_) {
        return fail(CoreError::configuration("refusing to send: " + *error_));
    }
    return payload_;
}

FieldReader::FieldReader(std::span<const std::string> fields, std::string_view message_name)
    : fields_(fields), message_name_(message_name) {}

const std::string* FieldReader::next_field() {
    if (error_) {
        return nullptr;
    }
    if (index_ >= fields_.size()) {
        reject(fmt::format("message ends after {} fields", fields_.size()));
        return nullptr;
    }
    return &fields_[index_++];
}

void FieldReader::reject(std::string why) {
    if (!error_) {
        error_ = std::move(why);
    }
}

std::string FieldReader::text() {
    const auto* field = next_field();
    return field ? *field : std::string();
}

long long FieldReader::long_integer() {
    const auto* field = next_field();
    if (!field || field->empty()) {
        return 0;
    }
    const auto value = parse_integer(*field);
    if (!value) {
        reject(fmt::format("field {} is not an integer: \"{}\"", index_, *field));
        return 0;
    }
    return *value;
}

int FieldReader::integer() {
    const auto value = long_integer();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        reject(fmt::format("field {} is out of range: {}", index_, value));
        return 0;
    }
    return static_cast<int>(value);
}

std::optional<int> FieldReader::optional_integer() {
    const auto* field = next_field();
    if (!field || field->empty() || *field == kUnsetInt) {
        return std::nullopt;
    }
    const auto value = parse_integer(*field);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        reject(fmt::format("field {} is not an integer: \"{}\"", index_, *field));
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

double FieldReader::number() {
    const auto* field = next_field();
    if (!field || field->empty()) {
        return 0.0;
    }
    const auto value = parse_double(*field);
    if (!value) {
        reject(fmt::format("field {} is not a number: \"{}\"", index_, *field));
        return 0.0;
    }
    return *value;
}

std::optional<double> FieldReader::optional_number() {
    const auto* field = next_field();
    if (!field || field->empty()) {
        return std::nullopt;
    }
    const auto value = parse_double(*field);
    if (!value) {
        reject(fmt::format("field {} is not a number: \"{}\"", index_, *field));
        return std::nullopt;
    }
    if (is_unset_double(*value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> FieldReader::decimal() {
    const auto* field = next_field();
    if (!field || field->empty() || *field == kUnsetInt || *field == kUnsetLong) {
        return std::nullopt;
    }
    const auto value = parse_double(*field);
    if (!value) {
        reject(fmt::format("field {} is not a decimal: \"{}\"", index_, *field));
        return std::nullopt;
    }
    if (is_unset_double(*value)) {
        return std::nullopt;
    }
    return value;
}

bool FieldReader::boolean() { return integer() != 0; }

void FieldReader::skip(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        next_field();
    }
}

std::size_t FieldReader::count(std::size_t width) {
    const int value = integer();
    if (value < 0) {
        reject(fmt::format("field {} is a negative count: {}", index_, value));
        return 0;
    }
    const auto count = static_cast<std::size_t>(value);
    if (count * width > remaining()) {
        reject(fmt::format("field {} counts {} entries but only {} fields follow", index_,
                              count, remaining()));
        return 0;
    }
    return count;
}

std::size_t FieldReader::remaining() const {
    return index_ < fields_.size() ? fields_.size() - index_ : 0;
}

Result<void> FieldReader::finish() const {
    if (error_) {
        return fail(CoreError::configuration(
            fmt::format("cannot decode TWS {} message: {}", message_name_, *error_)));
    }
    return {};
}

namespace {

// The power of ten of a decimal number's leading digit ("0.05e-3" → -5), saturated far beyond
// the range of a double; 0 for a zero mantissa. Only called on text from_chars has accepted.
long long decimal_order(std::string_view text) {
    std::size_t i = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
    long long order = 0;
    bool leading = true;
    bool fraction = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            fraction = true;
        } else if (leading && text[i] == '0') {
            order -= fraction ? 1 : 0;
        } else if (leading) {
            leading = false;
            order = fraction ? order - 1 : 0;
        } else if (!fraction) {
            ++order;
        }
    }
    if (leading) {
        return 0;
    }
    long long exponent = 0;
    bool negative = false;
    if (i < text.size()) {
        ++i;
        negative = i < text.size() && text[i] == '-';
        i += i < text.size() && (text[i] == '-' || text[i] == '+') ? 1 : 0;
        for (; i < text.size(); ++i) {
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000LL);
        }
    }
    return order + (negative ? -exponent : exponent);
}

}  // namespace

std::optional<double> parse_double(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
        // Too small for a double is 0. Too large is TWS's "no value": "1.7976931348623157E308"
        // rounds to DBL_MAX, and anything beyond stays that.
        return decimal_order(text) < 0 ? 0.0 : std::numeric_limits<double>::max();
    }
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> parse_integer(std::string_view text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::string decode_text(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        if (raw[i] == '\\' && i + 6 <= raw.size() && raw[i + 1] == 'u') {
            if (const auto code = hex4(raw.substr(i + 2, 4))) {
                unsigned value = *code;
                std::size_t used = 6;
                const bool high = value >= 0xD800 && value < 0xDC00;
                if (high && i + 12 <= raw.size() && raw[i + 6] == '\\' && raw[i + 7] == 'u') {
                    const auto low = hex4(raw.substr(i + 8, 4));
                    if (low && *low >= 0xDC00 && *low < 0xE000) {
                        value = 0x10000 + ((value - 0xD800) << 10) + (*low - 0xDC00);
                        used = 12;
                    }
                }
                if (value >= 0xD800 && value < 0xE000) {
                    value = 0xFFFD;
                }
                append_utf8(out, value);
                i += used;
                continue;
            }
        }
        const auto length = utf8_sequence_length(raw.substr(i));
        if (length == 0) {
            append_utf8(out, 0xFFFD);
            ++i;
            continue;
        }
        out.append(raw.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace velquor::tws
