/*
 * Imports supplier lists from CSV files into a test database and checks the stored suppliers
 * together with the counts of inserted, skipped and refused rows. Most tests write a file, run it
 * through import_ok and read the table back with suppliers or names; refusals and database
 * failures are checked on the direct result of import_suppliers_file. Duplicates are tested
 * against suppliers stored beforehand and against earlier rows of the same file. The preview run
 * must give the same counts as the real import and write nothing. A separate table of cases covers
 * the VAT cell reader without a database.
 */
#include "db/imports/supplier_import.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/imports/import_access.h"
#include "db/imports/import_fixtures.h"
#include "db/suppliers.h"

namespace zarem::imports {
namespace {

using test::actor_with_role;

class SupplierImport : public test::ImportFixture {
protected:
    const zarem::Actor buyer = actor_with_role(UserRole::Purchasing);

    // On an error the expectation fails and zero counts are returned, so the caller goes on to its
    // own comparisons instead of stopping.
    SupplierImportCounts import_ok(const std::filesystem::path& path) {
        auto counts = import_suppliers_file(db, buyer, access, path);
        EXPECT_TRUE(counts) << counts.error().message;
        return counts.value_or(SupplierImportCounts{});
    }
    // Reads the table anew on each call, so a list fetched before an import does not show what the
    // import added.
    std::vector<Supplier> suppliers() {
        auto list = db::list_suppliers(db);
        EXPECT_TRUE(list) << list.error().message;
        return list.value_or(std::vector<Supplier>{});
    }
    // Sorted by bytes, because the list itself comes newest first. That puts "Chị Lan" before
    // "Công ty A", as the plain h sorts below the first byte of ô.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const Supplier& s : suppliers()) out.push_back(s.name);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Stores only the fields that the duplicate test looks at. The ASSERT leaves this helper alone
    // when it fails; the calling test still continues.
    void save(const std::string& name, const std::string& company, const std::string& tax,
              const std::string& phone) {
        Supplier s;
        s.name = name;
        s.company_name = company;
        s.tax_code = tax;
        s.phone = phone;
        ASSERT_TRUE(db::save_supplier(db, s));
    }
};

TEST_F(SupplierImport, HeaderFileInsertsEveryField) {
    // Semicolons separate the cells here, so the commas in "Q.7, TP.HCM" and "Siemens, ABB" need
    // no quotes.
    const auto path = write_csv(
        "ncc.csv",
        {"Tên NCC;Công ty;MST;SĐT;Email;Địa chỉ;Điều khoản TT;Thương hiệu;Ghi chú;Mã ngân hàng;"
         "Số tài khoản;Chủ tài khoản;Thuế GTGT mặc định",
         "Anh Minh;Công ty TNHH Minh Phát; 0312345678 ;0909 123 456;minh@mp.vn;Q.7, TP.HCM;"
         "Công nợ 30 ngày;Siemens, ABB;NCC chính;970436;0071000123456;CONG TY MINH PHAT;8%",
         ";Công ty CP Điện Việt;;;;;;;;;;;"});
    // The counts read: inserted, skipped, whether a sync was requested, and the refused rows.
    EXPECT_EQ(import_ok(path), (SupplierImportCounts{2, 0, true, {}}));
    const auto list = suppliers();
    // Stops the test when a row is missing, because the lines below index into the list.
    ASSERT_EQ(list.size(), 2u);
    const Supplier& minh = list[1];  // newest first
    EXPECT_EQ(minh.name, "Anh Minh");
    EXPECT_EQ(minh.company_name, "Công ty TNHH Minh Phát");
    EXPECT_EQ(minh.tax_code, "0312345678");  // stored as written, only trimmed
    EXPECT_EQ(minh.phone, "0909 123 456");
    EXPECT_EQ(minh.email, "minh@mp.vn");
    EXPECT_EQ(minh.address, "Q.7, TP.HCM");
    EXPECT_EQ(minh.payment_terms, "Công nợ 30 ngày");
    EXPECT_EQ(minh.brands_note, "Siemens, ABB");
    EXPECT_EQ(minh.note, "NCC chính");
    EXPECT_EQ(minh.bank_bin, "970436");
    EXPECT_EQ(minh.bank_account_no, "0071000123456");
    EXPECT_EQ(minh.bank_account_holder, "CONG TY MINH PHAT");
    EXPECT_EQ(minh.default_vat_percent, 8);
    // Only a company: it is the name too; VAT defaults to 10.
    EXPECT_EQ(list[0].name, "Công ty CP Điện Việt");
    EXPECT_EQ(list[0].company_name, "Công ty CP Điện Việt");
    EXPECT_EQ(list[0].default_vat_percent, 10);
}

TEST_F(SupplierImport, DuplicatesOfStoredSuppliersAndEarlierRowsAreSkipped) {
    // Each stored supplier can be recognised in one way: Chị Lan by tax code, Anh Hùng by phone,
    // and Công ty A by name and company together, as it has neither code nor phone.
    save("Chị Lan", "Công ty Lan Anh", "0101234567", "");
    save("Anh Hùng", "", "", "02839991122");
    save("Công ty A", "CT A", "", "");
    const auto path = write_csv(
        "dup.csv", {"Tên,Công ty,MST,SĐT",
                    "Khác tên,, 0101234567 ,",         // tax code differs only by blanks around it
                    "Khác nữa,,,(028) 3999-1122",       // phone with brackets and dashes
                    " CÔNG TY A ,ct a,,",               // name and company in another case
                    "Bình,Xưởng Bình,,", "BÌNH,xưởng bình,,",  // the second repeats the first
                    "Mới,,0399999999,", "Mới lại,,0399999999,",
                    "Lan,Công ty Lan Anh,,"});          // the stored pair had a tax code: new
    // Bình, Mới and Lan are inserted. The five skipped rows are the tax code match, the phone
    // match (both numbers reduce to the digits 02839991122), the name and company match, and the
    // second rows of Bình and of tax code 0399999999.
    EXPECT_EQ(import_ok(path), (SupplierImportCounts{3, 5, true, {}}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Anh Hùng", "Bình", "Chị Lan", "Công ty A", "Lan", "Mới"}));
}

// A row with other cells but neither name nor company cannot be stored;
// it is counted as skipped so the toast does not hide it. A wholly blank row
// is not a row at all.
TEST_F(SupplierImport, ARowWithoutANameIsCountedAsSkipped) {
    const auto path = write_csv("noname.csv", {"Tên NCC;Công ty;MST;SĐT;Email",
                                               "Anh Minh;;;;",
                                               " ; ;0312345678;0909123456;x@y.vn",
                                               ";;;;",
                                               ";;;;ghi@chu.vn"});
    // The rows with only a phone, tax code or e-mail make the two skipped. The line of bare
    // semicolons is in neither count.
    EXPECT_EQ(import_ok(path), (SupplierImportCounts{1, 2, true, {}}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Anh Minh"}));
}

TEST_F(SupplierImport, FileWithoutHeaderIsReadByPosition) {
    // "Ghi chú" alone is one recognised cell that is not name, company or tax code.
    const auto path = write_csv("pos.csv", {"Ghi chú", "NCC Một,Công ty Một,0300000001,0901234567,a@b.vn,HN,,,,,,,5"});
    // Both lines count as data, so "Ghi chú" itself becomes a supplier. In the second line the 5
    // stands in the thirteenth cell, which is the place of the VAT rate by position.
    EXPECT_EQ(import_ok(path), (SupplierImportCounts{2, 0, true, {}}));
    const auto list = suppliers();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, "Ghi chú");
    EXPECT_EQ(list[0].company_name, "Công ty Một");
    EXPECT_EQ(list[0].tax_code, "0300000001");
    EXPECT_EQ(list[0].email, "a@b.vn");
    EXPECT_EQ(list[0].default_vat_percent, 5);
}

TEST_F(SupplierImport, SecondImportAddsNothingAndRequestsNoSync) {
    // One row for each way of being recognised: by tax code, by phone, and by name alone. The
    // second import must know all three again.
    const auto path = write_csv("again.csv", {"Tên,MST,SĐT", "A,0301234567,", "B,,0902345678", "C,,"});
    EXPECT_EQ(import_ok(path), (SupplierImportCounts{3, 0, true, {}}));
    // With nothing inserted there is nothing to send, so no sync is requested.
    EXPECT_EQ(import_ok(path), (SupplierImportCounts{0, 3, false, {}}));
    EXPECT_EQ(suppliers().size(), 3u);
    // Header only: nothing at all.
    EXPECT_EQ(import_ok(write_csv("header.csv", {"Tên,MST"})), (SupplierImportCounts{0, 0, false, {}}));
}

TEST_F(SupplierImport, DatabaseFailureLeavesNoRowWritten) {
    // ABORT undoes only the statement that raised it. A and B have been inserted by the time the
    // third row fails, so the empty table at the end proves that the import rolls back the whole
    // file.
    exec("CREATE TRIGGER boom BEFORE INSERT ON suppliers WHEN NEW.name = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    auto counts = import_suppliers_file(db, buyer, access, write_csv("fail.csv", {"Tên,MST", "A,0100000001", "B,0100000002", "boom,0100000003"}));
    ASSERT_FALSE(counts);
    EXPECT_NE(counts.error().full_text().find("injected failure"), std::string::npos);
    EXPECT_TRUE(suppliers().empty());
}

TEST_F(SupplierImport, RoleAndSignInAreCheckedBeforeTheFile) {
    for (UserRole role : {UserRole::Sales, UserRole::Accountant}) {
        // The file does not exist, so the role message can only come from a check made before it
        // is opened.
        auto refused = import_suppliers_file(db, actor_with_role(role), access, dir.root() / "khong_co.csv");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, kSupplierImportNotAllowedMessage);
    }
    go_online_signed_out();
    auto guarded = import_suppliers_file(db, buyer, access, write_csv("ok.csv", {"Tên", "A"}));
    ASSERT_FALSE(guarded);
    EXPECT_EQ(guarded.error().message, std::string(kOnlineGuardPrefix) + "nhập Excel nhà cung cấp.");
    EXPECT_TRUE(suppliers().empty());
}

TEST_F(SupplierImport, PreviewRunCountsAsTheImportWouldAndWritesNothing) {
    save("Chị Lan", "Công ty Lan Anh", "0101234567", "");
    // The rows are a new supplier, a duplicate of the stored one, an unreadable tax code, and a
    // repeat of the first row. The last is the hard case for a preview: it must be skipped as a
    // repeat of a row that is not kept in the table.
    const auto path = write_csv("prev.csv", {"Tên,MST,SĐT", "Mới,0301234567,", "Lặp,0101234567,", "Xấu,abc,",
                                             "Mới lặp,0301234567,"});
    auto preview = import_suppliers_file(db, buyer, access, path, ImportRun::Preview);
    ASSERT_TRUE(preview) << preview.error().message;
    EXPECT_EQ(names(), (std::vector<std::string>{"Chị Lan"}));
    // The preview counts one insert but requests no sync, so the fields are compared one by one
    // below instead of comparing the whole structs.
    EXPECT_FALSE(preview->sync_requested);
    // The same file is imported for real afterwards. Equal counts also show that the preview left
    // no row behind, which would turn the new supplier into a duplicate.
    const SupplierImportCounts written = import_ok(path);
    EXPECT_EQ(preview->inserted, written.inserted);
    EXPECT_EQ(preview->skipped, written.skipped);
    EXPECT_EQ(preview->refused, written.refused);
    EXPECT_EQ(written.inserted, 1u);
    EXPECT_EQ(written.skipped, 2u);
    EXPECT_EQ(written.refused.size(), 1u);
}

TEST(SupplierImportCells, DefaultVatCell) {
    // A rate is whole 0..100 as the supplier form takes it; a blank cell is
    // the default 10 %. "8,5" used to become 9, "abc" 10 and "150" 100.
    struct Case {
        std::string cell;
        std::optional<std::int32_t> vat;  // none: refused
    };
    // "0" is a rate and not a blank, while a lone no-break space is blank and gives 10. Fractions
    // are refused even where rounding would land in range, as with "-0,6". Very large numbers are
    // refused, not clamped.
    const std::vector<Case> cases = {
        {"8%", 8},           {"8,5", {}},  {"8.5", {}},    {"150", {}},   {"-5", {}},   {"", 10},
        {"abc", {}},         {" 5 % ", 5}, {"10%%", 10},   {"+7", 7},     {"2,4", {}},  {"-0,6", {}},
        {"inf", {}},         {"1e400", {}}, {"99999999999999999999", {}}, {"'-5", {}}, {"0", 0},
        {"\u00A0", 10},      {"5tr", {}},  {"1e9", {}},
    };
    for (const auto& c : cases) {
        const auto vat = read_supplier_vat_cell(c.cell);
        if (c.vat) {
            ASSERT_TRUE(vat) << "[" << c.cell << "] " << vat.error().message;
            EXPECT_EQ(*vat, *c.vat) << "[" << c.cell << "]";
        } else {
            EXPECT_FALSE(vat) << "[" << c.cell << "] read as " << vat.value_or(-1);
        }
    }
}

TEST_F(SupplierImport, RowsWithUnreadableCodesAreNamedAndNotWritten) {
    // After the first row, each row has one unreadable cell in a different column, so each refusal
    // can be tied to its column. The account number in row 5 is 24 digits long.
    const auto path = write_csv("codes.csv", {"Tên NCC,Mã số thuế,Điện thoại,Số tài khoản,Mã ngân hàng (BIN),Thuế GTGT",
                                              "Tốt,0101234567,0901234567,0071 000 123,970436,8",
                                              "Xấu MST,abc,,,,", "Xấu SĐT,,abc,,,",
                                              "Xấu STK,,,123456789012345678901234,,", "Xấu BIN,,,,abc,",
                                              "Xấu VAT,,,,,\"4,5\""});
    const auto counts = import_ok(path);
    EXPECT_EQ(counts.inserted, 1u);
    std::vector<std::pair<std::size_t, std::string>> refused;
    // The column is the importer's own label, not the heading in the file: the file says "Thuế
    // GTGT", the refusal "Thuế GTGT mặc định".
    for (const ImportRefusal& r : counts.refused) refused.emplace_back(r.row_number, r.column);
    EXPECT_EQ(refused, (std::vector<std::pair<std::size_t, std::string>>{{3, "Mã số thuế"},
                                                                         {4, "Điện thoại"},
                                                                         {5, "Số tài khoản"},
                                                                         {6, "Mã ngân hàng (BIN)"},
                                                                         {7, "Thuế GTGT mặc định"}}));
    ASSERT_EQ(suppliers().size(), 1u);
    // The blanks inside the account number are dropped and its leading zeros kept.
    EXPECT_EQ(suppliers().front().bank_account_no, "0071000123");
}

}  // namespace
}  // namespace zarem::imports
