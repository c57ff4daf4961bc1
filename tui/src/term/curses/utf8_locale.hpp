#pragma once

namespace velquor::term::curses {

/// Sets the process's character-type locale from the environment; when that one does not use
/// UTF-8, tries C.UTF-8. Curses needs a UTF-8 locale to send symbols beyond ASCII.
void use_utf8_locale();

}  // namespace velquor::term::curses
