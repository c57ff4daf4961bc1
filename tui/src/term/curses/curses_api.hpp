#pragma once

// The one place that includes <curses.h>, with the wide-character interface on and the
// function-like macros (clear, refresh, timeout, erase, move …) off, so that they cannot
// rewrite our own member names.

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#ifndef NCURSES_NOMACROS
#define NCURSES_NOMACROS 1
#endif

#include <curses.h>
