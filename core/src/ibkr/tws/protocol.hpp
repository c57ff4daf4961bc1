#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velquor::tws {

/// The server-version window this client declares in the handshake.
inline constexpr int kMinServerVersion = 176;
inline constexpr int kMaxServerVersion = 178;
/// From this version on placeOrder and openOrder no longer carry the `faProfile` field.
inline constexpr int kFaProfileDesupport = 177;
/// From this version on execDetails ends with `pendingPriceRevision`.
inline constexpr int kPendingPriceRevision = 178;

/// Frames longer than this mean a broken stream.
inline constexpr std::size_t kMaxFrameLength = 0xFFFFFF;

/// Request ids are drawn from [kFirstRequestId, kLastRequestId]; order ids must stay below
/// kFirstRequestId so that an error's id names exactly one of them.
inline constexpr int kFirstRequestId = 1'900'000'000;
inline constexpr int kLastRequestId = 2'147'000'000;

/// The texts TWS uses for "no value".
inline constexpr std::string_view kUnsetInt = "2147483647";
inline constexpr std::string_view kUnsetLong = "9223372036854775807";
inline constexpr std::string_view kUnsetDouble = "1.7976931348623157E308";

/// Message ids written by the client.
namespace out {
inline constexpr int kReqMktData = 1;
inline constexpr int kCancelMktData = 2;
inline constexpr int kPlaceOrder = 3;
inline constexpr int kCancelOrder = 4;
inline constexpr int kReqOpenOrders = 5;
inline constexpr int kReqIds = 8;
inline constexpr int kReqContractDetails = 9;
inline constexpr int kReqMktDepth = 10;
inline constexpr int kCancelMktDepth = 11;
inline constexpr int kReqAutoOpenOrders = 15;
inline constexpr int kReqAllOpenOrders = 16;
inline constexpr int kReqManagedAccts = 17;
inline constexpr int kReqCurrentTime = 49;
inline constexpr int kReqMarketDataType = 59;
inline constexpr int kReqPositions = 61;
inline constexpr int kReqAccountSummary = 62;
inline constexpr int kCancelAccountSummary = 63;
inline constexpr int kCancelPositions = 64;
inline constexpr int kStartApi = 71;
inline constexpr int kReqMatchingSymbols = 81;
inline constexpr int kReqPnl = 92;
inline constexpr int kCancelPnl = 93;
inline constexpr int kReqTickByTickData = 97;
inline constexpr int kCancelTickByTickData = 98;
}  // namespace out

/// Message ids read by the client.
namespace in {
inline constexpr int kTickPrice = 1;
inline constexpr int kTickSize = 2;
inline constexpr int kOrderStatus = 3;
inline constexpr int kError = 4;
inline constexpr int kOpenOrder = 5;
inline constexpr int kNextValidId = 9;
inline constexpr int kContractDetails = 10;
inline constexpr int kExecDetails = 11;
inline constexpr int kUpdateMktDepth = 12;
inline constexpr int kUpdateMktDepthL2 = 13;
inline constexpr int kManagedAccounts = 15;
inline constexpr int kTickGeneric = 45;
inline constexpr int kTickString = 46;
inline constexpr int kCurrentTime = 49;
inline constexpr int kContractDetailsEnd = 52;
inline constexpr int kOpenOrderEnd = 53;
inline constexpr int kMarketDataType = 58;
inline constexpr int kCommissionReport = 59;
inline constexpr int kPosition = 61;
inline constexpr int kPositionEnd = 62;
inline constexpr int kAccountSummary = 63;
inline constexpr int kAccountSummaryEnd = 64;
inline constexpr int kSymbolSamples = 79;
inline constexpr int kTickReqParams = 81;
inline constexpr int kPnl = 94;
inline constexpr int kTickByTick = 99;
}  // namespace in

}  // namespace velquor::tws
