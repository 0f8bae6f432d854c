// The supplier group of the document merge, through its entry.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/merge_documents/merge_documents.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_fixture.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_merge::pulled_supplier;
using test_sync::exec;
using test_sync::text_of;

// "id:cloud_id:name" of every supplier, ascending id.
std::string suppliers_of(const SharedDatabase& shared) {
    // name is not wrapped in COALESCE: a NULL name would make its row NULL and group_concat would
    // leave it out, whereas an empty name still shows, as in "3:34:".
    return text_of(shared,
                   "SELECT COALESCE(group_concat(r, ' | '), '') FROM (SELECT id || ':' || COALESCE(cloud_id, '-') "
                   "|| ':' || name AS r FROM suppliers ORDER BY id)");
}

// Builds a pull with suppliers and nothing else, for the tests that need no preferred suppliers
// and no list of rejected rows. The role is purchasing unless sales is passed, since a sales merge
// stores no suppliers.
Result<std::uint64_t> merge_suppliers(const SharedDatabase& shared, std::vector<Supplier> suppliers,
                                      bool sales = false) {
    CloudDocumentTables pulled;
    pulled.suppliers = std::move(suppliers);
    return merge_cloud_documents_into_local(shared, pulled, sales, !sales);
}

// As a rule each case pulls cloud supplier 30 onto a small local table. Being matched shows as id
// 30 and the pulled name on an existing row, being new as an extra row. The cases cover tax code,
// e-mail, phone, and name with company one at a time, so they fix no order among these keys; only
// the cloud id is shown to go before another key.
TEST(MergeSuppliers, EachPulledSupplierFindsItsLocalRow) {
    struct Case {
        const char* name;
        const char* local;  // VALUES of (id, cloud_id, name, company_name, tax_code, phone, email, updated_at)
        Supplier pulled;
        const char* expected;
    };
    // Takes the supplier by value, changes that copy and returns it, so a case can set a single
    // field inside the table's initialiser.
    const auto with = [](Supplier s, auto&& change) {
        change(s);
        return s;
    };
    // Phones are only trimmed, so "0909 123" and "0909123" are two suppliers. A name must agree
    // together with the company: an empty company matches an empty one but not "Cty". A row
    // already linked to cloud id 20 is not taken over through a shared tax code, so supplier 30
    // becomes row 2 there.
    const Case cases[] = {
        {"a tax code differing by a trailing blank and case gives the local row the cloud id",
         "(1, NULL, 'Cũ', '', '0101-ab ', '', '', '')",
         with(pulled_supplier(30, "Mới"), [](Supplier& s) { s.tax_code = "0101-AB"; }), "1:30:Mới"},
        {"e-mail without letter case", "(1, NULL, 'Cũ', '', '', '', 'Ban@NCC.vn', '')",
         with(pulled_supplier(30, "Mới"), [](Supplier& s) { s.email = "ban@ncc.VN"; }), "1:30:Mới"},
        {"phones compare exactly after trimming", "(1, NULL, 'Cũ', '', '', '0909 123', '', '')",
         with(pulled_supplier(30, "Mới"), [](Supplier& s) { s.phone = " 0909 123 "; }), "1:30:Mới"},
        {"a phone written otherwise is another supplier", "(1, NULL, 'Cũ', '', '', '0909 123', '', '')",
         with(pulled_supplier(30, "Mới"), [](Supplier& s) { s.phone = "0909123"; }), "1:-:Cũ | 2:30:Mới"},
        {"two local suppliers with one e-mail: the lower id",
         "(1, NULL, 'Một', '', '', '', 'a@x.vn', ''), (2, NULL, 'Hai', '', '', '', 'a@x.vn', '')",
         with(pulled_supplier(30, "Mới"), [](Supplier& s) { s.email = "a@x.vn"; }), "1:30:Mới | 2:-:Hai"},
        {"name and company ignoring case and blanks", "(1, NULL, 'Thép Việt', 'Cty TV', '', '', '', '')",
         with(pulled_supplier(30, " thép VIỆT "), [](Supplier& s) { s.company_name = "cty tv "; }),
         "1:30:thép VIỆT"},
        {"a name alone matches a row without company", "(1, NULL, 'Thép Việt', '', '', '', '', '')",
         pulled_supplier(30, "THÉP VIỆT"), "1:30:THÉP VIỆT"},
        {"a name alone does not match a row with a company", "(1, NULL, 'Thép Việt', 'Cty', '', '', '', '')",
         pulled_supplier(30, "Thép Việt"), "1:-:Thép Việt | 2:30:Thép Việt"},
        {"a new cloud id with the tax code of a supplier linked elsewhere is inserted",
         "(1, 20, 'Chi nhánh A', '', '0101', '', '', '')",
         with(pulled_supplier(30, "Chi nhánh B"), [](Supplier& s) { s.tax_code = "0101"; }),
         "1:20:Chi nhánh A | 2:30:Chi nhánh B"},
        {"by cloud id before every other key",
         "(1, NULL, 'Theo MST', '', '0101', '', '', ''), (2, 30, 'Theo id', '', '', '', '', '')",
         with(pulled_supplier(30, "Mới"), [](Supplier& s) { s.tax_code = "0101"; }),
         "1:-:Theo MST | 2:30:Mới"},
    };
    for (const Case& c : cases) {
        // Each case gets its own database, so inserted rows start from predictable ids. dir comes
        // first so that it outlives the handle.
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        exec(shared, std::string("INSERT INTO suppliers (id, cloud_id, name, company_name, tax_code, phone, email, "
                                 "updated_at) VALUES ") +
                         c.local);
        auto processed = merge_suppliers(shared, {c.pulled});
        ASSERT_TRUE(processed) << c.name << ": " << processed.error().full_text();
        // The count is 1 whether the supplier was matched or inserted; the table contents tell
        // which.
        EXPECT_EQ(*processed, 1u) << c.name;
        EXPECT_EQ(suppliers_of(shared), c.expected)
            << c.name;
    }
}

