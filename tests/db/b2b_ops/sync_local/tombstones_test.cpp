/*
 * Checks both directions in which deletions travel: tombstones from the cloud that delete or void
 * rows here, and deletions made here that leave tombstones for the cloud. In the first direction
 * apply_cloud_tombstones_locally takes a list of type, key and time; the tests read back its count
 * of changes, the rows left, the deleted_records table and the messages about local edits that
 * were lost. In the second, a delete writes a record, load_unsynced_tombstones reads it and
 * mark_pushed_tombstones_synced marks it, in that order, because marking relies on the time that
 * was read.
 */
#include "db/b2b_ops/sync_local/tombstones.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/b2b_ops/quote_ops.h"
#include "db/b2b_ops/supplier_deletion.h"
#include "db/catalog_writes.h"
#include "db/customers.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "models/quote_records.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::ids_in;
using test_sync::text_of;

constexpr const char* kOld = "2026-01-01T00:00:00Z";
// A month later than the stamps seed_targets writes.
constexpr const char* kDeletedAt = "2026-02-01T00:00:00Z";

// "type|key|deleted_at|synced" of every stored tombstone, in key order.
std::string tombstones_of(const SharedDatabase& shared) {
    // group_concat over no rows is NULL; COALESCE turns that into an empty text, so a test can ask
    // for no tombstones by comparing with "".
    return text_of(shared,
                   "SELECT COALESCE(group_concat(r, ' ; '), '') FROM (SELECT entity_type || '|' || entity_key || '|' "
                   "|| deleted_at || '|' || synced AS r FROM deleted_records ORDER BY entity_type, entity_key)");
}

// One row of each kind a tombstone names, all last changed at kOld.
// With `again`, only the rows missing are written (a row made again).
void seed_targets(const SharedDatabase& shared, bool again = false) {
    // Customer and supplier share cloud id 42, so the type has to choose the table. The second
    // catalogue item has a blank SKU and can be named only by a code made from its name. One quote
    // code contains a colon, the separator of quote keys, and the other quote has version 0.
    std::string sql =
        "INSERT INTO customers (id, cloud_id, name, updated_at) VALUES (1, 42, 'Công ty An Phát', "
        "'2026-01-01T00:00:00Z');"
        "INSERT INTO suppliers (id, cloud_id, name, updated_at) VALUES (1, 42, 'NCC Bình Minh', "
        "'2026-01-01T00:00:00Z');"
        "INSERT INTO catalog_items (id, sku, name, updated_at) VALUES (1, 'Máy-Bơm:01', 'Máy bơm', "
        "'2026-01-01T00:00:00Z'), (2, '', 'Van một chiều', '2026-01-01T00:00:00Z');"
        "INSERT INTO quotes (id, quote_code, version, issue_date, updated_at) VALUES "
        "(1, 'BG:2026', 3, '2026-01-01', '2026-01-01T00:00:00Z'), "
        "(2, 'BG-9', 0, '2026-01-01', '2026-01-01T00:00:00Z');"
        "INSERT INTO quote_items (quote_id, item_name) VALUES (1, 'Dòng 1'), (2, 'Dòng 2');";
    if (again) {
        // Turns each INSERT INTO, 11 characters long, into INSERT OR IGNORE INTO, so a row whose
        // id is still there is left alone. The search goes on one character further, and the new
        // text no longer contains the searched words, so the loop ends.
        for (std::size_t at = sql.find("INSERT INTO"); at != std::string::npos; at = sql.find("INSERT INTO", at + 1))
            sql.replace(at, 11, "INSERT OR IGNORE INTO");
    }
    exec(shared, sql);
}

// Lists the ids left of the four kinds in one text, so a single comparison shows both that the
// target went and that nothing else did.
std::string left_rows(const SharedDatabase& shared) {
    return "customers=" + ids_in(shared, "customers") + " suppliers=" + ids_in(shared, "suppliers") +
           " catalog=" + ids_in(shared, "catalog_items") + " quotes=" + ids_in(shared, "quotes");
}

