/*
 * Writes CSV files and workbooks into a temporary directory, reads them back with
 * read_import_rows_from_file and compares the rows, the sheet row numbers or the refusal text.
 * Text input goes through write_bytes, with utf16 making the bytes where needed, while workbooks
 * come from write_workbook, direct libxlsxwriter calls or a hand-built zip. Other tests call the
 * cell, key and header helpers directly with tables of input and expected output. The last groups
 * bound memory and time on large CSV input and check the language of the refusals. Results are
 * tested for success before their rows or error are used, because a result holds one or the other.
 */
#include "utils/import_files.h"

#include "utils/field_input.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "support/bounded_run.h"
#include "support/test_support.h"
#include "utils/import_table.h"

namespace zarem::imports {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// The temporary stream is destroyed at the end of its statement, so the bytes are flushed and the
// file is closed before a caller reads it. Binary mode keeps CR and LF as given, which the line
// end cases depend on. An existing file is truncated, so a loop can reuse one name. The path is
// returned so that the call can sit inside the reader call.
fs::path write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Puts a byte order mark first and then copies the code units one at a time without checking them,
// so an unpaired surrogate reaches the file as it is. For example 'T' (0x0054) becomes 54 00 in
// little endian and 00 54 in big endian.
std::string utf16(std::u16string_view text, bool little_endian) {
    std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : text) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        // The braces select the initializer list constructor, giving a string of exactly two
        // bytes. A zero byte, which ASCII letters produce, is therefore kept instead of ending the
        // string.
        out += little_endian ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

TEST(ImportFiles, CsvTextReadsAsTheSpreadsheetShowedIt) {
    test::TempDataDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        Rows rows;
    };
    // Without a sep line the separator is chosen by counting outside quotes. "a,b;c" has one comma
    // and one semicolon and the comma wins; "a;b\tc" has one semicolon, one tab and no comma, and
    // the semicolon wins; "a\tb\tc;d" has two tabs against one semicolon, so the tab wins. A first
    // line without a separator does not settle the matter: under "Bảng giá" the next line's three
    // semicolons beat its one comma. An unpaired surrogate comes back as U+FFFD, the bytes EF BF
    // BD.
    const std::vector<Case> cases = {
        {"sep line names the semicolon", "sep=;\r\nMã;Tên, có phẩy\r\nA1;x,y\r\n",
         {{"Mã", "Tên, có phẩy"}, {"A1", "x,y"}}},
        {"sep line in capitals", "SEP=;\nA;B\n", {{"A", "B"}}},
        {"sep line with a tab", "sep=\t\na\tb,c\n", {{"a", "b,c"}}},
        {"sep line with blanks around it", "  sep=, \r\na;b,c\r\n", {{"a;b", "c"}}},
        {"sep line followed by more text is data", "sep=;x\na;b\n", {{"sep=", "x"}, {"a", "b"}}},
        {"sep naming a bar stays a data row", "sep=|\na|b\n", {{"sep=|"}, {"a|b"}}},
        {"first line without separator, semicolons decide", "Bảng giá\na;b;c;d,e\n",
         {{"Bảng giá"}, {"a", "b", "c", "d,e"}}},
        {"commas and semicolons tie: comma", "a,b;c\n", {{"a", "b;c"}}},
        {"semicolons tie with tabs above commas: semicolon", "a;b\tc\n", {{"a", "b\tc"}}},
        {"tabs outnumber both", "a\tb\tc;d\n", {{"a", "b", "c;d"}}},
        {"separators inside quotes are not counted", "\"a,b,c\";d\n", {{"a,b,c", "d"}}},
        {"no separator at all: one column", "một\nhai\n", {{"một"}, {"hai"}}},
        {"quoted CR LF becomes LF", "\"dòng 1\r\ndòng 2\",x\r\n", {{"dòng 1\ndòng 2", "x"}}},
        {"quoted lone CR becomes LF", "\"a\rb\",x\n", {{"a\nb", "x"}}},
        {"blanks before a quote dropped, after it kept", "  \"a\"\"b\"  ,z\n", {{"a\"b  ", "z"}}},
        {"quote inside an unquoted field is a character", "x\"y,z\n", {{"x\"y", "z"}}},
        {"quote after the closing quote is a character", "\"a\"b\"c,d\n", {{"ab\"c", "d"}}},
        {"cells are not trimmed", " a , b \n", {{" a ", " b "}}},
        {"rows of separators and blank lines vanish", "a,b\n,,\n\n  \n c,d\n",
         {{"a", "b"}, {" c", "d"}}},
        {"CR alone ends a row, no line end at the end", "a,b\rc,d", {{"a", "b"}, {"c", "d"}}},
        {"unterminated quote runs to the end", "x,\"abc\ndef", {{"x", "abc\ndef"}}},
        {"short rows keep their length", "a,b,c\nd\n", {{"a", "b", "c"}, {"d"}}},
        {"UTF-8 byte order mark", "\xEF\xBB\xBFTên,Giá\n", {{"Tên", "Giá"}}},
        {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBFTên\n", {{"Tên"}}},
        {"UTF-16 little endian", utf16(u"Tên;Giá\r\nỐng;5\r\n", true), {{"Tên", "Giá"}, {"Ống", "5"}}},
        {"UTF-16 big endian", utf16(u"Mã,SL\n", false), {{"Mã", "SL"}}},
        {"UTF-16 surrogate pair and unpaired surrogate",
         utf16(u"\U0001F600,\xD800x\n", true) + "\x41",  // the odd last byte is ignored
         {{"\xF0\x9F\x98\x80", "\xEF\xBF\xBDx"}}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        const fs::path path = write_bytes(dir.root() / "case.csv", c.bytes);
        auto rows = read_import_rows_from_file(path);
        // The streamed text is evaluated just when the assertion fails, so error() is not called
        // on a good result. ASSERT is needed because the next lines dereference rows.
        ASSERT_TRUE(rows) << c.name << ": " << rows.error().message;
        EXPECT_EQ(rows->rows, c.rows) << c.name;
        // sheet_rows runs parallel to rows: entry i gives the sheet row that rows[i] came from.
        EXPECT_EQ(rows->sheet_rows.size(), rows->rows.size()) << c.name;
    }
}

// The sep line is not counted, so "A,B" is row 1. The blank line is row 2 and ",," is row 3; both
// are dropped but still use up a number. The quoted cell with a line break makes one row, number
// 4, and "C,2" is row 5.
TEST(ImportFiles, SheetRowNumbersCountTheDroppedRows) {
    test::TempDataDir dir;
    const fs::path path = write_bytes(dir.root() / "rows.csv", "sep=,\nA,B\n\n,,\n\"x\ny\",1\nC,2\n");
    auto rows = read_import_rows_from_file(path);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->sheet_rows, (std::vector<std::size_t>{1, 4, 5}));
    // The argument is a zero-based index into the kept rows and the answer is a one-based sheet
    // row: index 1 is the row holding "x\ny".
    EXPECT_EQ(rows->sheet_row(1), 4u);
}

// This reader refuses the whole file on an invalid byte, unlike read_import_table_file, which puts
// U+FFFD in its place.
TEST(ImportFiles, TextThatIsNotUtf8IsRefused) {
    test::TempDataDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The second literal is split after \xBF because a hex escape takes as many hex digits as
    // follow, and "abc" would be read as part of it. That case also shows that a byte order mark
    // does not excuse bad bytes later in the text.
    const std::vector<Case> cases = {
        {"Windows-1258 letters", "T\xEAn h\xE0ng,Gi\xE1\r\n\xD4ng,5\r\n"},
        {"invalid after a UTF-8 byte order mark", "\xEF\xBB\xBF" "abc\xFF\n"},
    };
    for (const auto& c : cases) {
        auto rows = read_import_rows_from_file(write_bytes(dir.root() / "bad.csv", c.bytes));
        ASSERT_FALSE(rows) << c.name;
        EXPECT_EQ(rows.error().message, kCsvNotUtf8Message) << c.name;
    }
}

// Covers a missing path, a directory with a .csv name and a file one byte over the limit. For the
// missing file the system's reason is part of the message itself, after the path.
TEST(ImportFiles, UnreadableAndOversizedFilesAreRefused) {
    test::TempDataDir dir;
    const fs::path missing = dir.root() / "khong_co.csv";
    auto rows = read_import_rows_from_file(missing);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().message,
              "Không thể đọc tệp CSV " + missing.string() + ": No such file or directory");

