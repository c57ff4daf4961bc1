/*
 * Fills in stock contracts, tells TWS notice codes from real errors, and cuts separated list
 * fields into items.
 */
#include "ibkr/tws/types.hpp"

namespace velquor::tws {

Contract stock_contract(std::string symbol) {
    Contract contract;
    contract.symbol = std::move(symbol);
    contract.sec_type = "STK";
    contract.exchange = "SMART";
    contract.currency = "USD";
    return contract;
}

bool is_notice_code(int code) {
    switch (code) {
        case 399:
        case 404:
        case 434:
        case 1100:
        case 1101:
        case 1102:
        case 1300:
        case 10167:
            return true;
        default:
            // Half-open range: 2100 and 2199 are notices, 2200 is not.
            return code >= 2100 && code < 2200;
    }
}

std::vector<std::string> split_list(std::string_view text, char separator) {
    std::vector<std::string> items;
    while (!text.empty()) {
        const auto end = text.find(separator);
        const auto item = text.substr(0, end);
        if (!item.empty()) {
            items.emplace_back(item);
        }
        if (end == std::string_view::npos) {
            break;
        }
        // Steps past the separator; npos has already left the loop, so end + 1 cannot wrap. "a,,b"
        // gives "a" and "b".
        text.remove_prefix(end + 1);
    }
    return items;
}

}  // namespace velquor::tws