TEST(CloudTombstones, KeyFormsNameTheirRowsOrAreIgnored) {
    struct Case {
        const char* name;
        const char* type;
        const char* key;
        std::uint64_t changes;
        const char* rows_left;
        // An empty text means that nothing may be stored. Null skips the check, as for the item
        // with a blank SKU, whose key is computed at run time.
        const char* recorded;
    };
    const std::string d = kDeletedAt;
    // The table below keeps c_str() pointers into this string and into auto_code, so both have to
    // outlive it.
    const std::string all = "customers=1 suppliers=1 catalog=1,2 quotes=1,2";
    const std::string auto_code = catalog_tombstone_key("", "Van một chiều");
    // Type and key are trimmed, and the type is read without regard to case, but the prefix
    // "cloud:" must be in small letters. Its number is read as a whole number, so "cloud: 0042 "
    // is stored as "cloud:42". A malformed key or an unknown type is passed over with no error and
    // no record. A well-formed key that matches no row is recorded all the same, with 0 changes.
    const std::vector<Case> cases = {
        {"customer, type in capitals with a blank", " Customer ", "cloud:42", 1,
         "customers= suppliers=1 catalog=1,2 quotes=1,2", "customer|cloud:42|2026-02-01T00:00:00Z|1"},
        {"customer, blank and leading zeros after the prefix", "customer", "cloud: 0042 ", 1,
         "customers= suppliers=1 catalog=1,2 quotes=1,2", "customer|cloud:42|2026-02-01T00:00:00Z|1"},
        {"customer, prefix with a capital C", "customer", "Cloud:42", 0, all.c_str(), ""},
        {"customer, no whole number", "customer", "cloud:4x", 0, all.c_str(), ""},
        {"customer, no number at all", "customer", "cloud:", 0, all.c_str(), ""},
        {"supplier", "supplier", "cloud:42", 1, "customers=1 suppliers= catalog=1,2 quotes=1,2",
         "supplier|cloud:42|2026-02-01T00:00:00Z|1"},
        {"supplier of another cloud id: recorded, nothing deleted", "supplier", "cloud:7", 0, all.c_str(),
         "supplier|cloud:7|2026-02-01T00:00:00Z|1"},
        {"payment unknown here: recorded", "payment", "cloud:77", 0, all.c_str(),
         "payment|cloud:77|2026-02-01T00:00:00Z|1"},
        {"catalog SKU in other case, with a colon", "catalog", " MÁY-BƠM:01 ", 1,
         "customers=1 suppliers=1 catalog=2 quotes=1,2", "catalog|máy-bơm:01|2026-02-01T00:00:00Z|1"},
        {"catalog AUTO code of a blank SKU", "catalog", auto_code.c_str(), 1,
         "customers=1 suppliers=1 catalog=1 quotes=1,2", nullptr},
        {"quote whose code holds a colon", "quote", "BG:2026:3", 1, "customers=1 suppliers=1 catalog=1,2 quotes=2",
         "quote|BG:2026:3|2026-02-01T00:00:00Z|1"},
        {"quote version 0 looks up 0, stored as 1", "quote", "BG-9: 0", 1,
         "customers=1 suppliers=1 catalog=1,2 quotes=1", "quote|BG-9:1|2026-02-01T00:00:00Z|1"},
        {"quote without colon", "quote", "BG-9", 0, all.c_str(), ""},
        {"quote version not a number", "quote", "BG-9:v2", 0, all.c_str(), ""},
        {"quote without code", "quote", " :2", 0, all.c_str(), ""},
        {"unknown type", "invoice", "cloud:42", 0, all.c_str(), ""},
        {"blank type", "  ", "cloud:42", 0, all.c_str(), ""},
        {"blank key", "customer", "   ", 0, all.c_str(), ""},
    };
    // A quote key is split at its last colon: "BG:2026:3" is version 3 of "BG:2026". Version 0 is
    // looked up as 0 but recorded as 1. Catalogue codes are compared in small letters, Vietnamese
    // capitals included, so "MÁY-BƠM:01" finds "Máy-Bơm:01".
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        seed_targets(shared);
        auto changes = apply_cloud_tombstones_locally(shared, {SyncTombstone{c.type, c.key, d}});
        ASSERT_TRUE(changes) << c.name << ": " << changes.error().full_text();
        EXPECT_EQ(*changes, c.changes) << c.name;
        EXPECT_EQ(left_rows(shared), c.rows_left) << c.name;
        if (c.recorded) {
            EXPECT_EQ(tombstones_of(shared), c.recorded) << c.name;
        }
        // Each of the two quotes has one line. When a quote is gone, exactly one line must be
        // left: the deleted quote takes its own along and not the other's.
        if (std::string(c.rows_left).find("quotes=1,2") == std::string::npos) {
            EXPECT_EQ(text_of(shared, "SELECT CAST(COUNT(*) AS TEXT) FROM quote_items"), "1") << c.name << ": lines go with it";
        }
    }
}

// The keys the deletes of this program write, carried to a second
// installation holding the same rows, delete exactly those rows there.
TEST(CloudTombstones, KeysTheLocalDeletesWriteReadBackToTheirRows) {
    test::TempDataDir dir;
    // Two database files in one folder play the two installations, and nothing but the list of
    // tombstones passes between them.
    SharedDatabase here = test::open_test_database(dir, "here.db");
    SharedDatabase there = test::open_test_database(dir, "there.db");
    const char* rows =
        "INSERT INTO customers (id, cloud_id, name) VALUES (5, 9001, 'Khách A'), (6, 9002, 'Khách B');"
        "INSERT INTO suppliers (id, cloud_id, name) VALUES (5, 8001, 'NCC A'), (6, 8002, 'NCC B');"
        "INSERT INTO catalog_items (id, sku, name) VALUES (5, '  Ống-Thép ', 'Ống thép'), (6, '', 'Đồng hồ áp'), "
        "(7, 'KHAC', 'Khác');"
        "INSERT INTO quotes (id, quote_code, version, issue_date) VALUES (5, 'BG-2026-0007', 2, '2026-01-01'), "
        "(6, 'BG-2026-0008', 1, '2026-01-01');";
    exec(here, rows);
    exec(there, rows);
    const Actor admin{UserRole::Admin, "u-admin", "Quản trị", "admin@example.vn"};
    const OnlineAccess online{true, true};
    // Five deletes, one of each kind plus catalogue item 6, whose blank SKU tests the key made
    // from the name. The rows left over are neighbours that the keys must not reach.
    ASSERT_TRUE(delete_customer(here, admin, online, 5));
    ASSERT_TRUE(b2b::delete_supplier_in_database(here, admin, 5));
    ASSERT_TRUE(delete_catalog_item(here, admin, online, 5));
    ASSERT_TRUE(delete_catalog_item(here, admin, online, 6));
    ASSERT_TRUE(b2b::delete_quote_with_tombstone(here, admin, 5));

    std::vector<SyncTombstone> written;
    {
        auto db = lock_database(here);
        ASSERT_TRUE(db);
        // The statement is declared after the lock, so it is destroyed first, while the connection
        // is still held.
        auto st = (*db)->prepare("SELECT entity_type, entity_key, deleted_at FROM deleted_records ORDER BY 1, 2");
        ASSERT_TRUE(st);
        while (*st->step()) written.push_back({st->text_or(0), st->text_or(1), st->text_or(2)});
    }
    ASSERT_EQ(written.size(), 5u);
    // Ordered by type, the list reads catalog, catalog, customer, quote, supplier, which puts the
    // quotation at index 3. The blanks around the code given here must drop out for the keys to
    // match.
    EXPECT_EQ(written[3].entity_key, quote_tombstone_key(" BG-2026-0007 ", 2));

    auto changes = apply_cloud_tombstones_locally(there, written);
    ASSERT_TRUE(changes) << changes.error().full_text();
    EXPECT_EQ(*changes, 5u);
    EXPECT_EQ(left_rows(there), "customers=6 suppliers=6 catalog=7 quotes=6");
    // Tombstones that came from the cloud are stored as synced, so this installation has none of
    // them to push back.
    EXPECT_EQ(text_of(there, "SELECT CAST(COUNT(*) AS TEXT) FROM deleted_records WHERE synced = 1"), "5");
}

