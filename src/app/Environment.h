#pragma once

#include <cstdlib>
#include <string>

// The environment variable `name`, or "" when it is not set.
inline std::string Getenv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}
