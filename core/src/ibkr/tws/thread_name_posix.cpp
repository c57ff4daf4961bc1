/*
 * Passes the name straight to pthreads for the calling thread.
 */
#include <pthread.h>

#include "ibkr/tws/thread_name.hpp"

namespace velquor::tws {

void set_current_thread_name(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace velquor::tws