    const fs::path folder = dir.root() / "thu_muc.csv";
    fs::create_directories(folder);
    rows = read_import_rows_from_file(folder);
    ASSERT_FALSE(rows);
    // The system's reason for a directory is not pinned down, so just the leading Vietnamese text
    // is compared.
    EXPECT_TRUE(rows.error().message.starts_with("Không thể đọc tệp CSV ")) << rows.error().message;

    const fs::path big = dir.root() / "big.csv";
    {
        // The inner scope closes the stream, so the four bytes are written before the file is
        // resized.
        std::ofstream out(big, std::ios::binary);
        out << "a,b\n";
    }
    // Growing a file with resize_file fills the new part with zero bytes, so the test needs no
    // buffer of that size.
    fs::resize_file(big, kCsvMaxBytes + 1);
    rows = read_import_rows_from_file(big);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().message, "Tệp CSV quá lớn (vượt giới hạn 32 MB).");

    // Exactly at the limit is still read (the zero bytes are valid UTF-8).
    fs::resize_file(big, kCsvMaxBytes);
    EXPECT_TRUE(read_import_rows_from_file(big));
}

// Fills one sheet per entry of sheets, with rows[r][c] at zero-based row r and column c. Null
// sheet names let libxlsxwriter number them. The ASSERT at the end returns from this helper alone:
// a caller carries on after a failure, and its own read then fails as well.
void write_workbook(const fs::path& path, const std::vector<Rows>& sheets) {
    lxw_workbook* wb = workbook_new(path.c_str());
    for (const Rows& rows : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                       rows[r][c].c_str(), nullptr);
    }
    // workbook_close writes the package and frees the workbook, so wb and its sheets must not be
    // used afterwards.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

