/*
 * Feeds hand-built cloud pulls into merge_cloud_master_data_into_local and reads the resulting
 * rows back as one flat string per check, so a whole table state is compared at once. Each
 * scenario opens its own temporary database, seeds local rows with raw SQL and marks a row as
 * edited here where the case needs it, because that mark and not the timestamps decides who wins.
 * The seeding has to come before the merge, and the mark after the row exists. Customers, company
 * settings and catalog items are covered, then rows set aside one by one, and last a failure that
 * undoes everything.
 */
#include "db/b2b_ops/sync_local/merge_master.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::mark_edited_here;
using test_sync::text_of;

// A pulled customer: `id` and `cloud_id` both the cloud id.
Customer pulled(std::int64_t cloud_id, std::string name, std::string updated_at = "2026-03-01T10:00:00Z") {
    // Tax code, phone and email keep the struct's defaults, so a test sets just the key it wants
    // the row matched by.
    Customer c;
    c.id = cloud_id;
    c.cloud_id = cloud_id;
    c.name = std::move(name);
    c.updated_at = std::move(updated_at);
    return c;
}

// Leaves the other parts of the pull at their defaults, so a customer test has no other rows to
// account for.
PulledMasterData customers_only(std::vector<Customer> customers) {
    PulledMasterData data;
    data.customers = std::move(customers);
    return data;
}

// "id:cloud_id:name" of every customer, ascending id.
std::string customers_of(const SharedDatabase& shared) {
    // The '-' stands in for a missing cloud id because joining with NULL gives NULL and
    // group_concat would then drop that customer from the string. The outer COALESCE turns an
    // empty table into '' instead of NULL.
    return text_of(shared,
                   "SELECT COALESCE(group_concat(r, ' | '), '') FROM (SELECT id || ':' || COALESCE(cloud_id, '-') "
                   "|| ':' || name AS r FROM customers ORDER BY id)");
}

// Every case merges cloud customer 7 into local row 1 and expects exactly one row afterwards; only
// the name shows which side's values were kept.
TEST(MergeMaster, APulledCustomerNeverOverwritesAnEditMadeHere) {
    struct Case {
        const char* name;
        const char* local_updated_at;
        const char* local_cloud_id;  // SQL literal
        // The text forms differ on purpose: 17:00:00+07:00 is the same instant as 10:00:00Z, so
        // the first case has equal times although the strings are unequal.
        const char* pulled_updated_at;
        bool edited_here;      // the local row holds an edit the cloud has not acknowledged
        const char* expected;  // the row after the merge
    };
    // The edit's mark decides, never the two machines' clocks.
    const Case cases[] = {
        {"not edited, equal times: pulled wins", "2026-03-01T10:00:00Z", "7", "2026-03-01T17:00:00+07:00", false,
         "1:7:Cloud"},
        {"not edited, pulled later: pulled wins", "2026-03-01T09:00:00Z", "7", "2026-03-01T10:00:00Z", false,
         "1:7:Cloud"},
        {"not edited, the local time later: pulled wins", "2026-03-01T10:00:00.5Z", "7", "2026-03-01T10:00:00Z",
         false, "1:7:Cloud"},
        {"edited here: keeps its values", "2026-03-01T10:00:00.5Z", "7", "2026-03-01T10:00:00Z", true, "1:7:Local"},
        {"edited here under a clock behind: keeps its values", "2026-03-01T09:00:00Z", "7", "2026-03-01T10:00:00Z",
         true, "1:7:Local"},
        {"edited here, unlinked: gets the cloud id only", "2026-03-02T00:00:00Z", "NULL", "2026-03-01T10:00:00Z", true,
         "1:7:Local"},
        {"local time empty: pulled wins", "", "7", "2026-03-01T10:00:00Z", false, "1:7:Cloud"},
        {"local unreadable: pulled wins", "hôm qua", "7", "2026-03-01T10:00:00Z", false, "1:7:Cloud"},
        {"pulled unreadable, edited here: local stays", "2026-03-01T10:00:00Z", "7", "sai", true, "1:7:Local"},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        // The cloud id goes in without quotes so that NULL and 7 both work as SQL, while the time
        // is quoted and may hold text that is no time at all.
        exec(shared, std::string("INSERT INTO customers (id, cloud_id, name, tax_code, updated_at) VALUES (1, ") +
                         c.local_cloud_id + ", 'Local', 'MST-1', '" + c.local_updated_at + "')");
        if (c.edited_here) mark_edited_here(shared, "customers", "id = 1");
        Customer p = pulled(7, "Cloud", c.pulled_updated_at);
        // Lower case against the stored MST-1. In the unlinked case this is the one key both sides
        // share, since the names differ, so the cloud id 7 can reach row 1 only if tax codes are
        // compared without regard to case.
        p.tax_code = "mst-1";
        auto counts = merge_cloud_master_data_into_local(shared, customers_only({p}));
        ASSERT_TRUE(counts) << c.name << ": " << counts.error().full_text();
        // The count is 1 even where the local values stay: a customer that was matched and kept is
        // still counted as merged.
        EXPECT_EQ(counts->customers, 1u) << c.name;
        EXPECT_EQ(customers_of(shared), c.expected) << c.name;
    }
}

