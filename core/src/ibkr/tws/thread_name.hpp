#pragma once

namespace velquor::tws {

/// Names the calling thread for debuggers and `top` (at most 15 characters are kept).
void set_current_thread_name(const char* name);

}  // namespace velquor::tws
