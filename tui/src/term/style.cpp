/*
 * Turns a set of text attributes into a readable string by testing it against a fixed table of
 * names.
 */
#include "term/style.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace velquor::term {

std::string modifier_names(Modifier set) {
    // The table order is the output order, whatever way the set was built. `None` has no entry
    // because `has_modifier` is true for it with any set.
    static constexpr std::array<std::pair<Modifier, std::string_view>, 4> names = {{
        {Modifier::Bold, "Bold"},
        {Modifier::Dim, "Dim"},
        {Modifier::Underlined, "Underlined"},
        {Modifier::Reversed, "Reversed"},
    }};
    std::string out;
    for (const auto& [modifier, name] : names) {
        if (has_modifier(set, modifier)) {
            if (!out.empty()) {
                out += '|';
            }
            out += name;
        }
    }
    return out.empty() ? std::string{"None"} : out;
}

}  // namespace velquor::term
