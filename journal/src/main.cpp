// velquor-journal: lists, exports and sums up velquor-tui's order journal.
#include <iostream>

#include "build_version.hpp"
#include "journal/journal_cli.hpp"

int main(int argc, char** argv) {
    return velquor::journal::run_journal_cli(argc, argv, VELQUOR_VERSION_TEXT, std::cout,
                                             std::cerr);
}
