/*
 * Makes single trade prints, either drawn at random around an instrument's market or fixed at a
 * given price. The caller owns the random engine, so equal seeds and inputs give equal prints.
 */
#include "trade_prints.hpp"

#include "exchange_codes.hpp"

namespace velquor::dxsim {

SimPrint next_print(const SimInstrument& instrument, std::int64_t time_ms,
                    std::mt19937_64& random) {
    // Rolls 0 to 8 trade at the bid, 9 to 17 at the ask, and 18 and 19 at the mark: 45, 45 and 10
    // percent.
    const auto roll = random() % 20;
    const double price = roll < 9    ? instrument.bid()
                         : roll < 18 ? instrument.ask()
                                     : instrument.price;
    const bool odd_lot = random() % 5 == 0;
    const double size = odd_lot ? static_cast<double>(1 + random() % 99)
                                : static_cast<double>(100 * (1 + random() % 5));
    return SimPrint{time_ms, kExchangeCodes[random() % kExchangeCodes.size()], price, size,
                    odd_lot ? "ODD_LOT" : "TRADE"};
}

SimPrint print_at(double price, std::int64_t time_ms) {
    return SimPrint{time_ms, kExchangeCodes[0], price, 100, "TRADE"};
}

}  // namespace velquor::dxsim