// A deletion made here keeps the cloud version its row stood on (the one
// a push of the row would go onto), so the cloud removes the row only while
// no other user saved it since; an edit made here before the deletion does
// not move that version. A row the cloud never held keeps none.
TEST(LocalTombstones, ADeletionKeepsTheCloudVersionItsRowStoodOn) {
    // The microseconds and the "+00:00" form must come back unchanged, since base_at is compared
    // as text.
    constexpr const char* kCloud = "2026-01-10T00:00:00.123456+00:00";
    struct Case {
        const char* name;
        std::string rows;
        const char* edit;  // a save made here before the deletion, or none
        // Gives the deletes, whose arguments differ, one shape so that the loop can call them
        // alike. Each of them removes id 5.
        std::function<Status(const SharedDatabase&, const Actor&)> remove;
        // The text base_at must hold after the deletion, or an empty one for a row without a
        // cloud_id.
        std::string expected;
    };
    const OnlineAccess online{true, true};
    const auto customer = [&](const SharedDatabase& db, const Actor& a) { return delete_customer(db, a, online, 5); };
    const auto supplier = [](const SharedDatabase& db, const Actor& a) {
        return b2b::delete_supplier_in_database(db, a, 5);
    };
    const auto item = [&](const SharedDatabase& db, const Actor& a) { return delete_catalog_item(db, a, online, 5); };
    const auto quote = [](const SharedDatabase& db, const Actor& a) {
        return b2b::delete_quote_with_tombstone(db, a, 5);
    };
    const std::string c = std::string("'") + kCloud + "'";
    // The edits move updated_at to March, yet base_at must stay at kCloud, so the stamp at the
    // time of deletion cannot be its source. That holds also for rows seeded without
    // cloud_updated_at. The two rows without a cloud_id carry the same stamp in updated_at and
    // still give an empty base: a stamp alone does not make a cloud version.
    const std::vector<Case> cases = {
        {"customer", ("INSERT INTO customers (id, cloud_id, name, updated_at, cloud_updated_at) VALUES "
                      "(5, 9001, 'Khách A', " + c + ", " + c + ")"),
         nullptr, customer, kCloud},
        {"customer edited here", ("INSERT INTO customers (id, cloud_id, name, updated_at, cloud_updated_at) VALUES "
                                  "(5, 9001, 'Khách A', " + c + ", " + c + ")"),
         "UPDATE customers SET note = 'sửa', updated_at = '2026-03-01T00:00:00Z' WHERE id = 5", customer, kCloud},
        {"customer of an earlier build, edited here",
         ("INSERT INTO customers (id, cloud_id, name, updated_at) VALUES (5, 9001, 'Khách A', " + c + ")"),
         "UPDATE customers SET note = 'sửa', updated_at = '2026-03-01T00:00:00Z' WHERE id = 5", customer, kCloud},
        {"supplier", ("INSERT INTO suppliers (id, cloud_id, name, updated_at) VALUES (5, 8001, 'NCC A', " + c + ")"),
         nullptr, supplier, kCloud},
        {"supplier edited here",
         ("INSERT INTO suppliers (id, cloud_id, name, updated_at) VALUES (5, 8001, 'NCC A', " + c + ")"),
         "UPDATE suppliers SET note = 'sửa', updated_at = '2026-03-01T00:00:00Z' WHERE id = 5", supplier, kCloud},
        {"catalog item", ("INSERT INTO catalog_items (id, cloud_id, sku, name, updated_at) VALUES "
                          "(5, 7001, 'ONG-1', 'Ống', " + c + ")"),
         nullptr, item, kCloud},
        {"catalog item edited here", ("INSERT INTO catalog_items (id, cloud_id, sku, name, updated_at) VALUES "
                                      "(5, 7001, 'ONG-1', 'Ống', " + c + ")"),
         "UPDATE catalog_items SET sell_price = 9, updated_at = '2026-03-01T00:00:00Z' WHERE id = 5", item, kCloud},
        {"catalog item never on the cloud",
         ("INSERT INTO catalog_items (id, sku, name, updated_at) VALUES (5, 'ONG-1', 'Ống', " + c + ")"),
         nullptr, item, ""},
        {"quotation", ("INSERT INTO quotes (id, cloud_id, quote_code, version, issue_date, updated_at) VALUES "
                       "(5, 6001, 'BG-7', 1, '2026-01-01', " + c + ")"),
         nullptr, quote, kCloud},
        {"quotation edited here", ("INSERT INTO quotes (id, cloud_id, quote_code, version, issue_date, updated_at) "
                                   "VALUES (5, 6001, 'BG-7', 1, '2026-01-01', " + c + ")"),
         "UPDATE quotes SET notes = 'sửa', updated_at = '2026-03-01T00:00:00Z' WHERE id = 5", quote, kCloud},
        {"quotation never on the cloud", ("INSERT INTO quotes (id, quote_code, version, issue_date, updated_at) VALUES "
                                          "(5, 'BG-7', 1, '2026-01-01', " + c + ")"),
         nullptr, quote, ""},
    };
    const Actor admin{UserRole::Admin, "u-admin", "Quản trị", "admin@example.vn"};
    for (const Case& k : cases) {
        test::TempDataDir dir;
        SharedDatabase here = test::open_test_database(dir, "here.db");
        exec(here, k.rows);
        // A statement of its own after the insert, so the row already stands on the cloud version
        // when the edit changes its stamp.
        if (k.edit) exec(here, k.edit);
        const Status removed = k.remove(here, admin);
        ASSERT_TRUE(removed) << k.name << ": " << removed.error().full_text();
        // Just one row was deleted in this database, so the query needs no WHERE.
        EXPECT_EQ(text_of(here, "SELECT base_at FROM deleted_records"), k.expected) << k.name;
        auto due = load_unsynced_tombstones(here);
        ASSERT_TRUE(due) << k.name;
        ASSERT_EQ(due->size(), 1u) << k.name;
        // An empty base_at is read as no value, not as an empty text, so the push can tell a row
        // the cloud never held from one with a version.
        EXPECT_EQ((*due)[0].base_updated_at,
                  k.expected.empty() ? std::optional<std::string>{} : std::optional<std::string>{k.expected})
            << k.name;
    }
}

