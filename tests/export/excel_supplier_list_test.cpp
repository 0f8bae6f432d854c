// The supplier workbook: the thirteen columns read back from the file, text
// cells that keep leading zeros, the VAT clamped, the header alone for an
// empty list, the template's samples, and a failed write leaving nothing.
#include <gtest/gtest.h>

#include "db/imports/supplier_import.h"
#include "db/suppliers.h"
#include "export/excel/excel_supplier_list.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "support/test_support.h"
#include "utils/bank_qr.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;

// Indexed by zero-based column: 0 is A and 12 is M, the VAT column.
const char* const kColumns = "ABCDEFGHIJKLM";

// Takes a zero-based column but a row counted from 1, as in the file: cell(s, 2, 2) reads C2. col
// must stay below 13, and an absent cell gives an empty string.
std::string cell(const test::XlsxSheet& s, int col, int row) {
    return s.text(std::string(1, kColumns[col]) + std::to_string(row));
}

TEST(ExcelSupplierList, TheListReadsBackColumnByColumn) {
    test::ScratchDir dir;
    Supplier a;
    a.name = " Anh Ba ";  // written as stored, not trimmed
    a.company_name = "Công ty Ánh Dương";
    // The leading zero here and in the account number survives only in a text cell; stored as a
    // number it would read back as 101234567.
    a.tax_code = "0101234567";
    a.phone = "0901 234 567";
    a.email = "ba@anhduong.vn";
    a.address = "12 Lê Lợi";
    a.payment_terms = "Net 30";
    a.brands_note = "=SUM(A1)";  // never a formula
    a.note = "ghi chú";
    a.bank_bin = "970436";
    a.bank_account_no = "0071000123456";
    a.bank_account_holder = "CONG TY ANH DUONG";
    a.default_vat_percent = 150;
    Supplier b;
    b.name = "Chị Tư";
    // Below the range, as 150 above is beyond it, so both ends of the clamp are covered. The other
    // fields of this supplier keep their defaults.
    b.default_vat_percent = -5;
    const auto path = dir / "ncc.xlsx";
    ASSERT_TRUE(write_supplier_list_xlsx({a, b}, path));
    const auto book = read_xlsx_book(path);
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"NhaCungCap"});
    const auto& s = book.sheet("NhaCungCap");
    const std::vector<std::string> headers = {"Tên NCC",       "Công ty",       "Mã số thuế",
                                              "Điện thoại",    "Email",         "Địa chỉ",
                                              "Điều khoản TT", "Thương hiệu / Nhóm hàng", "Ghi chú",
                                              "Mã ngân hàng (BIN)", "Số tài khoản", "Chủ tài khoản",
                                              "Thuế GTGT mặc định (%)"};
    for (int c = 0; c < 13; ++c) EXPECT_EQ(cell(s, c, 1), headers[static_cast<std::size_t>(c)]) << c;
    const std::vector<std::string> row = {" Anh Ba ", "Công ty Ánh Dương", "0101234567", "0901 234 567",
                                          "ba@anhduong.vn", "12 Lê Lợi", "Net 30", "=SUM(A1)", "ghi chú",
                                          "970436", "0071000123456", "CONG TY ANH DUONG"};
    // Stops before column M, which holds a number and is checked on its own. An empty type would
    // mean a numeric cell.
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(cell(s, c, 2), row[static_cast<std::size_t>(c)]) << c;
        EXPECT_NE(s.at(std::string(1, kColumns[c]) + "2").type, "") << "a text cell in column " << c;
        // Shows that "=SUM(A1)" was stored as text: a real formula would fill this field, and the
        // value would be its result.
        EXPECT_EQ(s.formula(std::string(1, kColumns[c]) + "2"), "") << c;
    }
    // The VAT is a number, clamped to 0..100.
    EXPECT_EQ(s.at("M2").type, "");
    EXPECT_EQ(s.number("M2"), 100);
    EXPECT_EQ(s.number("M3"), 0);
    // The header and two suppliers fill rows 1 to 3, so row 4 must not exist.
    EXPECT_FALSE(s.has("A4"));
}

TEST(ExcelSupplierList, AnEmptyListWritesTheHeaderOnly) {
    test::ScratchDir dir;
    const auto path = dir / "trong.xlsx";
    ASSERT_TRUE(write_supplier_list_xlsx({}, path));
    const auto book = read_xlsx_book(path);
    const auto& s = book.sheet("NhaCungCap");
    EXPECT_EQ(s.text("A1"), "Tên NCC");
    EXPECT_EQ(s.text("M1"), "Thuế GTGT mặc định (%)");
    EXPECT_FALSE(s.has("A2"));
}