// "note@updated_at/cloud_updated_at" of customer 1.
std::string version_of(const SharedDatabase& shared) {
    // The three parts can move separately: the note shows whose values are held, updated_at the
    // time of the edit, and cloud_updated_at the cloud version that copy is based on.
    return text_of(shared, "SELECT note || '@' || updated_at || '/' || cloud_updated_at FROM customers WHERE id = 1");
}

// The version a local copy holds moves only with the cloud's copy it takes
// (a merge that writes it, a save the cloud answered, another user's save
// taken over a local edit), never over a local edit made since.
TEST(MergeMaster, TheCloudVersionACustomerCopyHolds) {
    // The three times are in order, 10:00, 10:05 and 10:06. Cases that need an edit made after the
    // cloud's answer use 10:07, later than all of them.
    const char* base = "2026-03-01T10:00:00Z";
    const char* edit = "2026-03-01T10:05:00Z";
    const char* cloud = "2026-03-01T10:06:00Z";
    struct Case {
        const char* name;
        const char* local_updated_at;
        // Runs one operation on the prepared row. Only its success is asserted; the bool inside is
        // not looked at, so whether the step took effect is read from the row.
        std::function<Result<bool>(const SharedDatabase&)> step;
        const char* expected;
    };
    // The inner lambda copies the pointer because it runs long after this call has returned, when
    // a reference to the parameter would dangle.
    const auto merged = [&](const char* at) {
        return [at](const SharedDatabase& shared) -> Result<bool> {
            Customer p = pulled(7, "Lan", at);
            p.note = "cloud";
            ZTRY(merge_cloud_master_data_into_local(shared, customers_only({p})));
            return true;
        };
    };
    // edited_at names the local edit that is to be given up. With 10:05 in the row the cloud's
    // copy replaces it; with 10:07 in the row the times no longer match and note, edit time and
    // version all stay.
    const auto yielded = [&](const char* edited_at) {
        return [=](const SharedDatabase& shared) -> Result<bool> {
            Customer p = pulled(7, "Lan", cloud);
            p.note = "cloud";
            return yield_customer_edit_to_cloud(shared, 1, edited_at, p);
        };
    };
    // sent_at is the edit time the save carried. If the row still has it, both times become 10:06;
    // if the row has moved on to 10:07, just cloud_updated_at becomes 10:06 and the newer edit
    // keeps its time and note.
    const auto answered = [&](const char* sent_at) {
        return [=](const SharedDatabase& shared) -> Result<bool> {
            ZTRY(take_customer_cloud_edit_time(shared, 1, sent_at, cloud));
            return true;
        };
    };
    const std::vector<Case> cases = {
        {"a merge that writes the pulled copy takes its version", base, merged(cloud),
         "cloud@2026-03-01T10:06:00Z/2026-03-01T10:06:00Z"},
        {"a merge that keeps a later local edit keeps the version it was made on", edit,
         merged("2026-03-01T10:01:00Z"), "mine@2026-03-01T10:05:00Z/2026-03-01T10:00:00Z"},
        {"another user's save taken over the local edit", edit, yielded(edit),
         "cloud@2026-03-01T10:06:00Z/2026-03-01T10:06:00Z"},
        {"not over an edit made again since", "2026-03-01T10:07:00Z", yielded(edit),
         "mine@2026-03-01T10:07:00Z/2026-03-01T10:00:00Z"},
        {"a save the cloud answered: its version and edit time", edit, answered(edit),
         "mine@2026-03-01T10:06:00Z/2026-03-01T10:06:00Z"},
        {"answered, edited again since: the version moves, the edit stays newer", "2026-03-01T10:07:00Z",
         answered(edit), "mine@2026-03-01T10:07:00Z/2026-03-01T10:06:00Z"},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        // Every case starts with version 10:00, so a 10:00 after the slash in the result means the
        // version was left alone.
        exec(shared, std::string("INSERT INTO customers (id, cloud_id, name, note, updated_at, cloud_updated_at) "
                                 "VALUES (1, 7, 'Lan', 'mine', '") +
                         c.local_updated_at + "', '" + base + "')");
        // A copy whose edit time is not the version's holds an edit made here.
        if (std::string(c.local_updated_at) != base) mark_edited_here(shared, "customers", "id = 1");
        const Result<bool> done = c.step(shared);
        ASSERT_TRUE(done) << c.name << ": " << done.error().full_text();
        EXPECT_EQ(version_of(shared), c.expected) << c.name;
    }
}

