/*
 * Reads a workbook or a text file into tables of cell texts, one for each sheet with content.
 * read_import_table_file picks the reader from the extension and the first bytes. The workbook
 * path opens the zip package, indexes its entries, and loads the shared strings before the sheets,
 * because cells refer to those strings by position. Caps on entries, inflated bytes, rows, columns
 * and cell text bound the memory, and the totals for inflated bytes and cell text run across the
 * whole workbook. The text path reads the file whole and hands it to the pasted-table parser.
 */
#include "utils/import_table.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>
#include <pugixml.hpp>
#include <unzip.h>
#include <zlib.h>

#include "utils/numbers.h"
#include "utils/import_files.h"
#include "utils/pasted_table.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

namespace zarem {
namespace fs = std::filesystem;

namespace {

constexpr const char* kOldExcelMessage =
    "Định dạng Excel cũ (.xls 97-2003) chưa hỗ trợ đọc trực tiếp — vui lòng lưu lại sang "
    ".xlsx/.csv hoặc bôi đen vùng bảng trong Excel (Ctrl+C) rồi Dán trực tiếp.";

// A workbook has a few dozen entries; a central directory far beyond that is
// no workbook and would only cost memory to index.
constexpr std::uint64_t kMaxZipEntries = 200'000;

// ---------------------------------------------------------------------------
// Zip package

// Entry names stored without the UTF-8 flag use the old DOS code page.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Without the flag, bytes below 0x80 stay as they are and the rest index the table at b - 0x80,
// whose 128 entries cover 0x80 to 0xFF. The fixed part names asked for below are ASCII, so they
// match with or without the flag.
std::string decode_entry_name(std::string_view raw, bool utf8_flag) {
    if (utf8_flag) return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    for (char ch : raw) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out.push_back(ch);
        else
            append_utf8(out, kCp437High[b - 0x80]);
    }
    return out;
}

// minizip reports a short or failed read of the package as UNZ_ERRNO without
// setting errno itself, so errno would only name some earlier, unrelated
// failure; the cause says what minizip knows.
std::string unz_error_text(int code) {
    switch (code) {
        case UNZ_END_OF_LIST_OF_FILE: return "hết danh sách mục trong gói";
        case UNZ_ERRNO: return "không đọc được dữ liệu của mục (tệp bị cắt ngắn hoặc hỏng)";
        case UNZ_PARAMERROR: return "tham số không hợp lệ";
        case UNZ_BADZIPFILE: return "cấu trúc gói zip bị hỏng";
        case UNZ_INTERNALERROR: return "lỗi nội bộ khi giải nén";
        case UNZ_CRCERROR: return "sai mã kiểm tra CRC";
        default: return fmt::format("lỗi giải nén (mã {})", code);
    }
}

// Owns the minizip handle and closes it on destruction, hence no copying. The handle has one
// current entry, which read_entry moves, so entries are read one after another and a package must
// not be used from two threads at once. index_entries has to run first; before it, read_entry
// finds nothing.
class MinizipPackage final : public ZipPackage {
public:
    explicit MinizipPackage(unzFile file) : file_(file) {}
    ~MinizipPackage() override { unzClose(file_); }
    MinizipPackage(const MinizipPackage&) = delete;
    MinizipPackage& operator=(const MinizipPackage&) = delete;

    std::uint64_t inflated_bytes() const override { return inflated_; }

    // Walks the directory once and keeps the position of each entry, so that read_entry can jump
    // straight to it. The normal end of the walk is UNZ_END_OF_LIST_OF_FILE; another code after
    // the loop is a failure.
    Status index_entries() {
        unz_global_info64 info{};
        if (int rc = unzGetGlobalInfo64(file_, &info); rc != UNZ_OK) return fail(unz_error_text(rc));
        if (info.number_entry > kMaxZipEntries)
            return fail(fmt::format("gói có quá nhiều mục ({})", info.number_entry));
        int rc = unzGoToFirstFile(file_);
        // The name length in a zip directory is a 16-bit field, at most 65535, so a name fits this
        // buffer whole.
        std::vector<char> name(65536);
        while (rc == UNZ_OK) {
            unz_file_info64 fi{};
            rc = unzGetCurrentFileInfo64(file_, &fi, name.data(), name.size(), nullptr, 0, nullptr, 0);
            if (rc != UNZ_OK) return fail(unz_error_text(rc));
            unz64_file_pos pos{};
            if ((rc = unzGetFilePos64(file_, &pos)) != UNZ_OK) return fail(unz_error_text(rc));
            std::string_view raw(name.data(), std::min<std::size_t>(fi.size_filename, name.size()));
            // Bit 11 of the entry flags marks a UTF-8 name. Of two entries with the same decoded
            // name, try_emplace keeps the first.
            entries_.try_emplace(decode_entry_name(raw, (fi.flag & (1u << 11)) != 0), pos);
            rc = unzGoToNextFile(file_);
        }
        if (rc != UNZ_END_OF_LIST_OF_FILE) return fail(unz_error_text(rc));
        return {};
    }

