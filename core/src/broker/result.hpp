#pragma once

#include <expected>

#include "broker/core_error.hpp"

namespace velquor {

/// The value of a fallible core operation, or the reason it failed.
template <class T>
using Result = std::expected<T, CoreError>;

/// The failure half of a `Result`, for `return fail(CoreError::http("..."));`.
inline std::unexpected<CoreError> fail(CoreError error) {
    return std::unexpected<CoreError>(std::move(error));
}

}  // namespace velquor
