#pragma once

#include <vector>

#include "dxtrade/wire/wire_diagnostics.hpp"
#include "model/json.hpp"
#include "model/order_rejection.hpp"

namespace velquor::dxtrade {

/// The order rejections in the body of a "MESSAGE": elements whose "messageCategory" is
/// "TRADE_LOG" and whose "parametersTO" has the "orderStatus" "REJECTED" and a non-empty
/// "rejectReason", in order. Writes "[ws] ORDER REJECTED: symbol={symbol} reason={reason}" to
/// the direct sink for each. A body that is not an array holds none.
std::vector<OrderRejection> order_rejections(const Json& body, const WireDiagnostics& sinks);

}  // namespace velquor::dxtrade