    // nullopt: no such entry.
    Result<std::optional<std::string>> read_entry(std::string_view name) {
        auto it = entries_.find(std::string(name));
        if (it == entries_.end()) return std::optional<std::string>{};
        auto zip_fail = [&](const std::string& why) {
            return fail(fmt::format("Không thể giải nén `{}` trong tệp Excel", name), why);
        };
        if (int rc = unzGoToFilePos64(file_, &it->second); rc != UNZ_OK) return zip_fail(unz_error_text(rc));
        unz_file_info64 fi{};
        if (int rc = unzGetCurrentFileInfo64(file_, &fi, nullptr, 0, nullptr, 0, nullptr, 0); rc != UNZ_OK)
            return zip_fail(unz_error_text(rc));
        // Bit 0 marks an encrypted entry. Its bytes would reach inflate as noise, so it is refused
        // here with a cause that can be understood.
        if (fi.flag & 1u) return zip_fail("mục được mã hóa");
        // Has to come before the reserve below, which uses the declared size: a huge figure in the
        // directory is refused without allocating.
        if (fi.uncompressed_size > kXlsxMaxEntryBytes)
            return fail(fmt::format("Tệp Excel quá lớn (entry `{}` vượt giới hạn 32 MB).", name));
        if (fi.compression_method != 0 && fi.compression_method != Z_DEFLATED)
            return zip_fail(fmt::format("phương thức nén không hỗ trợ ({})", fi.compression_method));

        // Opened raw and inflated here, so that the output limit holds whatever
        // size the directory declares.
        int method = 0, level = 0;
        // The last argument asks minizip for the stored bytes as they are. This also turns off its
        // own CRC check, which is why the CRC is computed below.
        if (int rc = unzOpenCurrentFile2(file_, &method, &level, 1); rc != UNZ_OK)
            return zip_fail(unz_error_text(rc));
        struct CloseGuard {
            unzFile f;
            ~CloseGuard() { unzCloseCurrentFile(f); }
        } guard{file_};

        std::string out;
        out.reserve(static_cast<std::size_t>(fi.uncompressed_size));
        std::vector<unsigned char> in(64 * 1024);
        const std::uint64_t limit = kXlsxMaxEntryBytes;
        bool too_big = false;
        if (method == 0) {
            for (;;) {
                int n = unzReadCurrentFile(file_, in.data(), static_cast<unsigned>(in.size()));
                if (n < 0) return zip_fail(unz_error_text(n));
                if (n == 0) break;
                out.append(reinterpret_cast<const char*>(in.data()), static_cast<std::size_t>(n));
                if (out.size() > limit) {
                    too_big = true;
                    break;
                }
            }
        } else {
            z_stream zs{};
            // The negative window size tells zlib to expect bare deflate data, as a zip entry
            // holds it, without the zlib header and trailer.
            if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return zip_fail("không khởi tạo được bộ giải nén");
            struct InflateGuard {
                z_stream* z;
                ~InflateGuard() { inflateEnd(z); }
            } zguard{&zs};
            unsigned char outbuf[64 * 1024];
            bool ended = false;
            while (!ended && !too_big) {
                int n = unzReadCurrentFile(file_, in.data(), static_cast<unsigned>(in.size()));
                if (n < 0) return zip_fail(unz_error_text(n));
                // Running out of input before Z_STREAM_END means the entry is incomplete, even if
                // the bytes so far inflated without error.
                if (n == 0) return zip_fail("dữ liệu nén kết thúc đột ngột");
                zs.next_in = in.data();
                zs.avail_in = static_cast<uInt>(n);
                // One input block can fill outbuf several times, so inflate is called until it
                // wants more input. When avail_in is 0 but output was produced, another turn
                // fetches what zlib still holds. Z_BUF_ERROR then means only that no progress was
                // possible, and the outer loop reads the next block.
                while (zs.avail_in > 0 || !ended) {
                    zs.next_out = outbuf;
                    zs.avail_out = sizeof outbuf;
                    int zr = inflate(&zs, Z_NO_FLUSH);
                    if (zr != Z_OK && zr != Z_STREAM_END && zr != Z_BUF_ERROR)
                        return zip_fail(fmt::format("dữ liệu nén bị hỏng (zlib {})", zr));
                    std::size_t produced = sizeof outbuf - zs.avail_out;
                    out.append(reinterpret_cast<const char*>(outbuf), produced);
                    if (out.size() > limit) {
                        too_big = true;
                        break;
                    }
                    if (zr == Z_STREAM_END) {
                        ended = true;
                        break;
                    }
                    if (produced == 0 && zs.avail_in == 0) break;  // needs more input
                    if (zr == Z_BUF_ERROR && produced == 0) break;
                }
            }
        }
        if (too_big) return fail("Tệp Excel vượt giới hạn giải nén an toàn 32 MB.");
        // Counted per read, not per entry: reading a part twice adds its size twice. Five entries
        // of 30 MB pass the entry limit one by one, but the fifth brings the total to 150 MB and
        // is refused.
        inflated_ += out.size();
        if (inflated_ > kXlsxMaxTotalBytes) return fail("Tệp Excel vượt giới hạn giải nén an toàn (tổng 128 MB).");
        // The CRC of a zip entry covers the uncompressed bytes, so it is taken over the finished
        // text.
        uLong crc = crc32(0L, Z_NULL, 0);
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(out.data()), out.size());
        if (crc != fi.crc) return zip_fail("sai mã kiểm tra CRC");
        // parse_xml declares the text to be UTF-8, so that is established here, where the entry
        // name and the byte offset can still be reported.
        if (auto bad = first_invalid_utf8_offset(out))
            return fail(fmt::format("XML trong `{}` không đúng bảng mã UTF-8", name),
                        fmt::format("chuỗi UTF-8 sai tại byte {}", *bad));
        return std::optional<std::string>(std::move(out));
    }

private:
    unzFile file_;
    // Decoded entry name to directory position; the positions have meaning for file_ alone.
    std::unordered_map<std::string, unz64_file_pos> entries_;
    std::uint64_t inflated_ = 0;
};

