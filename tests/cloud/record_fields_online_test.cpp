// The field lists against the server's schema: every key a push body sends
// and every key the pull reads is a column of the record's table in
// backend/sql, read from information_schema as the server has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/record_field_cases.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;

TEST(RecordFieldsOnline, SentAndPulledKeysAreServerColumns) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto rows = project->sql(
        "SELECT table_name AS t, column_name AS c FROM information_schema.columns "
        "WHERE table_schema = 'public'",
        json::array());
    ASSERT_TRUE(rows) << rows.error().full_text();
    std::map<std::string, std::set<std::string>> tables;
    for (const auto& r : *rows) tables[r["t"].get<std::string>()].insert(r["c"].get<std::string>());

    for (const test::RecordFieldCase& c : test::record_field_cases()) {
        SCOPED_TRACE(std::string(c.record));
        if (c.server_table.empty()) continue;
        const auto table = tables.find(std::string(c.server_table));
        if (table == tables.end()) {
            // The server keeps no such table yet: its bodies are checked as
            // JSON only (records_push_online_test).
            std::printf("%s: no server table %s yet\n", std::string(c.record).c_str(),
                        std::string(c.server_table).c_str());
            continue;
        }
        for (const std::string_view key : c.read_by_procedure)
            EXPECT_NE(std::find(c.sent.begin(), c.sent.end(), key), c.sent.end()) << key << " is not sent";
        for (const std::string_view key : c.sent) {
            if (std::find(c.read_by_procedure.begin(), c.read_by_procedure.end(), key) != c.read_by_procedure.end())
                continue;
            EXPECT_TRUE(table->second.contains(std::string(key))) << c.server_table << " has no column " << key;
        }
        for (const std::string_view key : c.pulled)
            EXPECT_TRUE(table->second.contains(std::string(key))) << c.server_table << " has no column " << key;
    }
}

}  // namespace
}  // namespace zarem::cloud
