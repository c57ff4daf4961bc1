#pragma once

#include <array>

namespace velquor::dxsim {

/// The exchanges the simulated books and tape name.
inline constexpr std::array<const char*, 6> kExchangeCodes{"NSDQ", "ARCA", "BATS",
                                                           "EDGX", "NYSE", "IEX"};

}  // namespace velquor::dxsim
