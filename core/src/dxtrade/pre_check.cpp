/*
 * Turns the answer to a pre-check into one log line, with figures when the body supplies them and
 * with the start of the raw body otherwise. The JSON parser drives EstimateReader through
 * callbacks: a key is remembered by depth, and the value that follows is stored if that key is one
 * of those wanted. Depth 1 is the outer object and depth 2 the inside of a container in it, so
 * deeper members of the same name are ignored. The reader keeps its state between callbacks, so
 * each body needs a new one.
 */
#include "dxtrade/pre_check.hpp"

#include <optional>

#include <fmt/format.h>

#include "text/utf8_text.hpp"
#include "model/json.hpp"

namespace velquor::dxtrade {
namespace {

// Reads the three figures of a pre-check answer in one pass without building the document
// (the answer is on the path of every order). Like a parsed document, the last of a repeated
// member wins.
class EstimateReader {
  public:
    bool is_object() const { return is_object_; }
    const std::optional<double>& resulting_bp() const { return resulting_; }
    double estimated_effect() const { return effect_; }
    bool potential_day_trader() const { return day_trader_; }

    // Values of the wrong type are still passed on, with neither number nor flag, because they
    // have to overwrite an earlier value of the same name.
    bool null() { return scalar({}, {}); }
    bool boolean(bool value) { return scalar({}, value); }
    bool number_integer(Json::number_integer_t value) {
        return scalar(static_cast<double>(value), {});
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        return scalar(static_cast<double>(value), {});
    }
    bool number_float(Json::number_float_t value, const Json::string_t&) {
        return scalar(value, {});
    }
    bool string(Json::string_t&) { return scalar({}, {}); }
    bool binary(Json::binary_t&) { return scalar({}, {}); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        // Names deeper than two levels are not stored, so inner_key_ may be stale there; that does
        // no harm because scalar ignores values at those depths.
        if (depth_ == 1) {
            top_key_ = name;
        } else if (depth_ == 2) {
            inner_key_ = name;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

  private:
    // A value at the current depth; containers pass neither a number nor a flag.
    bool scalar(std::optional<double> number, std::optional<bool> flag) {
        if (depth_ == 1) {
            if (top_key_ == "resultingBP") {
                // Assigned even when empty: {"resultingBP":1,"resultingBP":"x"} ends with no
                // number, and the raw body is logged.
                resulting_ = number;
            } else if (top_key_ == "estimatedBPEffect") {
                effect_ = number.value_or(0);
            } else if (top_key_ == "metrics") {
                // A new "metrics" value replaces the previous one whole, so a flag read from the
                // earlier one must be forgotten.
                day_trader_ = false;
            }
        } else if (depth_ == 2 && in_metrics_ && inner_key_ == "potentialDayTrader") {
            day_trader_ = flag.value_or(false);
        }
        return true;
    }

    bool open(bool object) {
        if (depth_ == 0) {
            is_object_ = object;
        } else {
            // The container is itself the value of the current key, so it is recorded before the
            // depth goes up. For "potentialDayTrader":[true] this sets the flag to false, and the
            // true inside arrives at depth 3 and is ignored.
            scalar({}, {});
            if (depth_ == 1) {
                in_metrics_ = object && top_key_ == "metrics";
            }
        }
        ++depth_;
        return true;
    }

    // Leaving a container nested in "metrics" keeps reading its members.
    bool close() {
        // Closing a container inside "metrics" brings the depth from 3 to 2 and keeps the flag;
        // closing "metrics" itself reaches 1 and clears it.
        if (--depth_ <= 1) {
            in_metrics_ = false;
        }
        return true;
    }

    int depth_ = 0;
    bool is_object_ = false;
    bool in_metrics_ = false;
    std::string top_key_;
    std::string inner_key_;
    std::optional<double> resulting_;
    double effect_ = 0;
    bool day_trader_ = false;
};

}  // namespace

std::string pre_check_line(std::uint16_t status, std::string_view body) {
    EstimateReader reader;
    // The parse result is tested first because figures may have been read before a syntax error:
    // {"resultingBP":1} followed by stray text fails here although the number was found.
    if (Json::sax_parse(body, &reader) && reader.is_object() && reader.resulting_bp()) {
        return fmt::format(
            "[order] pre-check ({}): resultingBP={:.2f}, estimatedBPEffect={:.4f}, PDT={}", status,
            *reader.resulting_bp(), reader.estimated_effect(), reader.potential_day_trader());
    }
    return fmt::format("[order] pre-check response ({}): {}", status,
                       utf8_prefix_chars(body, kResponseLogChars));
}

}  // namespace velquor::dxtrade
