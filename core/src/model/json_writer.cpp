/*
 * Writes JSON piece by piece into one string, with a single flag deciding whether a comma comes
 * before the next piece. Values and closing brackets set the flag, while opening brackets and keys
 * clear it. Calls must come in valid JSON order, as nothing here checks nesting.
 */
#include "model/json_writer.hpp"

#include "model/number_text.hpp"
#include "text/quoted_text.hpp"

namespace velquor {

void append_json_string(std::string& out, std::string_view text) {
    append_quoted(out, text, QuoteSyntax::Json);
}

void JsonWriter::separate() {
    if (need_comma_) {
        out_ += ',';
    }
}

void JsonWriter::begin_object() {
    separate();
    out_ += '{';
    need_comma_ = false;
}

// No comma is due before the bracket. One flag is enough without a stack, because the container
// returned to now holds at least this object.
void JsonWriter::end_object() {
    out_ += '}';
    need_comma_ = true;
}

void JsonWriter::begin_array() {
    separate();
    out_ += '[';
    need_comma_ = false;
}

void JsonWriter::end_array() {
    out_ += ']';
    need_comma_ = true;
}

void JsonWriter::key(std::string_view name) {
    separate();
    append_json_string(out_, name);
    out_ += ':';
    need_comma_ = false;
}

void JsonWriter::null() {
    separate();
    out_ += "null";
    need_comma_ = true;
}

void JsonWriter::value(std::string_view text) {
    separate();
    append_json_string(out_, text);
    need_comma_ = true;
}

void JsonWriter::value(double number) {
    separate();
    out_ += json_number_text(number);
    need_comma_ = true;
}

void JsonWriter::value(std::int64_t number) {
    separate();
    out_ += std::to_string(number);
    need_comma_ = true;
}

void JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    need_comma_ = true;
}

}  // namespace velquor