TEST(ImportFiles, WorkbooksByExtensionOrSignature) {
    test::TempDataDir dir;
    // The first sheet is blank; the second holds a blank row between data.
    const fs::path book = dir.root() / "danh_muc.xlsx";
    // The sheet with a single blank cell is passed over and the rows come from the second one. Its
    // middle row is dropped yet keeps its number, which is why the sheet rows are 1 and 3.
    write_workbook(book, {{{" "}}, {{"Mã", "Tên"}, {"", ""}, {"A1", "Ống"}}});
    auto rows = read_import_rows_from_file(book);
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ(rows->rows, (Rows{{"Mã", "Tên"}, {"A1", "Ống"}}));
    EXPECT_EQ(rows->sheet_rows, (std::vector<std::size_t>{1, 3}));

    // Saved under a .csv name, the package is still read as a workbook.
    const fs::path disguised = dir.root() / "danh_muc.csv";
    fs::copy_file(book, disguised);
    auto again = read_import_rows_from_file(disguised);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->rows, rows->rows);

    // A workbook whose sheets hold nothing is a file without rows.
    const fs::path empty = dir.root() / "trong.xlsx";
    // The outer braces hold one sheet and the inner ones are its empty list of rows.
    // read_import_table_file reports an error for a workbook without data; here the outcome must
    // be a successful read with no rows.
    write_workbook(empty, {{}});
    auto none = read_import_rows_from_file(empty);
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_TRUE(none->empty());
}

// The import reader must not replace the table reader's explanation with one of its own, so these
// checks look for fragments of the workbook texts.
TEST(ImportFiles, WorkbookErrorsPassThrough) {
    test::TempDataDir dir;
    // A damaged .xlsx and an old binary workbook get the workbook reader's texts.
    auto damaged = read_import_rows_from_file(write_bytes(dir.root() / "hong.xlsx", "PK\x03\x04garbage"));
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error().message.find("không phải tệp .xlsx hợp lệ"), std::string::npos)
        << damaged.error().message;

    const std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(64, '\0');
    // The second name ends in .csv, so there the leading bytes alone must lead to the old-format
    // message.
    for (const char* name : {"cu.xls", "cu_doi_ten.csv"}) {
        auto old = read_import_rows_from_file(write_bytes(dir.root() / name, ole));
        ASSERT_FALSE(old) << name;
        EXPECT_NE(old.error().message.find(".xls 97-2003"), std::string::npos) << name;
    }
}

