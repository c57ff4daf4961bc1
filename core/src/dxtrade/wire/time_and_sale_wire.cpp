/*
 * Reads time-and-sales records from JSON and flattens each symbol group into separate events. The
 * order of the reader calls is also the order of values in the array form, as in
 * ["AAPL",[[1,"ARCA",2.5,3,"T"]]], so moving a call changes what an array means.
 */
#include "dxtrade/wire/time_and_sale_wire.hpp"

#include <utility>

#include "model/record_reader.hpp"

namespace velquor::dxtrade {

std::optional<std::string> read_json_value(const Json& j, TimeAndSaleEntryWire& out) {
    RecordReader r(j, "TimeAndSaleEntryWire", 5);
    r.optional("time", out.time)
        .optional("exchangeCode", out.exchange_code)
        .optional("price", out.price)
        .optional("size", out.size)
        .optional("type", out.type);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, TimeAndSaleSymbolWire& out) {
    RecordReader r(j, "TimeAndSaleSymbolWire", 2);
    r.required("symbol", out.symbol).defaulted("list", out.list);
    return r.error();
}

void append_prints(TimeAndSaleSymbolWire&& group, std::vector<BrokerEvent>& events) {
    for (TimeAndSaleEntryWire& print : group.list) {
        // The symbol is copied because later prints of the group still need it, while the exchange
        // code and type belong to this print alone and can be moved.
        events.emplace_back(event::TimeAndSale{group.symbol, print.time,
                                               std::move(print.exchange_code), print.price,
                                               print.size, std::move(print.type)});
    }
}

}  // namespace velquor::dxtrade