// ---------------------------------------------------------------------------
// XML helpers: element names are compared without their namespace prefix.

std::string_view local_name(const char* name) {
    std::string_view s(name);
    // x:row gives row, so a workbook that prefixes its elements reads like one that does not.
    auto colon = s.rfind(':');
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

bool is_element(const pugi::xml_node& n, std::string_view name) {
    return n.type() == pugi::node_element && local_name(n.name()) == name;
}

pugi::xml_node first_child(const pugi::xml_node& n, std::string_view name) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (is_element(c, name)) return c;
    return {};
}

// Text of an element: its text children joined (CDATA included).
void append_text(std::string& out, const pugi::xml_node& n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
}

std::string text_of(const pugi::xml_node& n) {
    std::string s;
    append_text(s, n);
    return s;
}

// Calls f on every element with the local name, in document order; the
// matched elements are not searched further.
template <class F>
void for_each_element(const pugi::xml_node& root, std::string_view name, F&& f) {
    // Follows parent and sibling links instead of recursing, so deep nesting does not use up the
    // call stack. f returns true to go on and false to stop the whole walk.
    pugi::xml_node n = root.first_child();
    while (n) {
        bool descend = true;
        if (n.type() == pugi::node_element && local_name(n.name()) == name) {
            if (!f(n)) return;
            descend = false;
        }
        if (descend && n.first_child()) {
            n = n.first_child();
            continue;
        }
        // Climbs to the nearest ancestor that has a further sibling. The test against root keeps
        // the walk inside its subtree; without it, a search below one cell's is element would run
        // on into the cells after it.
        while (n && !n.next_sibling()) {
            n = n.parent();
            if (n == root) return;
        }
        if (n) n = n.next_sibling();
    }
}