TEST(ImportFiles, SheetAtTheReaderRowLimitIsRefusedRatherThanCut) {
    test::TempDataDir dir;
    const fs::path path = dir.root() / "dai.xlsx";
    lxw_workbook_options options{};
    // In this mode libxlsxwriter writes out a row once a later one is started, which keeps memory
    // low for a long sheet but requires rows to be written in increasing order.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    // Five rows past the cap, so reading must stop before the end of the sheet.
    for (lxw_row_t r = 0; r < kXlsxMaxRows + 5; ++r) worksheet_write_number(ws, r, 0, r, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    auto rows = read_import_rows_from_file(path);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().message, kXlsxTooManyRowsMessage);

    // A few rows and one far below the cap: that row is not kept, so the
    // sheet is refused rather than imported without it (or with it taken
    // for the row after the last one kept).
    const fs::path far = dir.root() / "xa.xlsx";
    wb = workbook_new(far.c_str());
    ws = workbook_add_worksheet(wb, nullptr);
    for (lxw_row_t r = 0; r < 3; ++r) worksheet_write_string(ws, r, 0, "dòng", nullptr);
    // Row indexes are zero-based here, so 19,999 is sheet row 20,000.
    worksheet_write_string(ws, 19'999, 0, "dòng 20000", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    rows = read_import_rows_from_file(far);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().message, kXlsxTooManyRowsMessage);
}

// Blanks at both ends go first, then an ="..." wrapper, whose content is trimmed again: ` ="  007
// " ` becomes `="  007 "`, then `  007 `, then `007`. A leading apostrophe is dropped just before
// =, +, -, @ or a tab, so `'abc` keeps it. No trimming follows that step, so the tab in "'\tx"
// survives. The two characters `="` are too short to be a wrapper and stay.
TEST(ImportFiles, CellCleaning) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"  abc \t", "abc"},
        {"=\"00123\"", "00123"},
        {" =\"  007 \" ", "007"},
        {"=\"a\"\"b\"", "a\"\"b"},  // doubled quotes inside are left alone
        {"=\"", "=\""},
        {"'=SUM(A1)", "=SUM(A1)"},
        {"'+84 909", "+84 909"},
        {"'-5", "-5"},
        {"'@user", "@user"},
        {"'\tx", "\tx"},
        {"'abc", "'abc"},
        {"'", "'"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_import_cell(c.in), c.out) << "[" << c.in << "]";
}

// A cell that cannot be had reads as empty text, so callers need no bounds check: column 2 is past
// the end of a two-cell row, the false flag hides column 0 although it holds " a ", and nullopt
// names no column.
TEST(ImportFiles, RowCellOfASlot) {
    const ImportRow row = {" a ", "=\"b\""};
    EXPECT_EQ(import_row_cell(row, true, 0), "a");
    EXPECT_EQ(import_row_cell(row, true, 1), "b");
    EXPECT_EQ(import_row_cell(row, true, 2), "");
    EXPECT_EQ(import_row_cell(row, false, 0), "");
    EXPECT_EQ(import_row_cell(row, std::nullopt), "");
}

// An amount cell, cleaned as every import cleans it, then read as the money
// box reads it: a fraction, a word or a figure run together is refused with
// the reader's reason, never cut down to the digits it holds.
TEST(ImportFiles, AmountCells) {
    struct Case {
        std::string in;
        std::optional<std::int64_t> out;  // none: refused
    };
    // Separators are accepted as grouping when three digits follow: "2,500" is 2500 and "1.500" is
    // 1500, but "2,50" and "12,5" are refused instead of becoming 250 or 125. An empty cell is 0.
    // The text `'-5` loses its apostrophe in cleaning and is then refused as -5 is. Twenty nines
    // do not fit in 64 bits and are refused too.
    const std::vector<Case> cases = {
        {"", 0},          {"abc", {}},          {"-5", {}},          {"0", 0},
        {"2,50", {}},     {"2,500", 2500},      {"1.250.000 đ", 1250000},
        {"12,5", {}},     {"1.500", 1500},      {"-300", {}},        {"1,234,567.89", {}},
        {"1.234.567,5", {}}, {"7.", {}},        {"7,", {}},          {"1,2,3", {}},
        {"'-5", {}},      {"=\"120000\"", 120000}, {"99999999999999999999", {}},
        {"6200000", 6200000}, {"  350.000 VNĐ ", 350000}, {"5tr", {}}, {"1e9", {}},
    };
    for (const auto& c : cases) {
        const Result<std::int64_t> read = read_money_field(clean_import_cell(c.in), "Giá vốn");
        if (c.out) {
            ASSERT_TRUE(read.has_value()) << "[" << c.in << "] " << read.error().message;
            EXPECT_EQ(*read, *c.out) << "[" << c.in << "]";
        } else {
            // *read is evaluated just when the assertion fails, which is when a value is present.
            ASSERT_FALSE(read.has_value()) << "[" << c.in << "] read as " << *read;
            // The label passed to read_money_field has to come back in the refusal, so that the
            // user can tell which field was wrong.
            EXPECT_NE(read.error().message.find("Giá vốn"), std::string::npos) << "[" << c.in << "]";
        }
    }
}

