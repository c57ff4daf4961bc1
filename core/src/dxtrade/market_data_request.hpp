#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "broker/symbol_match.hpp"

// Bodies of the market-data subscriptions and the reading of symbol-search answers.
namespace velquor::dxtrade {

/// {"instruments":[symbols]}
std::string instruments_body(const std::vector<std::string>& symbols);

/// {"symbolsToAdd":[symbols],"symbolsToRemove":[]}
std::string quotes_body(const std::vector<std::string>& symbols);

/// {"symbolsToAdd":[entries],"symbolsToRemove":[entries]}: every symbol gives an "ORDER" and
/// then a "COMPOSITE_REGIONAL" entry, each {"modelFilter":...,"symbol":...}.
std::string depth_body(const std::vector<std::string>& to_add,
                       const std::vector<std::string>& to_remove);

/// {"symbolsToAdd":[symbols],"symbolsToRemove":[symbols]}
std::string time_and_sale_body(const std::vector<std::string>& to_add,
                               const std::vector<std::string>& to_remove);

/// The matches of a search answer {"root":{"suggests":[...]}} in the server's order; a missing
/// "root" or "suggests" is an empty list. Fails (with the reader's message) on text that is not
/// JSON, a member of the wrong type, or a member given twice.
std::expected<std::vector<SymbolMatch>, std::string> parse_suggestions(std::string_view text);

}  // namespace velquor::dxtrade