TEST(ExcelSupplierList, TheTemplateHoldsThreeRecognisedSamples) {
    test::ScratchDir dir;
    const auto path = dir / "mau.xlsx";
    auto rows = write_supplier_template_xlsx(path);
    ASSERT_TRUE(rows);
    // The count covers the samples alone, not the header row.
    EXPECT_EQ(*rows, 3u);
    const auto book = read_xlsx_book(path);
    const auto& s = book.sheet("NhaCungCap");
    const char* terms[] = {"Net 30", "Net 15", "COD"};
    const double vat[] = {10, 8, 10};
    for (int r = 0; r < 3; ++r) {
        // Samples start in row 2, hence r + 2. size() counts bytes, which equals the number of
        // digits for plain ASCII text.
        EXPECT_EQ(cell(s, 2, r + 2).size(), 10u) << "a ten-digit tax code in row " << r;
        EXPECT_EQ(cell(s, 6, r + 2), terms[r]);
        // Column index 9 is J, the bank BIN, which must be one the bank lookup knows.
        EXPECT_TRUE(find_vietqr_bank_by_bin(cell(s, 9, r + 2))) << cell(s, 9, r + 2);
        EXPECT_EQ(s.number("M" + std::to_string(r + 2)), vat[r]);
    }
    EXPECT_FALSE(s.has("A5"));
}

TEST(ExcelSupplierList, AFailedWriteLeavesNoFile) {
    test::ScratchDir dir;
    // The target is a folder: the rename into place fails.
    const auto path = dir / "bi_khoa.xlsx";
    // The folder is made before the write, so it occupies the target name.
    std::filesystem::create_directory(path);
    EXPECT_FALSE(write_supplier_list_xlsx({Supplier{}}, path));
    // The listing must hold the folder and nothing else, which also rules out a temporary file
    // left behind by the failed write.
    EXPECT_EQ(dir.files(), std::vector<std::string>{"bi_khoa.xlsx"});
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(ExcelSupplierList, TheImportTakesTheWorkbookBackFieldForField) {
    test::TempDataDir data;
    // Declared after data, so it is destroyed first and the data folder object outlives the
    // database handle.
    auto shared = test::open_test_database(data, "ncc.db", StorageMode::Offline);
    std::vector<Supplier> written = supplier_template_samples();
    // Changed before writing so that the clamp is part of the round trip: 150 goes into the file
    // as 100, and 100 must come back from the database.
    written[0].default_vat_percent = 150;  // written as 100
    written[1].phone = "0243 777 5678";
    test::ScratchDir dir;
    const auto path = dir / "ncc.xlsx";
    ASSERT_TRUE(write_supplier_list_xlsx(written, path));
    auto counts = imports::import_suppliers_file(shared, Actor{UserRole::Purchasing, "u-1", "Mua", ""}, {}, path);
    ASSERT_TRUE(counts) << counts.error().message;
    // All three rows must count as new, which relies on the database holding none of these
    // suppliers beforehand.
    EXPECT_EQ(counts->inserted, 3u);
    auto stored = db::list_suppliers(shared);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 3u);
    // Pairs the records by tax code, so the order in which the database lists them doesn't matter.
    // The codes must differ between samples, or two of them would be compared with the same stored
    // record.
    for (const Supplier& w : written) {
        const Supplier* s = nullptr;
        for (const Supplier& x : *stored)
            if (x.tax_code == w.tax_code) s = &x;
        // ASSERT instead of EXPECT, because the checks below dereference s.
        ASSERT_NE(s, nullptr) << w.tax_code;
        EXPECT_EQ(s->name, w.name);
        EXPECT_EQ(s->company_name, w.company_name);
        EXPECT_EQ(s->phone, w.phone);
        EXPECT_EQ(s->email, w.email);
        EXPECT_EQ(s->address, w.address);
        EXPECT_EQ(s->payment_terms, w.payment_terms);
        EXPECT_EQ(s->brands_note, w.brands_note);
        EXPECT_EQ(s->note, w.note);
        EXPECT_EQ(s->bank_bin, w.bank_bin);
        EXPECT_EQ(s->bank_account_no, w.bank_account_no);
        EXPECT_EQ(s->bank_account_holder, w.bank_account_holder);
        // Applies the writer's upper limit to the expected value: the changed sample gives
        // min(150, 100) = 100, while a rate up to 100 is expected back as it was.
        EXPECT_EQ(s->default_vat_percent, std::min(w.default_vat_percent, 100)) << w.tax_code;
    }
}

}  // namespace
}  // namespace zarem::excel
