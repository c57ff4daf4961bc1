/*
 * Reads the two settings bodies from JSON, each a record with a single required member, and
 * returns the error text of the reader, if any.
 */
#include "dxtrade/wire/settings_wire.hpp"

#include "model/record_reader.hpp"

namespace velquor::dxtrade {

std::optional<std::string> read_json_value(const Json& j, DefaultRoutesBody& out) {
    RecordReader r(j, "DefaultRoutesBody", 1);
    r.required("defaultRoutes", out.default_routes);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, UserSettingsBody& out) {
    RecordReader r(j, "UserSettingsBody", 1);
    r.required("settings", out.settings);
    return r.error();
}

}  // namespace velquor::dxtrade
