/*
 * Adopts the environment's character type first, because `nl_langinfo` reports the codeset of the
 * locale then in force.
 */
#include "term/curses/utf8_locale.hpp"

#include <clocale>
#include <string_view>

#include <langinfo.h>

namespace velquor::term::curses {

void use_utf8_locale() {
    std::setlocale(LC_CTYPE, "");
    const std::string_view codeset = nl_langinfo(CODESET);
    if (codeset != "UTF-8") {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

}  // namespace velquor::term::curses
