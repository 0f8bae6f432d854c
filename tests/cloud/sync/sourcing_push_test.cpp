// The parts of the sourcing push that need no server: the creation body
// and the cloud indexes a local request is matched through.
#include "cloud/sync/sourcing_push.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace zarem::cloud {
namespace {

// Takes the SKU and quantity exactly as given, blanks, zero and NaN included, so that any tidying
// seen in a result was done by the code under test.
SourcingRequest local_request(std::string sku, double qty = 1) {
    SourcingRequest r;
    r.id = 1;
    r.sku = std::move(sku);
    r.item_name = "Van bi";
    r.unit = "Bộ";
    r.requested_qty = qty;
    return r;
}

TEST(SourcingPush, CreationBodyNormalisesWhatItSends) {
    // The map is keyed by the trimmed, lower-case SKU. " Van-1 " is looked up as "van-1" and gives
    // 77, while the body still sends "Van-1".
    const CloudCatalogSkuMap skus = {{"van-1", 77}};
    struct Case {
        const char* name;
        SourcingRequest request;
        std::optional<std::int64_t> quote;
        const char* expected;
    };
    // Works on a copy and returns it, so a request with a few changed fields can be written
    // straight into the table.
    const auto with = [](SourcingRequest r, auto&& change) {
        change(r);
        return r;
    };
    // Quantities 0, -3 and NaN all go out as 1.0. NaN needs its own case because every ordering
    // comparison with it is false: a test for qty <= 0 alone would let it through, and JSON has no
    // way to write it.
    const Case cases[] = {
        {"trimmed, catalog id by the SKU's key form",
         with(local_request(" Van-1 ", 2.5), [](SourcingRequest& r) {
             r.needed_by = " 2026-05-01 ";
             r.public_note = " Gấp ";
         }),
         9,
         R"({"p_quote_id":9,"p_quote_item_id":null,"p_catalog_item_id":77,"p_sku":"Van-1","p_item_name":"Van bi",)"
         R"("p_unit":"Bộ","p_requested_qty":2.5,"p_needed_by":"2026-05-01","p_public_note":"Gấp"})"},
        {"blank SKU: matched by name, no catalog id; blank name and unit take their defaults",
         with(local_request("  ", 0), [](SourcingRequest& r) {
             r.item_name = " ";
             r.unit = "";
         }),
         std::nullopt,
         R"({"p_quote_id":null,"p_quote_item_id":null,"p_catalog_item_id":null,"p_sku":"","p_item_name":"—",)"
         R"("p_unit":"Cái","p_requested_qty":1.0,"p_needed_by":"","p_public_note":""})"},
        {"a negative quantity is sent as 1", local_request("X", -3), std::nullopt,
         R"({"p_quote_id":null,"p_quote_item_id":null,"p_catalog_item_id":null,"p_sku":"X","p_item_name":"Van bi",)"
         R"("p_unit":"Bộ","p_requested_qty":1.0,"p_needed_by":"","p_public_note":""})"},
        {"an undefined quantity is sent as 1", local_request("X", std::numeric_limits<double>::quiet_NaN()),
         std::nullopt,
         R"({"p_quote_id":null,"p_quote_item_id":null,"p_catalog_item_id":null,"p_sku":"X","p_item_name":"Van bi",)"
         R"("p_unit":"Bộ","p_requested_qty":1.0,"p_needed_by":"","p_public_note":""})"},
    };
    for (const Case& c : cases) {
        auto body = serialize_create_sourcing_request_rpc_payload_json(
            create_sourcing_request_payload(c.request, c.quote, skus));
        ASSERT_TRUE(body) << c.name;
        // The whole text is compared, so the order of the keys, the explicit nulls and the form
        // 1.0 are fixed as well as the values.
        EXPECT_EQ(*body, c.expected) << c.name;
    }
}

TEST(SourcingPush, LocalRequestsFindTheirCloudRow) {
    // Each row is named after its id, "Tên 103" for 103, so a match by name can point to one row
    // only.
    const auto row = [](std::int64_t id, std::optional<std::int64_t> quote, std::string sku, double qty,
                        std::string needed_by = "", std::string note = "") {
        CloudSourcingRequestRow r;
        r.id = id;
        r.quote_id = quote;
        r.sku = std::move(sku);
        r.item_name = "Tên " + std::to_string(id);
        r.requested_qty = qty;
        r.needed_by = std::move(needed_by);
        r.public_note = std::move(note);
        return r;
    };
    // A row with a quotation is keyed by quotation and SKU alone, which is why 101 clashes with
    // 100 in spite of its quantity 5. A row without one is keyed by SKU, quantity, date and note,
    // with the item name in place of a blank SKU.
    CloudSourcingIndex index = index_cloud_sourcing_rows({
        row(100, 9, "VAN-1", 1),
        row(101, 9, " van-1 ", 5),  // same quotation key: the first row keeps it
        row(102, std::nullopt, "BOM", 3.0, "2026-05-01", "Gấp"),
        row(103, std::nullopt, "", 1),  // matched by its name
    });
    struct Case {
        const char* name;
        SourcingRequest request;
        std::optional<std::int64_t> quote;
        const char* expected;
    };
    const auto with = [](SourcingRequest r, auto&& change) {
        change(r);
        return r;
    };
    // The request's own cloud id comes first, even when its SKU matches nothing, but only while
    // the cloud still holds that id; 555 falls through to the keys. The two kinds of key never
    // mix: VAN-1 without a quotation does not find row 100.
    const Case cases[] = {
        {"own cloud id", with(local_request("KHAC"), [](SourcingRequest& r) { r.cloud_id = 102; }), std::nullopt,
         "102"},
        {"a cloud id the cloud no longer holds: by keys",
         with(local_request("VAN-1"), [](SourcingRequest& r) { r.cloud_id = 555; }), 9, "100"},
        {"quotation line, case and blanks ignored", local_request(" Van-1"), 9, "100"},
        {"another quotation", local_request("VAN-1"), 8, "none"},
        {"loose key, quantity to the thousandth",
         with(local_request("bom", 3.0004), [](SourcingRequest& r) {
             r.needed_by = "2026-05-01 ";
             r.public_note = "gấp";
         }),
         std::nullopt, "102"},
        {"loose key, another note", with(local_request("BOM", 3), [](SourcingRequest& r) {
             r.needed_by = "2026-05-01";
         }),
         std::nullopt, "none"},
        {"a row of a quotation is not found loosely", local_request("VAN-1"), std::nullopt, "none"},
        {"blank SKU: by item name", with(local_request(""), [](SourcingRequest& r) { r.item_name = " TÊN 103 "; }),
         std::nullopt, "103"},
    };
    for (const Case& c : cases) {
        const auto found = index.find(c.request, c.quote);
        EXPECT_EQ(found ? std::to_string(*found) : std::string("none"), c.expected) << c.name;
    }

    // A request created in this run is found by the next one with its keys.
    SourcingRequest fresh = local_request("MOI", 2);
    // The same request is recorded once loosely and once under quotation 4, and each lookup must
    // return the id of its own kind.
    index.record(std::nullopt, fresh, 200);
    index.record(4, fresh, 201);
    // 2.0001 equals 2 to the thousandth, so the loose key still matches.
    EXPECT_EQ(index.find(local_request(" moi ", 2.0001), std::nullopt).value_or(0), 200);
    // Quantity 7 against the recorded 2 makes no difference, as quantity is no part of a quotation
    // key.
    EXPECT_EQ(index.find(local_request("MOI", 7), 4).value_or(0), 201);
}

TEST(SourcingPush, AnswerPayload) {
    SourcingRequest r = local_request("VAN-1");
    r.supplier_id = 3;
    r.supplier_name = "NCC";
    r.cost_price = -1;
    r.suggested_sell_price = 2'000'000;
    r.floor_price = 0;
    r.status = SourcingStatus::NoSource;
    // The map leads from local to cloud supplier ids, so supplier 3 is sent as 30. The negative
    // cost price goes out as 0.
    const RespondSourcingRequestRpcPayload a = sourcing_answer_payload(r, 100, {{3, 30}});
    EXPECT_EQ(a.request_id, 100);
    EXPECT_EQ(a.supplier_id, std::optional<std::int64_t>(30));
    EXPECT_EQ(a.cost_price, 0);
    EXPECT_EQ(a.suggested_sell_price, 2'000'000);
    EXPECT_EQ(a.status, "no_source");
    EXPECT_FALSE(a.update_catalog);
    // Without a map entry no supplier id is sent. Passing on the local 3 could name a different
    // supplier on the cloud, where ids are given out separately.
    EXPECT_EQ(sourcing_answer_payload(r, 100, {}).supplier_id, std::nullopt) << "a supplier not on the cloud";
}

}  // namespace
}  // namespace zarem::cloud
