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
    std::int64_t supplier = add_supplier("NCC Một");
    void SetUp() override {
        exec("UPDATE suppliers SET payment_terms = '30 ngày', default_vat_percent = 8, bank_bin = '970436', "
             "bank_account_no = '0123', bank_account_holder = 'CONG TY MOT', updated_at = '2025-01-01T00:00:00Z'");
    }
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
    const std::vector<Case> cases = {
        {"trimmed", {supplier, " TT 100% ", " 970422 ", " 999 ", " CONG TY ", 10}, "TT 100%|10|970422|999|CONG TY"},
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
    auto sales = update_supplier_finance_fields(shared, kSales, {supplier, "x", "", "", "", 5});
    ASSERT_FALSE(sales);
    EXPECT_EQ(sales.error().message, kSupplierFinanceNotAllowedMessage);
    auto gone = update_supplier_finance_fields(shared, kPurchasing, {supplier + 100, "x", "", "", "", 5});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "Không tìm thấy nhà cung cấp (ID #" + std::to_string(supplier + 100) + ")");
    EXPECT_EQ(row(), before);
}

}  // namespace
}  // namespace zarem::b2b
