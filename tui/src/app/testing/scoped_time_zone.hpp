#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "scoped_env.hpp"

namespace velquor::app::testing_support {

/// The process's local time zone set to `zone` (a TZ value such as "UTC") for one scope.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(std::string zone) {
        env_.emplace("TZ", std::move(zone));
        ::tzset();
    }
    ~ScopedTimeZone() {
        env_.reset();
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<velquor::testing_support::ScopedEnv> env_;
};

}  // namespace velquor::app::testing_support
