// The instrument lookups and market-data subscriptions of `DxTradeClient`.
#include <fmt/format.h>

#include "dxtrade/dxtrade_client.hpp"
#include "dxtrade/market_data_request.hpp"
#include "dxtrade/url_encode.hpp"
#include "model/record_reader.hpp"

namespace velquor::dxtrade {

// Transport failure, HTTP error and unreadable body all come back as an http error; the wording of
// the message tells them apart.
Result<std::vector<SymbolMatch>> DxTradeClient::search_symbol(std::string_view text) const {
    // instrumentTypes is given twice on purpose, once per wanted type, so the query must be a list
    // of pairs and not a map with unique keys.
    const std::string search_url =
        url(with_query("/api/suggest/multiasset", {{"text", text},
                                                   {"instrumentTypes", "STOCK"},
                                                   {"instrumentTypes", "ETF"},
                                                   {"groupBy", "NONE"}}));
    auto reply = rest_call("GET", search_url, {});
    if (!reply) {
        return fail(CoreError::http(std::move(reply.error().message)));
    }
    // The status is tested before the body is parsed, so an error page is reported with its status
    // and text and not as a parse error.
    if (reply->status >= 400) {
        return fail(
            CoreError::http(fmt::format("search_symbol HTTP {} {}", reply->status, reply->body)));
    }
    auto matches = parse_suggestions(reply->body);
    if (!matches) {
        return fail(CoreError::http("search_symbol parse error: " + matches.error()));
    }
    // The list sits inside another result type, so it is moved out explicitly; returning *matches
    // alone would copy the vector.
    return std::move(*matches);
}

// Follows the same three steps as search_symbol: send, refuse a status of 400 or more, then read
// the body into a record.
Result<Instrument> DxTradeClient::get_instrument_info(std::string_view symbol) const {
    const std::string info_url = url(
        with_query("/api/instruments/info",
                   {{"symbol", symbol}, {"timezoneOffset", "-300"}, {"withExDividends", "true"}}));
    auto reply = rest_call("GET", info_url, {});
    if (!reply) {
        return fail(CoreError::http(std::move(reply.error().message)));
    }
    if (reply->status >= 400) {
        return fail(CoreError::http(
            fmt::format("get_instrument_info HTTP {} {}", reply->status, reply->body)));
    }
    // The record is read from a view of the reply's body, so reply has to stay alive during the
    // call.
    auto instrument = read_record<Instrument>(std::string_view(reply->body));
    if (!instrument) {
        return fail(
            CoreError::http("get_instrument_info parse error: " + instrument.error().message));
    }
    return std::move(*instrument);
}

// The subscriptions only register interest: their answers are in the wire log and nowhere else.
Result<void> DxTradeClient::subscribe_quotes(const std::vector<std::string>& symbols) const {
    (void)rest_call("PUT", url("/api/instruments/subscribeInstrumentSymbols"),
                    instruments_body(symbols));
    (void)rest_call("PUT", url("/api/marketdata"), quotes_body(symbols));
    // Reports success whatever became of the two requests. The second is sent even when the first
    // failed, and a caller cannot take this result as proof that quotes will arrive.
    return {};
}

// Additions and removals travel in one request, so a change of symbols needs a single call.
Result<void> DxTradeClient::subscribe_depth(
    const std::vector<std::string>& symbols_to_add,
    const std::vector<std::string>& symbols_to_remove) const {
    (void)rest_call("PUT", url("/api/marketdepth"), depth_body(symbols_to_add, symbols_to_remove));
    // As with the quotes, success means only that the request was attempted.
    return {};
}

Result<void> DxTradeClient::subscribe_time_and_sale(
    const std::vector<std::string>& symbols_to_add,
    const std::vector<std::string>& symbols_to_remove) const {
    (void)rest_call("PUT", url("/api/timeandsale"),
                    time_and_sale_body(symbols_to_add, symbols_to_remove));
    // The reply is dropped here too, so a refused subscription does not show in the result.
    return {};
}

}  // namespace velquor::dxtrade
