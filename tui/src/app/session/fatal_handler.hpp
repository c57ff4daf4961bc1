#pragma once

namespace velquor::app {

/// Called first when the process stops on an internal fault; must not throw.
using RestoreConsole = void (*)() noexcept;

/// Installs a handler for crashes (invalid memory access, abort, an uncaught exception) that
/// runs `restore` and then the handler that was installed before, so the fault report lands
/// in a normal console.
void install_fatal_handler(RestoreConsole restore);

}  // namespace velquor::app