// No clock decides a deletion: a row whose stamp (written by a clock two
// hours behind, ten seconds behind, two minutes ahead) is later or earlier
// than the deletion's goes alike. A row holding a change the cloud never
// took goes too (the deletion reached the cloud first) and its user is told
// by the record's name; only a deletion time that does not read removes
// nothing.
TEST(CloudTombstones, ADeletionNewHereRemovesItsRowWhateverTheClocksSay) {
    struct Case {
        const char* name;
        const char* local_updated_at;
        const char* deleted_at;
        bool edited_here;
        bool deleted;
    };
    // The outcome follows the last-but-two column alone: where deleted_at reads as a time the row
    // goes, whatever stands in updated_at, even a blank or a word. "2026-02-01T07:00:00+07:00" is
    // the same moment as midnight UTC, so that case has equal times.
    const Case cases[] = {
        {"stamped 2 h before the deletion", "2026-01-31T22:00:00Z", "2026-02-01T00:00:00Z", false, true},
        {"stamped 10 s before", "2026-01-31T23:59:50Z", "2026-02-01T00:00:00Z", false, true},
        {"stamped 120 s after (a clock ahead)", "2026-02-01T00:02:00Z", "2026-02-01T00:00:00Z", false, true},
        {"edited here, clock 2 h behind", "2026-01-31T22:00:00Z", "2026-02-01T00:00:00Z", true, true},
        {"edited here, clock 10 s behind", "2026-01-31T23:59:50Z", "2026-02-01T00:00:00Z", true, true},
        {"edited here, clock 120 s ahead", "2026-02-01T00:02:00Z", "2026-02-01T00:00:00Z", true, true},
        {"equal, written in another zone", "2026-02-01T07:00:00+07:00", "2026-02-01T00:00:00Z", false, true},
        {"local time blank", "", "2026-02-01T00:00:00Z", false, true},
        {"local time unreadable", "hôm qua", "2026-02-01T00:00:00Z", false, true},
        {"tombstone time unreadable removes nothing", "2026-01-01T00:00:00Z", "sai", false, false},
        {"both unreadable: nothing removed", "x", "y", false, false},
        {"tombstone time blank removes nothing", "", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        exec(shared, std::string("INSERT INTO customers (id, cloud_id, name, updated_at) VALUES (1, 42, 'Công ty "
                                 "An Phát', '") + c.local_updated_at + "')");
        // The edit writes the case's own stamp again, so the clock reading stays as given and the
        // cases differ only in whether the row holds a local change.
        if (c.edited_here)
            exec(shared, std::string("UPDATE customers SET note = 'giao buổi sáng', updated_at = '") +
                             c.local_updated_at + "' WHERE id = 1");
        // Collects one message for each local change that a deletion takes away; the call without
        // this argument gives the same count but no messages.
        std::vector<std::string> unkept;
        auto changes =
            apply_cloud_tombstones_locally(shared, {SyncTombstone{"customer", "cloud:42", c.deleted_at}}, unkept);
        ASSERT_TRUE(changes) << changes.error().full_text();
        EXPECT_EQ(*changes, c.deleted ? 1u : 0u);
        EXPECT_EQ(ids_in(shared, "customers"), c.deleted ? "" : "1");
        // A deletion time that does not read keeps the row but is recorded as synced all the same.
        EXPECT_EQ(text_of(shared, "SELECT CAST(synced AS TEXT) FROM deleted_records"), "1") << "recorded either way";
        // Both conditions are needed: in the last case the row was edited but not deleted, so the
        // change is still there and nothing is reported.
        if (c.deleted && c.edited_here) {
            ASSERT_EQ(unkept.size(), 1u);
            EXPECT_EQ(unkept[0], "Khách hàng \"Công ty An Phát\" đã bị người khác xóa trên Cloud trước khi thay đổi "
                                 "của bạn được gửi lên: bản ghi đã được xóa trên máy này, thay đổi của bạn chưa được "
                                 "lưu.");
        } else {
            // The text after << is evaluated only when the check fails, which means there is an
            // element for front() to return.
            EXPECT_TRUE(unkept.empty()) << unkept.front();
        }
    }
}

// Every run reads every tombstone the cloud holds: one this file has taken
// already (stored with the same time) removes nothing again, so a row made
// again under its key since stays, whatever its stamp says against the
// deletion's (here the deleting machine's clock ran two hours ahead). Each
// kind is named once, by the name its user knows it by, when it held a
// change of this installation's.
TEST(CloudTombstones, ADeletionTakenAlreadyRemovesNothingAgain) {
    struct Case {
        const char* name;
        const char* type;
        const char* key;
        const char* edit;  // a change of this installation's, or none
        // The beginning of the expected message, up to the record's name. A quotation is named by
        // its code without the version, "BG:2026" for the key "BG:2026:3".
        const char* unkept;
    };
    const Case cases[] = {
        {"customer", "customer", "cloud:42", "UPDATE customers SET phone = '0909' WHERE id = 1",
         "Khách hàng \"Công ty An Phát\""},
        {"supplier", "supplier", "cloud:42", "UPDATE suppliers SET phone = '0909' WHERE id = 1",
         "Nhà cung cấp \"NCC Bình Minh\""},
        {"catalog item", "catalog", "máy-bơm:01", "UPDATE catalog_items SET sell_price = 250000 WHERE id = 1",
         "Vật tư \"Máy bơm\""},
        {"quotation", "quote", "BG:2026:3", "UPDATE quotes SET notes = 'giao trước 10h' WHERE id = 1",
         "Báo giá \"BG:2026\""},
    };
    const char* ahead = "2026-01-01T02:00:00Z";  // the deleting clock, 2 h ahead of the rows' stamps
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        seed_targets(shared);
        // The edit makes the first deletion one that loses a local change, so exactly one message
        // must come of it.
        exec(shared, c.edit);
        std::vector<std::string> unkept;
        auto first = apply_cloud_tombstones_locally(shared, {SyncTombstone{c.type, c.key, ahead}}, unkept);
        ASSERT_TRUE(first) << first.error().full_text();
        EXPECT_EQ(*first, 1u) << "the deletion is new here";
        ASSERT_EQ(unkept.size(), 1u);
        EXPECT_TRUE(unkept[0].starts_with(std::string(c.unkept) + " đã bị người khác xóa trên Cloud")) << unkept[0];

        // Made again under the same key (pulled), then the same list again.
        seed_targets(shared, true);
        // The row made again has its seeded stamp, two hours before the deletion's time, so a
        // comparison of stamps would remove it once more. What keeps it is the tombstone stored by
        // the first call with the same time.
        const std::string before = left_rows(shared);
        // Emptied so that the message of the first call cannot pass for one of the second.
        unkept.clear();
        auto again = apply_cloud_tombstones_locally(shared, {SyncTombstone{c.type, c.key, ahead}}, unkept);
        ASSERT_TRUE(again) << again.error().full_text();
        EXPECT_EQ(*again, 0u);
        EXPECT_EQ(left_rows(shared), before);
        EXPECT_TRUE(unkept.empty());
    }
}

