// Installations whose clocks are off the server's: every synchronised table's
// edit reaches the cloud and stays there until another user's later edit,
// whichever way and however far the clock of the installation is off; of
// two saves of one version the first on the cloud stays and the other's
// user is told. A deletion stands on the version it was made on, whatever
// the clock of the installation that made it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installations.h"
#include "synced_tables.h"
#include "support/cloud_double.h"
#include "support/shared_cases.h"
#include "support/test_support.h"
#include "sync_driver_client.h"

namespace zarem {
namespace {

using nlohmann::json;
using test::Table;
using test::text_of;
using test::value_for;

TEST(ClockOffsetsOnline, EveryTablesEditReachesTheCloudWhateverTheClockOfItsInstallation) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    struct Offset {
        const char* name;
        long long seconds;
    };
    const std::vector<Offset> offsets = {{"2 h behind", -7200}, {"10 s behind", -10}, {"on time", 0},
                                         {"120 s ahead", 120}};
    const std::vector<Table> all = test::synced_tables();
    for (const Offset& off : offsets) {
        SCOPED_TRACE(off.name);
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto inst = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("manager@zarem.test", UserRole::Manager, "Minh")},
            {"An", "Minh"});
        ASSERT_TRUE(inst) << inst.error().full_text();
        const std::filesystem::path A = (*inst)[0], M = (*inst)[1];
        std::ofstream(A / "clock_offset_seconds") << off.seconds;

        const auto sync = [](const std::filesystem::path& who, const char* name) {
            return test::driver_sync(who, name);
        };
        const auto cloud_value = [&](const Table& t) {
            auto rows = project->sql(t.cloud_sql);
            if (!rows || rows->empty()) return std::string("(no row)");
            return text_of((*rows)[0]["v"]);
        };
        // Every table's row holds `expected` here, on the other installation
        // and on the cloud.
        const auto expect_everywhere = [&](const char* step, const char* text, const char* price) {
            const json a = test::driver_dump(A), m = test::driver_dump(M);
            for (const Table& t : all) {
                const std::string want = value_for(t, text, price);
                EXPECT_EQ(cloud_value(t), want) << step << ", " << t.name << " on the cloud";
                EXPECT_EQ(t.local(a), want) << step << ", " << t.name << " on A";
                EXPECT_EQ(t.local(m), want) << step << ", " << t.name << " on M";
            }
        };
        const auto edit = [&](const std::filesystem::path& who, const char* text, const char* price,
                              bool only_yielding = false) {
            for (const Table& t : all)
                if (!only_yielding || t.yields) test::driver_seed(who, t.edit(value_for(t, text, price)));
        };

        for (const Table& t : all) ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, t.seed));
        sync(A, "A");
        sync(M, "M");
        expect_everywhere("made on A", "cũ", "200000");

        // An edit on the installation whose clock is off goes up, and no
        // later run of it takes it back.
        edit(A, "A sửa", "250000");
        sync(A, "A");
        sync(A, "A");
        sync(M, "M");
        expect_everywhere("edited on A", "A sửa", "250000");

        // A later edit of another user stays: the installation whose clock
        // is off never sends its older copy again.
        edit(M, "M sửa", "300000");
        sync(M, "M");
        sync(A, "A");
        sync(A, "A");
        sync(M, "M");
        expect_everywhere("edited on M after A", "M sửa", "300000");

        // Both edit the same version: the first on the cloud stays, and the
        // other's user is told of his edit by the record's name or code.
        edit(A, "A lần 2", "310000", true);
        edit(M, "M lần 2", "320000", true);
        sync(A, "A");
        const json told = sync(M, "M");
        sync(A, "A");
        sync(M, "M");
        const json a = test::driver_dump(A), m = test::driver_dump(M);
        ASSERT_TRUE(told.is_object());
        for (const Table& t : all) {
            if (!t.yields) continue;
            const std::string first = value_for(t, "A lần 2", "310000");
            EXPECT_EQ(cloud_value(t), first) << "both edited, " << t.name << " on the cloud";
            EXPECT_EQ(t.local(a), first) << "both edited, " << t.name << " on A";
            EXPECT_EQ(t.local(m), first) << "both edited, " << t.name << " on M";
            EXPECT_NE(told["unkept_edits"].dump().find(t.told), std::string::npos)
                << "both edited, " << t.name << " not told: " << told.dump();
            if (t.told_field)
                EXPECT_NE(told["unkept_edits"].dump().find(t.told_field), std::string::npos)
                    << "both edited, " << t.name << " not told of its field: " << told.dump();
        }
        EXPECT_EQ(told["unkept_customer_edits"].size(), 1u) << told.dump();
        EXPECT_NE(told["unkept_customer_edits"].dump().find("Khách K1"), std::string::npos) << told.dump();
    }
}

// Every synchronised table whose rows a tombstone removes, with the
// deletion its user makes of the table's row; the others are named with
// why no tombstone removes their rows. A table in neither fails.
struct Deletion {
    const char* table;
    json seed;
};

