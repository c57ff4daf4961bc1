#pragma once

#include <expected>
#include <string>

namespace velquor::term {

/// A console operation that failed; `message` is its display text.
struct TermError {
    std::string message{};

    bool operator==(const TermError&) const = default;
};

/// The outcome of a console operation that yields nothing.
using TermStatus = std::expected<void, TermError>;

}  // namespace velquor::term
