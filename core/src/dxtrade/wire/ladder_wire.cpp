/*
 * Reads order-book bodies from JSON and turns them into depth events. The readers nest: the book's
 * reader names the symbol and the two sides, whose elements have readers of their own down to the
 * single market maker. to_depth then takes the filled book apart, moving its strings out, so a
 * book passed to it is spent once an event comes back.
 */
#include "dxtrade/wire/ladder_wire.hpp"

#include <utility>

#include "model/record_reader.hpp"

namespace velquor::dxtrade {
namespace {

// Levels and makers map one to one and keep their order. A level without a price or size is passed
// on, not dropped, and one without makers gets an empty list.
std::vector<DepthLevel> to_depth_levels(std::vector<LadderLevelWire>&& levels) {
    std::vector<DepthLevel> out;
    out.reserve(levels.size());
    for (LadderLevelWire& level : levels) {
        std::vector<MarketMaker> makers;
        makers.reserve(level.market_maker_tos.size());
        for (LadderExchangeWire& maker : level.market_maker_tos) {
            makers.push_back(MarketMaker{std::move(maker.exchange_code), maker.size});
        }
        out.push_back(DepthLevel{level.price, level.size, std::move(makers)});
    }
    return out;
}

}  // namespace

std::optional<std::string> read_json_value(const Json& j, LadderExchangeWire& out) {
    RecordReader r(j, "LadderExchangeWire", 2);
    r.optional("exchangeCode", out.exchange_code).optional("size", out.size);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, LadderLevelWire& out) {
    RecordReader r(j, "LadderLevelWire", 3);
    r.optional("price", out.price)
        .optional("size", out.size)
        .defaulted("marketMakerTOs", out.market_maker_tos);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, LadderSymbolWire& out) {
    RecordReader r(j, "LadderSymbolWire", 2);
    r.optional("symbol", out.symbol).optional("modelFilter", out.model_filter);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, LadderBookWire& out) {
    RecordReader r(j, "LadderBookWire", 3);
    // Only the symbol object must be there; a one-sided book reads with the other side empty.
    r.required("orderBookSymbol", out.order_book_symbol)
        .defaulted("bids", out.bids)
        .defaulted("asks", out.asks);
    return r.error();
}

std::optional<event::Depth> to_depth(LadderBookWire&& book) {
    LadderSymbolWire& id = book.order_book_symbol;
    // An absent model filter also compares unequal to "ORDER", so a book of unknown kind gives
    // nothing. The test comes before any move, which leaves a refused book intact.
    if (id.model_filter != "ORDER" || !id.symbol) {
        return std::nullopt;
    }
    return event::Depth{std::move(*id.symbol), to_depth_levels(std::move(book.bids)),
                        to_depth_levels(std::move(book.asks))};
}

}  // namespace velquor::dxtrade