// Quantities follow other rules than amounts. A fraction such as "2,5" is accepted, an empty cell
// is no number instead of 0, and "1.500" still reads as 1500. "0,001" is refused, not taken as 1
// or as a thousandth.
TEST(ImportFiles, NumberCells) {
    struct Case {
        std::string in;
        std::optional<double> out;  // none: not a quantity
    };
    const std::vector<Case> cases = {
        {"2,5", 2.5}, {" 10 ", 10.0}, {"0", 0.0}, {"-3", {}}, {"abc", {}}, {"", {}},
        {"5tr", {}},  {"1e9", {}},    {"0,001", {}}, {"1\t500", {}}, {"1.500", 1500.0},
    };
    // The optionals are compared exactly, which works because 2.5 and the whole numbers in the
    // table have exact double values.
    for (const auto& c : cases) EXPECT_EQ(import_cell_number(c.in), c.out) << "[" << c.in << "]";
}

// Two spellings of one value must give the same key. The compact key drops blanks, including the
// no-break space U+00A0, and lowers the letters. The phone key also drops brackets, dots and
// hyphens but keeps a leading plus and other characters, so "ext/12" is unchanged.
// lower_trimmed_key keeps inner spaces and lowers Vietnamese capitals as well as ASCII ones.
TEST(ImportFiles, MatchingKeys) {
    EXPECT_EQ(compact_import_key(" 0101 234\u00A0567 "), "0101234567");
    EXPECT_EQ(compact_import_key("Ke.Toan@Cong Ty.VN"), "ke.toan@congty.vn");
    EXPECT_EQ(phone_import_key(" (028) 3999-1122 "), "02839991122");
    EXPECT_EQ(phone_import_key("+84.909\u00A0123 456"), "+84909123456");
    EXPECT_EQ(phone_import_key("ext/12"), "ext/12");
    EXPECT_EQ(lower_trimmed_key("  ỐNG Nhựa PPR "), "ống nhựa ppr");
    EXPECT_EQ(lower_trimmed_key("ABC-1"), "abc-1");
}

// Marks are removed from the letters, and a run of other characters becomes one underscore with
// none left at the ends: "Tên vật tư / Dịch vụ" gives "ten_vat_tu_dich_vu". A cell with text but
// no letter or digit falls back to "custom_col", while a blank cell gives an empty key. The ="..."
// wrapper is removed before folding.
TEST(ImportFiles, HeaderKeysFoldLikeColumnLabels) {
    struct Case {
        std::string cell, key;
    };
    const std::vector<Case> cases = {
        {"Mã SKU", "ma_sku"},
        {"Đơn giá (VND)", "don_gia_vnd"},
        {"Tồn thực tế kiểm kê", "ton_thuc_te_kiem_ke"},
        {"  Tên vật tư / Dịch vụ ", "ten_vat_tu_dich_vu"},
        {"ĐVT", "dvt"},
        {"=\"Giá bán\"", "gia_ban"},
        {"***", "custom_col"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(import_header_key(c.cell), c.key) << "[" << c.cell << "]";
}

TEST(ImportFiles, HeaderLayoutTakesTheLeftmostColumn) {
    constexpr std::string_view phone[] = {"phone", "sdt"};
    constexpr std::string_view name[] = {"name", "ten"};
    constexpr std::string_view custom[] = {"custom_col"};
    // The position in this array is the slot number used by column() and has(): 0 is phone, 1 is
    // name, 2 is custom.
    const HeaderKeys slots[] = {HeaderKeys(phone), HeaderKeys(name), HeaderKeys(custom)};
    const HeaderLayout layout = read_header_layout({"Ghi chú", "Phone", "SĐT", "Tên", "  "}, slots);
    // "Phone", "SĐT" and "Tên" match, which makes three, although they fill just two slots. The
    // count is of matching header cells, not of slots.
    EXPECT_EQ(layout.recognised, 3u);
    // Columns 1 and 2 both belong to slot 0, and the left one is kept.
    EXPECT_EQ(layout.column(0), 1u);
    EXPECT_EQ(layout.column(1), 3u);
    // A blank header cell is not looked up, so it never selects "custom_col".
    EXPECT_FALSE(layout.has(2));
    EXPECT_EQ(header_slot_for_key("", slots), kNoHeaderSlot);
    EXPECT_EQ(header_slot_for_key("zzz", slots), kNoHeaderSlot);
    EXPECT_EQ(max_row_width(std::vector<ImportRow>{{"a"}, {"a", "b", "c"}}), 3u);
    // Without rows there is no width at all, which is kept apart from a width of 0.
    EXPECT_EQ(max_row_width(std::vector<ImportRow>{}), std::nullopt);
}

}  // namespace
}  // namespace zarem::imports