// Pulls four suppliers, of which three are stored. The VAT percentage is limited to 0 through 100:
// -5 becomes 0 and 250 becomes 100, while the third stored row keeps its 10.
TEST(MergeSuppliers, ValuesAreTrimmedAndClamped) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    Supplier low = pulled_supplier(31, "  Thấp  ");
    low.default_vat_percent = -5;
    low.address = "  12 Lê Lợi ";
    low.created_at = " 2025-01-02T03:04:05Z ";
    Supplier high = pulled_supplier(32, "Cao");
    high.default_vat_percent = 250;
    // A name and company made of blanks count as missing once trimmed, so this supplier is passed
    // over. It uses up no local id either: the next one becomes row 3.
    Supplier nameless = pulled_supplier(33, "  ");
    nameless.company_name = " ";
    // A company name alone is enough to be stored; the name column then stays empty instead of
    // borrowing the company's text.
    Supplier company_only = pulled_supplier(34, "");
    company_only.company_name = "Chỉ công ty";
    auto processed = merge_suppliers(shared, {low, high, nameless, company_only});
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(*processed, 3u) << "the supplier without any name is passed over and not counted";
    EXPECT_EQ(suppliers_of(shared), "1:31:Thấp | 2:32:Cao | 3:34:");
    EXPECT_EQ(text_of(shared, "SELECT group_concat(default_vat_percent, ',') FROM suppliers"), "0,100,10");
    EXPECT_EQ(text_of(shared, "SELECT address || '/' || created_at FROM suppliers WHERE id = 1"),
              "12 Lê Lợi/2025-01-02T03:04:05Z");
    EXPECT_NE(text_of(shared, "SELECT created_at FROM suppliers WHERE id = 2"), "")
        << "without a pulled creation time the schema default stands";
}

// The local row is dated one day after the pulled one and holds an edit made here, so its name and
// its VAT of 5 must survive the pulled name and the 8. Linking is separate from that: a row
// without a cloud id receives it even when all its other values are kept.
TEST(MergeSuppliers, AnOlderPulledRowOnlyFillsAMissingCloudId) {
    struct Case {
        const char* name;
        const char* local_cloud_id;
        const char* expected;
    };
    const Case cases[] = {
        {"unlinked: takes the cloud id, keeps its texts", "NULL", "1:30:Giữ nguyên/0909/5"},
        {"linked to the same cloud id: unchanged", "30", "1:30:Giữ nguyên/0909/5"},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        exec(shared, std::string("INSERT INTO suppliers (id, cloud_id, name, phone, default_vat_percent, updated_at) "
                                 "VALUES (1, ") +
                         c.local_cloud_id + ", 'Giữ nguyên', '0909', 5, '2026-03-02T00:00:00Z')");
        test_sync::mark_edited_here(shared, "suppliers", "id = 1");  // the newer copy holds an edit made here
        Supplier older = pulled_supplier(30, "Cũ hơn", "2026-03-01T00:00:00Z");
        // In the unlinked case this shared phone is what identifies the row, because the names
        // differ and there is no cloud id to go by.
        older.phone = "0909";
        older.default_vat_percent = 8;
        auto processed = merge_suppliers(shared, {older});
        ASSERT_TRUE(processed) << c.name << ": " << processed.error().full_text();
        EXPECT_EQ(*processed, 1u) << c.name << ": a row left as it was still counts";
        // cloud_id has no COALESCE, so a row left unlinked would turn the whole text into NULL and
        // fail the comparison.
        EXPECT_EQ(text_of(shared, "SELECT id || ':' || cloud_id || ':' || name || '/' || phone || '/' || "
                                  "default_vat_percent FROM suppliers"),
                  c.expected)
            << c.name;
    }
}

