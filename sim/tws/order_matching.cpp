/*
 * Decides from one order and one quote, changing neither, whether the order can trade and at which
 * tick price. The two functions don't call each other: a caller that finds stop_reached true must
 * set `triggered` itself before marketable_price lets the order trade.
 */
#include "tws/order_matching.hpp"

namespace velquor::sim {

std::optional<long long> marketable_price(const SimOrder& order, const Quote& quote) {
    if (order.stop() && !order.triggered) {
        return std::nullopt;
    }
    if (order.order_type == "MKT" || order.order_type == "STP") {
        return quote.last;
    }
    if ((order.order_type != "LMT" && order.order_type != "STP LMT") || !order.lmt_price) {
        return std::nullopt;
    }
    const long long limit = quote.ticks(*order.lmt_price);
    const bool buy = order.action == "BUY";
    // The last price is tried before the other side: with last 10001 and ask 10002, a buy limit of
    // 10005 gets 10001.
    if (buy ? limit >= quote.last : limit <= quote.last) {
        return quote.last;
    }
    if (buy ? limit >= quote.ask : limit <= quote.bid) {
        return buy ? quote.ask : quote.bid;
    }
    return std::nullopt;
}

bool stop_reached(const SimOrder& order, const Quote& quote) {
    if (!order.stop() || !order.aux_price) {
        return false;
    }
    const long long stop = quote.ticks(*order.aux_price);
    return order.action == "BUY" ? quote.last >= stop : quote.last <= stop;
}

}  // namespace velquor::sim
