// Every number the program takes from a text goes through a reader of
// utils/field_input (a box, a cell, a pasted line) or through one of the
// named readers of utils/numbers for the program's own stored texts. This
// walks the sources and names each place that converts a text by hand, so a
// form written tomorrow with `toDouble()` fails here the day it is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "zarem_source_dir.h"

namespace zarem {
namespace {

namespace fs = std::filesystem;

// The text of a source with comments and the insides of string and
// character literals blanked, line breaks kept (so line numbers hold).
std::string code_only(const std::string& src) {
    std::string out = src;
    enum class In { Code, Line, Block, Str, Chr, Raw } in = In::Code;
    std::string raw_end;
    for (std::size_t i = 0; i < src.size(); ++i) {
        const char c = src[i];
        const char next = i + 1 < src.size() ? src[i + 1] : '\0';
        auto blank = [&](std::size_t at) {
            if (out[at] != '\n') out[at] = ' ';
        };
        switch (in) {
            case In::Code:
                if (c == '/' && next == '/') in = In::Line, blank(i);
                else if (c == '/' && next == '*') in = In::Block, blank(i);
                else if (c == 'R' && next == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(src[i - 1])))) {
                    const std::size_t open = src.find('(', i + 2);
                    if (open == std::string::npos) break;
                    raw_end = ")" + src.substr(i + 2, open - i - 2) + "\"";
                    in = In::Raw;
                    i = open;
                } else if (c == '"') in = In::Str;
                else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(src[i - 1]))))
                    in = In::Chr;  // not a digit separator (1'000)
                break;
            case In::Line:
                if (c == '\n') in = In::Code;
                else blank(i);
                break;
            case In::Block:
                if (c == '*' && next == '/') {
                    blank(i), blank(i + 1), ++i;
                    in = In::Code;
                } else blank(i);
                break;
            case In::Str:
            case In::Chr:
                if (c == '\\') {
                    blank(i);
                    if (i + 1 < src.size()) blank(++i);
                } else if ((in == In::Str && c == '"') || (in == In::Chr && c == '\'')) in = In::Code;
                else blank(i);
                break;
            case In::Raw:
                if (src.compare(i, raw_end.size(), raw_end) == 0) {
                    i += raw_end.size() - 1;
                    in = In::Code;
                } else blank(i);
                break;
        }
    }
    return out;
}

// The conversions a reader is built on. QVariant's own getters are read
// with `value<T>()`, which no text has, so a `toInt()` here is always a text.
const std::regex& raw_conversion() {
    static const std::regex re(
        R"(\b(parse_money_input|parse_number_input|parse_localized_number|parse_positive_vnd_amount|)"
        R"(parse_discount_input|from_chars|sto(i|l|ll|ul|ull|f|d|ld)|strto(d|f|ld|l|ll|ul|ull|imax|umax)|)"
        R"(ato(i|l|ll|f)|v?[sf]?scanf)\s*\(|\.\s*to(Int|UInt|Long|ULong|LongLong|ULongLong|Double|Float|Short|UShort)\s*\()");
    return re;
}

// The readers themselves, and the layer below them: src/models holds rows
// and the JSON they are stored as, can include nothing of utils, and never
// sees what a user typed.
bool is_reader_home(const fs::path& relative) {
    const std::string p = relative.generic_string();
    if (p.starts_with("models/")) return true;
    const std::string stem = relative.parent_path().generic_string() + "/" + relative.stem().string();
    return stem == "utils/field_input" || stem == "utils/numbers";
}

std::vector<std::string> raw_conversions_outside_readers() {
    const fs::path src = fs::path(ZAREM_SOURCE_DIR) / "src";
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        const fs::path relative = fs::relative(entry.path(), src);
        if (is_reader_home(relative)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string code = code_only(text);
        std::size_t line_no = 1, begin = 0;
        while (begin <= code.size()) {
            std::size_t end = code.find('\n', begin);
            if (end == std::string::npos) end = code.size();
            const std::string line = code.substr(begin, end - begin);
            std::smatch m;
            if (std::regex_search(line, m, raw_conversion()))
                found.push_back("src/" + relative.generic_string() + ":" + std::to_string(line_no) + ": " +
                                m.str(0) + "  |" + text.substr(begin, std::min<std::size_t>(end - begin, 120)));
            begin = end + 1;
            ++line_no;
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(FieldReadersOnly, NoTextIsConvertedOutsideTheReaders) {
    const std::vector<std::string> found = raw_conversions_outside_readers();
    for (const std::string& f : found)
        ADD_FAILURE() << f << "\n  read it with the field reader of its kind (utils/field_input.h), or, for the "
                             "program's own stored text, with a read_stored_* reader of utils/numbers.h";
    EXPECT_TRUE(found.empty()) << found.size() << " conversion(s) outside the readers";
}

// The scan itself: each way a conversion is written is found, and what only
// looks like one (a comment, a string, a name that contains it) is not.
TEST(FieldReadersOnly, ScanFindsEveryFormAndOnlyCode) {
    struct Case {
        const char* name;
        const char* source;
        bool flagged;
    };
    const Case cases[] = {
        {"money parser", "auto v = parse_money_input(t);", true},
        {"number parser", "auto v = parse_number_input (t);", true},
        {"localized parser", "if (parse_localized_number(t)) {}", true},
        {"positive amount", "x = parse_positive_vnd_amount(t);", true},
        {"discount", "x = parse_discount_input(t, true);", true},
        {"from_chars", "std::from_chars(a, b, v);", true},
        {"stoll", "return std::stoll(s);", true},
        {"stod", "double d = std::stod(s);", true},
        {"strtod", "double d = strtod(p, nullptr);", true},
        {"atoi", "int i = atoi(p);", true},
        {"sscanf", "sscanf(p, \"%d\", &i);", true},
        {"scanf", "std::scanf(\"%d\", &i);", true},
        {"QLocale toDouble", "double d = QLocale().toDouble(text, &ok);", true},
        {"QString toDouble", "double d = edit->text().toDouble(&ok);", true},
        {"QString toInt", "int i = s.toInt();", true},
        {"QString toLongLong", "auto i = s . toLongLong();", true},
        {"in a line comment", "int a = 0; // parse_money_input(t) was here", false},
        {"in a block comment", "/* std::stod(s) */ int a = 0;", false},
        {"in a string", "const char* s = \"toInt() and from_chars(\";", false},
        {"in a raw string", "auto s = R\"x(std::stoi(a))x\";", false},
        {"a longer name", "my_from_chars_like(a); restore_input(t);", false},
        {"QVariant value", "int i = v.value<int>();", false},
        {"digit separator then call", "constexpr long k = 1'000'000; auto v = parse_number_input(t);", true},
    };
    for (const Case& c : cases) {
        const std::string code = code_only(c.source);
        EXPECT_EQ(std::regex_search(code, raw_conversion()), c.flagged) << c.name << ": " << c.source;
    }
}

}  // namespace
}  // namespace zarem
