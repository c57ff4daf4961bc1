#pragma once

#include <ostream>
#include <string_view>

namespace velquor::journal {

/// The velquor-journal command line: `list`, `export`, `summary`, each with `--help`.
/// Writes results to `out` and errors to `err`; returns the exit status: 0 done, 1 the
/// journal could not be read, 2 the command line is wrong.
int run_journal_cli(int argc, const char* const* argv, std::string_view version,
                    std::ostream& out, std::ostream& err);

}  // namespace velquor::journal
