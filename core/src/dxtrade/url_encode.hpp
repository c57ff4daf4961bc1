#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace velquor::dxtrade {

/// Percent-encodes every byte except the unreserved characters A-Z a-z 0-9 "-" "." "_" "~",
/// so a value can never add a parameter, end the query or start a fragment.
std::string percent_encode(std::string_view value);

/// One query parameter: a fixed name and a value that is percent-encoded on the way in.
using QueryParam = std::pair<std::string_view, std::string_view>;

/// `path` followed by "?" and the parameters as name=value joined by "&", in the order given.
std::string with_query(std::string_view path, std::initializer_list<QueryParam> params);

}  // namespace velquor::dxtrade
