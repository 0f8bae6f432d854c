/*
 * Translates attribute keys into labels and typed attribute names into keys. Both directions first
 * bring text to one normal form with custom_column_key_from_label, then search the same fixed
 * alias table, of which only the leading rows may change a key. The summary, the detail rows and
 * the note rewriting all get their labels from catalog_attribute_label, so a change there shows in
 * all three, while the export text writes bare keys. Nothing here keeps state between calls;
 * callers pass in the label map.
 */
#include "models/catalog_attributes.h"

#include <QString>

#include <array>
#include <initializer_list>

#include "utils/text.h"

namespace zarem {

namespace {

// Neither member owns its characters or elements; the rows are usable because they live in a
// static table built from literals.
struct AliasRow {
    std::initializer_list<std::string_view> keys;
    std::string_view label;
};

// Only the first five rows also decide stored keys (their first key is the
// canonical one); the others only give labels, so `dien_ap` and `voltage`
// stay two keys that read alike.
const std::array<AliasRow, 17>& alias_rows() {
    // Keys are compared with normalised text, so a key not written in normal form would never
    // match. Row order matters too: a row inserted among the first five pushes another past
    // kKeyDecidingRows.
    static const std::array<AliasRow, 17> rows{{
        {{"brand", "hang", "hang_sx", "nha_san_xuat", "thuong_hieu"}, "Hãng SX"},
        {{"origin", "xuat_xu"}, "Xuất xứ"},
        {{"model", "ma_model"}, "Model"},
        {{"warranty", "bao_hanh"}, "Bảo hành"},
        {{"lead_time", "tien_do", "thoi_gian_giao"}, "Tiến độ"},
        {{"voltage", "dien_ap"}, "Điện áp"},
        {{"power", "cong_suat"}, "Công suất"},
        {{"current", "dong_dien"}, "Dòng điện"},
        {{"frequency", "tan_so"}, "Tần số"},
        {{"size", "dimension", "dimensions", "kich_thuoc"}, "Kích thước"},
        {{"weight", "trong_luong", "khoi_luong"}, "Trọng lượng"},
        {{"material", "vat_lieu", "chat_lieu"}, "Vật liệu"},
        {{"color", "colour", "mau_sac"}, "Màu sắc"},
        {{"spec", "specs", "thong_so", "thong_so_ky_thuat"}, "Thông số"},
        {{"standard", "tieu_chuan"}, "Tiêu chuẩn"},
        {{"part_no", "part_number", "ma_hang"}, "Mã hàng"},
        {{"spec_note", "quy_cach"}, "Quy cách"},
    }};
    return rows;
}
// Moving a row across this bound changes the key given to newly typed names, while items already
// saved keep their old key.
constexpr std::size_t kKeyDecidingRows = 5;

// A blank label counts as missing, so the caller goes on to its next source. The pointer refers
// into the map and lasts only as long as that entry.
const std::string* non_blank_label(const CatalogLabelMap& labels, const std::string& key) {
    auto it = labels.find(key);
    if (it == labels.end() || is_blank(it->second)) return nullptr;
    return &it->second;
}

// The key's own words: split at "_" and "-", first letter upper-cased.
std::string words_of_key(std::string_view key) {
    std::vector<std::string> pieces;
    std::string current;
    auto flush = [&] {
        std::string piece = trim_text(current);
        if (!piece.empty()) pieces.push_back(std::move(piece));
        current.clear();
    };
    // Splitting byte by byte is sound in UTF-8, where "_" and "-" never occur inside a multi-byte
    // character. "rated_voltage" becomes "Rated voltage", and doubled separators add no empty
    // words.
    for (char c : key) {
        if (c == '_' || c == '-')
            flush();
        else
            current += c;
    }
    // The last word has no separator after it and would be lost without this call.
    flush();
    if (pieces.empty()) return "Thuộc tính";
    QString first = QString::fromStdString(pieces.front());
    // Full Unicode upper-case of the first character only (a surrogate pair
    // counts as one character); "ß" may grow to two letters.
    const qsizetype head = first.at(0).isHighSurrogate() && first.size() > 1 ? 2 : 1;
    pieces.front() = (first.left(head).toUpper() + first.mid(head)).toStdString();
    std::string out;
    for (const std::string& p : pieces) {
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}

}  // namespace

CatalogLabelMap build_catalog_label_map(const std::vector<ColumnDef>& builtin,
                                        const std::vector<ColumnDef>& company_columns) {
    CatalogLabelMap map;
    for (const ColumnDef& c : builtin) map.insert_or_assign(c.key, c.label);
    // Runs second so that company labels overwrite. A blank company label overwrites as well, but
    // the lookup then skips it: "brand" with a blank label still shows as "Hãng SX" from the alias
    // table.
    for (const ColumnDef& c : company_columns) map.insert_or_assign(c.key, c.label);
    return map;
}

std::string catalog_attribute_label(std::string_view key, const CatalogLabelMap& labels) {
    const std::string trimmed = trim_text(key);
    if (trimmed.empty()) return "Thuộc tính";
    // The key as typed goes before its normal form, so a map key that is not in normal form can
    // still be found.
    if (const std::string* hit = non_blank_label(labels, trimmed)) return trim_text(*hit);
    const std::string normalised = custom_column_key_from_label(trimmed);
    if (const std::string* hit = non_blank_label(labels, normalised)) return trim_text(*hit);
    for (const AliasRow& row : alias_rows())
        for (std::string_view k : row.keys)
            if (k == normalised) return std::string(row.label);
    // Uses the trimmed key rather than the normalised one, which keeps the writer's spelling apart
    // from the first letter.
    return words_of_key(trimmed);
}

std::string catalog_attribute_summary(const CustomFieldValues& values, const CatalogLabelMap& labels) {
    std::string out;
    // Skips nothing, unlike the export text: a blank value still shows its label, and an item
    // holding both `voltage` and `dien_ap` shows "Điện áp" twice.
    for (const auto& [key, value] : values) {
        if (!out.empty()) out += " · ";
        out += catalog_attribute_label(key, labels);
        out += ": ";
        out += value;
    }
    return out;
}

namespace {
// A key as the program stores it (exactly, not a word the user typed that
// happens to normalise to one): in the label map or the alias table, or a
// stored key of several words ("rated_voltage"), which no one types.
bool is_stored_attribute_key(const std::string& key, const CatalogLabelMap& labels) {
    if (key.empty() || key != custom_column_key_from_label(key)) return false;
    // An underscore is enough even without a known label, so "rated_voltage: 24V" is rewritten to
    // "Rated voltage: 24V". A single word must be in the map or the alias table.
    if (key.find('_') != std::string::npos || labels.contains(key)) return true;
    for (const AliasRow& row : alias_rows())
        for (std::string_view k : row.keys)
            if (k == key) return true;
    return false;
}
}  // namespace

std::string attribute_note_with_labels(std::string_view note, const CatalogLabelMap& labels) {
    constexpr std::string_view kSeparator = " | ";
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = note.find(kSeparator, start);
        const std::string_view piece = note.substr(start, end == std::string_view::npos ? note.npos : end - start);
        const std::size_t colon = piece.find(':');
        // A piece without a colon gets an empty key, which is never a stored key; that keeps the
        // substr(colon) below from running with npos.
        const std::string key = colon == std::string_view::npos ? std::string() : trim_text(piece.substr(0, colon));
        if (is_stored_attribute_key(key, labels)) {
            out += catalog_attribute_label(key, labels);
            // Copies from the colon onward, so the value keeps its exact spacing and only the key
            // is replaced.
            out += piece.substr(colon);
        } else {
            out += piece;
        }
        if (end == std::string_view::npos) break;
        out += kSeparator;
        start = end + kSeparator.size();
    }
    return out;
}

std::string catalog_attribute_export_text(const CustomFieldValues& values) {
    std::string out;
    for (const auto& [key, value] : values) {
        std::string k = trim_text(key);
        std::string v = trim_text(value);
        if (k.empty() || v.empty()) continue;
        // Tests the output rather than the position, so a skipped first entry leaves no leading
        // separator.
        if (!out.empty()) out += " | ";
        out += k;
        out += ": ";
        out += v;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> catalog_attribute_detail_rows(
    const CustomFieldValues& values, const CatalogLabelMap& labels) {
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(values.size());
    for (const auto& [key, value] : values) rows.emplace_back(catalog_attribute_label(key, labels), value);
    return rows;
}

std::string catalog_attribute_key_for_name(std::string_view name) {
    const std::string normalised = custom_column_key_from_label(name);
    // With these bounds "hang_sx" gives "brand", but "dien_ap", in the sixth row, stays "dien_ap".
    for (std::size_t i = 0; i < kKeyDecidingRows; ++i) {
        const AliasRow& row = alias_rows()[i];
        for (std::string_view k : row.keys)
            if (k == normalised) return std::string(*row.keys.begin());
    }
    return normalised;
}

CustomFieldValues catalog_attributes_from_entries(const std::vector<CatalogAttributeInput>& inputs,
                                                  std::string_view free_text) {
    CustomFieldValues out;
    for (const CatalogAttributeInput& input : inputs) {
        std::string text = trim_text(input.text);
        if (!text.empty()) out.insert_or_assign(input.key, std::move(text));
    }
    std::size_t start = 0;
    while (start <= free_text.size()) {
        std::size_t comma = free_text.find(',', start);
        if (comma == std::string_view::npos) comma = free_text.size();
        const std::string_view piece = free_text.substr(start, comma - start);
        // Must advance before the continue statements below, or a piece without a colon would be
        // read forever. For the last piece comma equals the size, so start passes it and the loop
        // ends.
        start = comma + 1;
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) continue;
        std::string value = trim_text(piece.substr(colon + 1));
        // An empty typed value does not erase: "brand:" leaves the text of the brand input in
        // place.
        if (value.empty()) continue;
        const std::string name = custom_column_key_from_label(piece.substr(0, colon));
        std::string key;
        // Form inputs are asked before the alias table, so a name matching an input's key or label
        // lands under that input's own key; the first match wins.
        for (const CatalogAttributeInput& input : inputs) {
            if (input.key == name || custom_column_key_from_label(input.label) == name) {
                key = input.key;
                break;
            }
        }
        if (key.empty()) key = catalog_attribute_key_for_name(name);
        // Overwrites what the inputs gave: a brand input of "Siemens" with the free text "hang:
        // ABB" saves brand as "ABB".
        out.insert_or_assign(std::move(key), std::move(value));
    }
    return out;
}

}  // namespace zarem