namespace zarem::imports {
namespace {

// 32 MB of commas were one row of 33.5 million cells.
TEST(ImportFiles, CsvCellsAndRowsAreCappedWhileReading) {
    test::TempDataDir dir;
    // 30 MiB stays below the byte limit, so the parser itself has to cope with the row. It must
    // keep the first kXlsxMaxColumns cells and drop the rest without storing them.
    const fs::path wide = write_bytes(dir.root() / "wide.csv", "a" + std::string(30 * 1024 * 1024, ','));
    // The lambda folds its checks into one bool, which comes back as work_ok. The test asserts
    // finished first, then looks at the measurements.
    const auto run = test::run_bounded(
        [&] {
            auto rows = read_import_rows_from_file(wide);
            return rows && rows->size() == 1 && rows->rows[0].size() == kXlsxMaxColumns;
        },
        60);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.work_ok);
    // The figure is in KiB, so the ceiling is 200 MiB. With strings of 32 bytes, 31 million stored
    // cells would need close to a gigabyte.
    EXPECT_LT(run.peak_growth_kib, 200 * 1024) << run.peak_growth_kib;
    EXPECT_LT(run.cpu_seconds, 10.0) << "wall " << run.seconds << " s";

    // Millions of short lines: refused past the row cap, as a workbook is.
    const fs::path tall = write_bytes(dir.root() / "tall.csv", [] {
        std::string s;
        // Three million lines of four bytes make 12 MB, well under the byte limit, so the row cap
        // has to be what stops the read.
        for (int i = 0; i < 3'000'000; ++i) s += "x,1\n";
        return s;
    }());
    const auto tall_run = test::run_bounded(
        [&] {
            auto rows = read_import_rows_from_file(tall);
            return !rows && rows.error().message == kCsvTooManyRowsMessage;
        },
        60);
    ASSERT_TRUE(tall_run.finished);
    EXPECT_TRUE(tall_run.work_ok);
    EXPECT_LT(tall_run.peak_growth_kib, 200 * 1024) << tall_run.peak_growth_kib;

    // Lists as large as an import takes still read whole.
    std::string exactly;
    // Every data line is followed by a blank one, to show that blank lines do not count toward the
    // cap even though they use up sheet row numbers.
    for (std::size_t i = 0; i < kCsvMaxRows; ++i) exactly += "x," + std::to_string(i) + "\n\n";
    auto at_cap = read_import_rows_from_file(write_bytes(dir.root() / "cap.csv", exactly));
    ASSERT_TRUE(at_cap) << at_cap.error().message;
    EXPECT_EQ(at_cap->size(), kCsvMaxRows);
    // Data row i lies on sheet row 2 * i + 1, because a blank line follows each earlier one. For i
    // = kCsvMaxRows - 1 that gives 2 * kCsvMaxRows - 1.
    EXPECT_EQ(at_cap->sheet_row(kCsvMaxRows - 1), 2 * kCsvMaxRows - 1);
    // One more data row is enough to turn the accepted list into a refusal.
    auto over = read_import_rows_from_file(write_bytes(dir.root() / "over.csv", exactly + "y,1\n"));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, kCsvTooManyRowsMessage);

