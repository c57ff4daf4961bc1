/*
 * Ignores SIGXFSZ for the whole process, so an oversized write returns EFBIG.
 */
#include "app/session/file_size_signal.hpp"

#include <csignal>

namespace velquor::app {

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace velquor::app
