/*
 * Exercises the table reader: read_import_table_file picks the workbook or the text route from the
 * extension and the leading bytes, and read_xlsx_sheets, the zip functions and the text helpers
 * are also called directly. File tests use the ImportTableFile fixture, whose helpers write a
 * file, read it and hand back its rows or its error message. Workbooks come from libxlsxwriter
 * where real spreadsheet output matters, and from hand-written XML in a zip where a test needs
 * odd, damaged or oversized parts. Errors have two parts, a message and a cause with the detail
 * behind it. The plain TEST cases check separator lines, number text and column letters without
 * files.
 */
#include "utils/import_table.h"

#include <fstream>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>

#include "support/bounded_run.h"
#include "support/test_support.h"
#include "utils/import_files.h"
#include "utils/zip_fixture.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// The stream is a temporary, so the file is closed when the statement ends and can be read or
// resized at once. The view carries its own length, so zero bytes pass through if the caller built
// it from a sized string; a plain literal ends at its first zero byte.
void write_bytes(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The helpers fold a read and its check into one value, so a test can compare rows or messages in
// a single line. They record an unexpected outcome themselves and return an empty value, which
// lets the remaining cases of a loop run.
class ImportTableFile : public ::testing::Test {
protected:
    // Builds a path and creates nothing, so it also serves for files that are meant to be missing.
    fs::path file(const std::string& name) { return dir.root() / name; }

    // A workbook with one sheet holding `sheet_data`, written as our own zip.
    fs::path crafted(const std::string& sheet_data, std::optional<std::string> sst = std::nullopt,
                     const std::string& name = "crafted.xlsx") {
        // With the default name a second call in the same test replaces the first package, so each
        // one has to be read before the next is crafted.
        fs::path p = file(name);
        // The sheet is named "Data". Without sst the package has no shared-string part, and cells
        // of type "s" then have nothing to refer to.
        test::write_zip(p, test::minimal_workbook({{"Data", sheet_data}}, std::move(sst)));
        return p;
    }

    // Returns the rows of the one table expected in the file. A failed read is recorded here, but
    // a table count other than one just yields no rows, so it shows up in the caller's comparison
    // and would go unseen by a caller that expects no rows.
    Rows only_rows(const fs::path& p) {
        auto r = read_import_table_file(p);
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(r) << (r ? "" : r.error().full_text());
        if (!r || r->size() != 1) return {};
        return r->front().rows;
    }

    // Returns the message alone; tests that care about the cause read the result themselves. An
    // unexpected success is recorded and gives an empty string.
    std::string error_of(const fs::path& p) {
        auto r = read_import_table_file(p);
        EXPECT_FALSE(r) << p;
        return r ? std::string() : r.error().message;
    }

    // GoogleTest builds a new fixture object for each TEST_F, so every test starts with its own
    // directory and names may repeat between tests.
    test::TempDataDir dir;
};

constexpr const char* kOldFormat =
    "Định dạng Excel cũ (.xls 97-2003) chưa hỗ trợ đọc trực tiếp — vui lòng lưu lại sang .xlsx/.csv "
    "hoặc bôi đen vùng bảng trong Excel (Ctrl+C) rồi Dán trực tiếp.";

// For old workbooks either sign is enough: data.xlsx is caught by its leading bytes, and a.xls and
// b.XLS by their extension in either case, although both hold plain text. A .xlsx name without a
// zip inside is refused, not tried as text.
TEST_F(ImportTableFile, ChoosesReaderByExtensionAndSignature) {
    write_bytes(file("data.xlsx"), std::string("\xD0\xCF\x11\xE0", 4) + "rest of an old workbook");
    write_bytes(file("a.xls"), "abc");
    write_bytes(file("b.XLS"), "Tên,SL\nx,1\n");
    // Two bytes are fewer than the four of a zip signature, so the check has to cope with a short
    // read.
    write_bytes(file("short.xlsx"), "ab");
    write_bytes(file("text.xlsx"), "Tên,SL\nx,1\n");
    test::write_zip(file("data.csv"), test::minimal_workbook({{"Trang 1", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>zip</t></is></c></row>)"}}));

    EXPECT_EQ(error_of(file("data.xlsx")), kOldFormat);
    EXPECT_EQ(error_of(file("a.xls")), kOldFormat);
    EXPECT_EQ(error_of(file("b.XLS")), kOldFormat);
    EXPECT_EQ(error_of(file("short.xlsx")),
              "Tệp `" + file("short.xlsx").string() + "` không phải tệp .xlsx hợp lệ");
    EXPECT_EQ(error_of(file("text.xlsx")),
              "Tệp `" + file("text.xlsx").string() + "` không phải tệp .xlsx hợp lệ");
    auto zip_as_csv = read_import_table_file(file("data.csv"));
    ASSERT_TRUE(zip_as_csv) << zip_as_csv.error().full_text();
    // The table takes the sheet's name "Trang 1". A file read as text would have been named "data"
    // after its stem.
    EXPECT_EQ(zip_as_csv->front(), (ImportTable{"Trang 1", {{"zip"}}}));

    // Here the message ends with the path and the system's reason goes into the cause, whereas
    // read_import_rows_from_file puts that reason into its message.
    auto missing = read_import_table_file(file("nope.csv"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Không thể mở tệp " + file("nope.csv").string());
    EXPECT_FALSE(missing.error().cause.empty());
    // A folder opens but cannot be read.
    fs::create_directories(file("folder.csv"));
    auto unreadable = read_import_table_file(file("folder.csv"));
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message, "Không thể đọc tệp " + file("folder.csv").string());
    EXPECT_FALSE(unreadable.error().cause.empty());

    // Called directly, the workbook reader has its own wording for a file that cannot be opened.
    auto missing_xlsx = read_xlsx_sheets(file("nope.xlsx"));
    ASSERT_FALSE(missing_xlsx);
    EXPECT_EQ(missing_xlsx.error().message, "Không thể mở tệp Excel " + file("nope.xlsx").string());
}

// Writes the same content twice and expects the same tables, since libxlsxwriter stores strings in
// the cells in constant memory mode and in a shared table otherwise.
TEST_F(ImportTableFile, ReadsWorkbookWrittenBySpreadsheetLibrary) {
    for (bool constant_memory : {false, true}) {
        SCOPED_TRACE(constant_memory ? "inline strings" : "shared strings");
        fs::path p = file(constant_memory ? "inline.xlsx" : "shared.xlsx");
        lxw_workbook_options options{};
        options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
        options.tmpdir = nullptr;
        lxw_workbook* wb = workbook_new_opt(p.c_str(), &options);
        lxw_worksheet* first = workbook_add_worksheet(wb, "Báo giá");
        // A sheet without cells produces no table, so three sheets give two results.
        workbook_add_worksheet(wb, "Trống");
        lxw_worksheet* third = workbook_add_worksheet(wb, "Vật tư");
        // The line break inside the cell is read as a space, and the blanks around "SL" are
        // dropped.
        worksheet_write_string(first, 0, 0, "Tên hàng\n(quy cách)", nullptr);
        worksheet_write_string(first, 0, 1, "  SL  ", nullptr);
        worksheet_write_number(first, 1, 0, 5, nullptr);
        worksheet_write_number(first, 1, 1, 2.5, nullptr);
        // The sum is stored as 0.30000000000000004 and must read as "0.3", without the floating
        // point tail.
        worksheet_write_number(first, 1, 2, 0.1 + 0.2, nullptr);
        // Becomes "1.2340". With three decimals the text would look like a thousands group:
        // import_cell_number reads "1.500" as 1500.
        worksheet_write_number(first, 1, 3, 1.234, nullptr);
        worksheet_write_number(first, 1, 4, 1e20, nullptr);
        worksheet_write_boolean(first, 2, 0, 1, nullptr);
        worksheet_write_boolean(first, 2, 1, 0, nullptr);
        // A formula cell carries a stored result next to its formula, and the reader takes that
        // result without calculating anything.
        worksheet_write_formula_num(first, 2, 2, "=1+1", nullptr, 2);
        // The result here is text, so it stays "1.234" and does not get the extra zero a number
        // would.
        worksheet_write_formula_str(first, 2, 3, "=\"1.234\"", nullptr, "1.234");
        // Index 4 leaves the fourth row unwritten. It comes back as an empty row, so that later
        // rows keep their place.
        worksheet_write_string(first, 4, 1, "sau dòng trống", nullptr);
        worksheet_write_string(third, 0, 2, "C1", nullptr);
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

        auto tables = read_import_table_file(p);
        ASSERT_TRUE(tables) << tables.error().full_text();
        ASSERT_EQ(tables->size(), 2u);
        EXPECT_EQ((*tables)[0].source_name, "Báo giá");
        EXPECT_EQ((*tables)[0].rows,
                  (Rows{{"Tên hàng (quy cách)", "SL"},
                        {"5", "2.5", "0.3", "1.2340", "100000000000000000000"},
                        {"TRUE", "FALSE", "2", "1.234"},
                        {},
                        {"", "sau dòng trống"}}));
        EXPECT_EQ((*tables)[1], (ImportTable{"Vật tư", {{"", "", "C1"}}}));
    }
}

TEST_F(ImportTableFile, WorkbookWithOnlyEmptySheetsHasNoData) {
    fs::path p = file("empty.xlsx");
    lxw_workbook* wb = workbook_new(p.c_str());
    workbook_add_worksheet(wb, "A");
    lxw_worksheet* b = workbook_add_worksheet(wb, "B");
    // A cell of blanks counts as no data, so sheet B is as empty as sheet A and the workbook is
    // refused.
    worksheet_write_string(b, 3, 3, "   ", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    EXPECT_EQ(error_of(p), "Tệp Excel không có dữ liệu ở bất kỳ trang tính (Sheet) nào.");
}

TEST_F(ImportTableFile, PlacesCellsAndRowsByTheirReferences) {
    // A column reference decides where a cell goes and also moves the counter: after C1 a cell
    // without a reference lands in D. In "no references" the value r="5" has no letters, so the
    // third cell simply follows the second. Gaps between rows are filled with empty rows, but a
    // row numbered lower than one already read is appended: row 1 after row 3 becomes the fourth.
    // When two cells name one column, the later one stays.
    struct Case {
        const char* name;
        std::string sheet_data;
        Rows expected;
    } cases[] = {
        {"references", R"(<row r="1"><c r="D1" t="str"><v>d1</v></c></row><row r="2"><c r="b2" t="str"><v>b2</v></c></row>)",
         {{"", "", "", "d1"}, {"", "b2"}}},
        {"row gap", R"(<row r="1"><c t="str"><v>a</v></c></row><row r="2"><c t="str"><v>b</v></c></row><row r="5"><c t="str"><v>e</v></c></row>)",
         {{"a"}, {"b"}, {}, {}, {"e"}}},
        {"no references", R"(<row><c t="str"><v>x</v></c><c t="str"><v>y</v></c><c r="5" t="str"><v>z</v></c></row>)",
         {{"x", "y", "z"}}},
        {"counter after reference", R"(<row><c r="C1" t="str"><v>c</v></c><c t="str"><v>d</v></c></row>)",
         {{"", "", "c", "d"}}},
        {"same column twice", R"(<row><c r="A1" t="str"><v>old</v></c><c r="A1" t="str"><v>new</v></c></row>)",
         {{"new"}}},
        {"row moved back is not", R"(<row r="3"><c t="str"><v>3</v></c></row><row r="1"><c t="str"><v>1</v></c></row>)",
         {{}, {}, {"3"}, {"1"}}},
        {"trailing blanks dropped", R"(<row><c t="str"><v>a</v></c><c t="str"><v>  </v></c></row><row r="4"><c t="str"><v> </v></c></row>)",
         {{"a"}}},
        {"types", R"(<row><c t="b"><v> 1 </v></c><c t="b"/><c t="e"><v>#N/A</v></c><c><v> 7.0 </v></c><c t="n"/><c t="d"><v>45000</v></c></row>)",
         {{"TRUE", "FALSE", "#N/A", "7", "", "45000"}}},
        {"inline rich text", R"(<row><c t="inlineStr"><is><r><t>Ống </t></r><r><t xml:space="preserve"> </t></r><r><t>PPR</t></r></is></c></row>)",
         {{"Ống  PPR"}}},
        {"prefixed names", R"(<x:row xmlns:x="urn:x"><x:c x:r="B1" r="B1" t="str"><x:v>p</x:v></x:c></x:row>)",
         {{"", "p"}}},
    };
    // The rows are read before the next pass replaces crafted.xlsx.
    for (const auto& c : cases) {
        fs::path p = crafted(c.sheet_data);
        EXPECT_EQ(only_rows(p), c.expected) << c.name;
    }
}

TEST_F(ImportTableFile, SharedStringsJoinRunsAndSkipPhoneticText) {
    // Runs are joined as written: "Cáp ", " " and "điện" give two spaces in the middle. The rPh
    // text is a reading aid and not part of the value, and &amp; is decoded to a plain ampersand.
    std::string sst =
        "<si><t>Tên hàng\n(quy cách)</t></si>"
        "<si><r><t>Cáp </t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> </t></r><r><t>điện</t></r>"
        "<rPh><t>phonetic</t></rPh></si>"
        "<si><t>a&amp;b</t></si>";
    // The index is trimmed before use, so " 1 " works. There are three strings, so 99 and 3 are
    // out of range and "x" is no number; these cells are empty and, being last in the row, are
    // dropped with the other trailing blanks.
    fs::path p = crafted(
        R"(<row><c t="s"><v>0</v></c><c t="s"><v> 1 </v></c><c t="s"><v>2</v></c><c t="s"><v>99</v></c><c t="s"><v>x</v></c><c t="s"><v>3</v></c></row>)",
        sst);
    EXPECT_EQ(only_rows(p), (Rows{{"Tên hàng (quy cách)", "Cáp  điện", "a&b"}}));

    // Without a shared-string part every such cell is empty.
    fs::path none = crafted(R"(<row><c t="s"><v>0</v></c><c t="str"><v>kept</v></c></row>)");
    EXPECT_EQ(only_rows(none), (Rows{{"", "kept"}}));
}

TEST_F(ImportTableFile, ColumnAndRowCaps) {
    // BL is column 64, the last one kept, and BM is the first one dropped.
    std::string wide = R"(<row><c r="A1" t="str"><v>a</v></c><c r="BL1" t="str"><v>bl</v></c><c r="BM1" t="str"><v>bm</v></c></row>)";
    Rows rows = only_rows(crafted(wide));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 64u);
    EXPECT_EQ(rows[0][63], "bl");

    // Rows the reader cannot keep are never moved to another place, and the
    // table says when the cap was met so that an import can refuse it.
    auto numbered = [](int first, int last, const char* extra = "") {
        std::string xml;
        // The range includes both ends, and extra is appended after the last row.
        for (int i = first; i <= last; ++i)
            xml += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i) + "</v></c></row>";
        return xml + extra;
    };
    // The flag tells that the cap was met, not that data was surely lost: exactly 10,000 rows set
    // it too. A row numbered 20000 sets it when it holds a value, but not when it is blank. In the
    // gap case rows 1 to 9998 are added empty, the given rows become 9999 and 10000, and the row
    // without a number finds no room, so the last row kept is {"2"}.
    struct Case {
        const char* name;
        std::string sheet_data;
        std::size_t row_count;
        std::vector<std::string> last_row;
        bool limit_reached;
    } cases[] = {
        {"12,000 rows keep the first 10,000", numbered(1, 12'000), 10'000, {"10000"}, true},
        {"exactly 10,000 rows", numbered(1, 10'000), 10'000, {"10000"}, true},
        {"9,999 rows", numbered(1, 9'999), 9'999, {"9999"}, false},
        {"row numbered beyond the cap is dropped",
         numbered(1, 2, R"(<row r="20000"><c><v>20000</v></c></row>)"), 2, {"2"}, true},
        {"blank row numbered beyond the cap loses nothing",
         numbered(1, 2, R"(<row r="10001"/><row r="20000"><c t="str"><v> </v></c></row>)"), 2, {"2"}, false},
        {"a row after the 10,000th element is not read, even after blank rows",
         "<row r=\"1\"><c><v>1</v></c></row>" + [] {
             std::string blanks;
             // Row 1 and these 9,999 blank elements make 10,000, so the row with "x" is the first
             // one past the limit.
             for (int i = 2; i <= 10'000; ++i) blanks += "<row r=\"" + std::to_string(i) + "\"/>";
             return blanks;
         }() + "<row><c><v>x</v></c></row>",
         1, {"1"}, true},
        // Empty rows added for a gap count toward the cap.
        {"gap rows count toward the cap",
         R"(<row r="9999"><c><v>1</v></c></row><row r="10000"><c><v>2</v></c></row><row><c><v>3</v></c></row>)",
         10'000, {"2"}, true},
    };
    for (const auto& c : cases) {
        auto tables = read_import_table_file(crafted(c.sheet_data, std::nullopt, "many.xlsx"));
        ASSERT_TRUE(tables) << c.name << ": " << tables.error().full_text();
        ASSERT_EQ(tables->size(), 1u) << c.name;
        const ImportTable& t = tables->front();
        // Stops the test on a wrong count, and as the expected counts are above zero, back() is
        // not called on an empty table.
        ASSERT_EQ(t.rows.size(), c.row_count) << c.name;
        EXPECT_EQ(t.rows.back(), c.last_row) << c.name;
        EXPECT_EQ(t.row_limit_reached, c.limit_reached) << c.name;
    }
}

TEST_F(ImportTableFile, SheetNamesAndPathsFromWorkbookAndRelationships) {
    // The two parts differ in their cell value, v or w, so the expected rows show which part a
    // sheet name was matched to.
    std::string sheet = R"(<?xml version="1.0"?><worksheet><sheetData><row><c t="str"><v>v</v></c></row></sheetData></worksheet>)";
    std::string other = R"(<?xml version="1.0"?><worksheet><sheetData><row><c t="str"><v>w</v></c></row></sheetData></worksheet>)";
    // A relationship target is trimmed, its backslashes become slashes, and a leading slash or dot
    // segment is removed: ` .\./ws\two.xml ` leads to xl/ws/two.xml. A target that already starts
    // with xl/ is not prefixed a second time. Without usable relationships the sheet's position
    // gives the path, so the second sheet is xl/worksheets/sheet2.xml even when the first part is
    // missing. A sheet without a name is called "Sheet1" in the same way.
    struct Case {
        const char* name;
        std::string workbook;
        std::optional<std::string> rels;
        std::vector<test::ZipEntrySpec> sheets;
        std::vector<ImportTable> expected;
    } cases[] = {
        {"absolute and backslash targets",
         R"(<workbook xmlns:r="r"><sheets><sheet name=" Một " r:id="a"/><sheet name="Hai" r:id="b"/></sheets></workbook>)",
         R"(<Relationships><Relationship Id="a" Target="/xl/ws/one.xml"/><Relationship Id="b" Target=" .\./ws\two.xml "/></Relationships>)",
         {{"xl/ws/one.xml", sheet}, {"xl/ws/two.xml", other}},
         {{"Một", {{"v"}}}, {"Hai", {{"w"}}}}},
        {"no relationships: numbered paths and names",
         R"(<workbook><sheets><sheet/><sheet name="B"/></sheets></workbook>)", std::nullopt,
         {{"xl/worksheets/sheet1.xml", sheet}, {"xl/worksheets/sheet2.xml", other}},
         {{"Sheet1", {{"v"}}}, {"B", {{"w"}}}}},
        {"damaged relationships are ignored",
         R"(<workbook xmlns:r="r"><sheets><sheet name="A" r:id="a"/></sheets></workbook>)", "<Relationships><oops>",
         {{"xl/worksheets/sheet1.xml", sheet}}, {{"A", {{"v"}}}}},
        {"missing sheet part is skipped",
         R"(<workbook><sheets><sheet name="A"/><sheet name="B"/></sheets></workbook>)", std::nullopt,
         {{"xl/worksheets/sheet2.xml", other}}, {{"B", {{"w"}}}}},
        {"later relationship wins, target under xl/ kept",
         R"(<workbook xmlns:r="r"><sheets><sheet name="A" r:id="a"/></sheets></workbook>)",
         R"(<Relationships><Relationship Id="a" Target="x.xml"/><Relationship Id="a" Target="xl/y.xml"/></Relationships>)",
         {{"xl/x.xml", sheet}, {"xl/y.xml", other}}, {{"A", {{"w"}}}}},
    };
    for (const auto& c : cases) {
        std::vector<test::ZipEntrySpec> parts = c.sheets;
        // The workbook part comes after the sheets in the zip, so the reader has to find parts by
        // name and not by their order.
        parts.push_back({"xl/workbook.xml", c.workbook});
        if (c.rels) parts.push_back({"xl/_rels/workbook.xml.rels", *c.rels});
        fs::path p = file("names.xlsx");
        test::write_zip(p, parts);
        auto r = read_xlsx_sheets(p);
        ASSERT_TRUE(r) << c.name << ": " << r.error().full_text();
        EXPECT_EQ(*r, c.expected) << c.name;
    }

    // Only the first 32 sheets are looked at.
    std::string wb = "<workbook><sheets>";
    std::vector<test::ZipEntrySpec> parts;
    // The 33rd sheet has a part with data as well, so a result of 32 can come just from the limit.
    for (int i = 1; i <= 33; ++i) {
        wb += "<sheet name=\"S" + std::to_string(i) + "\"/>";
        parts.push_back({"xl/worksheets/sheet" + std::to_string(i) + ".xml", sheet});
    }
    parts.push_back({"xl/workbook.xml", wb + "</sheets></workbook>"});
    test::write_zip(file("many_sheets.xlsx"), parts);
    auto r = read_xlsx_sheets(file("many_sheets.xlsx"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 32u);
}

TEST_F(ImportTableFile, RefusesDamagedOrOversizedPackages) {
    const std::string sheet = R"(<worksheet><sheetData><row><c t="str"><v>v</v></c></row></sheetData></worksheet>)";
    const std::string workbook = R"(<workbook><sheets><sheet name="A"/></sheets></workbook>)";
    // The size limit is checked twice. A small sheet that declares 40,000,000 bytes is refused on
    // its declaration, while entries that declare 1,000 or 10 bytes pass that step and are stopped
    // by the bytes that come out. The stored one holds 33,554,433 bytes, one more than 32 * 1024 *
    // 1024. In the UTF-8 case, C0 AF is an overlong form of "/", which UTF-8 forbids.
    struct Case {
        const char* name;
        std::vector<test::ZipEntrySpec> parts;
        std::string message;
    } cases[] = {
        {"no workbook part", {{"xl/worksheets/sheet1.xml", sheet}}, "Tệp .xlsx thiếu xl/workbook.xml"},
        {"bad shared strings", {{"xl/workbook.xml", workbook}, {"xl/sharedStrings.xml", "<sst><si>"}},
         "Không thể phân tích xl/sharedStrings.xml"},
        {"bad workbook", {{"xl/workbook.xml", "<workbook><sheets>"}}, "Không thể phân tích xl/workbook.xml"},
        {"bad worksheet", {{"xl/workbook.xml", workbook}, {"xl/worksheets/sheet1.xml", "<worksheet><row>"}},
         "Không thể phân tích worksheet XML"},
        {"declared too large",
         {{"xl/workbook.xml", workbook}, {"xl/worksheets/sheet1.xml", sheet, true, 40'000'000}},
         "Tệp Excel quá lớn (entry `xl/worksheets/sheet1.xml` vượt giới hạn 32 MB)."},
        {"inflation bomb",
         {{"xl/workbook.xml", workbook}, {"xl/sharedStrings.xml", std::string(40'000'000, ' '), true, 1'000}},
         "Tệp Excel vượt giới hạn giải nén an toàn 32 MB."},
        {"stored entry with false size",
         {{"xl/workbook.xml", workbook}, {"xl/sharedStrings.xml", std::string(33'554'433, ' '), false, 10}},
         "Tệp Excel vượt giới hạn giải nén an toàn 32 MB."},
        {"not utf-8", {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"\xC0\xAF\"/></sheets></workbook>"}},
         "XML trong `xl/workbook.xml` không đúng bảng mã UTF-8"},
        {"encrypted", {{"xl/workbook.xml", workbook, true, std::nullopt, 1}},
         "Không thể giải nén `xl/workbook.xml` trong tệp Excel"},
    };
    for (const auto& c : cases) {
        fs::path p = file("bad.xlsx");
        test::write_zip(p, c.parts);
        auto r = read_xlsx_sheets(p);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
    }

    // A damaged deflate stream and a wrong checksum are the zip reader's errors.
    fs::path p = file("crc.xlsx");
    // The entry is stored, not deflated, so its text lies unchanged in the file and can be altered
    // in place.
    test::write_zip(p, {{"xl/workbook.xml", workbook, false}});
    {
        // Opening for both input and output keeps the existing content; output alone would
        // truncate the file.
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        // A zip local header has 30 fixed bytes and is followed by the name, and "xl/workbook.xml"
        // has 15 characters. Three more bytes lead to the "r" of "<workbook>". Replacing one
        // character leaves the sizes right, so the checksum is what no longer matches.
        f.seekp(30 + 15 + 3);  // inside the stored workbook text
        f.put('X');
    }
    auto crc = read_xlsx_sheets(p);
    ASSERT_FALSE(crc);
    // The message is the one an encrypted entry gets; the cause tells the two apart.
    EXPECT_EQ(crc.error().message, "Không thể giải nén `xl/workbook.xml` trong tệp Excel");
    EXPECT_EQ(crc.error().cause, "sai mã kiểm tra CRC");
}

TEST_F(ImportTableFile, WholeWorkbookInflationIsCapped) {
    // Five sheets of 30 MB each pass the per-entry limit but not the total.
    std::string big = "<worksheet><sheetData>" + std::string(30'000'000, ' ') +
                      R"(<row><c t="str"><v>v</v></c></row></sheetData></worksheet>)";
    // Four sheets come to about 120 MB and stay under the total of 128 MB, so it is the fifth, at
    // about 150 MB, that crosses it. Each one alone is below the 32 MB limit for an entry.
    std::string wb = "<workbook><sheets>";
    std::vector<test::ZipEntrySpec> parts;
    for (int i = 1; i <= 5; ++i) {
        wb += "<sheet name=\"S" + std::to_string(i) + "\"/>";
        parts.push_back({"xl/worksheets/sheet" + std::to_string(i) + ".xml", big});
    }
    parts.push_back({"xl/workbook.xml", wb + "</sheets></workbook>"});
    test::write_zip(file("total.xlsx"), parts);
    auto r = read_xlsx_sheets(file("total.xlsx"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Tệp Excel vượt giới hạn giải nén an toàn (tổng 128 MB).");
}

// Names are compared with their case: the package has "XL/B.xml", and a request for "xl/b.xml"
// finds nothing.
TEST_F(ImportTableFile, ZipEntryLookupIsExact) {
    fs::path p = file("entries.zip");
    test::write_zip(p, {{"xl/a.xml", "<a/>"}, {"XL/B.xml", "<b/>", false}});
    auto pkg = open_zip_package(p);
    ASSERT_TRUE(pkg);
    auto a = read_zip_entry_text(**pkg, "xl/a.xml");
    // The outer result says whether reading worked and the inner optional whether the entry
    // exists. A missing entry is therefore a success with an empty inner value, as the second
    // lookup shows.
    ASSERT_TRUE(a && *a);
    EXPECT_EQ(**a, "<a/>");
    auto b = read_zip_entry_text(**pkg, "xl/b.xml");
    ASSERT_TRUE(b);
    EXPECT_FALSE(*b);
    // The four bytes are those of "<a/>". The lookup that found nothing adds none to the count
    // that the total limit relies on.
    EXPECT_EQ((*pkg)->inflated_bytes(), 4u);
}

TEST_F(ImportTableFile, TextFilesGoThroughThePastedTableParser) {
    write_bytes(file("Bao gia.csv"), "Tên,SL\r\n\"Ống, PPR\",5\r\n");
    write_bytes(file("bom.csv"), "\xEF\xBB\xBFTên,SL\r\n\"Ống, PPR\",5\r\n");
    write_bytes(file("sep.csv"), "SEP=;\r\nTên;Ghi chú\nỐng;a, b\n");
    write_bytes(file("sep_tab.csv"), "\xEF\xBB\xBFsep=\t\r\nTên\tGhi chú, có phẩy\nỐng\ta;b\n");
    // A bar is not an accepted separator, so this line stays as a data row and the semicolon in
    // the next line decides.
    write_bytes(file("sep_other.csv"), "sep=|\nTên;SL\n");
    // The stray byte becomes U+FFFD and the table is still returned, whereas
    // read_import_rows_from_file refuses such a file.
    write_bytes(file("latin1.txt"), "T\xEAn,SL\n");
    write_bytes(file("empty.csv"), "");
    // A name that is just an extension has no other stem, so the table is called ".csv".
    write_bytes(file(".csv"), "a,b\n");

    auto bao = read_import_table_file(file("Bao gia.csv"));
    ASSERT_TRUE(bao);
    ASSERT_EQ(bao->size(), 1u);
    EXPECT_EQ(bao->front(), (ImportTable{"Bao gia", {{"Tên", "SL"}, {"Ống, PPR", "5"}}}));
    auto bom = read_import_table_file(file("bom.csv"));
    ASSERT_TRUE(bom);
    EXPECT_EQ(bom->front().rows, bao->front().rows);

    EXPECT_EQ(only_rows(file("sep.csv")), (Rows{{"Tên", "Ghi chú"}, {"Ống", "a, b"}}));
    // The tab after "sep=" is the separator, not blank space to trim away.
    EXPECT_EQ(only_rows(file("sep_tab.csv")), (Rows{{"Tên", "Ghi chú, có phẩy"}, {"Ống", "a;b"}}));
    EXPECT_EQ(only_rows(file("sep_other.csv")), (Rows{{"sep=|"}, {"Tên", "SL"}}));
    EXPECT_EQ(only_rows(file("latin1.txt")), (Rows{{"T\xEF\xBF\xBDn", "SL"}}));
    auto empty = read_import_table_file(file("empty.csv"));
    ASSERT_TRUE(empty);
    // An empty text file gives one table without rows, unlike a workbook without data, which is an
    // error.
    EXPECT_EQ(empty->front(), (ImportTable{"empty", {}}));
    auto dot = read_import_table_file(file(".csv"));
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->front().source_name, ".csv");
}

TEST_F(ImportTableFile, TextFilesAboveTheSizeCapAreRefusedByTheirSize) {
    // Sparse files: their size is declared without writing the bytes.
    struct Case {
        const char* name;
        // Wider than 32 bits because the largest case is 6 GB, a size that a 32-bit count would
        // cut down.
        std::uint64_t size;
    };
    // Three kinds of name, with the last having no extension at all, must reach the same size
    // check.
    const Case cases[] = {{"bom.csv", imports::kCsvMaxBytes + 1}, {"bang gia.txt", 33ull * 1024 * 1024},
                          {"xuat", 6ull * 1024 * 1024 * 1024}};
    for (const Case& c : cases) {
        const fs::path p = file(c.name);
        // resize_file needs an existing file, and the leading text keeps it from being taken for a
        // zip or an old workbook.
        write_bytes(p, "Tên,SL\n");
        std::error_code ec;
        fs::resize_file(p, c.size, ec);
        // GTEST_SKIP returns from the whole test, so the small file at the end is not checked
        // either when resizing fails.
        if (ec) GTEST_SKIP() << "no sparse files here: " << ec.message();
        EXPECT_EQ(error_of(p), imports::kCsvTooLargeMessage) << c.name;
        // Removed at once, so the large files do not exist side by side.
        fs::remove(p);
    }
    // A file within the cap is read as before.
    const fs::path small = file("nho.csv");
    write_bytes(small, "Tên,SL\nỐng,5\n");
    EXPECT_EQ(only_rows(small), (Rows{{"Tên", "SL"}, {"Ống", "5"}}));
}

// data_start is the byte offset of the first data line, so the line end is counted in. "sep=;" has
// five bytes and CR LF two, which gives 7; "  SEP=, " with CR LF gives 2 + 5 + 1 + 2 = 10. If the
// line is the whole text, the offset equals its length. A tab right after "sep=" is the separator,
// and the blanks behind it are skipped.
TEST(ImportTableText, RecognisesSeparatorLine) {
    struct Case {
        const char* name;
        std::string_view text;
        std::optional<char> separator;
        std::size_t data_start;
    } cases[] = {
        {"semicolon", "sep=;\r\na;b", ';', 7},
        {"tab", "sep=\t\na\tb", '\t', 6},
        {"tab then blanks", "sep=\t  \na", '\t', 8},
        {"upper case, blanks around", "  SEP=, \r\na", ',', 10},
        {"line is the whole text", "sep=\t", '\t', 5},
        {"more text after the separator", "sep=;x\na", std::nullopt, 0},
        {"other separator", "sep=|\na", std::nullopt, 0},
        {"no separator", "sep=\na", std::nullopt, 0},
        {"not on the first line", "a\nsep=;", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        auto line = csv_separator_line(c.text);
        ASSERT_EQ(line.has_value(), c.separator.has_value()) << c.name;
        // A line that is not recognised has neither separator nor offset to compare, and reading
        // them would dereference an empty optional.
        if (!line) continue;
        EXPECT_EQ(line->separator, *c.separator) << c.name;
        EXPECT_EQ(line->data_start, c.data_start) << c.name;
    }
}

// A zero is added when three decimals follow one to three digits that do not start with 0, because
// such text could pass for a thousands group: "1.234" becomes "1.2340" and "-12.345" becomes
// "-12.3450". "0.125" and "1234.567" cannot be read that way and stay as they are. Text that is
// not a plain decimal number, such as "1,5", "0x10" or "inf", is returned unchanged.
TEST(ImportTableText, NormalizesNumberCells) {
    // Decimals stop at six places, so "0.0000001" gives "0", without a minus sign in the case of
    // "-0.0". 0.0078125 is exactly 1/128 and lies halfway between two such values; the even last
    // digit wins, giving "0.007812". Near 9e15 doubles are one apart, so 9000000000000001.5 is
    // already rounded to ...002 when it is parsed.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"5", "5"},           {" 12.0 ", "12"},       {"2.9999999999", "3"}, {"-0.0", "0"},
        {"2.5", "2.5"},       {"0.30000000000000004", "0.3"}, {"1.234", "1.2340"}, {"-12.345", "-12.3450"},
        {"0.125", "0.125"},   {"1234.567", "1234.567"}, {"0.0000001", "0"},  {"1e20", "100000000000000000000"},
        {"1E-3", "0.001"},    {"+7.5", "7.5"},        {"0.0078125", "0.007812"}, {"123.456", "123.4560"},
        {"", ""},             {"   ", ""},            {"abc", "abc"},        {"inf", "inf"},
        {"NaN", "NaN"},       {"1,5", "1,5"},         {"0x10", "0x10"},      {"12 ", "12"},
        {"9000000000000001.5", "9000000000000002"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_number_cell_text(c.in), c.out) << c.in;
}

// The argument is zero-based and the letters have no zero digit, so after Z (25) comes AA (26),
// and after ZZ (701) comes AAA (702). The largest 64-bit value is included because adding one to
// it would wrap around to 0.
TEST(ImportTableText, ColumnLetters) {
    struct Case {
        std::uint64_t n;
        const char* letters;
    } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {63, "BL"}, {701, "ZZ"}, {702, "AAA"},
                 {UINT64_MAX, "GKGWBYLWRXTLPP"}};
    for (const auto& c : cases) EXPECT_EQ(spreadsheet_column_letters(c.n), c.letters) << c.n;
}

}  // namespace
}  // namespace zarem

namespace zarem {
namespace {

// One 16 MB shared string referred to by 80 cells: the cells are built from
// it, and each copies at most a spreadsheet cell's worth of it.
TEST_F(ImportTableFile, SharedStringUsedByManyCellsCostsACellEach) {
    std::string sheet = "<row r=\"1\">";
    // 80 cells are 16 more than the column cap, so the row that comes back has 64.
    for (int i = 0; i < 80; ++i) sheet += "<c t=\"s\"><v>0</v></c>";
    sheet += "</row>";
    // The string takes 16 MiB, which stays under the 32 MB limit for one entry, so the package is
    // not refused for its size.
    const fs::path p = crafted(sheet, "<si><t>" + std::string(16 * 1024 * 1024, 'x') + "</t></si>");
    const auto run = test::run_bounded(
        [&] {
            auto r = read_import_table_file(p);
            return r && r->size() == 1 && r->front().rows.size() == 1 &&
                   r->front().rows[0].size() == 64 && r->front().rows[0][0].size() == kXlsxMaxCellChars;
        },
        60);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.work_ok);
    // The package itself needs the 16 MB string a few times over; 80 copies
    // of it would be 1.3 GB.
    EXPECT_LT(run.peak_growth_kib, 200 * 1024) << run.peak_growth_kib;
    EXPECT_LT(run.cpu_seconds, 10.0) << "wall " << run.seconds << " s";
}

TEST_F(ImportTableFile, CellTextIsCutAtACharacterBoundary) {
    // 40,000 two-byte letters: the cell keeps 32,767 of them, whole.
    std::string word;
    // The letter takes two bytes in UTF-8, so a cut made by counting bytes would keep too few
    // letters and could split one.
    for (int i = 0; i < 40'000; ++i) word += "ư";
    const Rows rows = only_rows(crafted("<row><c t=\"inlineStr\"><is><t>" + word + "</t></is></c></row>"));
    ASSERT_EQ(rows.size(), 1u);
    // The cap counts characters while size() counts bytes, hence the factor of two. With the
    // one-byte letters of the test above, both numbers are the same.
    EXPECT_EQ(rows[0][0].size(), kXlsxMaxCellChars * 2);
}

TEST_F(ImportTableFile, TotalCellTextOfAWorkbookIsRefused) {
    // 10,000 rows of 64 cells of a 300-character shared string: 192 MB of
    // cell text from a package of a few hundred kilobytes.
    std::string row = "<row>";
    for (int i = 0; i < 64; ++i) row += "<c t=\"s\"><v>0</v></c>";
    row += "</row>";
    std::string sheet;
    // About 13.5 MB of sheet XML in exactly 10,000 rows of 64 cells, so no entry, row or column
    // limit is met and the refusal has to come from the total of the cell text.
    for (int r = 0; r < 10'000; ++r) sheet += row;
    const fs::path p = crafted(sheet, "<si><t>" + std::string(300, 'y') + "</t></si>");
    const auto run = test::run_bounded(
        [&] {
            auto r = read_import_table_file(p);
            return !r && r.error().message == kXlsxTooMuchTextMessage;
        },
        60);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.work_ok);
    // The ceiling is higher than in the shared string test because cell text piles up here until
    // the total is reached.
    EXPECT_LT(run.peak_growth_kib, 600 * 1024) << run.peak_growth_kib;
}

// minizip leaves errno alone when the package ends inside an entry; the
// cause must not be whatever failed before.
TEST_F(ImportTableFile, TruncatedEntryDoesNotReportAStaleSystemError) {
    const fs::path p = file("cut.xlsx");
    // Stored without compression, so the bytes in the file are the entry's text and a larger
    // stored size points past the end of the file.
    test::write_zip(p, {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"A\"/></sheets></workbook>", false}});
    std::string bytes;
    {
        std::ifstream in(p, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The entry claims far more stored bytes than the file has left.
    auto put_u32 = [&](std::size_t at, std::uint32_t v) {
        // Zip fields are little endian, so the lowest byte goes first.
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The first local header starts at byte 0 and has its compressed size at offset 18. The
    // central directory repeats the value at offset 20 of its own header, and both are changed so
    // that they agree.
    put_u32(18, 1'000'000);
    const std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
    // Without this stop a failed search would make put_u32 write outside the string.
    ASSERT_NE(central, std::string::npos);
    put_u32(central + 20, 1'000'000);
    write_bytes(p, bytes);

    // Set directly before the call, after the file work that could change errno. It stands for an
    // error left behind by some earlier operation.
    errno = ENOENT;
    auto r = read_xlsx_sheets(p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Không thể giải nén `xl/workbook.xml` trong tệp Excel");
    EXPECT_EQ(r.error().cause.find(std::strerror(ENOENT)), std::string::npos) << r.error().cause;
    // The cause is the reader's own fixed text, since no system call has failed when an entry
    // simply ends too early.
    EXPECT_EQ(r.error().cause, "không đọc được dữ liệu của mục (tệp bị cắt ngắn hoặc hỏng)");
}

}  // namespace
}  // namespace zarem
