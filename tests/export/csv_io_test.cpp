// Writing CSV lists: the escaping of one cell, the file's byte-order mark and
// CR LF line ends, and a round trip through our own import reader.
#include <fstream>

#include <gtest/gtest.h>

#include "export/csv_io.h"
#include "export/excel_test_support.h"
#include "utils/import_files.h"

namespace zarem {
namespace {

TEST(CsvIo, EscapeCell) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    };
    // Spreadsheet programs may run a cell that starts with a formula sign, so an apostrophe goes
    // in front. Quoting comes second and wraps the apostrophe too: =A1,B1 becomes "'=A1,B1". Inner
    // quotes are doubled, so a single quote character ends up as four.
    const Case cases[] = {
        {"plain text", "Máy bơm", "Máy bơm"},
        {"empty", "", ""},
        {"formula is disarmed", "=SUM(A1)", "'=SUM(A1)"},
        {"plus", "+84 909 000 111", "'+84 909 000 111"},
        {"minus", "-5", "'-5"},
        {"at sign", "@cmd", "'@cmd"},
        {"leading tab: apostrophe, then quotes", "\tx", "\"'\tx\""},
        {"leading CR", "\rx", "\"'\rx\""},
        {"comma", "Hà Nội, Việt Nam", "\"Hà Nội, Việt Nam\""},
        {"semicolon", "a;b", "\"a;b\""},
        {"inner double quote doubled", "Ống \"D90\"", "\"Ống \"\"D90\"\"\""},
        {"line feed", "dòng 1\ndòng 2", "\"dòng 1\ndòng 2\""},
        {"trailing blank", "abc ", "\"abc \""},
        {"leading blank", " abc", "\" abc\""},
        {"formula with a comma", "=A1,B1", "\"'=A1,B1\""},
        {"formula with a trailing blank", "=x ", "\"'=x \""},
        {"a quote alone", "\"", "\"\"\"\""},
        {"apostrophe already there", "'=x", "'=x"},
        {"minus inside is fine", "A-5", "A-5"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_csv_cell(c.text), c.written) << c.name;
}

TEST(CsvIo, FileTextHasBomCrLfAndRowsAsGiven) {
    // Rows are neither padded nor cut to the three headers: the empty row leaves a bare line end
    // and the fourth cell of the last row is kept.
    const std::string text =
        build_csv_text({"Mã SKU", "Tên, mô tả", "Giá"}, {{"A1", "Máy", "1000"}, {}, {"B2"}, {"C3", "x", "y", "thừa"}});
    EXPECT_EQ(text,
              "\xEF\xBB\xBF"
              "Mã SKU,\"Tên, mô tả\",Giá\r\n"
              "A1,Máy,1000\r\n"
              "\r\n"
              "B2\r\n"
              "C3,x,y,thừa\r\n");
}

TEST(CsvIo, RoundTripThroughTheImportReader) {
    test::ScratchDir dir;
    const auto path = dir / "ds" / "khach_hang.csv";
    const std::vector<std::string> headers = {"Mã", "Ghi chú", "Điện thoại"};
    const std::vector<std::vector<std::string>> rows = {
        {"=SUM(A1)", "Ống \"D90\", loại 1", "+84 909 000 111"},
        {"-5", "dòng 1\ndòng 2", "@x"},
        {"Đà Nẵng", "a;b", "0909"},
    };
    ASSERT_TRUE(write_csv_file(path, headers, rows));
    auto read = imports::read_import_rows_from_file(path);
    ASSERT_TRUE(read) << read.error().full_text();
    // One header and three rows. The line feed inside a quoted cell must not split its row in two.
    ASSERT_EQ(read->size(), 4u);
    // The first header also shows that the byte-order mark does not stick to the text. For the
    // rows below, the apostrophe added on writing has to be gone again after cleaning.
    for (std::size_t c = 0; c < headers.size(); ++c) EXPECT_EQ(imports::clean_import_cell(read->rows[0][c]), headers[c]);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            EXPECT_EQ(imports::clean_import_cell(read->rows[r + 1][c]), rows[r][c]) << r << "," << c;
}

TEST(CsvIo, ReplacesAFileWholeAndReportsAFailure) {
    test::ScratchDir dir;
    const auto path = dir / "out.csv";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the file is replaced.
    std::ofstream(path) << "an older, longer file that must not leave a tail behind\r\n";
    ASSERT_TRUE(write_csv_file(path, {"A"}, {{"1"}}));
    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // \xBF escape.
    EXPECT_EQ(content, "\xEF\xBB\xBF" "A\r\n1\r\n");
    // The target is the sole file left, so no temporary file stays beside it.
    EXPECT_EQ(dir.files(), std::vector<std::string>{"out.csv"});

    // A folder already standing at the target path makes the write fail.
    std::filesystem::create_directories(dir / "folder.csv");
    auto refused = write_csv_file(dir / "folder.csv", {"A"}, {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().full_text().find("Không thể ghi tệp CSV"), std::string::npos);
}

}  // namespace
}  // namespace zarem
