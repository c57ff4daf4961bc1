#include "model/json.hpp"

#include <set>
#include <vector>

namespace velquor {
namespace {

// Duplicate keys are only visible while parsing: the finished value keeps one of them.
class DuplicateKeyGuard {
public:
    bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                keys_.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                keys_.pop_back();
                break;
            case Json::parse_event_t::key: {
                const auto& key = parsed.get_ref<const std::string&>();
                if (!keys_.back().insert(key).second && !duplicate_) {
                    duplicate_ = key;
                }
                break;
            }
            default:
                break;
        }
        return true;
    }

    const std::optional<std::string>& duplicate() const { return duplicate_; }

private:
    std::vector<std::set<std::string>> keys_;
    std::optional<std::string> duplicate_;
};

}  // namespace

JsonResult<Json> parse_json(std::string_view text) {
    DuplicateKeyGuard guard;
    Json value;
    try {
        value = Json::parse(text.begin(), text.end(),
                            [&guard](int depth, Json::parse_event_t event, Json& parsed) {
                                return guard(depth, event, parsed);
                            });
    } catch (const Json::exception& e) {
        return std::unexpected(JsonError{e.what()});
    }
    if (guard.duplicate()) {
        return std::unexpected(JsonError{"duplicate field `" + *guard.duplicate() + "`"});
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
