// Which cloud line a local line gets: one table, a case per pass and per
// edge, each with the keys, the lines already taken and the local line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "cloud/pull/line_keys.h"

namespace zarem::cloud {
namespace {

// Pins the order in which a local line looks for its cloud line: the SKU at the same position, the
// SKU anywhere, the item name, then the bare index. Ids in the taken set are passed over, but the
// matcher does not add its own result to it. The caller has to insert the id it got before it asks
// for the next line, as the document test does. The last test fixes the paths that read these keys
// and the shorter ones that only ask whether a parent has lines.
TEST(CloudLineKeys, MatchesByPositionSkuNameThenIndex) {
    const std::vector<CloudItemLookupRow> ab = {{11, 1, "A", "Máy nén"}, {12, 2, "B", "Van"}};
    const std::vector<CloudItemLookupRow> same_sku = {{21, 1, "X-1", "Ống"}, {22, 2, "X-1", "Ống"}};
    const std::vector<CloudItemLookupRow> unsorted = {{31, 0, "C", "Bơm"}, {32, 0, "", "Dây ĐIỆN"}};
    struct Case {
        const char* name;
        std::vector<CloudItemLookupRow> keys;
        std::unordered_set<std::int64_t> taken;
        // Counts from 0, while the position in a key counts from 1: position 0 pairs with the key
        // {21, 1}, position 1 with {22, 2}. A key position of 0 therefore pairs with no local
        // line, and such keys match by SKU, name or index.
        std::size_t position;
        std::string sku;
        std::string item_name;
        std::optional<std::int64_t> expected;
        // When set, the index pass refuses a cloud line whose SKU or name differs from the local
        // one. A blank on either side is no difference: a local line without SKU and name still
        // takes 12, and a cloud line with a blank name still goes to "Cút". When unset, SKU "Z"
        // simply takes the line at its index.
        bool keep_other_items = false;
    };
    // Several cases use a position beyond the key list, such as 5 against two keys. The index pass
    // can then give nothing, so an expected id can come only from the SKU or name pass under test.
    const std::vector<Case> cases = {
        {"pass 1: same position and SKU", same_sku, {}, 0, "X-1", "", 21},
        {"pass 1: the second of two equal SKUs by its position", same_sku, {}, 1, "X-1", "", 22},
        {"pass 2: SKU at another position", ab, {}, 0, "B", "", 12},
        {"pass 2: skips the line already taken", ab, {12}, 1, "A", "", 11},
        {"SKU ignores case and outer blanks", {{5, 1, "AB-1", ""}}, {}, 3, " ab-1 ", "", 5},
        {"SKU in Unicode lower case", {{6, 1, "ĐÈN-1", ""}}, {}, 4, "đèn-1", "", 6},
        {"a cloud line without position matches by SKU", unsorted, {}, 0, "c", "", 31},
        {"pass 3: item name, ignoring case", unsorted, {}, 5, "", "dây điện", 32},
        {"pass 3 keeps accents apart", unsorted, {}, 5, "", "day dien", std::nullopt},
        {"pass 4: blank SKU and name take the line at their index", ab, {}, 1, " ", "", 12},
        {"pass 4: that line taken gives none", ab, {12}, 1, "", "", std::nullopt},
        {"a position beyond the list gives none", ab, {}, 2, "", "", std::nullopt},
        {"blank SKU never matches a blank cloud SKU", {{7, 1, "", "Bơm"}, {8, 2, "", "Van"}}, {}, 5, "", "",
         std::nullopt},
        {"an unknown SKU falls to the index", ab, {}, 0, "Z", "", 11},
        {"everything taken gives none", ab, {11, 12}, 0, "A", "Máy nén", std::nullopt},
        {"no keys give none", {}, {}, 0, "A", "Máy nén", std::nullopt},
        // A line added here where another user's line of another item took
        // its position on the cloud is no match for that line.
        {"kept apart: another SKU at the index", ab, {}, 1, "Z", "", std::nullopt, true},
        {"kept apart: another name at the index", ab, {}, 1, "", "Cút", std::nullopt, true},
        {"kept apart: a blank SKU and name still take the index", ab, {}, 1, "", "", 12, true},
        {"kept apart: a blank cloud name is no other item", {{7, 1, "", ""}}, {}, 0, "", "Cút", 7, true},
        {"kept apart: the SKU pass still matches", ab, {}, 1, "a", "Cút", 11, true},
    };
    for (const Case& c : cases) {
        const auto taken_before = c.taken;
        EXPECT_EQ(match_cloud_line_key(c.keys, c.taken, c.position, c.sku, c.item_name, c.keep_other_items),
                  c.expected)
            << c.name;
        EXPECT_EQ(c.taken, taken_before) << c.name << ": the taken set is read only";
    }
}

TEST(CloudLineKeys, ADocumentMatchedLineByLine) {
    // Local lines B then A against cloud lines A (position 1) and B (position 2).
    const std::vector<CloudItemLookupRow> keys = {{11, 1, "A", ""}, {12, 2, "B", ""}};
    std::unordered_set<std::int64_t> taken;
    std::vector<std::optional<std::int64_t>> got;
    const char* locals[] = {"B", "A"};
    for (std::size_t i = 0; i < 2; ++i) {
        auto id = match_cloud_line_key(keys, taken, i, locals[i], "");
        // Must happen before the next call, or two local lines with the same SKU could end up with
        // the same cloud id.
        if (id) taken.insert(*id);
        got.push_back(id);
    }
    EXPECT_EQ(got, (std::vector<std::optional<std::int64_t>>{12, 11}));
}

TEST(CloudLineKeys, PathsOfTheLineResources) {
    EXPECT_EQ(cloud_line_keys_path(CloudLineTable::SalesOrderItems, 42),
              "/rest/v1/sales_order_items_safe?so_id=eq.42&select=id,sort_order,sku,item_name"
              "&order=id.asc");
    EXPECT_EQ(cloud_line_keys_path(CloudLineTable::DeliveryNoteItems, 7),
              "/rest/v1/delivery_note_items_safe?dn_id=eq.7&select=id,sort_order,sku,item_name"
              "&order=id.asc");
    // This is the largest 64-bit signed value, and the probe below uses -3, so an id must be
    // written in full and with its sign.
    EXPECT_EQ(cloud_line_keys_path(CloudLineTable::PurchaseOrderItems, 9223372036854775807),
              "/rest/v1/purchase_order_items?po_id=eq.9223372036854775807&select=id,sort_order,sku,item_name"
              "&order=id.asc");
    // The probe needs to know whether there is a line, not which one, so it selects the id alone,
    // stops at one row and asks for no order.
    EXPECT_EQ(cloud_lines_probe_path(CloudLineTable::SalesOrderItems, 5),
              "/rest/v1/sales_order_items_safe?so_id=eq.5&select=id&limit=1");
    EXPECT_EQ(cloud_lines_probe_path(CloudLineTable::DeliveryNoteItems, 5),
              "/rest/v1/delivery_note_items_safe?dn_id=eq.5&select=id&limit=1");
    EXPECT_EQ(cloud_lines_probe_path(CloudLineTable::PurchaseOrderItems, 5),
              "/rest/v1/purchase_order_items?po_id=eq.5&select=id&limit=1");
    EXPECT_EQ(cloud_lines_probe_path(CloudLineTable::RmaTicketItems, -3),
              "/rest/v1/rma_ticket_items?rma_id=eq.-3&select=id&limit=1");
}

}  // namespace
}  // namespace zarem::cloud
