/*
 * Imports customer files into a test database and checks which rows are inserted, used to complete
 * a stored customer, skipped as duplicates or refused. The fixture runs the import as a manager
 * unless a test passes another actor, and returns customers oldest first so that they line up with
 * the rows of the file. Expected counts list inserted, updated, skipped, sync_requested and the
 * refusals. Here refusals are a list with one entry for each bad cell, so one row can appear more
 * than once. Preview goes through the same function with ImportRun::Preview, and its counts are
 * compared with those of the real run.
 */
#include "db/imports/customer_import.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/customers.h"
#include "db/imports/import_access.h"
#include "db/imports/import_fixtures.h"
#include "utils/timestamps.h"

namespace zarem::imports {
namespace {

using test::actor_with_role;

// Adds customer helpers to the shared import fixture. Stored customers are created through
// db::save_customer and not with raw SQL, so they go through the same save as other callers of
// that function.
class CustomerImport : public test::ImportFixture {
protected:
    const zarem::Actor manager = actor_with_role(UserRole::Manager);

    // A null actor means the manager. On failure the error is recorded and empty counts are
    // returned, so the test goes on to its own comparisons.
    CustomerImportCounts import_ok(const std::filesystem::path& path, const zarem::Actor* actor = nullptr) {
        auto counts = import_customers_file(db, actor ? *actor : manager, access, path);
        EXPECT_TRUE(counts) << counts.error().message;
        return counts.value_or(CustomerImportCounts{});
    }
    // Oldest first.
    std::vector<Customer> customers() {
        auto list = db::list_customers(db);
        EXPECT_TRUE(list) << list.error().message;
        auto out = list.value_or(std::vector<Customer>{});
        std::reverse(out.begin(), out.end());
        return out;
    }
    // Returns the stored id so that tests can tell an update of the same record from a new one; 0
    // after a recorded failure.
    std::int64_t save(Customer c) {
        auto id = db::save_customer(db, c);
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    static Customer customer(std::string name, std::string company, std::string tax, std::string phone,
                             std::string email = {}) {
        // Starting from the empty customer gives the fields not passed here their usual defaults;
        // tests that need more set them on the returned copy.
        Customer c = new_empty_customer();
        c.name = std::move(name);
        c.company_name = std::move(company);
        c.tax_code = std::move(tax);
        c.phone = std::move(phone);
        c.email = std::move(email);
        return c;
    }
};

TEST_F(CustomerImport, HeaderRowWithTaxCodeAndName) {
    EXPECT_EQ(import_ok(write_csv("kh.csv", {"MST,Tên khách hàng", "0312345678,Chị Hoa"})),
              (CustomerImportCounts{1, 0, 0, true, {}}));
    const auto list = customers();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].tax_code, "0312345678");
    EXPECT_EQ(list[0].name, "Chị Hoa");
    // With no contacts column the field holds an empty JSON list, not an empty text.
    EXPECT_EQ(list[0].extra_contacts, "[]");
    EXPECT_EQ(list[0].updated_at, utc_now_rfc3339());
}

TEST_F(CustomerImport, FilesWithoutAUsableHeaderAreReadByPosition) {
    struct Case {
        const char* name;
        std::string first_line;
    };
    const std::vector<Case> cases = {
        {"nothing recognisable", "Danh sách,khách quen"},
        {"one recognised column that is not name, company or tax code", "Email"},
    };
    for (const auto& c : cases) {
        exec("DELETE FROM customers");
        // The second line fixes the order of the positional columns: name, company, tax code,
        // phone, e-mail, address, note, owner, credit limit, payment days, extra contacts. The
        // trailing comma leaves the last one blank.
        const auto path = write_csv(
            "pos.csv", {c.first_line, "Anh Tú,Công ty Tú,0300000009,0911222333,tu@x.vn,Huế,khách mới,Lan,5.000.000,30,"});
        auto counts = import_customers_file(db, manager, access, path);
        ASSERT_TRUE(counts) << c.name;
        EXPECT_EQ(counts->inserted, 2u) << c.name;  // the first line is data too
        const auto list = customers();
        ASSERT_EQ(list.size(), 2u) << c.name;
        // The first cell became a customer name. For "Email" there is no comma, so find returns
        // npos and substr yields the whole line.
        EXPECT_EQ(list[0].name, trim_text(c.first_line.substr(0, c.first_line.find(',')))) << c.name;
        const Customer& tu = list[1];
        EXPECT_EQ(tu.company_name, "Công ty Tú") << c.name;
        EXPECT_EQ(tu.tax_code, "0300000009") << c.name;
        EXPECT_EQ(tu.phone, "0911222333") << c.name;
        EXPECT_EQ(tu.email, "tu@x.vn") << c.name;
        EXPECT_EQ(tu.address, "Huế") << c.name;
        EXPECT_EQ(tu.note, "khách mới") << c.name;
        EXPECT_EQ(tu.owner_sales_name, "Lan") << c.name;
        EXPECT_EQ(tu.credit_limit, 5000000) << c.name;
        EXPECT_EQ(tu.payment_terms_days, 30) << c.name;
    }
}

// A workbook's number cells reach the import in C notation ("12.5", "0.001",
// "1000000000001"): a refusal used to quote them so, beside labels and
// limits written the Vietnamese way.
TEST_F(CustomerImport, RefusedNumberCellsAreQuotedTheVietnameseWay) {
    struct Case {
        const char* limit;
        const char* terms;
        std::vector<std::string> quoted;  // the cells the refusals quote, in order
    };
    // A refused decimal point is quoted as a comma, and a plain long number gets its groups.
    // "1.5000" has four digits after the dot, so it is no group of thousands and is shown as
    // "1,5000", while the term "1.500" beside it is not refused. A case with two bad cells quotes
    // both, the limit before the term.
    const Case cases[] = {
        {"0.001", "", {"0,001"}},
        {"12.5", "12.5", {"12,5", "12,5"}},
        {"1000000000001", "", {"1.000.000.000.001"}},
        {"-2.5", "30", {"-2,5"}},
        // Typed Vietnamese groups stay as typed.
        {"1.5000", "1.500", {"1,5000"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Semicolons separate the cells here, so the importer has to recognise that separator by
        // itself.
        const auto path = write_file(
            fmt::format("numbers-{}.csv", ++n),
            test::csv_text({"Tên;Hạn mức;Kỳ hạn TT", fmt::format("Hà {};\"{}\";\"{}\"", n, c.limit, c.terms)}));
        const CustomerImportCounts counts = import_ok(path);
        std::vector<std::string> quoted;
        for (const ImportRefusal& r : counts.refused) {
            quoted.push_back(r.value);
            // Nor does the reason quote the workbook's form.
            for (const char* raw : {c.limit, c.terms})
                if (std::string_view(raw).find('.') != std::string_view::npos && r.value != raw)
                    EXPECT_EQ(r.reason.find(fmt::format("\"{}\"", raw)), std::string::npos) << raw << ": " << r.reason;
        }
        EXPECT_EQ(quoted, c.quoted) << c.limit;
    }
}

TEST_F(CustomerImport, RowCellsAndTheirRules) {
    // A credit limit of "-5" used to be stored as 0 and a term of three
    // billion days as 0: such a row is now named and left out.
    const auto path = write_file(
        "cells.csv",
        test::csv_text({"Tên;Phone;SĐT;Công ty;Hạn mức;Kỳ hạn TT;Liên hệ phụ",
                        "Hà;0901234567;0999;;-5;3000000000;[]",
                        ";;;Công ty Chỉ Tên;1.000.000;15;\"[{\"\"name\"\":\"\" Bình \"\",\"\"phone\"\":\"\"0902\"\"}]\"",
                        ";;;;100;;",  // neither name nor company: dropped, counted nowhere
                        "Khôi;0903456789;;;;;[không phải json",
                        "Hạnh;0904567890;;;\"4,5\";\"4,5\";"}));
    // Lines count from the header as 1: Hà is row 2, the company without a person row 3, the row
    // with neither row 4, Khôi row 5 and Hạnh row 6. Only rows 3 and 5 are inserted.
    const CustomerImportCounts counts = import_ok(path);
    EXPECT_EQ(counts.inserted, 2u);
    std::vector<std::pair<std::size_t, std::string>> refused;
    for (const ImportRefusal& r : counts.refused) refused.emplace_back(r.row_number, r.column);
    // Rows 2 and 6 appear twice because both of their number cells are bad. The columns carry the
    // field labels, so "Hạn mức" in the file is reported as "Hạn mức công nợ". Row 4 has a limit
    // too, but a row without name and company is dropped and not refused.
    EXPECT_EQ(refused, (std::vector<std::pair<std::size_t, std::string>>{
                           {2, "Hạn mức công nợ"}, {2, "Số ngày công nợ"}, {6, "Hạn mức công nợ"}, {6, "Số ngày công nợ"}}));
    const auto list = customers();
    ASSERT_EQ(list.size(), 2u);
    // The row has a company but no person, so the company name is used as the customer's name.
    EXPECT_EQ(list[0].name, "Công ty Chỉ Tên");
    EXPECT_EQ(list[0].credit_limit, 1000000);
    EXPECT_EQ(list[0].payment_terms_days, 15);
    // Contacts are parsed and written again, not copied: " Bình " is trimmed and the keys missing
    // from the cell are added as empty texts.
    EXPECT_EQ(list[0].extra_contacts, "[{\"name\":\"Bình\",\"role_title\":\"\",\"phone\":\"0902\",\"email\":\"\"}]");
    EXPECT_EQ(list[1].name, "Khôi");
    EXPECT_EQ(list[1].phone, "0903456789");  // the leftmost of two phone columns
    EXPECT_EQ(list[1].extra_contacts, "[]");  // unreadable text is not stored as contacts
}

// A workbook holding a phone as a number drops its leading 0: the row is
// refused by name, as a tax code of nine digits is, never stored as a
// number no one can call back.
TEST_F(CustomerImport, APhoneThatLostItsLeadingZeroIsRefused) {
    struct Case {
        const char* phone;
        bool stored;
    };
    const Case cases[] = {
        {"903111239", false},
        {"283823456", false},
        {"0903111239", true},
        {"84923111239", true},
        {"+84933111239", true},
        {"0913 111 239", true},
    };
    std::string text = test::csv_text({"Tên;Điện thoại"});
    // Each customer gets a different name, so no row can be taken for a repeat of another by its
    // name.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += "Khách " + std::to_string(i) + ";" + cases[i].phone + "\r\n";
    const auto path = write_file("phones.csv", text);
    const CustomerImportCounts counts = import_ok(path);
    std::vector<std::size_t> refused_rows;
    for (const ImportRefusal& r : counts.refused) {
        EXPECT_EQ(r.column, "Điện thoại");
        EXPECT_NE(r.reason.find("thiếu số 0 ở đầu"), std::string::npos) << r.reason;
        refused_rows.push_back(r.row_number);
    }
    std::vector<std::size_t> expected_rows;
    std::vector<std::string> stored;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Case i is on line i + 2, after the header and counting from 1; the first two cases are
        // therefore expected at rows 2 and 3.
        if (cases[i].stored) stored.push_back(cases[i].phone);
        else expected_rows.push_back(i + 2);
    }
    EXPECT_EQ(refused_rows, expected_rows);
    std::vector<std::string> phones;
    for (const Customer& c : customers()) phones.push_back(c.phone);
    // Accepted numbers are stored as typed, with their spaces and "+84", and in file order because
    // customers() returns the oldest first.
    EXPECT_EQ(phones, stored);
}

TEST_F(CustomerImport, ReadingPassSkipsStoredAndRepeatedCustomers) {
    save(customer("Anh Nam", "Công ty Nam", "0101234567", ""));
    save(customer("Chị Mai", "", "", "02839991122"));
    save(customer("Ông Ba", "Xưởng Ba", "", ""));
    const auto path = write_csv(
        "dup.csv", {"Tên,Công ty,MST,SĐT", "Khác,, 0101234567 ,", "Khác 2,,,(028) 3999-1122",
                    " ÔNG BA ,xưởng ba,,", "Mới,,0399123456,", "Mới lặp,, 0399123456 ,"});
    const CustomerImportCounts first = import_ok(path);
    // Four rows are skipped: a stored tax code despite its spaces, a stored phone although "(028)
    // 3999-1122" is punctuated differently, a stored name and company in other case, and the tax
    // code that the row before it had just brought in.
    EXPECT_EQ(first, (CustomerImportCounts{1, 0, 4, true, {}})) << import_refusal_lines(first.refused, 5);
    EXPECT_EQ(customers().size(), 4u);

    // Nothing new: the database is not written and no sync is asked for.
    EXPECT_EQ(import_ok(path), (CustomerImportCounts{0, 0, 5, false, {}}));
    EXPECT_EQ(import_ok(write_csv("header.csv", {"Tên,MST"})), (CustomerImportCounts{0, 0, 0, false, {}}));
}

TEST_F(CustomerImport, RowWithoutTaxCodeOrPhoneCompletesTheCustomerItNames) {
    Customer lan = customer("Chị Lan", "Công ty Lan", "", "0905", "lan@congty.vn");
    lan.address = "Đà Nẵng";
    lan.note = "khách cũ";
    lan.owner_sales_name = "Tuấn";
    lan.credit_limit = 2000000;
    lan.payment_terms_days = 10;
    lan.extra_contacts = "[{\"name\":\"Kế toán\",\"role_title\":\"\",\"phone\":\"1\",\"email\":\"\"}]";
    const std::int64_t lan_id = save(lan);
    const std::int64_t son_id = save(customer("Anh Sơn", "Xưởng Sơn", "", "0906"));

    const auto path = write_csv(
        "upd.csv", {"Tên,Công ty,MST,SĐT,Email,Địa chỉ,Ghi chú,Sales phụ trách,Hạn mức,Kỳ hạn TT",
                    // by e-mail: blanks keep the stored fields, given values replace them
                    "Lan Nguyễn,,,, LAN@congty.vn ,,ghi chú mới,,,45",
                    // by name and company (the stored customer has a phone)
                    "anh sơn,XƯỞNG SƠN,,,,Biên Hòa,,,,",
                    // a row with its own tax code is a new customer, whatever its e-mail
                    "Người khác,,0311111111,,lan@congty.vn,,,,,"});
    // The first two rows update Lan and Sơn. The third has Lan's e-mail but also a tax code of its
    // own, which makes it an insert.
    EXPECT_EQ(import_ok(path), (CustomerImportCounts{1, 2, 0, true, {}}));

    const auto list = customers();
    ASSERT_EQ(list.size(), 3u);
    const Customer& l = list[0];
    // The id is unchanged, so the stored customer was completed in place and not replaced by a new
    // one.
    ASSERT_EQ(l.id, lan_id);
    EXPECT_EQ(l.name, "Lan Nguyễn");
    EXPECT_EQ(l.company_name, "Công ty Lan");
    EXPECT_EQ(l.phone, "0905");
    // E-mails match without regard to case, and the stored one then takes the file's spelling,
    // trimmed.
    EXPECT_EQ(l.email, "LAN@congty.vn");
    EXPECT_EQ(l.address, "Đà Nẵng");
    EXPECT_EQ(l.note, "ghi chú mới");
    EXPECT_EQ(l.owner_sales_name, "Tuấn");
    // A blank number keeps the stored 2000000; it is not read as 0.
    EXPECT_EQ(l.credit_limit, 2000000);
    EXPECT_EQ(l.payment_terms_days, 45);
    EXPECT_EQ(l.extra_contacts, lan.extra_contacts);
    EXPECT_EQ(l.updated_at, utc_now_rfc3339());

    ASSERT_EQ(list[1].id, son_id);
    EXPECT_EQ(list[1].name, "anh sơn");
    EXPECT_EQ(list[1].address, "Biên Hòa");
    EXPECT_EQ(list[1].phone, "0906");
    EXPECT_EQ(list[2].tax_code, "0311111111");
}

TEST_F(CustomerImport, LaterRowOfTheFileUpdatesTheCustomerAnEarlierRowInserted) {
    const auto path = write_csv("same_mail.csv", {"Tên,Email,Ghi chú", "Anh Một,mot@x.vn,", "Anh Hai,MOT@x.vn,lần 2"});
    // The second row shares only an e-mail with the first and updates it, so one stored customer
    // gives one insert and one update. A repeated tax code, by contrast, is skipped.
    EXPECT_EQ(import_ok(path), (CustomerImportCounts{1, 1, 0, true, {}}));
    const auto list = customers();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Anh Hai");
    EXPECT_EQ(list[0].email, "MOT@x.vn");
    EXPECT_EQ(list[0].note, "lần 2");
}

TEST_F(CustomerImport, OwnerColumnOnlyFromRolesThatAssignOwners) {
    const auto path = write_csv("owner.csv", {"Tên,Sales phụ trách", "Khách A,Lan"});
    const zarem::Actor accountant = actor_with_role(UserRole::Accountant);
    // The accountant may import the row, but the owner it names is dropped without refusing the
    // row.
    EXPECT_EQ(import_ok(path, &accountant).inserted, 1u);
    EXPECT_EQ(customers()[0].owner_sales_name, "");
    // The stored customer has to go first, or the second run would recognise the row and insert
    // nothing.
    exec("DELETE FROM customers");
    EXPECT_EQ(import_ok(path).inserted, 1u);
    EXPECT_EQ(customers()[0].owner_sales_name, "Lan");
}

TEST_F(CustomerImport, DatabaseFailureLeavesNoRowWritten) {
    const std::int64_t id = save(customer("Cũ", "", "", "", "cu@x.vn"));
    exec("CREATE TRIGGER boom BEFORE INSERT ON customers WHEN NEW.name = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    // The file holds an insert, an update by e-mail and the row that fails, so both kinds of write
    // must be undone. Afterwards the old customer still has its old name and an empty note.
    auto counts = import_customers_file(
        db, manager, access, write_csv("fail.csv", {"Tên,Email,Ghi chú", "Mới,,", "Cũ sửa,cu@x.vn,đã sửa", "boom,,"}));
    ASSERT_FALSE(counts);
    EXPECT_NE(counts.error().full_text().find("injected failure"), std::string::npos);
    const auto list = customers();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, id);
    EXPECT_EQ(list[0].name, "Cũ");
    EXPECT_EQ(list[0].note, "");
}

TEST_F(CustomerImport, RoleAndSignInAreCheckedBeforeTheFile) {
    for (UserRole role : {UserRole::Sales, UserRole::Purchasing}) {
        // The path names a file that does not exist, so the role message shows that the file was
        // not needed to refuse.
        auto refused = import_customers_file(db, actor_with_role(role), access, dir.root() / "khong_co.csv");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, kCustomerImportNotAllowedMessage);
    }
    go_online_signed_out();
    auto guarded = import_customers_file(db, manager, access, write_csv("ok.csv", {"Tên", "A"}));
    ASSERT_FALSE(guarded);
    EXPECT_EQ(guarded.error().message, std::string(kOnlineGuardPrefix) + "nhập Excel khách hàng.");
    EXPECT_TRUE(customers().empty());
}

TEST_F(CustomerImport, PreviewRunCountsAsTheImportWouldAndWritesNothing) {
    save(customer("Chị Lan", "Công ty Lan", "", "0905111222", "lan@congty.vn"));
    // A new customer, a row completing the stored one by e-mail, a later row
    // completing the new one, and a refused row.
    const auto path = write_csv("prev.csv", {"Tên,Công ty,MST,Email,Hạn mức", "Mới,CT Mới,0301234567,,",
                                             "Chị Lan,,,lan@congty.vn,5000000", "Mới,CT Mới,,,100",
                                             "Xấu,,abc,,"});
    auto preview = import_customers_file(db, manager, access, path, ImportRun::Preview);
    ASSERT_TRUE(preview) << preview.error().message;
    EXPECT_EQ(customers().size(), 1u);
    // Lan's row gives a limit of 5000000; the stored 0 shows that the preview did not apply it.
    EXPECT_EQ(customers()[0].credit_limit, 0);
    EXPECT_FALSE(preview->sync_requested);
    // The real run has to come second, because it changes the customers that the preview is
    // matched against. The third row completes the customer from the first, so the preview must
    // take account of rows it has not stored to reach the same counts.
    const CustomerImportCounts written = import_ok(path);
    EXPECT_EQ(preview->inserted, written.inserted);
    EXPECT_EQ(preview->updated, written.updated);
    EXPECT_EQ(preview->skipped, written.skipped);
    EXPECT_EQ(preview->refused, written.refused);
    EXPECT_EQ(customers().size(), 2u);
}

TEST(CustomerImportSummary, SaysWhatWasWritten) {
    struct Case {
        CustomerImportCounts counts;
        const char* text;
    };
    // The part about updates is left out when none were made, while the skipped count is given
    // even at 0. Refused rows are counted by row number: two bad cells on row 3 give "1 dòng lỗi"
    // followed by a line for each cell.
    const std::vector<Case> cases = {
        {{2, 1, 3, true, {}}, "Đã nhập 2 khách hàng mới, cập nhật 1 khách hàng (bỏ qua 3 hồ sơ trùng)."},
        {{2, 0, 0, true, {}}, "Đã nhập 2 khách hàng mới (bỏ qua 0 hồ sơ trùng)."},
        {{0, 4, 1, true, {}}, "Không có khách hàng mới, cập nhật 4 khách hàng (bỏ qua 1 hồ sơ trùng)."},
        {{0, 0, 5, false, {}}, "Không có khách hàng mới (bỏ qua 5 hồ sơ trùng)."},
        // A row left out for a cell nobody could read is named.
        {{1, 0, 0, true, {{3, "Mã số thuế", "abc", "Mã số thuế không hợp lệ."}, {3, "Điện thoại", "x", "Sai."}}},
         "Đã nhập 1 khách hàng mới (bỏ qua 0 hồ sơ trùng).\nKhông nhập 1 dòng lỗi:\n"
         "Dòng 3 · Mã số thuế \"abc\": Mã số thuế không hợp lệ.\nDòng 3 · Điện thoại \"x\": Sai."},
    };
    for (const auto& c : cases) EXPECT_EQ(customer_import_summary_text(c.counts), c.text);
}

}  // namespace
}  // namespace zarem::imports