// Sales order 1: deposit 500,000; receipts of 300,000 + 300,000 that stay,
// a refund of 150,000, and the receipt of 200,000 (cloud 900) the tombstone
// voids. Order 2 and purchase order 1 are paid by the allocations of
// payment cloud 901.
void seed_payments(const SharedDatabase& shared) {
    // The paid figures are seeded as 1, 7 and 999, which no payments add up to, so an order that
    // was settled stands out from one left alone. Payment 5 names order 1 itself but is split by
    // its allocations, with types written "so", "So" and "PO", which must match whatever their
    // case. Its last allocation has ref_id 0 and belongs to no order.
    exec(shared,
         "INSERT INTO sales_orders (id, so_code, deposit_required, paid_amount, deposit_paid, deposit_status, "
         "status, updated_at) VALUES "
         "(1, 'SO-1', 500000, 1, 1, 'unpaid', 'confirmed', '2026-01-05T00:00:00Z'),"
         "(2, 'SO-2', 0, 1, 1, 'unpaid', 'confirmed', '2026-01-05T00:00:00Z'),"
         "(3, 'SO-3', 100000, 7, 7, 'partial', 'confirmed', '2026-01-05T00:00:00Z');"
         "INSERT INTO purchase_orders (id, po_code, ap_paid_amount, status, updated_at) VALUES "
         "(1, 'PO-1', 999, 'confirmed', '2026-01-05T00:00:00Z');"
         "INSERT INTO payment_records (id, cloud_id, direction, ref_type, ref_id, amount, status, synced, "
         "updated_at) VALUES "
         "(1, 801, 'ar', 'so', 1, 300000, 'posted', 1, '2026-01-02T00:00:00Z'),"
         "(2, 802, 'ar', 'so', 1, 300000, 'posted', 1, '2026-01-02T00:00:00Z'),"
         "(3, 803, 'ar_refund', 'so', 1, 150000, 'posted', 1, '2026-01-02T00:00:00Z'),"
         "(4, 900, 'ar', 'so', 1, 200000, 'posted', 0, '2026-01-02T00:00:00Z'),"
         "(5, 901, 'ar', 'SO', 1, 400000, 'posted', 1, '2026-01-02T00:00:00Z'),"
         "(6, 804, 'ap', 'po', 1, 100000, 'posted', 1, '2026-01-02T00:00:00Z');"
         "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES "
         "(5, 'so', 2, 100000), (5, 'So', 1, 100000), (5, 'PO', 1, 200000), (5, 'so', 0, 1);"
         // Counts each write of a paid amount, to show each order is settled once.
         "CREATE TABLE paid_writes (what TEXT);"
         "CREATE TRIGGER so_paid AFTER UPDATE OF paid_amount ON sales_orders BEGIN "
         "INSERT INTO paid_writes VALUES ('so' || NEW.id); END;"
         "CREATE TRIGGER po_paid AFTER UPDATE OF ap_paid_amount ON purchase_orders BEGIN "
         "INSERT INTO paid_writes VALUES ('po' || NEW.id); END;");
}