// A supplier whose write breaks a key of this file is set aside alone and
// names no catalog item's supplier; the rest lands, the bystander is
// untouched, and the next run tries it again.
TEST(MergeSuppliers, ASupplierThisFileCannotTakeIsSetAsideAlone) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // The partial index makes a repeated address a conflict but lets empty addresses repeat. Row 1
    // is linked to cloud id 20, so supplier 30 with the same address is not merged into it and its
    // insert fails on the index.
    exec(shared, "CREATE UNIQUE INDEX one_address ON suppliers(address) WHERE address != '';"
                 "INSERT INTO suppliers (id, cloud_id, name, address) VALUES (1, 20, 'Giữ', 'Số 1');"
                 "INSERT INTO catalog_items (id, sku, name) VALUES (1, 'VT-1', 'Vật tư')");
    Supplier clash = pulled_supplier(30, "Trùng");
    clash.address = "Số 1";
    CloudDocumentTables pulled;
    pulled.suppliers = {clash, pulled_supplier(31, "Mới")};
    // The catalog item points at the very supplier that gets rejected. As cloud id 30 never
    // receives a local row, the item's preferred supplier has to stay NULL.
    pulled.preferred_supplier_by_sku = {{"vt-1", 30}};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "the next run" : "the first run");
        // Created anew in each run, so the comparison below sees that run's entry alone and not
        // one carried over.
        SetAsideRows set_aside;
        auto processed = merge_cloud_documents_into_local(shared, pulled, false, true, &set_aside);
        ASSERT_TRUE(processed) << processed.error().full_text();
        // On the second run supplier 31 is found by its cloud id, so it stays row 2 and no
        // duplicate appears.
        EXPECT_EQ(suppliers_of(shared), "1:20:Giữ | 2:31:Mới");
        EXPECT_EQ(text_of(shared, "SELECT ifnull(preferred_supplier_id, '-') FROM catalog_items"), "-");
        EXPECT_EQ(set_aside, (SetAsideRows{{"Nhà cung cấp", "Trùng",
                                            "cột `address` của bảng Nhà cung cấp đã thuộc về một dòng khác trên máy "
                                            "này"}}));
    }
}

// For purchasing, the key "van-1" reaches both "VAN-1" and " van-1 ", because SKUs are compared
// without outer blanks or letter case. For sales neither the preferred suppliers nor the pulled
// supplier may be written, so the catalog and the supplier table stay as they were.
TEST(MergeSuppliers, PreferredSuppliersReachEveryItemOfTheSkuForm) {
    for (const bool sales : {false, true}) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        exec(shared,
             "INSERT INTO suppliers (id, cloud_id, name) VALUES (1, 50, 'Đã có');"
             "INSERT INTO catalog_items (id, sku, name) VALUES (1, 'VAN-1', 'Van'), (2, ' van-1 ', 'Van cũ'),"
             "(3, 'BOM-2', 'Bơm'), (4, 'KHAC', 'Khác')");
        CloudDocumentTables pulled;
        pulled.suppliers = {pulled_supplier(60, "Mới kéo về")};
        // Cloud ids are translated to local ones: 50 is already row 1, and 60 becomes row 2 in
        // this same merge, so suppliers must be stored before the preferences are resolved. No
        // supplier has cloud id 99, so its item keeps NULL.
        pulled.preferred_supplier_by_sku = {{"van-1", 50}, {"bom-2", 60}, {"khac", 99}};
        auto processed = merge_cloud_documents_into_local(shared, pulled, sales, !sales);
        const char* role = sales ? "sales" : "purchasing";
        ASSERT_TRUE(processed) << role << ": " << processed.error().full_text();
        // group_concat skips NULLs, which would shift the later values to the left; COALESCE keeps
        // one position for each catalog item.
        EXPECT_EQ(text_of(shared, "SELECT group_concat(COALESCE(preferred_supplier_id, '-'), ',') FROM "
                                  "(SELECT preferred_supplier_id FROM catalog_items ORDER BY id)"),
                  sales ? "-,-,-,-" : "1,1,2,-")
            << role;
        EXPECT_EQ(suppliers_of(shared), sales ? "1:50:Đã có" : "1:50:Đã có | 2:60:Mới kéo về") << role;
    }
}

// An empty supplier list must not end the group early, since preferences can point at suppliers
// stored before. Setting them adds nothing to the count, which stays 0.
TEST(MergeSuppliers, PreferredSuppliersAreSetWithoutAnyPulledSupplier) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "INSERT INTO suppliers (id, cloud_id, name) VALUES (1, 50, 'Đã có');"
         "INSERT INTO catalog_items (id, sku, name) VALUES (1, 'VAN-1', 'Van')");
    CloudDocumentTables pulled;
    pulled.preferred_supplier_by_sku = {{"van-1", 50}};
    auto processed = merge_cloud_documents_into_local(shared, pulled, false, true);
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(*processed, 0u);
    EXPECT_EQ(text_of(shared, "SELECT CAST(preferred_supplier_id AS TEXT) FROM catalog_items"), "1");
}

}  // namespace
}  // namespace zarem::db