// Parses in place: pugixml rewrites text and the nodes point into it, so text must stay alive and
// untouched for as long as doc is used. An error carries the given message, with the byte offset
// as its cause.
Result<pugi::xml_document*> parse_xml(pugi::xml_document& doc, std::string& text, const std::string& message) {
    // Whitespace-only text elements are kept when alone: a rich-text run of one
    // blank separates two words. No DTD is read and no entity but the five
    // predefined ones is expanded.
    pugi::xml_parse_result r =
        doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                                pugi::encoding_utf8);
    if (!r) return fail(message, fmt::format("XML sai cấu trúc tại byte {} ({})", r.offset, r.description()));
    return &doc;
}

// ---------------------------------------------------------------------------
// Workbook reading

std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    return read_stored_unsigned(s);
}

// Column of a cell reference such as "BC12": the letters as a bijective
// base-26 number, minus one. None without letters or on overflow.
std::optional<std::uint64_t> column_from_reference(std::string_view ref) {
    // For BC12, B gives 2, C gives 2 * 26 + 3 = 55, the digit ends the loop, and the result is 54,
    // counted from 0. v is at least 1 after a letter, so the final minus one cannot wrap.
    std::uint64_t v = 0;
    std::size_t i = 0;
    for (; i < ref.size(); ++i) {
        char c = ref[i];
        unsigned d;
        if (c >= 'A' && c <= 'Z')
            d = static_cast<unsigned>(c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            d = static_cast<unsigned>(c - 'a' + 1);
        else
            break;
        // Tested before multiplying: v * 26 + d fits in 64 bits exactly when v is at most
        // (UINT64_MAX - d) / 26.
        if (v > (UINT64_MAX - d) / 26) return std::nullopt;
        v = v * 26 + d;
    }
    if (i == 0) return std::nullopt;
    return v - 1;
}

std::string single_line(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return trim_text(text);
}

std::string relationship_path(std::string_view target) {
    std::string t = trim_text(target);
    for (char& c : t)
        if (c == '\\') c = '/';
    if (t.starts_with('/')) return t.substr(1);
    if (t.starts_with("xl/")) return t;
    std::string_view rest(t);
    while (rest.starts_with("./")) rest.remove_prefix(2);
    return "xl/" + std::string(rest);
}

struct SheetRef {
    std::string name;
    std::string path;
};

Result<std::vector<std::string>> read_shared_strings(ZipPackage& pkg) {
    std::vector<std::string> strings;
    auto text = ZTRY(read_zip_entry_text(pkg, "xl/sharedStrings.xml"));
    // A workbook may lack this part, for instance when it holds numbers alone. A cell that still
    // refers to a shared string then reads as blank.
    if (!text) return strings;
    pugi::xml_document doc;
    ZTRY(parse_xml(doc, *text, "Không thể phân tích xl/sharedStrings.xml"));
    bool too_many = false;
    for_each_element(doc, "si", [&](const pugi::xml_node& si) {
        if (strings.size() >= kXlsxMaxSharedStrings) {
            too_many = true;
            return false;
        }
        std::string s;
        // Takes the direct t children and those inside r runs, so two runs holding "Red" and "
        // shirt" join into "Red shirt". Text below other children, such as phonetic guides, is
        // left out.
        for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
            if (is_element(c, "t")) {
                append_text(s, c);
            } else if (is_element(c, "r")) {
                for (pugi::xml_node t = c.first_child(); t; t = t.next_sibling())
                    if (is_element(t, "t")) append_text(s, t);
            }
        }
        // Stored even when empty: cells refer to strings by position, and skipping one would shift
        // those after it.
        strings.push_back(std::move(s));
        return true;
    });
    if (too_many)
        return fail("Tệp Excel có quá nhiều chuỗi văn bản (vượt giới hạn 1.000.000 chuỗi dùng chung).");
    return strings;
}

