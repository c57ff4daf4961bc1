#pragma once

#include <string>
#include <string_view>

namespace velquor {

/// `text` made safe to write as one log line: a line feed becomes the two characters "\n", a
/// carriage return "\r", every other C0 control character but tab, and DEL, "\xNN" (two
/// lower-case hex digits). Other bytes, invalid UTF-8 included, pass unchanged, so text that
/// holds none of these comes back as it was.
std::string escape_control_chars(std::string_view text);

}  // namespace velquor