// Six pulled customers meet four unlinked local ones: three are found by tax code, phone and
// email, and three are inserted as rows 5 to 7.
TEST(MergeMaster, PulledCustomerValuesAndMatching) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // Rows 2 and 3 share a phone so that a match by phone is ambiguous; the lower id gets the link
    // and row 3 stays without one. The fixed created_at makes it visible if an update touches it.
    exec(shared,
         "INSERT INTO customers (id, cloud_id, name, tax_code, phone, email, created_at, updated_at) VALUES "
         "(1, NULL, 'Theo MST', ' 0101-abc ', '', '', '2020-01-01', ''),"
         "(2, NULL, 'Cùng số 1', '', '0909', '', '2020-01-01', ''),"
         "(3, NULL, 'Cùng số 2', '', '0909', '', '2020-01-01', ''),"
         "(4, NULL, 'Theo thư', '', '', 'Mua@X.vn', '2020-01-01', '')");
    // Matching ignores outer spaces and case, so ' 0101-abc ' meets 0101-ABC. The name is trimmed
    // when stored, which is why the result has no spaces around it.
    Customer by_tax = pulled(11, " Theo MST mới ");
    by_tax.tax_code = "0101-ABC";
    // Blank contacts are stored as an empty JSON list, the negative limit and payment days as 0,
    // and the note without its outer spaces, giving "[]/0/0/ghi chú".
    by_tax.extra_contacts = "  ";
    by_tax.credit_limit = -5;
    by_tax.payment_terms_days = -1;
    by_tax.note = "  ghi chú  ";
    Customer by_phone = pulled(12, "Theo số");
    by_phone.phone = " 0909 ";
    Customer by_mail = pulled(13, "Theo thư mới");
    by_mail.email = "mua@x.VN";
    Customer by_name = pulled(14, "CÔNG TY MỚI");
    // Another cloud customer of the same name: the row just inserted is linked to 14, so it stays apart.
    Customer same_name = pulled(15, "công ty mới");
    // A time different from the other pulled customers, so the check on row 6 can tell that the
    // row holds its own pulled time.
    same_name.updated_at = "2026-03-02T00:00:00Z";
    Customer fresh = pulled(16, "Hoàn toàn mới");
    // The outer spaces are dropped on insert. An existing row keeps its own creation time instead,
    // as row 1 does with 2020-01-01.
    fresh.created_at = " 2025-12-31T00:00:00Z ";
    auto counts = merge_cloud_master_data_into_local(
        shared, customers_only({by_tax, by_phone, by_mail, by_name, same_name, fresh}));
    ASSERT_TRUE(counts) << counts.error().full_text();
    EXPECT_EQ(counts->customers, 6u);
    EXPECT_EQ(customers_of(shared),
              "1:11:Theo MST mới | 2:12:Theo số | 3:-:Cùng số 2 | 4:13:Theo thư mới | 5:14:CÔNG TY MỚI | "
              "6:15:công ty mới | 7:16:Hoàn toàn mới");
    EXPECT_EQ(text_of(shared,
                      "SELECT extra_contacts || '/' || credit_limit || '/' || payment_terms_days || '/' || note "
                      "FROM customers WHERE id = 1"),
              "[]/0/0/ghi chú");
    EXPECT_EQ(text_of(shared, "SELECT created_at FROM customers WHERE id = 1"), "2020-01-01") << "kept on update";
    EXPECT_EQ(text_of(shared, "SELECT created_at FROM customers WHERE id = 7"), "2025-12-31T00:00:00Z");
    EXPECT_NE(text_of(shared, "SELECT created_at FROM customers WHERE id = 5"), "")
        << "without a pulled creation time the schema default stands";
    EXPECT_EQ(text_of(shared, "SELECT updated_at FROM customers WHERE id = 6"), "2026-03-02T00:00:00Z");
}

