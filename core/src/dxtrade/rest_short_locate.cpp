// The short-locate requests of `DxTradeClient`.
#include <fmt/format.h>

#include "diag/debug_log.hpp"
#include "dxtrade/dxtrade_client.hpp"
#include "dxtrade/pre_check.hpp"
#include "dxtrade/short_locate_reply.hpp"
#include "dxtrade/url_encode.hpp"
#include "text/utf8_text.hpp"

namespace velquor::dxtrade {

// One of the three requests: its name in messages, its path and query, and the text that names
// it in rejections.
struct DxTradeClient::ShortLocateCall {
    // A view, filled from string literals by the three callers. short_locate also compares it with
    // "issue" to choose the wording of a rejection, so changing that literal changes behaviour as
    // well as messages.
    std::string_view op;
    std::string path_and_query;
    std::string subject;
};

// The three public requests differ only in the ShortLocateCall they build; sending, logging and
// judging the answer are shared in short_locate. The parameters go in the query, and the POST has
// an empty body.
Result<void> DxTradeClient::issue_short_locate(std::string_view symbol,
                                               std::int64_t quantity) const {
    // Without an active account the request is still sent, with an empty accountId.
    const std::string account = active_account().value_or("");
    const std::string quantity_text = std::to_string(quantity);
    return short_locate(
        {"issue",
         with_query("/api/shortlocate/issue",
                    {{"accountId", account}, {"symbol", symbol}, {"quantity", quantity_text}}),
         fmt::format("Short locate for {}", symbol)});
}

Result<void> DxTradeClient::accept_short_locate(std::string_view short_locate_order_id) const {
    const std::string account = active_account().value_or("");
    return short_locate(
        {"accept",
         with_query("/api/shortlocate/accept",
                    {{"accountId", account}, {"shortLocateOrderId", short_locate_order_id}}),
         fmt::format("Short locate accept ({})", short_locate_order_id)});
}

Result<void> DxTradeClient::decline_short_locate(std::string_view locate_id) const {
    const std::string account = active_account().value_or("");
    return short_locate(
        {"decline",
         with_query("/api/shortlocate/decline", {{"accountId", account}, {"locateId", locate_id}}),
         fmt::format("Short locate decline ({})", locate_id)});
}

// Success needs both a status below 400 and a body that reports no rejection, since a refusal can
// arrive under a successful status.
Result<void> DxTradeClient::short_locate(const ShortLocateCall& call) const {
    const std::string target = url(call.path_and_query);
    debug_line(fmt::format("[sls] POST {} ({})", target, call.op));
    std::string cookie_line;
    {
        // The block limits the lock to reading cookies_. It is released before the line is logged
        // and before rest_call, so the mutex is not held during the network wait.
        std::lock_guard lock(cookies_mutex_);
        cookie_line = fmt::format("[sls] Cookie keys: {} (len={})", cookie_names_list(cookies_),
                                  cookie_header(cookies_).size());
    }
    debug_line(cookie_line);

    const auto reply = rest_call("POST", target, {});
    // Without a reply there is no status or body to examine, so the transport message is returned
    // under the operation's name.
    if (!reply) {
        debug_line(fmt::format("[sls] {} FAILED (network): {}", call.op, reply.error().message));
        return fail(CoreError::http(
            fmt::format("Short locate {} failed: {}", call.op, reply.error().message)));
    }
    debug_line(fmt::format("[sls] {} response ({}): {}", call.op, reply->status,
                           utf8_prefix_chars(reply->body, kResponseLogChars)));
    if (reply->status < 400) {
        // Having no message is the good outcome here: the body did not report a failure.
        const auto message = short_locate_rejection(reply->body);
        if (!message) {
            return {};
        }
        // For AAPL and the message "no shares", an issue gives "REJECTED: Short locate for AAPL
        // rejected by broker (no shares)", while an accept gives "Short locate accept rejected: no
        // shares".
        if (call.op == "issue") {
            debug_line("[sls] issue REJECTED by server: " + *message);
            return fail(CoreError::http(
                fmt::format("REJECTED: {} rejected by broker ({})", call.subject, *message)));
        }
        return fail(
            CoreError::http(fmt::format("Short locate {} rejected: {}", call.op, *message)));
    }
    // From status 400 up, a body with a reason gives the "REJECTED:" form for all three
    // operations, not just for issue.
    if (const auto detail = short_locate_error_detail(reply->body)) {
        return fail(CoreError::http(
            fmt::format("REJECTED: {} rejected by broker ({})", call.subject, *detail)));
    }
    // The last resort when the error body has no usable text: only the status is left to report.
    return fail(
        CoreError::http(fmt::format("Short locate {} failed: HTTP {}", call.op, reply->status)));
}

}  // namespace velquor::dxtrade