// Puts paid amount, deposit part, deposit status and stamp of each order into one text. The stamp
// is included because settling an order must not move it.
std::string order_figures(const SharedDatabase& shared) {
    return text_of(shared,
                   "SELECT group_concat(r, ' ; ') FROM (SELECT so_code || ' ' || paid_amount || '/' || deposit_paid "
                   "|| '/' || deposit_status || ' ' || updated_at AS r FROM sales_orders ORDER BY id)") +
           " ; " + text_of(shared, "SELECT po_code || ' ' || ap_paid_amount || ' ' || updated_at FROM purchase_orders");
}

TEST(CloudTombstones, VoidingAReceiptSettlesItsOrderWithRefundsSubtracted) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    seed_payments(shared);
    exec(shared, "DELETE FROM payment_records WHERE id = 5");  // order 1 alone
    auto changes = apply_cloud_tombstones_locally(shared, {SyncTombstone{"payment", "cloud:900", kDeletedAt}});
    ASSERT_TRUE(changes) << changes.error().full_text();
    EXPECT_EQ(*changes, 1u);
    // 600,000 received, 150,000 refunded: 450,000, within the default bank-fee
    // tolerance of the 500,000 deposit. The status and time of the order stay.
    EXPECT_EQ(text_of(shared, "SELECT paid_amount || '/' || deposit_paid || '/' || deposit_status || ' ' || status "
                              "|| ' ' || updated_at FROM sales_orders WHERE id = 1"),
              "450000/450000/paid confirmed 2026-01-05T00:00:00Z");
    // voided_at and updated_at both take the tombstone's time, not the time of the run. synced
    // goes from 0 to 1, so the void does not wait to be pushed.
    EXPECT_EQ(text_of(shared, "SELECT status || '|' || void_reason || '|' || voided_at || '|' || updated_at || '|' "
                              "|| synced FROM payment_records WHERE id = 4"),
              std::string("voided|") + kCloudVoidReason + "|" + kDeletedAt + "|" + kDeletedAt + "|1");
    // The trigger notes each update of a paid amount, so a single "so1" means one write to order 1
    // and none to the others.
    EXPECT_EQ(text_of(shared, "SELECT group_concat(what) FROM paid_writes"), "so1");
}

TEST(CloudTombstones, VoidingAnAllocatedPaymentSettlesEveryOrderItPaidOnce) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    seed_payments(shared);
    // The payment is still posted but already has a reason and a time. Voiding it must keep both
    // and not put the cloud's in their place.
    exec(shared, "UPDATE payment_records SET void_reason = 'Khách trả lại', voided_at = '2026-01-20' WHERE id = 5");
    // Order 1 is left with 300,000 + 300,000 + 200,000 - 150,000 = 650,000, of which 500,000 fills
    // the deposit. Order 2 lived on this payment alone and falls to 0; it asks for no deposit, so
    // its status becomes not_required. The purchase order keeps the 100,000 of payment 6.
    auto changes = apply_cloud_tombstones_locally(shared, {SyncTombstone{"payment", "cloud:901", kDeletedAt}});
    ASSERT_TRUE(changes) << changes.error().full_text();
    EXPECT_EQ(*changes, 1u);
    // Order 1 still holds the 200,000 of cloud 900; order 3 was not touched.
    EXPECT_EQ(order_figures(shared),
              "SO-1 650000/500000/paid 2026-01-05T00:00:00Z ; SO-2 0/0/not_required 2026-01-05T00:00:00Z ; "
              "SO-3 7/7/partial 2026-01-05T00:00:00Z ; PO-1 100000 2026-01-05T00:00:00Z");
    // Order 1 is named by the payment and by one of its allocations, yet appears once. The names
    // are sorted because the order of settling is not part of the rule.
    EXPECT_EQ(text_of(shared, "SELECT group_concat(what) FROM (SELECT what FROM paid_writes ORDER BY what)"),
              "po1,so1,so2");
    EXPECT_EQ(text_of(shared, "SELECT void_reason || '|' || voided_at FROM payment_records WHERE id = 5"),
              "Khách trả lại|2026-01-20");
}

TEST(CloudTombstones, APaymentAlreadyVoidedOrItsDeletionTakenIsLeftAlone) {
    struct Case {
        const char* name;
        const char* setup;
    };
    const Case cases[] = {
        {"voided in mixed case", "UPDATE payment_records SET status = 'VoIded' WHERE id = 4"},
        {"the deletion taken already",
         "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES "
         "('payment', 'cloud:900', '2026-02-01T00:00:00Z', 1)"},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        seed_payments(shared);
        exec(shared, c.setup);
        auto changes = apply_cloud_tombstones_locally(shared, {SyncTombstone{"payment", "cloud:900", kDeletedAt}});
        ASSERT_TRUE(changes) << c.name << ": " << changes.error().full_text();
        EXPECT_EQ(*changes, 0u) << c.name;
        // The trigger would fire even if the same figure were written again, so 0 rows means the
        // orders were not touched at all.
        EXPECT_EQ(text_of(shared, "SELECT CAST(COUNT(*) AS TEXT) FROM paid_writes"), "0") << c.name;
        // In the first case the payment needs no voiding but the tombstone is still stored, so
        // both cases end with the same record.
        EXPECT_EQ(tombstones_of(shared), std::string("payment|cloud:900|") + kDeletedAt + "|1") << c.name;
    }
}

