/*
 * Covers saving, reading and searching suppliers. The plain save cleans the fields and writes as
 * one unit; save_supplier_in_transaction does the same work inside a transaction that the caller
 * owns; the overload taking an Actor first checks the role and the coded fields. Saving a supplier
 * with a cloud_id also removes its tombstone from deleted_records, so the row and the tombstone
 * have to change together or not at all.
 */
#include "db/suppliers.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::db {
namespace {

// Members are built in this order and destroyed in reverse, so the directory is there before the
// database opens in it and outlives it.
class Suppliers : public ::testing::Test {
protected:
    test::TempDataDir dir;
    test::TestClock clock;
    SharedDatabase shared = test::open_test_database(dir);

    // A failed save marks the test as failed and gives 0 instead of an id.
    std::int64_t add(const std::string& name, const std::string& brands = "",
                     const std::string& note = "") {
        Supplier s;
        s.name = name;
        s.brands_note = brands;
        s.note = note;
        auto id = save_supplier(shared, s);
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    void exec(const std::string& sql) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message;
    }
    std::int64_t tombstones() {
        auto db = lock_database(shared);
        EXPECT_TRUE(db);
        // The first value() unwraps the result of the query, the second the row that might be
        // absent.
        return (*db)->query_i64("SELECT COUNT(*) FROM deleted_records").value().value();
    }
};

TEST_F(Suppliers, SaveTrimsClampsAndTakesTheCompanyNameForABlankName) {
    struct Case {
        std::int32_t vat;
        std::int32_t stored;
    };
    // The VAT percentage is held within 0 to 100: 150 is stored as 100, -5 as 0, and 8 as it is.
    for (const Case c : {Case{150, 100}, Case{-5, 0}, Case{8, 8}}) {
        Supplier s;
        s.name = "   ";
        s.company_name = "  Công ty Thép Việt  ";
        s.phone = " 0909 ";
        s.bank_account_no = " 0123 ";
        s.default_vat_percent = c.vat;
        auto id = save_supplier(shared, s);
        ASSERT_TRUE(id) << id.error().message;
        auto stored = get_supplier_by_id(shared, *id);
        ASSERT_TRUE(stored);
        ASSERT_TRUE(stored->has_value());
        EXPECT_EQ((*stored)->name, "Công ty Thép Việt");
        EXPECT_EQ((*stored)->company_name, "Công ty Thép Việt");
        EXPECT_EQ((*stored)->phone, "0909");
        EXPECT_EQ((*stored)->bank_account_no, "0123");
        EXPECT_EQ((*stored)->default_vat_percent, c.stored) << "vat " << c.vat;
    }
}

TEST_F(Suppliers, BlankNameAndCompanyFailBeforeWriting) {
    Supplier s;
    s.name = " ";
    // A tab counts as blank too, so there is no company name to fall back on.
    s.company_name = "\t";
    auto r = save_supplier(shared, s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Tên nhà cung cấp không được để trống");
    auto all = list_suppliers(shared);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->empty());
}

TEST_F(Suppliers, SavingClearsTheTombstoneButAVanishedRowKeepsIt) {
    // A tombstone's key is built from the cloud_id. Saving the supplier with 42 clears its own
    // entry and leaves the one for 43.
    exec("INSERT INTO deleted_records (entity_type, entity_key, deleted_at) VALUES "
         "('supplier', 'cloud:42', 'x'), ('supplier', 'cloud:43', 'x')");
    Supplier revived;
    revived.name = "Revived";
    revived.cloud_id = 42;
    ASSERT_TRUE(save_supplier(shared, revived));
    EXPECT_EQ(tombstones(), 1);

    // The row was deleted by a sync while the form was open.
    Supplier gone;
    // An id that is set makes the save an update, and no row 999 exists. The tombstone for 43 must
    // survive that failure, or the record of the deletion would be lost.
    gone.id = 999;
    gone.cloud_id = 43;
    gone.name = "Gone";
    auto r = save_supplier(shared, gone);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Không tìm thấy nhà cung cấp (ID #999)");
    EXPECT_EQ(tombstones(), 1) << "the failed save rolled the tombstone delete back";
}

TEST_F(Suppliers, SaveInTheCallersTransactionIsUndoneByItsRollback) {
    exec("INSERT INTO deleted_records (entity_type, entity_key, deleted_at) VALUES "
         "('supplier', 'cloud:7', 'x')");
    Supplier s;
    s.name = " Thép Nam ";
    s.cloud_id = 7;
    {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        // Outside a transaction nothing is written, the tombstone included.
        auto refused = save_supplier_in_transaction(**db, s, "2025-03-07T03:00:00Z");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "Không thể lưu nhà cung cấp: thiếu giao dịch cơ sở dữ liệu");

        // tx ends before db in this scope, so the rollback happens while the lock is still held.
        auto tx = Transaction::immediate(**db);
        ASSERT_TRUE(tx);
        auto id = save_supplier_in_transaction(**db, s, "2025-03-07T03:00:00Z");
        ASSERT_TRUE(id) << id.error().message;
        // The name is trimmed here too, while the update time is the one the caller passed in.
        EXPECT_EQ((*db)->query_text("SELECT name || '|' || updated_at FROM suppliers").value().value_or(""),
                  "Thép Nam|2025-03-07T03:00:00Z");
        // No commit: the caller's rollback takes the row and the cleared
        // tombstone back.
    }
    auto all = list_suppliers(shared);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->empty());
    EXPECT_EQ(tombstones(), 1);
}

