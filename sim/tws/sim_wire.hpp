#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::sim {

/// The text TWS writes for a double it has no value for.
inline constexpr std::string_view kDoubleMax = "1.7976931348623157E308";
inline constexpr std::string_view kIntMax = "2147483647";

/// One message the simulator sends, built field by field the way TWS writes values.
class OutMessage {
public:
    explicit OutMessage(int message_id) { i(message_id); }

    OutMessage& s(std::string_view text);
    OutMessage& e() { return s({}); }
    OutMessage& i(long long value);
    /// A double as TWS writes it: "0.0", "150.25".
    OutMessage& d(double value);
    OutMessage& max_d() { return s(kDoubleMax); }

    /// Length prefix plus payload.
    std::string framed() const;
    std::size_t field_count() const { return count_; }

private:
    std::string payload_;
    std::size_t count_ = 0;
};

/// Length prefix plus `payload`, for messages without message id (the handshake reply).
std::string frame_payload(std::string_view payload);

/// Cuts incoming bytes into payloads. `broken()` after a length over 16 MiB or a payload not
/// ending in NUL: the connection must then be closed.
class FrameCutter {
public:
    void feed(std::string_view bytes) { buffer_.append(bytes); }
    /// The next complete payload (fields split on NUL), or nullopt.
    std::optional<std::vector<std::string>> next();
    /// The next raw frame body (for the version text of the handshake).
    std::optional<std::string> next_raw();
    /// Takes `n` raw bytes from the front (the "API\0" prefix), or nullopt if fewer arrived.
    std::optional<std::string> take(std::size_t n);
    bool broken() const { return broken_; }

private:
    std::string buffer_;
    bool broken_ = false;
};

/// Reads the fields of one request leniently: empty numbers mean "default", every "max"
/// spelling means unset, "100.0" is a valid quantity. The first unreadable field is kept.
class InMessage {
public:
    explicit InMessage(std::vector<std::string> fields) : fields_(std::move(fields)) {}

    std::string s();
    /// Integer; nullopt when empty or 2147483647.
    std::optional<long long> i();
    long long i_or(long long fallback) { return i().value_or(fallback); }
    /// Double; nullopt when empty or a "max" spelling.
    std::optional<double> d();
    void skip(std::size_t n = 1);

    std::size_t size() const { return fields_.size(); }
    std::size_t position() const { return index_; }
    /// The first field that did not parse, as "field N (\"text\")".
    const std::optional<std::string>& bad_field() const { return bad_field_; }

private:
    const std::string* next();

    std::vector<std::string> fields_;
    std::size_t index_ = 0;
    std::optional<std::string> bad_field_;
};

}  // namespace velquor::sim
