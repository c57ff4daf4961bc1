// The order operations of `DxTradeClient`.
#include <fmt/format.h>

#include "diag/debug_log.hpp"
#include "dxtrade/dxtrade_client.hpp"
#include "dxtrade/order_answer.hpp"
#include "dxtrade/order_request.hpp"
#include "dxtrade/pre_check.hpp"
#include "dxtrade/url_encode.hpp"

namespace velquor::dxtrade {
namespace {

// The estimate only informs the log: no outcome of it stops the order.
void run_pre_check(const DxTradeClient& client, std::string_view body) {
    const std::string url = client.base_url() + "/api/prospectiveMetrics/orders/single";
    stderr_line(fmt::format("[order] POST {} (pre-check)", url));
    // The call waits for its answer, so the time it takes is added to each order placed.
    const auto reply = client.rest_call("POST", url, body);
    // Only a missing reply ends up here. An HTTP error status still counts as a reply and goes to
    // pre_check_line, which prints the status.
    if (!reply) {
        stderr_line("[order] pre-check failed (continuing): " + reply.error().message);
        return;
    }
    stderr_line(pre_check_line(reply->status, reply->body));
}

}  // namespace

// Builds the body once, logs it, runs the pre-check with it and then posts the order. The return
// value comes from the last request alone.
Result<std::string> DxTradeClient::place_order(const OrderTicket& ticket) const {
    // OrderRequest stores views, so this string and request_id must live until order_body has
    // returned. With no active account the text is empty, and the body then carries an empty
    // accountId.
    const std::string account = active_account().value_or("");
    const std::string request_id = gwt_request_id(tracking_id_);
    const std::string body = order_body({
        .account_id = account,
        .route = default_stock_route_,
        .symbol = ticket.symbol,
        .side = wire_side(ticket.side),
        .order_type = wire_order_type(ticket.kind),
        .quantity = ticket.quantity,
        .limit_price = ticket.limit_price,
        .stop_price = ticket.stop_price,
        .time_in_force = wire_time_in_force(ticket.tif),
        .position_effect = ticket.position_effect
                               ? std::optional(wire_position_effect(*ticket.position_effect))
                               : std::nullopt,
        .instrument_id = ticket.instrument_id ? std::optional<std::string_view>(*ticket.instrument_id)
                                              : std::nullopt,
        .request_id = request_id,
    });
    stderr_line("[order] payload: " + body);
    // The pre-check gets the very same body, request id included, so the estimate is for exactly
    // the order that follows. It has to run before the order is posted to be an estimate at all.
    run_pre_check(*this, body);

    const std::string order_url = url("/api/orders/single");
    stderr_line(fmt::format("[order] POST {} (order)", order_url));
    // The transport result is handed over whole, failure included, so order_answer decides what
    // the caller sees; "Order" tells it which operation this was.
    return order_answer(rest_call("POST", order_url, body), "Order");
}

Result<std::string> DxTradeClient::cancel_order(std::string_view account_id,
                                                std::string_view order_id) const {
    // The caller's order id is sent as orderChainId. The account comes from the caller too, not
    // from active_account as in place_order.
    const std::string cancel_url = url(
        with_query("/api/orders/cancel", {{"accountId", account_id}, {"orderChainId", order_id}}));
    return order_answer(rest_call("DELETE", cancel_url, {}), "Cancel");
}

Result<std::string> DxTradeClient::close_position(std::string_view position_code,
                                                  std::string_view symbol) const {
    // Kept optional, without the empty-text fallback of place_order, because close_position_body
    // leaves accountId out when there is none.
    const auto account = active_account();
    // The suffix is a fresh UUID for each close, whereas place_order uses the client's tracking
    // id, so close requests cannot be told apart from others by that id.
    const std::string request_id = gwt_request_id(uuid_v4());
    const std::string body = close_position_body(account, position_code, symbol, request_id);
    return order_answer(rest_call("POST", url("/api/positions/close"), body), "Close");
}

Result<void> DxTradeClient::request_order_history(std::int64_t from, std::int64_t to) const {
    const std::string from_text = std::to_string(from);
    const std::string to_text = std::to_string(to);
    const std::string history_url =
        url(with_query("/api/orders/historyToOrders", {{"from", from_text}, {"to", to_text}}));
    // The orders come back over the stream; the answer itself carries nothing to act on.
    (void)rest_call("POST", history_url, {});
    // Success says nothing about the request itself: a transport failure or an error status is
    // dropped as well.
    return {};
}

}  // namespace velquor::dxtrade
