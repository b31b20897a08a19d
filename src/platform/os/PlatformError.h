#pragma once
// An error as the platform's file services report it: a description and,
// where known, the reason behind it.
#include <optional>
#include <string>

namespace platform::os {

struct PlatformError {
    std::optional<std::string> localizedDescription;
    std::optional<std::string> localizedFailureReason;
};

}  // namespace platform::os
