/*
 * Extracts the reason for a refusal from a short-locate answer. One function judges answers by
 * their status member, and the other looks for error text without judging. Both return nothing for
 * a body that is not a JSON object.
 */
#include "dxtrade/short_locate_reply.hpp"

#include "model/json.hpp"

namespace velquor::dxtrade {
namespace {

std::optional<std::string> string_member(const Json& object, std::string_view name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_string()) {
        return std::nullopt;
    }
    return member->get<std::string>();
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
    return text && !text->empty() ? text : std::nullopt;
}

}  // namespace

std::optional<std::string> short_locate_rejection(std::string_view body) {
    const auto answer = parse_json(body);
    if (!answer || !answer->is_object()) {
        return std::nullopt;
    }
    const auto status = string_member(*answer, "status");
    // A missing or non-text status is an empty optional, which equals neither word, so it counts
    // as no rejection. The comparison is case-sensitive.
    if (status != "FAILED" && status != "ERROR") {
        return std::nullopt;
    }
    return string_member(*answer, "message").value_or("unknown error");
}

std::optional<std::string> short_locate_error_detail(std::string_view body) {
    const auto answer = parse_json(body);
    if (!answer || !answer->is_object()) {
        return std::nullopt;
    }
    // An empty message is skipped so that it cannot hide a filled "error" member. The rejection
    // function above, by contrast, returns an empty message as it stands.
    if (auto message = non_empty(string_member(*answer, "message"))) {
        return message;
    }
    return non_empty(string_member(*answer, "error"));
}

}  // namespace velquor::dxtrade