    // Full rows of 64 cells reach the cell cap first.
    std::string wide_row;
    // The trailing comma opens one cell more than kXlsxMaxColumns; it is empty and lies past the
    // column cap.
    for (std::size_t c = 0; c < kXlsxMaxColumns; ++c) wide_row += "a,";
    wide_row += "\n";
    std::string full;
    // With <= the loop adds one row more than the quotient, so the kept cells exceed kCsvMaxCells
    // even if the division leaves a remainder.
    for (std::size_t r = 0; r <= kCsvMaxCells / kXlsxMaxColumns; ++r) full += wide_row;
    auto too_many_cells = read_import_rows_from_file(write_bytes(dir.root() / "cells.csv", full));
    ASSERT_FALSE(too_many_cells);
    EXPECT_EQ(too_many_cells.error().message, kCsvTooManyRowsMessage);
}

}  // namespace
}  // namespace zarem::imports

#include "utils/utf8_check.h"
#include "utils/zip_fixture.h"

namespace zarem::imports {
namespace {

// Each damaged or hostile import file is refused with our own Vietnamese
// message; a library's English text may only be the cause.
TEST(ImportFiles, FailuresReadInVietnamese) {
    test::TempDataDir dir;
    const std::string workbook = R"(<workbook><sheets><sheet name="A" r:id="rId1" xmlns:r="r"/></sheets></workbook>)";
    // Returns the path so that a crafted package can stand in the array beside the write_bytes
    // calls.
    auto zip = [&](const std::string& name, const std::vector<test::ZipEntrySpec>& parts) {
        const fs::path p = dir.root() / name;
        test::write_zip(p, parts);
        return p;
    };
    // The files are created while this array is built, before the first read. The last two paths
    // are left uncreated to give the missing-file errors. bomb.xlsx declares 10 bytes for an entry
    // that inflates to 40,000,000, so the limit must act on what really comes out.
    const fs::path cases[] = {
        write_bytes(dir.root() / "rac.xlsx", "PK\x03\x04 r\xE1\xBB\x85 garbage"),
        zip("no_workbook.xlsx", {{"xl/worksheets/sheet1.xml", "<worksheet/>"}}),
        zip("bad_xml.xlsx", {{"xl/workbook.xml", workbook}, {"xl/worksheets/sheet1.xml", "<worksheet><row>\xFF"}}),
        zip("tag_soup.xlsx", {{"xl/workbook.xml", workbook}, {"xl/worksheets/sheet1.xml", "<worksheet><row></c>"}}),
        zip("encrypted.xlsx", {{"xl/workbook.xml", workbook, true, std::nullopt, 1}}),
        zip("bomb.xlsx", {{"xl/workbook.xml", workbook}, {"xl/sharedStrings.xml", std::string(40'000'000, ' '), true, 10}}),
        write_bytes(dir.root() / "old.xls", std::string("\xD0\xCF\x11\xE0", 4) + std::string(100, '\0')),
        write_bytes(dir.root() / "latin1.csv", "T\xEAn,Gi\xE1\n"),
        dir.root() / "khong_co.csv",
        dir.root() / "khong_co.xlsx",
    };
    for (const fs::path& p : cases) {
        SCOPED_TRACE(p.filename().string());
        auto r = read_import_rows_from_file(p);
        ASSERT_FALSE(r);
        const Error& e = r.error();
        // Some inputs hold bytes that are not UTF-8, and none of them may leak into the message or
        // the cause.
        EXPECT_TRUE(is_valid_utf8(e.message));
        EXPECT_TRUE(is_valid_utf8(e.cause));
        // The main text leads; a system error of the file itself may follow it.
        const std::string head = e.message.substr(0, 60);
        // The 60 counts bytes and may split a letter, which does no harm as the search just needs
        // one byte of 0x80 or more. Without the cast such bytes would be negative where char is
        // signed, and the comparison would fail.
        EXPECT_TRUE(std::any_of(head.begin(), head.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            << e.message;
        // The search is case sensitive and covers a path quoted in the message, so a file name
        // shown there must not contain one of these words. The cause is left out of the search.
        for (const char* english : {"error", "invalid", "unexpected", "not a", "CRC", "zip", "expected",
                                    "Error", "failed", "offset", "encrypted"})
            EXPECT_EQ(e.message.find(english), std::string::npos) << english << " in " << e.message;
    }
}

}  // namespace
}  // namespace zarem::imports
