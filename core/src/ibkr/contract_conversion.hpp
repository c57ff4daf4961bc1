#pragma once

#include "broker/symbol_match.hpp"
#include "ibkr/tws/types.hpp"
#include "model/instrument.hpp"

namespace velquor::ibkr {

/// The `Instrument` of one contract-details answer: contract id, symbol, description (the
/// long name, else the industry), security type, currency, minimum tick when above 0,
/// multiplier when it reads as a number, and the trading-hours entries joined with "; ".
Instrument to_instrument(const tws::ContractDetails& details);

/// One symbol-search hit: contract id, symbol, security type, primary exchange, and the
/// description only when TWS gave one. No tick size.
SymbolMatch to_symbol_match(const tws::ContractDescription& description);

}  // namespace velquor::ibkr
