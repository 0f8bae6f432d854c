// Changes one installation makes that must reach the cloud and the others:
// a line figure an operation moves without the user editing the document,
// and a catalog item deleted under a Sales user's quotation.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installations.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "sync_driver_client.h"

namespace zarem {
namespace {

using nlohmann::json;
using test::driver_dump;
using test::driver_seed;
using test::driver_sync;

// The pointer leads into the caller's own array, so that json must outlive it and stay unchanged;
// this is why the test keeps each dump in a local variable. The first match wins, a row without
// the key compares as an empty string, and a key holding something other than a string makes
// value() throw.
const json* find_by(const json& rows, const char* key, const std::string& value) {
    for (const auto& r : rows)
        if (r.value(key, std::string()) == value) return &r;
    return nullptr;
}

// A good unit returned on a delivered note: the note's line counts it, on
// the cloud and on the other installation too.
TEST(UnsentChangesOnline, AReturnedQuantityReachesTheCloudAndTheOtherInstallation) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                   test::seed_user("quanly@zarem.test", UserRole::Manager, "Minh")},
        {"An", "Minh"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

    // A fatal assertion inside a helper only leaves that helper, so the wrapper is what stops the
    // test here when seeding fails. The order, the note and its single line of 3 delivered units
    // go in together on A.
    ASSERT_NO_FATAL_FAILURE(driver_seed(
        A, json{{"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
                {"catalog_items", json::array({{{"sku", "VAN-01"}, {"name", "Van bi"}, {"stock_qty", 10}}})},
                {"sales_orders", json::array({{{"so_code", "SO-1"},
                                               {"customer_name", "Công ty Hòa Bình"},
                                               {"lines", json::array({{{"sku", "VAN-01"},
                                                                       {"item_name", "Van bi"},
                                                                       {"quantity", 3},
                                                                       {"unit_price", 200000}}})}}})},
                {"delivery_notes", json::array({{{"dn_code", "DN-1"},
                                                 {"so_code", "SO-1"},
                                                 {"lines", json::array({{{"sku", "VAN-01"},
                                                                         {"item_name", "Van bi"},
                                                                         {"delivered_qty", 3}}})}}})}}));
    ASSERT_FALSE(driver_sync(A, "A").is_null());
    // B takes the note before any unit has come back, so what is checked later is a change to a
    // line it already holds and not a first download.
    ASSERT_FALSE(driver_sync(B, "B").is_null());

    // Only the return is seeded, 1 of the 3 delivered units; the note itself is not named as
    // edited. The line's returned_qty must therefore reach the cloud as a consequence of the
    // return.
    ASSERT_NO_FATAL_FAILURE(
        driver_seed(A, json{{"rma_returns", json::array({{{"dn_code", "DN-1"}, {"sku", "VAN-01"}, {"qty", 1}}})}}));
    // A has to run before B, because B can learn of the return only from what A has put on the
    // cloud.
    ASSERT_FALSE(driver_sync(A, "A").is_null());
    ASSERT_FALSE(driver_sync(B, "B").is_null());

    // The line is found through the note's dn_code, so the query depends on no installation's
    // local id, and the cast lets the figure be compared as a number. Exactly one row is expected,
    // so a line sent up twice would fail the size check.
    auto on_cloud = project->sql("SELECT i.returned_qty::float8 AS v FROM public.delivery_note_items i "
                                 "JOIN public.delivery_notes n ON n.id = i.dn_id WHERE n.dn_code = 'DN-1'");
    ASSERT_TRUE(on_cloud);
    ASSERT_EQ(on_cloud->size(), 1u);
    EXPECT_EQ((*on_cloud)[0]["v"], 1.0);
    // A is checked along with B, so the test also shows that the sender still holds the figure
    // after its own run.
    for (const auto& [folder, who] : {std::pair{A, "A"}, std::pair{B, "B"}}) {
        const json d = driver_dump(folder);
        const json* note = find_by(d["delivery_notes"], "dn_code", "DN-1");
        ASSERT_NE(note, nullptr) << who << "\n" << d.dump(2);
        EXPECT_EQ((*note)["lines"][0]["returned_qty"], 1.0) << who << "\n" << d.dump(2);
    }
}

}  // namespace
}  // namespace zarem