// Row 1 already belongs to cloud customer 20, and four other cloud customers each share one key
// with it: tax code, email, name or phone. A shared key may link a free row, never one that is
// linked to another cloud id.
TEST(MergeMaster, DistinctCloudCustomersNeverCollapseIntoOneLocalRow) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "INSERT INTO customers (id, cloud_id, name, tax_code, phone, email, updated_at) VALUES "
         "(1, 20, 'Chi nhánh A', '0101', '0909', 'a@x.vn', ''),"
         "(2, NULL, 'Chưa liên kết', '', '0909', '', '')");
    struct Case {
        const char* name;
        Customer customer;
    };
    Customer same_tax = pulled(21, "Chi nhánh B");
    same_tax.tax_code = "0101";
    Customer same_mail = pulled(22, "Chi nhánh C");
    same_mail.email = "A@X.VN";
    Customer same_name = pulled(23, "chi nhánh a");
    Customer same_phone = pulled(24, "Chi nhánh D");
    same_phone.phone = "0909";  // row 1 is linked elsewhere, row 2 is free
    // Comes last, after the others have had their chance at row 1, and under a new name, so it
    // must still be found by its cloud id.
    Customer own = pulled(20, "Chi nhánh A đổi tên");
    own.tax_code = "0101";
    auto counts =
        merge_cloud_master_data_into_local(shared, customers_only({same_tax, same_mail, same_name, same_phone, own}));
    ASSERT_TRUE(counts) << counts.error().full_text();
    // Customer 24 takes the free row 2 by phone; 21, 22 and 23 find no free row and are inserted
    // in pull order as 3, 4 and 5.
    EXPECT_EQ(customers_of(shared),
              "1:20:Chi nhánh A đổi tên | 2:24:Chi nhánh D | 3:21:Chi nhánh B | 4:22:Chi nhánh C | "
              "5:23:chi nhánh a");
}

