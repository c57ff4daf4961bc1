/*
 * Maps a finished or failed exchange to the result that order callers see.
 */
#include "dxtrade/order_answer.hpp"

#include <utility>

#include <fmt/format.h>

namespace velquor::dxtrade {

Result<std::string> order_answer(Transport<HttpReply> reply, std::string_view what) {
    if (!reply) {
        return fail(CoreError::http(std::move(reply.error().message)));
    }
    if (reply->status >= 400) {
        return fail(CoreError::http(
            fmt::format("{} rejected: HTTP {} {}", what, reply->status, reply->body)));
    }
    // Anything below 400 counts as success, so 399 passes and 400 does not.
    return std::move(reply->body);
}

}  // namespace velquor::dxtrade
