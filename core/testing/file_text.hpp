#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velquor::testing_support {

/// The whole content of a file; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace velquor::testing_support