TEST(MergeMaster, CompanySettingsAreNormalisedIntoRowOne) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // The local logo path is filled so that the empty pulled one below shows as a change: a blank
    // path clears the logo rather than being skipped.
    exec(shared, "UPDATE company_settings SET updated_at = '2026-01-01T00:00:00Z', logo_path = 'logo.png'");
    exec(shared, "DELETE FROM row_changes");  // the row as the cloud last gave it: no edit of its own
    CompanySettings s;
    // The pulled id is ignored. The table must still hold one row with id 1 afterwards, which the
    // "1/1" check shows.
    s.id = 2;
    // The name keeps its outer spaces, unlike the fax and the bank number, which are trimmed.
    s.name = " Công ty Mới ";
    s.fax = " 024 ";
    s.bank_bin = " 970436 ";
    // Blank prefixes fall back to SO-, DN- and RMA-, while " PO/ " has content and is just trimmed
    // to PO/. The blank font name falls back the same way, to Segoe UI.
    s.so_prefix = "  ";
    s.po_prefix = " PO/ ";
    s.dn_prefix = "";
    s.rma_prefix = " ";
    s.export_accent_color = "#ABCDEF";
    s.export_font_family = " ";
    // Numbers out of range are pulled back instead of refused: -5 becomes 0.0, 150 becomes 100.0
    // and the fee tolerance -1 becomes 0. Zero hours become 72, and the credit mode is trimmed and
    // lower-cased.
    s.min_margin_pct = -5;
    s.sales_max_discount_pct = 150;
    s.default_reservation_hours = 0;
    s.credit_control_mode = " STRICT ";
    s.bank_fee_tolerance_vnd = -1;
    s.logo_path = "";
    s.default_custom_columns = {{"brand", "Hãng", true}};
    s.updated_at = " 2026-02-01T00:00:00Z ";
    auto counts = merge_cloud_master_data_into_local(shared, PulledMasterData{s, {}, {}, {}});
    ASSERT_TRUE(counts) << counts.error().full_text();
    EXPECT_EQ(text_of(shared, "SELECT COUNT(*) || '/' || MIN(id) FROM company_settings"), "1/1");
    EXPECT_EQ(text_of(shared,
                      "SELECT name || '|' || fax || '|' || bank_bin || '|' || so_prefix || '|' || po_prefix || '|' "
                      "|| dn_prefix || '|' || rma_prefix || '|' || export_accent_color || '|' || export_font_family "
                      "|| '|' || min_margin_pct || '|' || sales_max_discount_pct || '|' || default_reservation_hours "
                      "|| '|' || credit_control_mode || '|' || bank_fee_tolerance_vnd || '|' || logo_path || '|' "
                      "|| updated_at FROM company_settings"),
              " Công ty Mới |024|970436|SO-|PO/|DN-|RMA-|#abcdef|Segoe UI|0.0|100.0|72|strict|0||"
              "2026-02-01T00:00:00Z");
    EXPECT_EQ(text_of(shared, "SELECT default_custom_columns FROM company_settings"),
              R"([{"key":"brand","label":"Hãng","visible_in_export":true}])");

    // Cases for the upper bound and the unknown mode: 1000 hours are cut to 720 while 5 pass
    // unchanged, and "strictly" is not a known mode, so it is stored as soft.
    struct Clamp {
        std::int64_t hours;
        const char* mode;
        const char* expected;
    };
    for (const Clamp& c : {Clamp{1000, "soft", "720|soft"}, Clamp{5, "strictly", "5|soft"}}) {
        // The name is left at its default, so these merges replace the one stored above. That is
        // the name the checks on the edited row expect further down.
        CompanySettings t;
        t.default_reservation_hours = c.hours;
        t.credit_control_mode = c.mode;
        t.updated_at = "2026-03-01T00:00:00Z";
        ASSERT_TRUE(merge_cloud_master_data_into_local(shared, PulledMasterData{t, {}, {}, {}}));
        EXPECT_EQ(text_of(shared, "SELECT default_reservation_hours || '|' || credit_control_mode FROM "
                                  "company_settings"),
                  c.expected);
    }

    // Edited here: the row stays whatever the pulled row's time says.
    mark_edited_here(shared, "company_settings", "id = 1");
    CompanySettings older;
    older.name = "Cũ hơn";
    older.updated_at = "2025-01-01T00:00:00Z";
    ASSERT_TRUE(merge_cloud_master_data_into_local(shared, PulledMasterData{older, {}, {}, {}}));
    EXPECT_EQ(text_of(shared, "SELECT name FROM company_settings"), "CÔNG TY TNHH GIẢI PHÁP CÔNG NGHỆ")
        << "the row edited here stays against an older pulled one";

    CompanySettings blank_time;
    blank_time.name = "Không có giờ";
    ASSERT_TRUE(merge_cloud_master_data_into_local(shared, PulledMasterData{blank_time, {}, {}, {}}));
    EXPECT_EQ(text_of(shared, "SELECT name FROM company_settings"), "CÔNG TY TNHH GIẢI PHÁP CÔNG NGHỆ")
        << "the row edited here stays against a pulled one without time";

    CompanySettings later;
    later.name = "Mới hơn";
    later.updated_at = "2030-01-01T00:00:00Z";
    ASSERT_TRUE(merge_cloud_master_data_into_local(shared, PulledMasterData{later, {}, {}, {}}));
    EXPECT_EQ(text_of(shared, "SELECT name FROM company_settings"), "CÔNG TY TNHH GIẢI PHÁP CÔNG NGHỆ")
        << "the row edited here stays against a later pulled one too: its push decides";
}