Result<std::vector<SheetRef>> read_sheet_list(ZipPackage& pkg) {
    auto workbook = ZTRY(read_zip_entry_text(pkg, "xl/workbook.xml"));
    if (!workbook) return fail("Tệp .xlsx thiếu xl/workbook.xml");

    std::unordered_map<std::string, std::string> rels;
    if (auto rel_text = ZTRY(read_zip_entry_text(pkg, "xl/_rels/workbook.xml.rels"))) {
        pugi::xml_document rdoc;
        // A damaged relationships part only costs the sheets their own paths.
        if (parse_xml(rdoc, *rel_text, {})) {
            for_each_element(rdoc, "Relationship", [&](const pugi::xml_node& r) {
                pugi::xml_attribute id = r.attribute("Id"), target = r.attribute("Target");
                if (id && target) rels[id.value()] = relationship_path(target.value());
                return true;
            });
        }
    }

    pugi::xml_document doc;
    ZTRY(parse_xml(doc, *workbook, "Không thể phân tích xl/workbook.xml"));
    std::vector<SheetRef> sheets;
    for_each_element(doc, "sheet", [&](const pugi::xml_node& sheet) {
        std::size_t n = sheets.size() + 1;
        SheetRef ref;
        pugi::xml_attribute name = sheet.attribute("name");
        ref.name = name ? trim_text(name.value()) : fmt::format("Sheet{}", n);
        // The conventional name, sheet1.xml for the first sheet, stands until the relationship id
        // below leads to another path. It remains in use when the id is missing or unknown.
        ref.path = fmt::format("xl/worksheets/sheet{}.xml", n);
        for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
            // The attribute is usually written r:id, and comparing local names accepts another
            // prefix as well. sheetId does not match, since the whole local name is compared.
            if (local_name(a.name()) != "id") continue;
            if (auto it = rels.find(a.value()); it != rels.end()) ref.path = it->second;
            break;
        }
        sheets.push_back(std::move(ref));
        return sheets.size() < kXlsxMaxSheets;
    });
    return sheets;
}

// The first `max_chars` characters of a UTF-8 text, never cutting one apart.
std::string_view first_chars(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. For "aéb" and a
        // limit of 2, the count stands at 2 when b is reached at byte 3, so the first three bytes
        // are returned.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == max_chars) return text.substr(0, i);
    }
    return text;
}

// The t attribute decides how the value is read: a shared string index, inline text, plain text, a
// boolean, or else a number. A malformed or out-of-range index gives a blank cell and does not
// fail the import.
std::string cell_text(const pugi::xml_node& c, const std::vector<std::string>& shared) {
    std::string_view type = c.attribute("t").value();
    pugi::xml_node v = first_child(c, "v");
    if (type == "s") {
        if (!v) return {};
        auto index = parse_unsigned(trim_text(text_of(v)));
        if (!index || *index >= shared.size()) return {};
        // One shared string may be referred to by every cell of the sheet:
        // each cell copies at most a cell's worth of it.
        return std::string(first_chars(shared[static_cast<std::size_t>(*index)], kXlsxMaxCellChars));
    }
    if (type == "inlineStr") {
        pugi::xml_node is = first_child(c, "is");
        std::string s;
        // Searches below the is element at any depth, so the pieces of rich text are joined in
        // document order.
        if (is) for_each_element(is, "t", [&](const pugi::xml_node& t) {
                append_text(s, t);
                return true;
            });
        return s;
    }
    if (type == "str" || type == "e") return v ? text_of(v) : std::string();
    if (type == "b") return (v && trim_text(text_of(v)) == "1") ? "TRUE" : "FALSE";
    return v ? normalize_number_cell_text(text_of(v)) : std::string();
}

// In a sheet whose row numbers ascend, rows[i] is spreadsheet row i + 1: gaps are kept as empty
// vectors and trailing empty rows are removed. row_limit_reached leaves the rows usable but
// possibly incomplete, while text_limit_reached makes read_xlsx_sheets fail.
struct SheetRows {
    std::vector<std::vector<std::string>> rows;
    bool row_limit_reached = false;
    bool text_limit_reached = false;
};

