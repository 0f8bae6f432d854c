// Every box the program prefills with a quantity writes it as the labels
// beside it do ("1,5 Cái" beside "1,5"): the box writer is
// format_quantity_box; format_quantity_input is the form files, JSON and
// peers carry, and no screen shows it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zarem_source_dir.h"

namespace zarem::ui {
namespace {

TEST(QuantityBoxes, NoScreenWritesTheMachineForm) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(ZAREM_SOURCE_DIR) / "src" / "ui";
    std::vector<std::string> users;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
        ++files;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("format_quantity_input(") != std::string::npos)
            users.push_back(fs::relative(entry.path(), root).generic_string());
    }
    EXPECT_GT(files, 100u) << "the scan reads too few sources";
    EXPECT_TRUE(users.empty()) << "a screen writes \"4.5\" into a box: " << ::testing::PrintToString(users);
}

}  // namespace
}  // namespace zarem::ui
