#include "model/json.hpp"

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace velquor {
namespace {

// Builds the value straight from the parser's events, as nlohmann's own DOM parser does, and
// notes the first key that occurs twice in one object: duplicates are only visible while
// parsing, the finished value keeps one of them. Parsing goes on after a duplicate so that a
// syntax error later in the text still wins, as it does for the plain parser.
class CheckedDomBuilder {
public:
    explicit CheckedDomBuilder(Json& root) : root_(root) {}

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(Json::number_integer_t value) { return add(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
        return add(value);
    }
    bool string(Json::string_t& value) { return add(value); }
    bool binary(Json::binary_t& value) { return add(std::move(value)); }

    bool start_object(std::size_t /*size*/) { return open(Json::value_t::object); }
    bool start_array(std::size_t /*size*/) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& name) {
        auto& members = open_.back()->get_ref<Json::object_t&>();
        const auto [member, inserted] = members.try_emplace(name);
        if (!inserted && !duplicate_) {
            duplicate_ = name;
        }
        member_ = &member->second;
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const Json::exception& error) {
        error_ = error.what();
        return false;
    }

    const std::optional<std::string>& error() const { return error_; }
    const std::optional<std::string>& duplicate() const { return duplicate_; }

private:
    // Places a value where the parser is: the root, the next array element or the member
    // whose key came last.
    template <class Value>
    Json* place(Value&& value) {
        if (open_.empty()) {
            root_ = Json(std::forward<Value>(value));
            return &root_;
        }
        if (open_.back()->is_array()) {
            auto& elements = open_.back()->get_ref<Json::array_t&>();
            elements.emplace_back(std::forward<Value>(value));
            return &elements.back();
        }
        *member_ = Json(std::forward<Value>(value));
        return member_;
    }

    template <class Value>
    bool add(Value&& value) {
        place(std::forward<Value>(value));
        return true;
    }

    bool open(Json::value_t kind) {
        // Copying, printing and rendering a value recurse once per level: a hostile document
        // nested a hundred thousand deep would overflow the stack of whichever thread does.
        if (open_.size() >= kMaxJsonDepth) {
            error_ = fmt::format("JSON nested deeper than {} levels", kMaxJsonDepth);
            return false;
        }
        open_.push_back(place(kind));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Json*> open_;
    Json* member_ = nullptr;
    std::optional<std::string> error_;
    std::optional<std::string> duplicate_;
};

}  // namespace

JsonResult<Json> parse_json(std::string_view text) {
    Json value;
    CheckedDomBuilder builder(value);
    bool complete = false;
    try {
        complete = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception& e) {
        return std::unexpected(JsonError{e.what()});
    }
    if (builder.error()) {
        return std::unexpected(JsonError{*builder.error()});
    }
    if (builder.duplicate()) {
        return std::unexpected(JsonError{"duplicate field `" + *builder.duplicate() + "`"});
    }
    if (!complete) {
        return std::unexpected(JsonError{"incomplete JSON value"});
    }
    return value;
}

std::string compact_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer `" + compact_json(value) + "`";
        case Json::value_t::number_float:
            return "floating point `" + compact_json(value) + "`";
        case Json::value_t::string: {
            std::string text = compact_json(value);
            if (text.size() > 60) {
                text = text.substr(0, 57) + "...";
            }
            return "string " + text;
        }
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

}  // namespace velquor
