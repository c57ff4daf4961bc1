#pragma once

namespace velquor::app {

/// Which screen receives keys.
enum class Mode { Main, OrderEntry, AccountSwitch, ConfigEdit };

}  // namespace velquor::app
