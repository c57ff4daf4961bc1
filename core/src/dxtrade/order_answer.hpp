#pragma once

#include <string>
#include <string_view>

#include "broker/result.hpp"
#include "dxtrade/http_types.hpp"

namespace velquor::dxtrade {

/// The outcome of an order, cancel or close request: the answer's body below 400; from 400 an
/// `Http` error "{what} rejected: HTTP {status} {body}"; no answer is an `Http` error with the
/// transport's message.
Result<std::string> order_answer(Transport<HttpReply> reply, std::string_view what);

}  // namespace velquor::dxtrade