TEST(CloudTombstones, TheStoredTombstoneKeepsTheLaterTime) {
    struct Case {
        const char* name;
        const char* stored_at;  // nullptr: nothing stored
        int stored_synced;
        const char* pulled_at;
        const char* expected;  // "deleted_at|synced"
    };
    // A time that reads wins over one that does not, two that do not read are compared as bytes,
    // and a blank pulled time marks the record but changes nothing else. When the stored time is
    // later, the record stays unsynced, because the newer local deletion still has to be pushed.
    // Times within one microsecond count as equal for that mark: 100 and 900 nanoseconds give
    // synced in either order, though the later of the two is the one kept.
    const Case cases[] = {
        {"nothing stored", nullptr, 0, "2026-02-01T00:00:00Z", "2026-02-01T00:00:00Z|1"},
        {"nothing stored, pulled time blank", nullptr, 0, "", "|1"},
        {"pulled blank: marked, time kept", "2026-02-01T00:00:00Z", 0, " ", "2026-02-01T00:00:00Z|1"},
        {"pulled later", "2026-02-01T00:00:00Z", 0, "2026-02-02T00:00:00Z", "2026-02-02T00:00:00Z|1"},
        {"equal in another zone", "2026-02-01T07:00:00+07:00", 0, "2026-02-01T00:00:00Z",
         "2026-02-01T07:00:00+07:00|1"},
        {"re-deleted here after the cloud's: stays unsynced", "2026-02-03T00:00:00Z", 0, "2026-02-01T00:00:00Z",
         "2026-02-03T00:00:00Z|0"},
        {"later by nanoseconds only: synced, time taken", "2026-02-01T00:00:00.0000001Z", 0,
         "2026-02-01T00:00:00.0000009Z", "2026-02-01T00:00:00.0000009Z|1"},
        {"earlier by nanoseconds within the microsecond: synced, time kept", "2026-02-01T00:00:00.0000009Z", 0,
         "2026-02-01T00:00:00.0000001Z", "2026-02-01T00:00:00.0000009Z|1"},
        {"pulled unreadable", "2026-02-01T00:00:00Z", 0, "zzz", "2026-02-01T00:00:00Z|0"},
        {"stored unreadable", "zzz", 0, "2026-02-01T00:00:00Z", "2026-02-01T00:00:00Z|1"},
        {"both unreadable, pulled greater as bytes", "aaa", 0, "bbb", "bbb|1"},
        {"both unreadable, pulled smaller as bytes", "bbb", 0, "aaa", "bbb|0"},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        // With nothing stored the call has to insert the record; otherwise it has to update the
        // one written here.
        if (c.stored_at)
            exec(shared, std::string("INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES ('supplier', 'cloud:5', '") + c.stored_at +
                             "', " + std::to_string(c.stored_synced) + ")");
        // There is no supplier with cloud id 5 in this database, so the case is about the stored
        // record alone.
        auto changes = apply_cloud_tombstones_locally(shared, {SyncTombstone{"supplier", "cloud:5", c.pulled_at}});
        ASSERT_TRUE(changes) << c.name << ": " << changes.error().full_text();
        EXPECT_EQ(tombstones_of(shared), std::string("supplier|cloud:5|") + c.expected) << c.name;
    }
}

TEST(CloudTombstones, AStoredKeyInAnotherCaseIsUpdatedInPlace) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // The stored key has a capital C and the pulled one a leading zero. They must be found equal,
    // or a second record of the same deletion would appear.
    exec(shared, "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES ('supplier', 'Cloud:5', '2026-01-01T00:00:00Z', 0)");
    auto changes = apply_cloud_tombstones_locally(shared, {SyncTombstone{"SUPPLIER", "cloud:05", kDeletedAt}});
    ASSERT_TRUE(changes) << changes.error().full_text();
    // The record keeps its stored spelling and takes over the later time and the synced mark.
    EXPECT_EQ(tombstones_of(shared), std::string("supplier|Cloud:5|") + kDeletedAt + "|1");
}

TEST(CloudTombstones, CatalogItemsSharingTheCodeAreEachTested) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // Items 1 to 3 have the same code but for case, and number 3 is stamped three months after the
    // deletion. All three go, since the stamps play no part; number 4 has another code.
    exec(shared,
         "INSERT INTO catalog_items (id, sku, name, updated_at) VALUES (1, 'van-10', 'Van', '2026-01-01T00:00:00Z'), "
         "(2, 'VAN-10', 'Van lớn', '2026-01-01T00:00:00Z'), (3, 'Van-10', 'Van mới', '2026-05-01T00:00:00Z'), "
         "(4, 'VAN-11', 'Khác', '2026-01-01T00:00:00Z')");
    auto changes = apply_cloud_tombstones_locally(
        shared, {SyncTombstone{"catalog", "Van-10", kDeletedAt}, SyncTombstone{"catalog", "VAN-10", kDeletedAt}});
    ASSERT_TRUE(changes) << changes.error().full_text();
    // The count is of rows removed, not of tombstones: three from the first and none from the
    // second, whose key is the same in small letters.
    EXPECT_EQ(*changes, 3u) << "the second tombstone is the same deletion, taken already";
    EXPECT_EQ(ids_in(shared, "catalog_items"), "4");
    EXPECT_EQ(tombstones_of(shared), std::string("catalog|van-10|") + kDeletedAt + "|1");
}