TEST(ClockOffsetsOnline, ADeletionStandsOnTheVersionItWasMadeOnWhateverTheClock) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    // Quotations go before the catalog: an item still on a quotation line
    // is not deleted.
    const std::vector<Deletion> deletions = {
        {"customers", {{"delete_customers", {"Khách K1"}}}},
        {"suppliers", {{"delete_suppliers", {"NCC S1"}}}},
        {"quotes", {{"delete_quotes", {"BG-1"}}}},
        {"catalog_items", {{"delete_catalog", {"VT-1"}}}},
    };
    const std::set<std::string> not_deleted_by_tombstones = {
        "sales_orders", "purchase_orders",  // cancelled, never deleted
        "company_settings",                 // one row, edited only
        "sourcing_requests",                // answered or closed, never deleted
    };
    std::vector<Table> kinds;
    for (const Table& t : test::synced_tables()) {
        const auto d = std::find_if(deletions.begin(), deletions.end(),
                                    [&](const Deletion& x) { return std::string(x.table) == t.name; });
        if (d != deletions.end()) {
            kinds.push_back(t);
        } else {
            EXPECT_TRUE(not_deleted_by_tombstones.contains(t.name)) << t.name << ": a table the test does not know";
        }
    }
    ASSERT_EQ(kinds.size(), deletions.size());

    struct Offset {
        const char* name;
        long long seconds;
    };
    const std::vector<Offset> offsets = {{"2 h behind", -7200}, {"10 s behind", -10}, {"on time", 0},
                                         {"120 s ahead", 120}};
    // The cases the program itself makes of tests/cases/deletion_versions.json,
    // which the schema suite runs against the procedure too. A deletion time
    // "after" or "before" the row's last save follows from the clock: on time
    // or ahead it is after, two hours behind before.
    const json table = test::shared_cases("deletion_versions.json");
    ASSERT_TRUE(table.contains("cases") && table["cases"].is_array() && !table["cases"].empty());
    for (const Offset& off : offsets) {
        for (const json& c : table["cases"]) {
            if (!c.value("program", false)) continue;
            const std::string name = c.value("name", std::string()), version = c.value("version", std::string()),
                              deleted = c.value("deleted", std::string());
            ASSERT_TRUE(version == "current" || version == "older" || version == "none")
                << name << ": a version the program does not make: " << version;
            ASSERT_TRUE(deleted == "either" || deleted == "after" || deleted == "before") << name << ": " << deleted;
            if (deleted == "after" && off.seconds < 0) continue;
            if (deleted == "before" && off.seconds != -7200) continue;
            const bool removed = c.value("removed", false), recorded = c.value("recorded", false),
                       told_by_name = c.value("told", false);
            SCOPED_TRACE(std::string(off.name) + ", " + name);
            auto project = cloud.new_project();
            ASSERT_TRUE(project) << project.error().full_text();
            auto inst = test::Installations::signed_in(
                *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                           test::seed_user("manager@zarem.test", UserRole::Manager, "Minh")},
                {"An", "Minh"});
            ASSERT_TRUE(inst) << inst.error().full_text();
            const std::filesystem::path A = (*inst)[0], M = (*inst)[1];
            std::ofstream(A / "clock_offset_seconds") << off.seconds;
            const auto cloud_value = [&](const Table& t) {
                auto rows = project->sql(t.cloud_sql);
                if (!rows || rows->empty()) return std::string("(no row)");
                return text_of((*rows)[0]["v"]);
            };
            const auto cloud_tombstones = [&] {
                auto rows = project->sql("SELECT count(*)::text AS v FROM public.deleted_records");
                return rows && !rows->empty() ? text_of((*rows)[0]["v"]) : std::string("?");
            };

            for (const Table& t : kinds) ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, t.seed));
            test::driver_sync(A, "A");
            test::driver_sync(M, "M");
            if (version == "older") {
                // The Manager saves every row after A took it; A deletes
                // the copy it holds without having pulled that save.
                for (const Table& t : kinds) test::driver_seed(M, t.edit(value_for(t, "M sửa", "300000")));
                test::driver_sync(M, "M");
            }
            for (const Deletion& d : deletions) ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, d.seed));
            if (version == "none") {
                ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, json{{"tombstones_of_an_earlier_build", true}}));
            }
            const json told = test::driver_sync(A, "A");
            ASSERT_TRUE(told.is_object());
            const json a_now = test::driver_dump(A);
            test::driver_sync(M, "M");
            test::driver_sync(A, "A");
            const json a = test::driver_dump(A), m = test::driver_dump(M);
            const std::string notices = told["unkept_edits"].dump();

            for (const Table& t : kinds) {
                if (removed) {
                    EXPECT_EQ(cloud_value(t), "(no row)") << t.name << " on the cloud";
                    EXPECT_EQ(t.local(a), "(missing)") << t.name << " on A";
                    EXPECT_EQ(t.local(m), "(missing)") << t.name << " on M";
                } else {
                    EXPECT_NE(cloud_value(t), "(no row)") << t.name << " on the cloud";
                }
                if (told_by_name) {
                    // The later save stays everywhere, and the deleting user
                    // is told by the record's name; the row is back on A in
                    // the run that was told.
                    const std::string kept = value_for(t, "M sửa", "300000");
                    EXPECT_EQ(cloud_value(t), kept) << t.name << " on the cloud";
                    EXPECT_EQ(t.local(a_now), kept) << t.name << " on A, the run that was told";
                    EXPECT_EQ(t.local(a), kept) << t.name << " on A";
                    EXPECT_EQ(t.local(m), kept) << t.name << " on M";
                    EXPECT_NE(notices.find(t.told), std::string::npos) << t.name << " not told: " << notices;
                }
            }
            EXPECT_EQ(cloud_tombstones(), recorded ? std::to_string(kinds.size()) : std::string("0"));
            if (!told_by_name) {
                EXPECT_EQ(notices.find("lệnh xóa"), std::string::npos) << notices;
            }
        }
    }
}

}  // namespace
}  // namespace zarem