TEST_F(Suppliers, LenientColumnsAndMissingRows) {
    std::int64_t id = add("NCC");
    // Neither value has the type its field expects: a word for a number and a blob for text.
    // Reading does not fail on them; the VAT becomes 10 and the bank code empty.
    exec("UPDATE suppliers SET default_vat_percent = 'x', bank_bin = X'00' WHERE id = " +
         std::to_string(id));
    auto s = get_supplier_by_id(shared, id);
    ASSERT_TRUE(s) << s.error().message;
    ASSERT_TRUE(s->has_value());
    EXPECT_EQ((*s)->default_vat_percent, 10);
    EXPECT_EQ((*s)->bank_bin, "");
    auto none = get_supplier_by_id(shared, id + 100);
    ASSERT_TRUE(none);
    // A missing supplier is a success holding an empty optional, not an error.
    EXPECT_FALSE(none->has_value());
}

TEST_F(Suppliers, SearchFullTextFirstThenBrandsAndNotesWithoutDuplicates) {
    // This supplier matches by name and by brand but must be listed once. The next one matches
    // only by its note, which is written without accents, so the comparison has to ignore them.
    std::int64_t fts = add("Thiết bị Hòa Phát", "Hòa Phát");
    std::int64_t by_note = add("Kho A", "", "đại lý hoa phat");
    add("Khác");
    auto found = search_suppliers(shared, "  hòa phát ");
    ASSERT_TRUE(found) << found.error().message;
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0].id, fts);
    EXPECT_EQ((*found)[1].id, by_note);

    // A query of blanks lists every supplier.
    auto all = search_suppliers(shared, "   ");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
}

TEST_F(Suppliers, ExpressionRejectedByFullTextFailsTheSearch) {
    add("ab");
    // The explicit length of 3 keeps the zero byte inside the string; without it the text would
    // end after "a".
    auto r = search_suppliers(shared, std::string("a\0b", 3));
    EXPECT_FALSE(r);
}

// The supplier form's save checks the role, then reads each coded field as
// its kind; a changed text that does not read is refused and writes
// nothing, while a row stored before these rules saves with its old values.
TEST_F(Suppliers, FormSaveChecksTheRoleAndReadsEachCodedField) {
    // Plain SQL goes round the checks of the save, which is how the row can hold values that the
    // form would refuse.
    exec("INSERT INTO suppliers (id, name, tax_code, phone, email, bank_bin, bank_account_no) "
         "VALUES (1, 'NCC cũ', 'abc', 'abc', 'abc', 'abc', '123456789012345678901234')");
    Actor purchasing;
    purchasing.role = UserRole::Purchasing;
    Actor sales;
    sales.role = UserRole::Sales;
    Supplier fresh;
    fresh.name = "NCC mới";
    auto refused = save_supplier(shared, sales, fresh);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kSupplierSaveNotAllowedMessage);

    // The pointer to member lets one loop put the bad text into a different field each time.
    struct Case {
        std::string Supplier::*field;
        const char* text;
        const char* message_start;
    };
    // A BIN of five digits is refused, while the six of 970436 pass at the end. The 24-digit
    // account number is the same one the old row already holds, and it is refused when entered
    // anew.
    const Case cases[] = {
        {&Supplier::tax_code, "abc", "Mã số thuế không hợp lệ"},
        {&Supplier::phone, "abc", "Số điện thoại không hợp lệ"},
        {&Supplier::email, "abc", "Email không hợp lệ"},
        {&Supplier::bank_bin, "abc", "Mã ngân hàng (BIN) không hợp lệ"},
        {&Supplier::bank_bin, "97043", "Mã ngân hàng (BIN) không hợp lệ"},
        {&Supplier::bank_account_no, "123456789012345678901234", "Số tài khoản thụ hưởng không hợp lệ"},
    };
    auto count = [&] {
        auto db = lock_database(shared);
        return (*db)->query_i64("SELECT COUNT(*) FROM suppliers").value().value();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " -> " + c.message_start);
        Supplier s = fresh;
        s.*c.field = c.text;
        auto r = save_supplier(shared, purchasing, s);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().message.starts_with(c.message_start)) << r.error().message;
        // Only the old row is there, so the refused save inserted nothing.
        EXPECT_EQ(count(), 1);
    }
    // The old row: a note changes, its old values stay; a new bad one is refused.
    auto old = get_supplier_by_id(shared, 1);
    ASSERT_TRUE(old && *old);
    Supplier edit = **old;
    edit.note = "ghi chú mới";
    // The phone is still 'abc', which is refused as new input but accepted here because it equals
    // the stored value.
    ASSERT_TRUE(save_supplier(shared, purchasing, edit));
    edit.phone = "xyz";
    EXPECT_FALSE(save_supplier(shared, purchasing, edit));
    auto after = get_supplier_by_id(shared, 1);
    EXPECT_EQ((*after)->phone, "abc");
    EXPECT_EQ((*after)->note, "ghi chú mới");
    // The spaces inside the phone and account numbers do not make them invalid.
    fresh.tax_code = "0101234567";
    fresh.phone = "028 3822 1234";
    fresh.bank_bin = "970436";
    fresh.bank_account_no = "0071 000 123";
    ASSERT_TRUE(save_supplier(shared, purchasing, fresh));
}

}  // namespace
}  // namespace zarem::db
