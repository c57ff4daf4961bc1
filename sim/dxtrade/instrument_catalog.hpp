#pragma once

#include <string_view>
#include <vector>

#include "sim_records.hpp"

// The instruments the simulated platform lists, and its symbol search over them.
namespace velquor::dxsim {

/// A few dozen US stocks and ETFs with plausible prices; GME cannot be borrowed.
std::vector<SimInstrument> default_instruments();

/// The instruments of the types in `types` that match `text` (case does not matter): the one
/// whose symbol is the text, then those whose symbol starts with it, then, for a text of
/// three characters or more, those whose symbol or description contains it; each once, in
/// list order within each group.
std::vector<const SimInstrument*> search_instruments(const std::vector<SimInstrument>& instruments,
                                                     std::string_view text,
                                                     const std::vector<std::string>& types);

}  // namespace velquor::dxsim
