/*
 * Picks the rejected orders out of a message body and reports each to the direct sink. Every
 * element passes through rejection_of, which tests category and status, and then through the check
 * for a reason in order_rejections. Elements that fail are skipped without a report, so one odd
 * element does not stop the rest.
 */
#include "dxtrade/wire/order_rejections.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velquor::dxtrade {
namespace {

// The member's text; nothing when the value is not an object or the member is absent or not
// text.
std::optional<std::string_view> text_of(const Json& value, std::string_view key) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) {
        return std::nullopt;
    }
    // The view points into the JSON value and is good only while that value lives unchanged;
    // rejection_of copies the texts it keeps.
    return it->get_ref<const std::string&>();
}

// Folds absent and non-text members into "", which matches none of the names compared below.
std::string_view text_member(const Json& value, std::string_view key) {
    return text_of(value, key).value_or("");
}

std::optional<OrderRejection> rejection_of(const Json& element) {
    // Passing this test also proves that the element is an object, before find is called on it.
    if (text_member(element, "messageCategory") != "TRADE_LOG") {
        return std::nullopt;
    }
    const auto parameters = element.find("parametersTO");
    if (parameters == element.end() || text_member(*parameters, "orderStatus") != "REJECTED") {
        return std::nullopt;
    }
    // "orderCode" is used only when "orderKey" is absent or not text. An empty "orderKey" still
    // wins and gives an empty code.
    const std::string_view order_code =
        text_of(*parameters, "orderKey").value_or(text_member(*parameters, "orderCode"));
    return OrderRejection{std::string(order_code), std::string(text_member(*parameters, "symbol")),
                          std::string(text_member(*parameters, "rejectReason"))};
}

}  // namespace

std::vector<OrderRejection> order_rejections(const Json& body, const WireDiagnostics& sinks) {
    std::vector<OrderRejection> rejections;
    if (!body.is_array()) {
        return rejections;
    }
    for (const Json& element : body) {
        auto rejection = rejection_of(element);
        if (!rejection || rejection->reason.empty()) {
            continue;
        }
        // Reported before the push_back below, which moves the symbol and reason away.
        sinks.direct_with([&] {
            return "[ws] ORDER REJECTED: symbol=" + rejection->symbol +
                   " reason=" + rejection->reason;
        });
        rejections.push_back(std::move(*rejection));
    }
    return rejections;
}

}  // namespace velquor::dxtrade