// The stored SKU map serves the Sales role, which links quotation lines by
// it: a code whose every local item is gone leaves it, whatever the item's
// stamp; the other codes stay.
TEST(CloudTombstones, ADeletedItemLeavesTheStoredSkuMap) {
    struct Case {
        const char* name;
        const char* items;  // rows of catalog_items
        const char* map_after;
    };
    // The code " Van-01 " has to be trimmed and put in small letters to meet the map's key
    // "van-01". Its entry goes in all three cases, even where no local item has that code, and
    // "rl-2" keeps its 6.
    const Case cases[] = {
        {"the item deleted here", "(1, 'VAN-01', 'Van', '2026-01-01T00:00:00Z')", R"({"rl-2":6})"},
        {"no local item of the code", "(1, 'KHAC', 'Khác', '2026-01-01T00:00:00Z')", R"({"rl-2":6})"},
        {"an item of the code stamped after the deletion", "(1, 'VAN-01', 'Van', '2026-05-01T00:00:00Z')",
         R"({"rl-2":6})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        exec(shared, std::string("INSERT INTO catalog_items (id, sku, name, updated_at) VALUES ") + c.items +
                         ";INSERT INTO app_meta (key, value) VALUES ('cloud_catalog_sku_id_map', "
                         "'{\"van-01\":5,\"rl-2\":6}')");
        auto changes = apply_cloud_tombstones_locally(shared, {SyncTombstone{"catalog", " Van-01 ", kDeletedAt}});
        ASSERT_TRUE(changes) << changes.error().full_text();
        // Both sides are parsed first, so spacing and the order of keys in the stored text do not
        // matter.
        EXPECT_EQ(nlohmann::json::parse(
                      text_of(shared, "SELECT value FROM app_meta WHERE key = 'cloud_catalog_sku_id_map'")),
                  nlohmann::json::parse(c.map_after));
    }
}

TEST(CloudTombstones, AFailingDeleteLeavesTheDatabaseAsBefore) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    seed_targets(shared);
    // The supplier is second of the three tombstones, so one delete has already succeeded when
    // this one is refused and one has not been tried yet.
    exec(shared, "CREATE TRIGGER keep_suppliers BEFORE DELETE ON suppliers BEGIN SELECT RAISE(ABORT, 'giữ'); END");
    auto changes = apply_cloud_tombstones_locally(
        shared, {SyncTombstone{"customer", "cloud:42", kDeletedAt}, SyncTombstone{"supplier", "cloud:42", kDeletedAt},
                 SyncTombstone{"catalog", "máy-bơm:01", kDeletedAt}});
    // RAISE(ABORT) takes back just the failing statement. That customer 1 is there again and no
    // tombstone is stored shows that the whole list runs as one transaction.
    ASSERT_FALSE(changes);
    EXPECT_EQ(left_rows(shared), "customers=1 suppliers=1 catalog=1,2 quotes=1,2");
    EXPECT_EQ(tombstones_of(shared), "");
}

TEST(CloudTombstones, AnEmptyListNeedsNoLock) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    {
        // The lock is taken in a block of its own, so it is released before the calls below. The
        // poisoned mark outlasts it, as the refusal at the end shows.
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        db->poison();
    }
    auto none = apply_cloud_tombstones_locally(shared, {});
    ASSERT_TRUE(none) << none.error().full_text();
    EXPECT_EQ(*none, 0u);
    // One tombstone is enough to need the lock, and the poisoned state then comes back as an error
    // with its own message.
    auto refused = apply_cloud_tombstones_locally(shared, {SyncTombstone{"customer", "cloud:1", kDeletedAt}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kLockPoisonedMessage);
}

}  // namespace
}  // namespace zarem::db

namespace zarem::db {
namespace {

TEST(LocalTombstones, UnsyncedOldestFirstAndMarkedOnlyAsPushed) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES "
         "('customer', 'cloud:1', '2026-02-03T00:00:00Z', 0), ('quote', ' BG-1:1 ', '2026-02-01T00:00:00Z', 0), "
         "('supplier', 'cloud:2', '2026-02-02T00:00:00Z', 0), ('catalog', 'old', '2026-01-01T00:00:00Z', 1), "
         "(' ', 'cloud:3', '2026-02-04T00:00:00Z', 0)");
    // Four of the five records are unsynced and come by their time, not by type or insertion:
    // quote, supplier, customer, then the one with the blank type.
    auto read = load_unsynced_tombstones(shared);
    ASSERT_TRUE(read) << read.error().full_text();
    ASSERT_EQ(read->size(), 4u);
    // The key comes back with its blanks, just as stored, because marking has to find the same
    // record by it later.
    EXPECT_EQ((*read)[0], (SyncTombstone{"quote", " BG-1:1 ", "2026-02-01T00:00:00Z"}));
    EXPECT_EQ((*read)[1].entity_key, "cloud:2");
    EXPECT_EQ((*read)[2].entity_key, "cloud:1");

    // The customer is deleted again after the read: its newer tombstone stays for the next run.
    exec(shared, "UPDATE deleted_records SET deleted_at = '2026-02-05T00:00:00Z' WHERE entity_key = 'cloud:1'");
    // The customer was read with the time of 3 February but now holds 5 February. Marking must
    // match the time as well as type and key, so this record stays at 0 and its newer deletion is
    // not lost. The catalogue record was at 1 before the push.
    ASSERT_TRUE(mark_pushed_tombstones_synced(shared, *read));
    EXPECT_EQ(text_of(shared, "SELECT group_concat(entity_type || '=' || synced, ',') FROM (SELECT * FROM "
                              "deleted_records ORDER BY entity_type)"),
              " =1,catalog=1,customer=0,quote=1,supplier=1")
        << "every pushed row is marked as it is stored, blanks and all; the one deleted again stays";
}

}  // namespace
}  // namespace zarem::db
