/*
 * Turns plain values and JSON trees into debug text, appending to the caller's string throughout.
 * The overloads for text and numbers are the leaves that the header's templates and DebugStruct
 * end in. A JSON value goes through append_json, which calls itself for each element or member and
 * carries the depth along so that recursion stays bounded.
 */
#include "model/debug_format.hpp"

#include "model/number_text.hpp"
#include "text/quoted_text.hpp"

namespace velquor {

void append_debug(std::string& out, std::string_view text) {
    append_quoted(out, text, QuoteSyntax::Debug);
}

void append_debug(std::string& out, double value) { out += debug_number_text(value); }

void append_debug(std::string& out, std::int64_t value) { out += std::to_string(value); }

// An exact int32 overload is needed: with only int64, double and bool to convert to, a 32-bit
// argument would be ambiguous.
void append_debug(std::string& out, std::int32_t value) { out += std::to_string(value); }

void append_debug(std::string& out, bool value) { out += value ? "true" : "false"; }

namespace {

// Deeper than any value `parse_json` lets in; a value built some other way is cut there
// rather than recursing without bound.
constexpr std::size_t kMaxRenderedDepth = kMaxJsonDepth + 1;

void append_json(std::string& out, const Json& value, std::size_t depth) {
    // The root has depth 1 and the limit is 257, so an array or object at depth 258 becomes an
    // ellipsis. A scalar there is still written, since it recurses no further.
    if (depth > kMaxRenderedDepth && (value.is_array() || value.is_object())) {
        out += "…";
        return;
    }
    switch (value.type()) {
        case Json::value_t::null:
            out += "Null";
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "Bool(true)" : "Bool(false)";
            break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            out += "Number(" + compact_json(value) + ")";
            break;
        case Json::value_t::string:
            out += "String(";
            // Passing the string itself selects the text overload; passing value would come back
            // here through the Json overload without end.
            append_debug(out, value.get_ref<const std::string&>());
            out += ')';
            break;
        case Json::value_t::array: {
            out += "Array [";
            bool first = true;
            for (const auto& item : value) {
                out += first ? "" : ", ";
                first = false;
                append_json(out, item, depth + 1);
            }
            out += ']';
            break;
        }
        case Json::value_t::object: {
            out += "Object {";
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                out += first ? "" : ", ";
                first = false;
                append_debug(out, key);
                out += ": ";
                append_json(out, item, depth + 1);
            }
            out += '}';
            break;
        }
        default:
            out += compact_json(value);
    }
}

}  // namespace

// JSON values render with their kind around them, e.g. Object {"a": Number(1)}.
void append_debug(std::string& out, const Json& value) { append_json(out, value, 1); }

}  // namespace velquor
