#pragma once

#include <string>

#include "model/json.hpp"

namespace velquor::dxtrade {

/// One JSON envelope of the stream: {"type", "accountId", "body"}, or an array of those three
/// values in that order.
struct WsEnvelope {
    std::string type;
    Json account_id;  // null when absent
    Json body;        // null when absent

    bool operator==(const WsEnvelope&) const = default;
};

/// Reads an envelope, moving its account id and body out of `value` rather than copying them.
/// Fails with the record reader's error text ("missing field `type`", a wrong type, a wrong
/// array length).
JsonResult<WsEnvelope> read_envelope(Json&& value);

}  // namespace velquor::dxtrade
