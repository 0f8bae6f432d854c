// Two installations, each its own data folder and database, synchronising
// through one project of the double: what one writes the other receives, the
// later edit wins, and nothing is duplicated on the server.
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem {
namespace {

using nlohmann::json;

struct DriverRun {
    int status = -1;
    std::string out;
};

DriverRun driver(const std::filesystem::path& folder, const std::string& args) {
    DriverRun r;
    const std::string command = std::string(ZAREM_SYNC_DRIVER) + " '" + folder.string() + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe)) r.out += chunk.data();
    r.status = ::pclose(pipe);
    return r;
}

void seed(const std::filesystem::path& folder, const json& rows) {
    const std::filesystem::path file = folder / "seed.json";  // beside the data folder, not in it
    std::ofstream(file) << rows.dump();
    const DriverRun r = driver(folder, "seed '" + file.string() + "'");
    ASSERT_EQ(r.status, 0) << r.out;
}

void sync(const std::filesystem::path& folder, const char* who) {
    const DriverRun r = driver(folder, "sync");
    ASSERT_EQ(r.status, 0) << who << ": " << r.out;
}

json dump(const std::filesystem::path& folder) {
    const DriverRun r = driver(folder, "dump");
    EXPECT_EQ(r.status, 0) << r.out;
    return json::parse(r.out, nullptr, false);
}

std::string note_of(const json& d, const std::string& name) {
    for (const auto& c : d["customers"])
        if (c["name"] == name) return c["note"];
    return "(missing)";
}

TEST(TwoInstallationsOnline, CustomersMeetThroughTheCloud) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    test::SeedUser admin;
    admin.email = "admin@zarem.test";
    admin.role = UserRole::Admin;
    admin.full_name = "An";
    test::SeedUser sales;
    sales.email = "sales@zarem.test";
    sales.full_name = "Sơn";
    auto users = project->seed({admin, sales});
    ASSERT_TRUE(users) << users.error().full_text();

    // Each folder is signed in while it is the current data folder.
    auto a = std::make_unique<test::TempDataDir>();
    ASSERT_TRUE(project->sign_in(users->users[0], UserRole::Admin, "An"));
    auto b = std::make_unique<test::TempDataDir>();
    ASSERT_TRUE(project->sign_in(users->users[1], UserRole::Sales, "Sơn"));
    const std::filesystem::path A = a->root(), B = b->root();

    seed(A, json{{"customers",
                  json::array({{{"name", "Công ty Hòa Bình"}, {"tax_code", "0101"}, {"credit_limit", 5000000}},
                               {{"name", "Xưởng Tú"}, {"phone", "0909"}},
                               {{"name", "Chị Lan"}, {"email", "lan@x.vn"}}})}});
    sync(A, "A");
    sync(B, "B");
    ASSERT_EQ(dump(B)["customers"].size(), 3u) << dump(B).dump(2);

    seed(A, json{{"customer_edits", json::array({{{"name", "Công ty Hòa Bình"}, {"note", "A sửa"}},
                                                 {{"name", "Chị Lan"}, {"note", "A sửa trước"}}})}});
    seed(B, json{{"customer_edits", json::array({{{"name", "Xưởng Tú"}, {"note", "B sửa"}}})}});
    sync(A, "A");
    // B changes the customer A changed, later.
    seed(B, json{{"customer_edits", json::array({{{"name", "Chị Lan"}, {"note", "B sửa sau"}}})}});
    sync(B, "B");
    sync(A, "A");
    sync(B, "B");

    const json da = dump(A), db = dump(B);
    EXPECT_EQ(da, db) << "A:\n" << da.dump(2) << "\nB:\n" << db.dump(2);
    EXPECT_EQ(note_of(da, "Công ty Hòa Bình"), "A sửa");
    EXPECT_EQ(note_of(da, "Xưởng Tú"), "B sửa");
    EXPECT_EQ(note_of(da, "Chị Lan"), "B sửa sau") << "the later edit wins";
    auto on_cloud = project->sql("SELECT count(*)::int AS n, count(DISTINCT name)::int AS d FROM public.customers");
    ASSERT_TRUE(on_cloud);
    EXPECT_EQ((*on_cloud)[0]["n"], 3);
    EXPECT_EQ((*on_cloud)[0]["d"], 3);
    b.reset();
    a.reset();
}

