#pragma once

#include <cstdio>
#include <cstdlib>

namespace velquor::fuzz {

/// Stops the run when a decoder broke its own contract, so the fuzzer keeps the input as a
/// crash just as it would an out-of-bounds read.
inline void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

}  // namespace velquor::fuzz
