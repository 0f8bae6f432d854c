// Installations whose clocks are off the server's: every synchronised table's
// edit reaches the cloud and stays there until another user's later edit,
// whichever way and however far the clock of the installation is off; of
// two saves of one version the first on the cloud stays and the other's
// user is told.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installations.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "sync_driver_client.h"

namespace zarem {
namespace {

using nlohmann::json;

// One synchronised table: its row made on installation A, an edit of it to a
// value, and where that value reads locally and on the cloud.
struct Table {
    const char* name;
    json seed;
    std::function<json(const std::string&)> edit;
    std::function<std::string(const json& dump)> local;
    const char* cloud_sql;
    // Whether a second save of one version gives way to the first (a write
    // onto the version it was made on) and is told to its user.
    bool yields;
};

std::string text_of(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

std::string field_of(const json& rows, const char* key, const std::string& value, const char* field) {
    if (!rows.is_array()) return "(no list)";
    for (const auto& r : rows)
        if (r.value(key, std::string()) == value) return text_of(r[field]);
    return "(missing)";
}

std::vector<Table> tables() {
    const json line = {{"sku", "VT-1"}, {"item_name", "Vật tư 1"}, {"quantity", 1}, {"unit_price", 200000}};
    return {
        {"customers", {{"customers", json::array({{{"name", "Khách K1"}, {"tax_code", "0101"}, {"note", "cũ"}}})}},
         [](const std::string& v) { return json{{"customer_edits", json::array({{{"name", "Khách K1"}, {"note", v}}})}}; },
         [](const json& d) { return field_of(d["customers"], "name", "Khách K1", "note"); },
         "SELECT note AS v FROM public.customers WHERE name = 'Khách K1'", true},
        {"suppliers", {{"suppliers", json::array({{{"name", "NCC S1"}, {"tax_code", "0202"}, {"note", "cũ"}}})}},
         [](const std::string& v) { return json{{"supplier_edits", json::array({{{"name", "NCC S1"}, {"note", v}}})}}; },
         [](const json& d) { return field_of(d["suppliers"], "name", "NCC S1", "note"); },
         "SELECT note AS v FROM public.suppliers WHERE name = 'NCC S1'", true},
        {"catalog_items",
         {{"catalog_items", json::array({{{"sku", "VT-1"}, {"name", "Vật tư 1"}, {"sell_price", 200000}}})}},
         [](const std::string& v) {
             return json{{"catalog_edits", json::array({{{"sku", "VT-1"}, {"sell_price", std::stoll(v)}}})}};
         },
         [](const json& d) { return field_of(d["catalog_items"], "sku", "VT-1", "sell_price"); },
         "SELECT sell_price::text AS v FROM public.catalog_items WHERE sku = 'VT-1'", false},
        {"quotes", {{"quotes", json::array({{{"quote_code", "BG-1"}, {"notes", "cũ"}, {"lines", json::array({line})}}})}},
         [](const std::string& v) { return json{{"quote_edits", json::array({{{"quote_code", "BG-1"}, {"notes", v}}})}}; },
         [](const json& d) { return field_of(d["quotes"], "quote_code", "BG-1", "notes"); },
         "SELECT notes AS v FROM public.quotes WHERE quote_code = 'BG-1'", false},
        {"sales_orders",
         {{"sales_orders", json::array({{{"so_code", "SO-1"}, {"customer_name", "Khách K1"}, {"note", "cũ"},
                                         {"lines", json::array({line})}}})}},
         [](const std::string& v) { return json{{"sales_order_edits", json::array({{{"so_code", "SO-1"}, {"note", v}}})}}; },
         [](const json& d) { return field_of(d["sales_orders"], "so_code", "SO-1", "note"); },
         "SELECT note AS v FROM public.sales_orders WHERE so_code = 'SO-1'", true},
        {"purchase_orders",
         {{"purchase_orders",
           json::array({{{"po_code", "PO-1"}, {"supplier_name", "NCC S1"}, {"note", "cũ"},
                         {"lines", json::array({{{"sku", "VT-1"}, {"item_name", "Vật tư 1"}, {"quantity", 1},
                                                 {"unit_cost", 150000}}})}}})}},
         [](const std::string& v) { return json{{"purchase_order_edits", json::array({{{"po_code", "PO-1"}, {"note", v}}})}}; },
         [](const json& d) { return field_of(d["purchase_orders"], "po_code", "PO-1", "note"); },
         "SELECT note AS v FROM public.purchase_orders WHERE po_code = 'PO-1'", true},
        {"company_settings", {{"settings", {{"name", "Công ty"}, {"so_prefix", "cũ"}}}},
         [](const std::string& v) { return json{{"settings", {{"name", "Công ty"}, {"so_prefix", v}}}}; },
         [](const json& d) {
             return d["company_settings"].is_object() ? text_of(d["company_settings"]["so_prefix"]) : "(none)";
         },
         "SELECT so_prefix AS v FROM public.company_settings WHERE id = 1", false},
    };
}

// The value an edit gives a table's row: a price for the catalog, a text
// for the others.
std::string value_for(const Table& t, const char* text, const char* price) {
    return std::string(t.name) == "catalog_items" ? price : text;
}

TEST(ClockOffsetsOnline, EveryTablesEditReachesTheCloudWhateverTheClockOfItsInstallation) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    struct Offset {
        const char* name;
        long long seconds;
    };
    const std::vector<Offset> offsets = {{"2 h behind", -7200}, {"10 s behind", -10}, {"on time", 0},
                                         {"120 s ahead", 120}};
    const std::vector<Table> all = tables();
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
        edit(A, "A lần 2", "", true);
        edit(M, "M lần 2", "", true);
        sync(A, "A");
        const json told = sync(M, "M");
        sync(A, "A");
        sync(M, "M");
        const json a = test::driver_dump(A), m = test::driver_dump(M);
        for (const Table& t : all) {
            if (!t.yields) continue;
            EXPECT_EQ(cloud_value(t), "A lần 2") << "both edited, " << t.name << " on the cloud";
            EXPECT_EQ(t.local(a), "A lần 2") << "both edited, " << t.name << " on A";
            EXPECT_EQ(t.local(m), "A lần 2") << "both edited, " << t.name << " on M";
        }
        ASSERT_TRUE(told.is_object());
        EXPECT_EQ(told["unkept_customer_edits"].size(), 1u) << told.dump();
        EXPECT_NE(told["unkept_customer_edits"].dump().find("Khách K1"), std::string::npos) << told.dump();
    }
}

}  // namespace
}  // namespace zarem
