/*
 * Checks the update of a supplier's payment terms, default VAT and bank details against a real
 * database. The fixture stores one known supplier, and each test calls
 * update_supplier_finance_fields with a role and a full set of values. The stored columns are then
 * read back as one joined string, so a single comparison shows both what was written and what was
 * left alone. Refused updates are compared with the string taken before the call.
 */
#include "db/b2b_ops/supplier_finance.h"

#include <gtest/gtest.h>

#include "finance_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::FinanceTest;
using test_support::kAccountant;
using test_support::kPurchasing;
using test_support::kSales;

class SupplierFinance : public FinanceTest {
protected:
    // The initializer runs while the fixture is constructed, before SetUp, so the UPDATE there
    // already has a row to change.
    std::int64_t supplier = add_supplier("NCC Một");
    void SetUp() override {
        exec("UPDATE suppliers SET payment_terms = '30 ngày', default_vat_percent = 8, bank_bin = '970436', "
             "bank_account_no = '0123', bank_account_holder = 'CONG TY MOT', updated_at = '2025-01-01T00:00:00Z'");
    }
    // updated_at is left out because it changes with each successful update. In SQL, || with a
    // NULL gives NULL, so one NULL column would lose the whole string, not just its own part.
    std::string row() {
        return query_string(
            "SELECT payment_terms || '|' || default_vat_percent || '|' || bank_bin || '|' || bank_account_no || '|' "
            "|| bank_account_holder FROM suppliers WHERE id = ?1",
            supplier);
    }
};

TEST_F(SupplierFinance, FieldsAreStoredTrimmedBlankOrClamped) {
    struct Case {
        const char* name;
        SupplierFinanceUpdate update;
        std::string stored;
    };
    // The cases share one row and run in order. The first must stay first: it sends the account
    // 0123 that SetUp stored, and the second case replaces it. The values are listed as id, terms,
    // BIN, account, holder, VAT, while row() puts VAT second.
    const std::vector<Case> cases = {
        // An account stored before the rules is kept while it is not changed.
        {"stored account kept", {supplier, "TT 50%", "970436", "0123", "CONG TY", 8}, "TT 50%|8|970436|0123|CONG TY"},
        {"trimmed", {supplier, " TT 100% ", " 970422 ", " 0071000999 ", " CONG TY ", 10},
         "TT 100%|10|970422|0071000999|CONG TY"},
        {"every text blank", {supplier, "", " ", "", "", 0}, "|0|||"},
        {"VAT above 100", {supplier, "x", "", "", "", 250}, "x|100|||"},
        {"VAT below 0", {supplier, "x", "", "", "", -5}, "x|0|||"},
    };
    for (const Case& c : cases) {
        auto r = update_supplier_finance_fields(shared, kAccountant, c.update);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        EXPECT_EQ(row(), c.stored) << c.name;
        EXPECT_EQ(r->id, supplier) << c.name;
        EXPECT_NE(r->updated_at, "2025-01-01T00:00:00Z") << c.name;
    }
}

TEST_F(SupplierFinance, RefusalsWriteNothing) {
    const std::string before = row();
    // The other values are harmless, so the role alone causes this refusal. The next call uses an
    // allowed role with an id that no supplier has.
    auto sales = update_supplier_finance_fields(shared, kSales, {supplier, "x", "", "", "", 5});
    ASSERT_FALSE(sales);
    EXPECT_EQ(sales.error().message, kSupplierFinanceNotAllowedMessage);
    auto gone = update_supplier_finance_fields(shared, kPurchasing, {supplier + 100, "x", "", "", "", 5});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "Không tìm thấy nhà cung cấp (ID #" + std::to_string(supplier + 100) + ")");
    EXPECT_EQ(row(), before);
}

// A changed BIN or account the VietQR code and a transfer cannot carry is
// refused naming its field, and nothing of the update is written.
TEST_F(SupplierFinance, ABinOrAccountThatCannotBeReadIsRefusedWhole) {
    const std::string before = row();
    struct Case {
        const char* name;
        const char* bin;
        const char* account;
        const char* message_start;
    };
    // Each case spoils one field and sends the other as SetUp stored it, so the message can only
    // come from the spoiled one. The long account has 24 digits.
    const Case cases[] = {
        {"letters for a BIN", "abc", "0123", "Mã ngân hàng (BIN) không hợp lệ"},
        {"five-digit BIN", "97043", "0123", "Mã ngân hàng (BIN) không hợp lệ"},
        {"negative account", "970436", "-5", "Số tài khoản thụ hưởng"},
        {"letters in the account", "970436", "0071abc", "Số tài khoản thụ hưởng"},
        {"account too long", "970436", "123456789012345678901234", "Số tài khoản thụ hưởng"},
    };
    for (const Case& c : cases) {
        // The terms, holder and VAT sent here differ from the stored ones. A partial write would
        // therefore show in row(), for example as VAT 5 in place of 8.
        auto r = update_supplier_finance_fields(shared, kAccountant, {supplier, "TT mới", c.bin, c.account, "X", 5});
        ASSERT_FALSE(r) << c.name;
        EXPECT_TRUE(r.error().message.starts_with(c.message_start)) << c.name << ": " << r.error().message;
        EXPECT_EQ(row(), before) << c.name;
    }
}

}  // namespace
}  // namespace zarem::b2b
