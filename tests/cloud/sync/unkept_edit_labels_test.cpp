// The notice of an edit that gave way names what the user changed by the
// labels he knows: every column of the tables whose notices list fields is
// either labelled or one no user types, so a new column must be given its
// kind the day it is added.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/sync/catalog_push.h"
#include "cloud/sync/quote_push.h"
#include "cloud/sync/settings_push.h"
#include "cloud/sync/sourcing_push.h"
#include "cloud/sync/version_write.h"
#include "db/connection.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

std::vector<std::string> columns_of(const db::SharedDatabase& shared, const std::string& table) {
    std::vector<std::string> out;
    auto db = db::lock_database(shared);
    if (!db) return out;
    // The table name is one of this test's constants.
    auto st = (*db)->prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    if (!st || !st->bind(1, table)) return out;
    while (true) {
        auto more = st->step();
        if (!more || !*more) break;
        if (auto name = st->get_text(0)) out.push_back(*name);
    }
    return out;
}

TEST(UnkeptEditLabels, EveryColumnAUserTypesHasALabel) {
    struct Case {
        const char* table;
        std::function<std::string(std::string_view)> label;
        // Exempts a column in this table only, so a column of the same name in another table still
        // needs its own label or entry.
        std::set<std::string> not_typed;  // the sync's bookkeeping and figures that follow from other rows
    };
    const std::set<std::string> bookkeeping = {"id", "cloud_id", "cloud_updated_at", "creation_key", "updated_at",
                                               "created_at"};
    // The empty set for company_settings means that each of its columns outside the shared
    // bookkeeping names must have a label.
    const std::vector<Case> cases = {
        {"catalog_items", catalog_field_label,
         {"stock_qty", "reserved_qty", "warranty_hold_qty", "cost_updated_at"}},
        {"company_settings", settings_field_label, {}},
        {"quotes", quote_field_label,
         {"quote_code", "version", "inventory_deducted", "created_by_id", "created_by_name", "approved_by",
          "approved_at", "internal_review_note"}},
        {"sourcing_requests", sourcing_field_label,
         {"quote_id", "quote_item_id", "quote_code", "catalog_item_id", "requested_by", "requested_by_id",
          "responded_by"}},
    };
    // Column names are read from a database opened in a temporary folder, not from a list kept
    // here, so a column added to the schema is checked without touching the loop.
    test::TempDataDir dir;
    db::SharedDatabase shared = test::open_test_database(dir);
    for (const Case& c : cases) {
        const std::vector<std::string> cols = columns_of(shared, c.table);
        EXPECT_FALSE(cols.empty()) << c.table;
        for (const std::string& col : cols) {
            // A column named in either set is never passed to the label function. For
            // catalog_items, id is skipped by the shared set and stock_qty by the table's own; a
            // name in neither must give a label that is not empty.
            if (bookkeeping.contains(col) || c.not_typed.contains(col)) continue;
            EXPECT_FALSE(c.label(col).empty()) << c.table << "." << col << " has no label and is not classified";
        }
    }
}

TEST(UnkeptEditLabels, TheNoticeNamesTheRecordAndWhatHeChanged) {
    struct Case {
        const char* name;
        std::vector<std::string> fields;
        const char* expected;
    };
    // With no fields the sentence has no parentheses at all. In the second case four entries
    // become two names: the blank is dropped, the repeated "Giá bán" is listed once, and the order
    // of first appearance is kept.
    const Case cases[] = {
        {"no fields known", {},
         "Vật tư VT-1 \"Van\" đã được người khác lưu trên Cloud trước khi thay đổi của bạn được gửi lên: bản trên "
         "Cloud được giữ, thay đổi của bạn chưa được lưu. Vui lòng mở vật tư và nhập lại nếu vẫn cần."},
        {"two fields, one of them named twice and a blank one", {"Giá bán", "", "Mô tả chi tiết", "Giá bán"},
         "Vật tư VT-1 \"Van\" đã được người khác lưu trên Cloud trước khi thay đổi của bạn được gửi lên: bản trên "
         "Cloud được giữ, thay đổi của bạn chưa được lưu (Giá bán, Mô tả chi tiết). Vui lòng mở vật tư và nhập lại "
         "nếu vẫn cần."},
    };
    for (const Case& c : cases) EXPECT_EQ(unkept_edit_text("Vật tư VT-1 \"Van\"", "vật tư", c.fields), c.expected) << c.name;
}

TEST(UnkeptEditLabels, AVersionMovedOnOnlyWhenBothStampsReadAsDifferentInstants) {
    struct Case {
        const char* name;
        const char* base;
        const char* cloud;
        bool moved;
    };
    // Stamps are compared as instants, not as text, so "Z" and "+00:00" are equal while .123456
    // against .123457 counts as moved. An empty base gives false whatever the cloud holds, but a
    // cloud stamp that cannot be read, set against a base that is there, gives true.
    const Case cases[] = {
        {"no base: nothing to judge", "", "2027-01-03T10:00:00.123456Z", false},
        {"the same instant written two ways", "2027-01-03T10:00:00.123456Z", "2027-01-03T10:00:00.123456+00:00", false},
        {"a microsecond later", "2027-01-03T10:00:00.123456Z", "2027-01-03T10:00:00.123457Z", true},
        {"a cloud stamp that does not read", "2027-01-03T10:00:00Z", "lúc nào đó", true},
    };
    for (const Case& c : cases) EXPECT_EQ(version_moved_on(c.base, c.cloud), c.moved) << c.name;
    // The stamp is percent-encoded because a bare plus in a query string is commonly read as a
    // space, which would spoil the offset: "+00:00" has to travel as "%2B00%3A00".
    EXPECT_EQ(onto_version("/rest/v1/quotes?id=eq.5", "2027-01-03T10:00:00.5+00:00"),
              "/rest/v1/quotes?id=eq.5&updated_at=eq.2027-01-03T10%3A00%3A00.5%2B00%3A00");
    // A stamp of blanks adds no condition, so the path comes back unchanged.
    EXPECT_EQ(onto_version("/rest/v1/quotes?id=eq.5", "  "), "/rest/v1/quotes?id=eq.5");
}

}  // namespace
}  // namespace zarem::cloud
