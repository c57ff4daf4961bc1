/*
 * Converts between message fields and the length-prefixed byte stream. Outgoing values become text
 * fields, each closed by a NUL, and framing puts a four-byte length ahead of them. Incoming bytes
 * wait in a buffer until a whole frame is there, which is then cut out and split into fields.
 * Those fields are read strictly in order through one shared index, so a reader must consume even
 * the fields it doesn't need.
 */
#include "tws/sim_wire.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velquor::sim {

namespace {

// Limits the body alone, without its four length bytes.
constexpr std::size_t kMaxFrame = 0xFFFFFF;

// Most significant byte first: 300 is written as 00 00 01 2C.
void put_length(std::string& out, std::size_t length) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
}

// The caller must supply at least four bytes. The cast to unsigned char stops bytes from 0x80 up
// being sign-extended into the higher bits.
std::size_t get_length(std::string_view bytes) {
    std::size_t length = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        length = (length << 8) | static_cast<unsigned char>(bytes[k]);
    }
    return length;
}

// These maximum values stand for "unset", so the numeric readers return no value for them and
// record no bad field.
bool is_max_text(std::string_view text) {
    return text == kIntMax || text == "9223372036854775807" || text == kDoubleMax ||
           text == "1.7976931348623157e+308" || text == "1.7976931348623157E+308";
}

}  // namespace

OutMessage& OutMessage::s(std::string_view text) {
    payload_.append(text);
    payload_.push_back('\0');
    ++count_;
    return *this;
}

OutMessage& OutMessage::i(long long value) { return s(std::to_string(value)); }

OutMessage& OutMessage::d(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // Keeps whole numbers recognisable as doubles: 5 becomes "5.0". An exponent, "inf" or "nan"
    // contains one of the searched letters and is left alone.
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return s(text);
}

std::string OutMessage::framed() const { return frame_payload(payload_); }

std::string frame_payload(std::string_view payload) {
    std::string out;
    put_length(out, payload.size());
    out.append(payload);
    return out;
}

// An empty result means either that more bytes are needed or that the stream is broken. An
// incomplete frame stays in the buffer untouched, so the call can be repeated later.
std::optional<std::string> FrameCutter::next_raw() {
    if (broken_ || buffer_.size() < 4) {
        return std::nullopt;
    }
    const auto length = get_length(buffer_);
    if (length > kMaxFrame) {
        broken_ = true;
        return std::nullopt;
    }
    if (buffer_.size() < 4 + length) {
        return std::nullopt;
    }
    std::string body = buffer_.substr(4, length);
    buffer_.erase(0, 4 + length);
    return body;
}

std::optional<std::vector<std::string>> FrameCutter::next() {
    auto body = next_raw();
    if (!body) {
        return std::nullopt;
    }
    // The split below relies on the final NUL. Without it, find would return npos, start would
    // wrap to 0 and the loop would never end.
    if (body->empty() || body->back() != '\0') {
        broken_ = true;
        return std::nullopt;
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < body->size()) {
        const auto end = body->find('\0', start);
        fields.push_back(body->substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::optional<std::string> FrameCutter::take(std::size_t n) {
    if (buffer_.size() < n) {
        return std::nullopt;
    }
    std::string head = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return head;
}

const std::string* InMessage::next() {
    if (index_ >= fields_.size()) {
        // Advances even past the end, so the index counts the fields asked for, not just those
        // present.
        ++index_;
        return nullptr;
    }
    return &fields_[index_++];
}

std::string InMessage::s() {
    const auto* field = next();
    return field ? *field : std::string();
}

// A missing, empty or unset field gives no value and is not an error. "2.5" or "abc" also gives
// none but is recorded as bad, and only the first such field is kept.
std::optional<long long> InMessage::i() {
    const auto* field = next();
    if (!field || field->empty() || is_max_text(*field)) {
        return std::nullopt;
    }
    long long value = 0;
    auto [end, ec] = std::from_chars(field->data(), field->data() + field->size(), value);
    if (ec == std::errc() && end == field->data() + field->size()) {
        return value;
    }
    // Some clients write integral values as "0.0".
    double as_double = 0;
    auto [dend, dec] = std::from_chars(field->data(), field->data() + field->size(), as_double);
    if (dec == std::errc() && dend == field->data() + field->size() &&
        as_double == std::floor(as_double)) {
        return static_cast<long long>(as_double);
    }
    if (!bad_field_) {
        bad_field_ = "field " + std::to_string(index_) + " (\"" + *field + "\")";
    }
    return std::nullopt;
}

std::optional<double> InMessage::d() {
    const auto* field = next();
    if (!field || field->empty() || is_max_text(*field)) {
        return std::nullopt;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(field->data(), field->data() + field->size(), value);
    // A number too large or too small for a double counts as unset, not as a bad field.
    if (ec == std::errc::result_out_of_range) {
        return std::nullopt;
    }
    if (ec != std::errc() || end != field->data() + field->size()) {
        if (!bad_field_) {
            bad_field_ = "field " + std::to_string(index_) + " (\"" + *field + "\")";
        }
        return std::nullopt;
    }
    // Catches infinity and spellings of the maximum that the text comparison misses.
    if (value >= std::numeric_limits<double>::max()) {
        return std::nullopt;
    }
    return value;
}

void InMessage::skip(std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        next();
    }
}

}  // namespace velquor::sim
