#pragma once

#include <string_view>

#include "model/order.hpp"

namespace velquor::dxtrade {

/// Fills the fields a streamed order leaves out, each only where it is absent, in this order:
/// `account` ← `account_text` when not empty; `instrument` ← the first key (sorted) of an
/// "instruments" object; `side` ← "BUY" for a quantity ≥ 0, else "SELL"; `tif` ←
/// `time_in_force`; `issue_time` ← `created_time`; `transaction_time` ← `last_fill_time`, else
/// `modified_time` (times as decimal text).
void complete_order(Order& order, std::string_view account_text);

}  // namespace velquor::dxtrade
