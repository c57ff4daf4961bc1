#pragma once

namespace velquor::app {

/// Which screen receives keys. `SymbolBox` exists only with the montage.
enum class Mode { Main, OrderEntry, AccountSwitch, ConfigEdit, SymbolBox };

}  // namespace velquor::app