// `text_bytes` counts the cell text of the whole workbook, sheet after sheet.
SheetRows read_sheet_rows(const pugi::xml_document& doc, const std::vector<std::string>& shared,
                          std::uint64_t& text_bytes) {
    SheetRows out;
    auto& rows = out.rows;
    std::size_t row_elements = 0;
    for_each_element(doc, "row", [&](const pugi::xml_node& row_el) {
        // Counts row elements, not rows kept, so a sheet full of blank row elements is bounded as
        // well.
        if (++row_elements > kXlsxMaxRows) {
            // Nothing further is read, so nothing can be said of what follows.
            out.row_limit_reached = true;
            return false;
        }
        std::vector<std::string> row;
        // The column for the next cell without a reference. After a cell marked C1 it is 3, so an
        // unmarked cell lands in column D.
        std::uint64_t counter = 0;
        for (pugi::xml_node c = row_el.first_child(); c; c = c.next_sibling()) {
            if (!is_element(c, "c")) continue;
            std::uint64_t col = counter;
            if (pugi::xml_attribute r = c.attribute("r"))
                if (auto parsed = column_from_reference(r.value())) col = *parsed;
            counter = col + 1;
            // Skipped before its text is built, so a cell past the column cap adds nothing to
            // text_bytes.
            if (col >= kXlsxMaxColumns) continue;
            std::string text = cell_text(c, shared);
            // A text has at least as many bytes as characters, so the characters need counting
            // only when the byte count exceeds the cap.
            if (text.size() > kXlsxMaxCellChars) text.resize(first_chars(text, kXlsxMaxCellChars).size());
            text = single_line(std::move(text));
            text_bytes += text.size();
            if (text_bytes > kImportMaxTextBytes) {
                out.text_limit_reached = true;
                return false;
            }
            auto idx = static_cast<std::size_t>(col);
            // Columns left out of the XML become empty strings: A1 and D1 alone give a row of four
            // cells. If two cells name the same column, the later text replaces the earlier.
            if (row.size() <= idx) row.resize(idx + 1);
            row[idx] = std::move(text);
        }
        while (!row.empty() && row.back().empty()) row.pop_back();
        if (pugi::xml_attribute r = row_el.attribute("r")) {
            auto number = parse_unsigned(trim_text(r.value()));
            // A row numbered beyond the cap belongs past the last row kept;
            // put at the current end it would pass for an earlier row.
            if (number && *number > kXlsxMaxRows) {
                if (!row.empty()) out.row_limit_reached = true;
                return true;
            }
            // Pads up to the row's own number: number 5 with two rows held resizes to 4, and the
            // push below puts the row at index 4. A row without a number, or with one already
            // passed, goes to the current end. The test above keeps this resize within
            // kXlsxMaxRows.
            if (number && *number >= 1 && rows.size() < *number - 1)
                rows.resize(static_cast<std::size_t>(*number - 1));
        }
        if (rows.size() < kXlsxMaxRows)
            rows.push_back(std::move(row));
        else if (!row.empty())
            out.row_limit_reached = true;
        return true;
    });
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    // Reaching the cap exactly sets the flag too.
    if (rows.size() >= kXlsxMaxRows) out.row_limit_reached = true;
    return out;
}

std::string lowered_extension(const fs::path& path) {
    fs::path ext = path.filename().extension();  // ".csv"; empty for ".hidden" and "name"
    std::string e = ext.string();
    if (e.empty()) return {};
    e.erase(0, 1);
    if (!is_valid_utf8(e)) return {};
    return ascii_lower(trim_text(e));
}

Result<std::vector<ImportTable>> read_text_table(const fs::path& path) {
    // Refused by its size before a byte is read: a text file is read whole.
    std::error_code size_error;
    const auto declared = fs::file_size(path, size_error);
    if (!size_error && declared > imports::kCsvMaxBytes) return fail(imports::kCsvTooLargeMessage);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(fmt::format("Không thể đọc tệp {}", path.string()), std::strerror(errno));
    std::string bytes;
    if (!size_error) bytes.reserve(static_cast<std::size_t>(declared));
    char buf[64 * 1024];
    std::size_t n;
    bool too_large = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.append(buf, n);
        // A file that grew since its size was read (or has none: a pipe)
        // is held to the same limit as it is read.
        if (bytes.size() > imports::kCsvMaxBytes) {
            too_large = true;
            break;
        }
    }
    bool failed = !too_large && std::ferror(f) != 0;
    int err = errno;
    std::fclose(f);
    if (too_large) return fail(imports::kCsvTooLargeMessage);
    if (failed) return fail(fmt::format("Không thể đọc tệp {}", path.string()), std::strerror(err));

    // Unlike decode_csv_bytes, this path does not refuse a file for its encoding; the bytes go
    // through utf8_lossy. body is a view into text, which therefore has to outlive the parsing.
    std::string text = utf8_lossy(bytes);
    std::string_view body(text);
    while (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    ImportTable table;
    if (auto declared = csv_separator_line(body))
        table = parse_table_text_with_separator(body.substr(declared->data_start), declared->separator);
    else
        table = parse_pasted_table_text(body);

    // The table is named after the file: stock.csv gives stock. A stem that is not UTF-8 becomes
    // CSV, and a blank one leaves the name the parser set.
    std::string stem = path.filename().empty() ? std::string("CSV") : path.stem().string();
    if (!is_valid_utf8(stem)) stem = "CSV";
    stem = trim_text(stem);
    if (!stem.empty()) table.source_name = stem;
    return std::vector<ImportTable>{std::move(table)};
}

}  // namespace