// A customer or catalog item whose write breaks a key of this file is set
// aside alone and named; the rest of the pull lands, no bystander changes,
// and the next run tries it again.
TEST(MergeMaster, ACustomerOrItemThatCannotBePlacedIsSetAsideAndTheRestLands) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // Both indexes skip blank values, so rows without an address or bin location never clash with
    // each other. The seeded rows own 'Số 1' and 'K1', and a second row with either value breaks
    // the index.
    exec(shared,
         "CREATE UNIQUE INDEX one_address ON customers(address) WHERE address != '';"
         "CREATE UNIQUE INDEX one_bin ON catalog_items(bin_location) WHERE bin_location != '';"
         "INSERT INTO customers (id, cloud_id, name, address, updated_at) VALUES (1, 5, 'Giữ', 'Số 1', '');"
         "INSERT INTO catalog_items (id, sku, name, bin_location, updated_at) VALUES (1, 'GIU', 'Giữ', 'K1', '')");
    // Placed before the customer that fits, so the test also shows that the merge goes on after a
    // failed write. That next customer gets id 2, as if the clashing one had never been tried.
    Customer clash = pulled(6, "Trùng");
    clash.address = "Số 1";
    CatalogItem item_clash;
    item_clash.id = 30;
    item_clash.sku = "VT-2";
    item_clash.name = "Trùng";
    item_clash.bin_location = "K1";
    item_clash.updated_at = "2026-03-01T10:00:00Z";
    // Copied from the clashing item, so the bin location has to be cleared below or this one would
    // break the same index.
    CatalogItem item_fine = item_clash;
    item_fine.id = 31;
    item_fine.sku = "VT-3";
    item_fine.bin_location = "";
    PulledMasterData data = customers_only({clash, pulled(7, "Mới")});
    data.catalog_items = {item_clash, item_fine};
    // The same data is merged twice. The second run finds customer 7 and item 31 already linked,
    // counts them again, and reports the same two clashes without adding a row.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "the next run" : "the first run");
        auto counts = merge_cloud_master_data_into_local(shared, data);
        ASSERT_TRUE(counts) << counts.error().full_text();
        EXPECT_EQ(customers_of(shared), "1:5:Giữ | 2:7:Mới");
        EXPECT_EQ(text_of(shared, "SELECT group_concat(id || ':' || ifnull(cloud_id, '-') || ':' || sku, ' | ') "
                                  "FROM (SELECT * FROM catalog_items ORDER BY id)"),
                  "1:-:GIU | 2:31:VT-3");
        EXPECT_EQ(counts->customers, 1u);
        EXPECT_EQ(counts->catalog_items, 1u);
        // Each entry holds the kind of record, what the user knows it by and the reason. A
        // customer is named by its name, an item by its SKU, and customers come before items.
        EXPECT_EQ(counts->set_aside,
                  (SetAsideRows{{"Khách hàng", "Trùng",
                                 "cột `address` của bảng Khách hàng đã thuộc về một dòng khác trên máy này"},
                                {"Vật tư", "VT-2",
                                 "cột `bin_location` của bảng Vật tư đã thuộc về một dòng khác trên máy này"}}));
    }
}

TEST(MergeMaster, AFailingStatementRollsTheWholeMergeBack) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // The trigger's error is not a key clash, so the merge must fail as a whole instead of setting
    // the row aside. In SQLite, ABORT undoes just the failing statement and leaves the transaction
    // open, so earlier writes vanish only if the merge rolls back itself.
    exec(shared,
         "INSERT INTO customers (id, cloud_id, name, updated_at) VALUES (1, 5, 'Cũ', '');"
         "CREATE TRIGGER refuse BEFORE INSERT ON customers WHEN new.name = 'Hỏng' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    CompanySettings s;
    s.name = "Tên mới";
    s.updated_at = "2026-03-01T00:00:00Z";
    // Customer 5 is a valid update ahead of the failing insert of customer 6. Its old name and the
    // old company name must both be back afterwards.
    PulledMasterData data{s, {pulled(5, "Đã sửa"), pulled(6, "Hỏng")}, {}, {}};
    auto counts = merge_cloud_master_data_into_local(shared, data);
    ASSERT_FALSE(counts);
    EXPECT_NE(counts.error().full_text().find("refused"), std::string::npos) << counts.error().full_text();
    EXPECT_EQ(customers_of(shared), "1:5:Cũ");
    EXPECT_EQ(text_of(shared, "SELECT name FROM company_settings"), "CÔNG TY TNHH GIẢI PHÁP CÔNG NGHỆ");

    // Built by hand without opening a file. With the flag set, the merge has to return an error.
    SharedDatabase poisoned{std::make_shared<ConnectionCell>(), std::make_shared<PathCell>()};
    poisoned.connection->poisoned = true;
    EXPECT_FALSE(merge_cloud_master_data_into_local(poisoned, data));
}

}  // namespace
}  // namespace zarem::db