// Sales on A asks, purchasing on B answers; each holds what its role may.
TEST(TwoInstallationsOnline, SourcingRequestsAskedOnOneMachineAreAnsweredOnTheOther) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    test::SeedUser sales;
    sales.email = "sales@zarem.test";
    sales.full_name = "Sơn";
    test::SeedUser purchasing;
    purchasing.email = "mua@zarem.test";
    purchasing.role = UserRole::Purchasing;
    purchasing.full_name = "Phúc";
    auto users = project->seed({sales, purchasing});
    ASSERT_TRUE(users) << users.error().full_text();
    auto a = std::make_unique<test::TempDataDir>();
    ASSERT_TRUE(project->sign_in(users->users[0], UserRole::Sales, "Sơn"));
    auto b = std::make_unique<test::TempDataDir>();
    ASSERT_TRUE(project->sign_in(users->users[1], UserRole::Purchasing, "Phúc"));
    const std::filesystem::path A = a->root(), B = b->root();

    seed(A, json{{"sourcing_requests",
                  json::array({{{"sku", "VAN-1"}, {"item_name", "Van bi"}, {"requested_qty", 4}},
                               {{"sku", "BOM-2"}, {"item_name", "Bơm"}, {"unit", "Bộ"}, {"needed_by", "2026-05-01"}}})}});
    sync(A, "A");
    sync(B, "B");
    ASSERT_EQ(dump(B)["sourcing_requests"].size(), 2u) << dump(B).dump(2);
    seed(B, json{{"sourcing_answers",
                  json::array({{{"sku", "VAN-1"},
                                {"supplier_name", "Đông Á"},
                                {"cost_price", 1500000},
                                {"vendor_quote_ref", "VQ-7"},
                                {"suggested_sell_price", 2000000},
                                {"floor_price", 1800000}},
                               {{"sku", "BOM-2"}, {"status", "no_source"}}})}});
    for (int round = 0; round < 2; ++round) {
        sync(B, "B");
        sync(A, "A");
    }

    const auto by_sku = [](const json& d, const std::string& sku) {
        for (const auto& r : d["sourcing_requests"])
            if (r["sku"] == sku) return r;
        return json();
    };
    const json da = dump(A), db = dump(B);
    ASSERT_EQ(da["sourcing_requests"].size(), 2u) << da.dump(2);
    ASSERT_EQ(db["sourcing_requests"].size(), 2u) << db.dump(2);
    const json a_van = by_sku(da, "VAN-1"), b_van = by_sku(db, "VAN-1");
    EXPECT_EQ(a_van["cloud_id"], b_van["cloud_id"]);
    EXPECT_EQ(a_van["status"], "priced");
    EXPECT_EQ(a_van["suggested_sell_price"], 2000000);
    EXPECT_EQ(a_van["floor_price"], 1800000);
    EXPECT_EQ(a_van["cost_price"], 0) << "Sales holds no cost";
    EXPECT_EQ(a_van["supplier_name"], "");
    EXPECT_EQ(a_van["vendor_quote_ref"], "");
    EXPECT_EQ(b_van["cost_price"], 1500000);
    EXPECT_EQ(b_van["supplier_name"], "Đông Á");
    EXPECT_EQ(b_van["vendor_quote_ref"], "VQ-7");
    EXPECT_EQ(by_sku(da, "BOM-2")["status"], "no_source");
    EXPECT_EQ(by_sku(da, "BOM-2")["unit"], "Bộ");
    auto on_cloud = project->sql(
        "SELECT count(*)::int AS n, max(cost_price)::int AS cost, string_agg(DISTINCT requested_by, ',') AS by "
        "FROM public.sourcing_requests");
    ASSERT_TRUE(on_cloud);
    EXPECT_EQ((*on_cloud)[0]["n"], 2) << "nothing created twice";
    EXPECT_EQ((*on_cloud)[0]["cost"], 1500000);
    EXPECT_EQ((*on_cloud)[0]["by"], "Sơn");
    b.reset();
    a.reset();
}

}  // namespace
}  // namespace zarem