// ---------------------------------------------------------------------------

Result<std::unique_ptr<ZipPackage>> open_zip_package(const fs::path& path) {
    unzFile f = unzOpen64(path.c_str());
    if (!f) return fail("không phải gói zip (không tìm thấy thư mục trung tâm)");
    // The package takes over the handle before indexing, so that a failure in index_entries closes
    // it on return.
    auto pkg = std::make_unique<MinizipPackage>(f);
    ZTRY(pkg->index_entries());
    return std::unique_ptr<ZipPackage>(std::move(pkg));
}

Result<std::optional<std::string>> read_zip_entry_text(ZipPackage& package, std::string_view name) {
    // Requires a package made by open_zip_package, which creates a MinizipPackage; with another
    // subclass this unchecked cast would be undefined behaviour.
    return static_cast<MinizipPackage&>(package).read_entry(name);
}

Result<std::vector<ImportTable>> read_xlsx_sheets(const fs::path& path) {
    // unzOpen64 returns null without a reason. Opening the file first separates one that is
    // missing or unreadable, reported with its errno text, from one that is no zip package.
    if (std::FILE* probe = std::fopen(path.c_str(), "rb"))
        std::fclose(probe);
    else
        return fail(fmt::format("Không thể mở tệp Excel {}", path.string()), std::strerror(errno));
    auto opened = open_zip_package(path);
    if (!opened)
        return fail(fmt::format("Tệp `{}` không phải tệp .xlsx hợp lệ", path.string()), opened.error().message);
    ZipPackage& pkg = **opened;

    std::vector<std::string> shared = ZTRY(read_shared_strings(pkg));
    std::vector<SheetRef> sheets = ZTRY(read_sheet_list(pkg));
    std::vector<ImportTable> tables;
    std::uint64_t text_bytes = 0;
    for (const auto& sheet : sheets) {
        auto text = ZTRY(read_zip_entry_text(pkg, sheet.path));
        // A listed sheet whose entry is absent is passed over, whereas broken XML in a sheet fails
        // the whole read.
        if (!text) continue;
        pugi::xml_document doc;
        ZTRY(parse_xml(doc, *text, "Không thể phân tích worksheet XML"));
        SheetRows read = read_sheet_rows(doc, shared, text_bytes);
        if (read.text_limit_reached) return fail(kXlsxTooMuchTextMessage);
        if (read.rows.empty()) continue;
        // The flag travels with the table instead of failing here, which leaves the decision to
        // the caller: read_rows refuses the sheet it picked if the flag is set.
        tables.push_back(ImportTable{sheet.name, std::move(read.rows), read.row_limit_reached});
    }
    // read_rows compares this text with its own copy to recognise an empty workbook, so the two
    // must stay identical.
    if (tables.empty()) return fail("Tệp Excel không có dữ liệu ở bất kỳ trang tính (Sheet) nào.");
    return tables;
}

// A tab right after "sep=" is the separator itself, so the line is trimmed
// only at its start before the check.
std::optional<CsvSeparatorLine> csv_separator_line(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    std::size_t start = 0;
    // decode_utf8_at advances pos, so at keeps where the current character began. For a line of
    // blanks start reaches the end of the line, and the length test below rejects it.
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t at = pos;
        if (!is_unicode_space(decode_utf8_at(line, pos))) {
            start = at;
            break;
        }
        start = pos;
    }
    line.remove_prefix(start);
    if (line.size() < 5 || !equals_ignore_ascii_case(line.substr(0, 4), "sep=")) return std::nullopt;
    const char sep = line[4];
    if (sep != '\t' && sep != ',' && sep != ';') return std::nullopt;
    // Text after the separator makes this an ordinary data line: sep=; matches, sep=;x does not.
    if (!is_blank(line.substr(5))) return std::nullopt;
    if (end == std::string_view::npos) return CsvSeparatorLine{sep, text.size()};
    std::size_t next = end + 1;
    // CR LF is one break: with sep=; followed by CR LF, end is 5 and the data starts at 7.
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    return CsvSeparatorLine{sep, next};
}

