#pragma once
// Tables of cases that the program's tests and the backend's schema suite
// (tests/double/test/schema) both read from tests/cases, so a rule that the
// program and the server each apply cannot come to read differently on the
// two sides.
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zarem_source_dir.h"

namespace zarem::test {

// The parsed file tests/cases/<name>; a missing or broken file fails the
// calling test and gives an empty object.
inline nlohmann::json shared_cases(std::string_view name) {
    const std::string path = std::string(ZAREM_SOURCE_DIR) + "/tests/cases/" + std::string(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "no case file " << path;
        return nlohmann::json::object();
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        ADD_FAILURE() << "case file " << path << " is not a JSON object";
        return nlohmann::json::object();
    }
    return parsed;
}

}  // namespace zarem::test
