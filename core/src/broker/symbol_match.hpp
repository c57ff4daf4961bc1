/*
 * Plain record of a search hit whose fields may each be absent, keeping a missing value distinct
 * from empty text or zero.
 */
#pragma once

#include <optional>
#include <string>

namespace velquor {

/// One symbol-search result.
struct SymbolMatch {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> type;
    std::optional<std::string> exchange;
    std::optional<double> tick_size;

    bool operator==(const SymbolMatch&) const = default;
};

}  // namespace velquor