Result<std::vector<ImportTable>> read_import_table_file(const fs::path& path) {
    std::string ext = lowered_extension(path);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(fmt::format("Không thể mở tệp {}", path.string()), std::strerror(errno));
    unsigned char head[4] = {};
    std::size_t got = std::fread(head, 1, 4, f);
    // A failed read counts as a short file, and the extension alone then picks the reader.
    if (std::ferror(f)) got = 0;
    std::fclose(f);

    enum class Reader { OldExcel, Workbook, Text } reader;
    if (got < 4) {
        reader = ext == "xls"                     ? Reader::OldExcel
                 : (ext == "xlsx" || ext == "xlsm") ? Reader::Workbook
                                                    : Reader::Text;
    } else {
        static constexpr unsigned char ole[4] = {0xD0, 0xCF, 0x11, 0xE0};
        static constexpr unsigned char zip[4] = {0x50, 0x4B, 0x03, 0x04};
        // The order matters: the old format is tested first, so an old workbook renamed to .xlsx
        // gets the message about its format instead of a zip error. A zip signature under another
        // name, such as .csv, still selects the workbook reader.
        if (ext == "xls" || std::memcmp(head, ole, 4) == 0)
            reader = Reader::OldExcel;
        else if (ext == "xlsx" || std::memcmp(head, zip, 4) == 0 || ext == "xlsm")
            reader = Reader::Workbook;
        else
            reader = Reader::Text;
    }
    switch (reader) {
        case Reader::OldExcel: return fail(kOldExcelMessage);
        case Reader::Workbook: return read_xlsx_sheets(path);
        case Reader::Text: break;
    }
    return read_text_table(path);
}

std::string normalize_number_cell_text(std::string_view raw) {
    std::string text = trim_text(raw);
    if (text.empty()) return text;
    std::string_view s(text);
    // +5 is read as 5, while +-5 keeps both signs for the number reader to judge. Text that is no
    // number is returned trimmed, with its plus sign.
    if (s.size() > 1 && s[0] == '+' && s[1] != '+' && s[1] != '-') s.remove_prefix(1);
    // The number the workbook stores in its cell, in C notation.
    const std::optional<double> stored = read_stored_number(s);
    if (!stored) return text;
    const double value = *stored;

    // A value within 1e-9 of a whole number is written without decimals, which absorbs binary
    // rounding noise: 2.9999999999 gives 3. The bound 9e15 lies below 2^53, up to which a double
    // holds whole numbers exactly.
    double r = std::round(value);
    if (std::fabs(r) < 9e15 && std::fabs(value - r) < 1e-9)
        return fmt::format("{}", static_cast<long long>(r));

    // The largest double has 309 digits before the point, so sign, point and six decimals still
    // fit.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.6f", value);  // correctly rounded, exact ties to even
    // 2.500000 is stripped to 2.5. The format writes a decimal point, and that stops the zeros of
    // the whole part from being stripped as well.
    std::string out(buf);
    while (!out.empty() && out.back() == '0') out.pop_back();
    while (!out.empty() && out.back() == '.') out.pop_back();

    // 1.234 would read back as 1234 under the thousands rule; 1.2340 cannot.
    if (auto dot = out.find('.'); dot != std::string::npos) {
        std::string_view whole(out.data(), dot);
        std::string_view frac(out.data() + dot + 1, out.size() - dot - 1);
        if (whole.starts_with('-')) whole.remove_prefix(1);
        // Applies to exactly three decimals after one to three whole digits that do not start with
        // 0. 0.125 and 1234.567 stay as they are, since neither has the shape of a grouped
        // thousand.
        if (frac.size() == 3 && !whole.empty() && whole.size() <= 3 && whole[0] != '0') out.push_back('0');
    }
    return out;
}

// The reverse of column_from_reference, counted from 0. For 54, 54 % 26 = 2 gives C, then 54 / 26
// - 1 = 1 gives B, and reversing yields BC. The minus one is needed because the letters have no
// zero digit: 26 gives AA, where plain base 26 would give BA.
std::string spreadsheet_column_letters(std::uint64_t index) {
    std::string s;
    std::uint64_t x = index;
    for (;;) {
        s.push_back(static_cast<char>('A' + x % 26));
        if (x < 26) break;
        x = x / 26 - 1;
    }
    return {s.rbegin(), s.rend()};
}

}  // namespace zarem
