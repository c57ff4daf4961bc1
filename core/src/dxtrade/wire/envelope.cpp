/*
 * Turns a parsed JSON value into an envelope. The record reader checks the shape and the type
 * first, and the other two members are moved out only after that succeeds.
 */
#include "dxtrade/wire/envelope.hpp"

#include <cstddef>
#include <string_view>
#include <utility>

#include "model/record_reader.hpp"

namespace velquor::dxtrade {
namespace {

Json take_member(Json& envelope, std::size_t position, std::string_view key) {
    if (envelope.is_array()) {
        // The reader has already checked the length of three, so position 1 or 2 exists.
        return std::move(envelope[position]);
    }
    const auto it = envelope.find(key);
    return it == envelope.end() ? Json() : std::move(*it);
}

}  // namespace

JsonResult<WsEnvelope> read_envelope(Json&& value) {
    WsEnvelope envelope;
    RecordReader reader(value, "WsEnvelope", 3);
    reader.required("type", envelope.type);
    if (auto error = reader.error()) {
        return std::unexpected(JsonError{std::move(*error)});
    }
    envelope.account_id = take_member(value, 1, "accountId");
    envelope.body = take_member(value, 2, "body");
    return envelope;
}

}  // namespace velquor::dxtrade
