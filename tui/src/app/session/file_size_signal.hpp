#pragma once

namespace velquor::app {

/// Makes a write past the process's file size limit (`ulimit -f`) fail with an error, as a
/// full disk does, instead of ending the program: the journal skips the rows that do not fit
/// and the session goes on. One implementation file per platform.
void ignore_file_size_signal();

}  // namespace velquor::app
