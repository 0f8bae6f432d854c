/*
 * Reads and writes the lists kept as JSON text: column definitions, customer contacts, goods
 * receipt lines and vendor quote options. A strict parse builds a document, then one generic
 * decoder walks it using a per-type field table, and the first fault ends the read with a message
 * naming its position. Readers that return a Result pass that fault on, while the tolerant ones
 * turn it into an empty list. Receipt lines first try a hand-written scanner that must agree with
 * the strict decoder or give up. The writers emit keys in the same order as the field tables, so
 * names and order here are the stored format.
 */
#include "models/json_columns.h"

#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <set>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "models/json_strict.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

namespace zarem {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// ---------------------------------------------------------------------------
// Record decoding

// Where a list being decoded came from: the texts of its faults name the
// column and the line and column of the value at fault.
struct ListSource {
    std::string_view column;  // in the user's words
    // The column's text, already read as valid JSON; empty for a value given
    // already parsed (whose faults are never shown), where every position is
    // the first.
    std::string_view text;
    JsonTextPosition at(const JsonPath& path) const { return json_position_of(text, path); }
};

// Marks an integer field that may also be null. Being its own type in the variant, it selects the
// visitor overload that accepts null, while a plain int64 pointer refuses it.
struct OptionalI64 {
    std::optional<std::int64_t>* target;
};
using FieldTarget = std::variant<std::string*, bool*, std::int64_t*, OptionalI64, double*>;

// `target` points into the record being filled, so a FieldRef is valid only while that record
// stays alive and in place.
struct FieldRef {
    std::string_view name;
    bool required;
    FieldTarget target;
};

// The value of field `f` in element `element`: under its key in an object,
// or at `slot` in the positional form.
Status read_field(const FieldRef& f, const json& v, const ListSource& src, std::size_t element,
                  std::optional<std::size_t> slot) {
    // Holds references to the arguments of read_field, so it must not outlive the std::visit call
    // at the end. Each overload checks the JSON type before it writes, which leaves the target
    // unchanged on a fault.
    struct Visitor {
        const FieldRef& f;
        const json& v;
        const ListSource& src;
        std::size_t element;
        std::optional<std::size_t> slot;

        // Built only for a fault: a sound list is read without it.
        JsonTextPosition at() const {
            // For the third value of element 4 in positional form the path is 4, 2. In object form
            // it is 4 and the field's name, with 0 meaning the first occurrence of that key.
            if (slot) return src.at(JsonPath{element, *slot});
            return src.at(JsonPath{element, JsonKeyStep{std::string(f.name), 0}});
        }
        Status type_error(std::string_view expected) const {
            return fail(json_type_error(f.name, v, expected, at(), src.column));
        }
        Status read_i64(std::int64_t& out, std::string_view expected) const {
            // nlohmann's parser stores non-negative integers as unsigned, and is_number_integer is
            // true for those too, so this branch must come first. Otherwise 9223372036854775808,
            // one above the int64 maximum, would be converted without a range check instead of
            // reported.
            if (v.is_number_unsigned()) {
                const auto u = v.get<std::uint64_t>();
                if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return fail(json_range_error(f.name, v, expected, at(), src.column));
                out = static_cast<std::int64_t>(u);
                return {};
            }
            // 1.0 is a number of another kind, not an integer written oddly.
            if (!v.is_number_integer()) return type_error(expected);
            out = v.get<std::int64_t>();
            return {};
        }
        Status operator()(std::string* s) const {
            if (!v.is_string()) return type_error(kJsonExpectText);
            *s = v.get<std::string>();
            return {};
        }
        Status operator()(bool* b) const {
            if (!v.is_boolean()) return type_error(kJsonExpectBoolean);
            *b = v.get<bool>();
            return {};
        }
        Status operator()(std::int64_t* i) const { return read_i64(*i, kJsonExpectInt64); }
        Status operator()(OptionalI64 o) const {
            // An explicit null clears the value, the same result as leaving the key out of a fresh
            // record.
            if (v.is_null()) {
                *o.target = std::nullopt;
                return {};
            }
            std::int64_t i = 0;
            ZTRY(read_i64(i, kJsonExpectInt64OrNull));
            *o.target = i;
            return {};
        }
        Status operator()(double* d) const {
            // Integers count as numbers here, so 5 is read as 5.0; a quoted "5" is still a type
            // error.
            if (!v.is_number()) return type_error(kJsonExpectNumber);
            *d = v.get<double>();
            return {};
        }
    };
    return std::visit(Visitor{f, v, src, element, slot}, f.target);
}

// Maps a record type to its column title and field table. The primary template has no definition,
// so decoding a type without a specialisation fails to compile. The order of `fields` is also the
// order of values in the positional form, so moving an entry changes how stored arrays are read.
template <class T>
struct RecordSpec;

// All three fields are required, so the positional form needs exactly three values, as in
// ["brand", "Hãng SX", true].
template <>
struct RecordSpec<ColumnDef> {
    static constexpr std::string_view column = "cấu hình cột";
    static std::array<FieldRef, 3> fields(ColumnDef& r) {
        return {{{"key", true, &r.key}, {"label", true, &r.label},
                 {"visible_in_export", true, &r.visible_in_export}}};
    }
};

// Nothing is required: {} and [] both decode to a contact whose fields keep their initial values.
template <>
struct RecordSpec<CustomerContact> {
    static constexpr std::string_view column = "danh sách người liên hệ";
    static std::array<FieldRef, 4> fields(CustomerContact& r) {
        return {{{"name", false, &r.name}, {"role_title", false, &r.role_title},
                 {"phone", false, &r.phone}, {"email", false, &r.email}}};
    }
};

// Only po_item_id is required, so [7] is a complete positional line. Names, types and the required
// flag must stay in step with ReceiptLinesFastReader, which repeats them by hand; a field added
// here alone would be skipped there as unknown.
template <>
struct RecordSpec<GoodsReceiptLineSnapshot> {
    static constexpr std::string_view column = "dòng phiếu nhập kho";
    static std::array<FieldRef, 9> fields(GoodsReceiptLineSnapshot& r) {
        return {{{"po_item_id", true, &r.po_item_id},
                 {"catalog_item_id", false, OptionalI64{&r.catalog_item_id}},
                 {"sku", false, &r.sku},
                 {"item_name", false, &r.item_name},
                 {"unit", false, &r.unit},
                 {"received_qty", false, &r.received_qty},
                 {"rejected_qty", false, &r.rejected_qty},
                 {"unit_cost", false, &r.unit_cost},
                 {"line_value", false, &r.line_value}}};
    }
};

// Nothing is required, and supplier_id may be null for an option without a linked supplier id.
template <>
struct RecordSpec<VendorQuoteOption> {
    static constexpr std::string_view column = "báo giá của nhà cung cấp";
    static std::array<FieldRef, 6> fields(VendorQuoteOption& r) {
        return {{{"supplier_id", false, OptionalI64{&r.supplier_id}},
                 {"supplier_name", false, &r.supplier_name},
                 {"unit_cost", false, &r.unit_cost},
                 {"lead_time", false, &r.lead_time},
                 {"quote_ref", false, &r.quote_ref},
                 {"note", false, &r.note}}};
    }
};

// Element `index` of the list.
template <class T>
Result<T> decode_record(const json& v, std::size_t index, const std::set<std::string>* duplicated,
                        const ListSource& src) {
    // The record must exist before its field table, because the table holds pointers into it.
    // Fields not found in the JSON keep the values set here.
    T record{};
    auto fields = RecordSpec<T>::fields(record);
    if (v.is_object()) {
        std::array<bool, std::tuple_size_v<decltype(fields)>> seen{};
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const FieldRef& f = fields[i];
            // A parsed JSON object holds one value per key, so a repeat cannot be seen in `v` and
            // must come from the set gathered while parsing. Only names in the field table are
            // looked up; a repeated unknown key is not refused here.
            if (duplicated && duplicated->contains(std::string(f.name))) {
                // Occurrences count from 0, so 1 points the message at the second, offending key.
                const JsonPath second{index, JsonKeyStep{std::string(f.name), 1}};
                return fail(json_duplicate_field_error(f.name, src.at(second), src.column));
            }
            auto it = v.find(f.name);
            if (it == v.end()) continue;
            ZTRY(read_field(f, *it, src, index, std::nullopt));
            seen[i] = true;
        }
        // Runs after all present fields were read, so a wrong type is reported before a missing
        // field: a column definition of {"label": 5} fails on the type of label, not on the absent
        // key.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].required && !seen[i])
                return fail(json_missing_field_error(fields[i].name, src.at({index}), src.column));
        return record;
    }
    if (v.is_array()) {
        // The positional form: values in field order, trailing optional
        // fields may be left out.
        if (v.size() > fields.size())
            return fail(json_too_many_values_error(index, v.size(), fields.size(), src.at({index}), src.column));
        // Values are matched by index: a receipt line with three values fills po_item_id,
        // catalog_item_id and sku and leaves the rest at their initial values. An empty array
        // fails at the first required field.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i < v.size()) {
                ZTRY(read_field(fields[i], v[i], src, index, i));
            } else if (fields[i].required) {
                return fail(json_missing_field_error(fields[i].name, src.at({index}), src.column));
            }
        }
        return record;
    }
    // Reached by a text, number, boolean or null standing where a record is expected.
    return fail(json_element_error(index, v, kJsonExpectObjectOrArray, src.at({index}), src.column));
}

// Decodes all elements or none: the first bad one ends the read, so no caller receives a partial
// list. `duplicated` maps an element's index to its repeated keys and may be null when the value
// was parsed elsewhere.
template <class T>
Result<std::vector<T>> decode_list(const json& root, const std::map<std::size_t, std::set<std::string>>* duplicated,
                                   const ListSource& src) {
    if (!root.is_array()) return fail(json_top_level_error(root, kJsonExpectArray, src.at({}), src.column));
    std::vector<T> out;
    out.reserve(root.size());
    for (std::size_t i = 0; i < root.size(); ++i) {
        const std::set<std::string>* dups = nullptr;
        if (duplicated) {
            // Elements without repeated keys have no entry, and `dups` then stays null, which
            // decode_record takes as nothing to check.
            auto it = duplicated->find(i);
            if (it != duplicated->end()) dups = &it->second;
        }
        out.push_back(ZTRY(decode_record<T>(root[i], i, dups, src)));
    }
    return out;
}

// The view in ListSource and the duplicate map in `doc` are used only during this call; the
// records returned own their data.
template <class T>
Result<std::vector<T>> parse_list(std::string_view text) {
    StrictJsonDocument doc = ZTRY(parse_strict_json(text, RecordSpec<T>::column));
    return decode_list<T>(doc.root, &doc.duplicated_element_keys, ListSource{RecordSpec<T>::column, text});
}

// The tolerant readers: blank or "[]" is no list, and any problem at all is
// no list either, so a damaged column never stops a dialog.
template <class T>
std::vector<T> parse_list_or_empty(std::string_view text) {
    std::string trimmed = trim_text(text);
    // Skips the parser for the two usual empty forms. Without the first test an empty text would
    // still end as an empty list, but by way of a failed parse.
    if (trimmed.empty() || trimmed == "[]") return {};
    auto parsed = parse_list<T>(trimmed);
    if (!parsed) return {};
    return std::move(*parsed);
}

// ---------------------------------------------------------------------------
// Receipt lines in the form this program writes them

// The payables and the receipt screens read the lines of every goods receipt;
// building nlohmann's document for each one cost several times the query.
// This reader takes the common case alone: a list of objects whose keys and
// texts carry no escapes, each value of the type its field wants. It answers
// only when it is sure the strict reader would accept the text and give the
// same records; on anything else it gives up, and the strict reader decides
// (with its own message when it refuses).
class ReceiptLinesFastReader {
public:
    // Keeps a view, so the text must outlive the reader. An instance serves one read() only, since
    // the position is never set back to the start.
    explicit ReceiptLinesFastReader(std::string_view text) : t_(text) {}

    std::optional<std::vector<GoodsReceiptLineSnapshot>> read() {
        // Outside strings only ASCII is valid JSON, so one check of the
        // whole text covers the texts' UTF-8.
        if (!is_valid_utf8(t_)) return std::nullopt;
        std::vector<GoodsReceiptLineSnapshot> out;
        ws();
        if (!eat('[')) return std::nullopt;
        ws();
        // An immediate ']' is the empty list. Inside the loop a comma must be followed by another
        // '{', so a trailing comma as in [{...},] gives up.
        if (!eat(']')) {
            while (true) {
                ws();
                if (!eat('{')) return std::nullopt;  // the positional form goes the long way
                GoodsReceiptLineSnapshot line;
                if (!object(line)) return std::nullopt;
                out.push_back(std::move(line));
                ws();
                if (eat(',')) continue;
                if (eat(']')) break;
                return std::nullopt;
            }
        }
        ws();
        // Anything but whitespace after the closing bracket makes the text doubtful, so the strict
        // reader gets it.
        if (pos_ != t_.size()) return std::nullopt;
        return out;
    }

private:
    // The values serve twice: as indexes into kNames, whose order must match, and as bit positions
    // in the `seen` mask of object(). kOther must stay last, after the nine real fields.
    enum Field : unsigned {
        kPoItem, kCatalogItem, kSku, kItemName, kUnit, kReceived, kRejected, kUnitCost, kLineValue, kOther
    };

    static Field field_of(std::string_view key) {
        static constexpr std::array<std::string_view, 9> kNames = {
            "po_item_id", "catalog_item_id", "sku", "item_name", "unit",
            "received_qty", "rejected_qty", "unit_cost", "line_value"};
        for (unsigned i = 0; i < kNames.size(); ++i)
            if (kNames[i] == key) return static_cast<Field>(i);
        return kOther;
    }

    // Reads the members after the opening brace, which the caller has already consumed, up to and
    // including the closing one. False abandons the whole fast read, so a half-filled line is
    // never returned.
    bool object(GoodsReceiptLineSnapshot& line) {
        unsigned seen = 0;
        ws();
        if (!eat('}')) {
            while (true) {
                ws();
                std::string_view key;
                if (!plain_string(key)) return false;
                ws();
                if (!eat(':')) return false;
                ws();
                const Field f = field_of(key);
                // Unknown keys are left out of the mask because decode_record does not check them
                // for repeats either. For sku, field 2, the bit is 4; a second sku finds it set
                // and gives up.
                if (f != kOther) {
                    // A field given twice is refused by the strict reader.
                    if (seen & (1u << f)) return false;
                    seen |= 1u << f;
                }
                if (!member_value(f, line)) return false;
                ws();
                if (eat(',')) continue;
                if (eat('}')) break;
                return false;
            }
        }
        // The one required field must have been present, so {} gives up and the strict reader
        // reports what is missing. Other absent fields keep their initial values, as in
        // decode_record.
        return (seen & (1u << kPoItem)) != 0;
    }

    bool member_value(Field f, GoodsReceiptLineSnapshot& line) {
        switch (f) {
            case kPoItem: return integer(line.po_item_id);
            case kUnitCost: return integer(line.unit_cost);
            case kLineValue: return integer(line.line_value);
            case kCatalogItem:
                // literal() moves the position only on a match, so after a miss the integer is
                // read from the same place.
                if (literal("null")) {
                    line.catalog_item_id.reset();
                    return true;
                } else {
                    std::int64_t v = 0;
                    if (!integer(v)) return false;
                    line.catalog_item_id = v;
                    return true;
                }
            case kSku: return text(line.sku);
            case kItemName: return text(line.item_name);
            case kUnit: return text(line.unit);
            case kReceived: return number(line.received_qty);
            case kRejected: return number(line.rejected_qty);
            case kOther: {
                // Fields this program does not know are skipped, but only
                // simple ones: a nested value goes the long way.
                std::string_view s;
                if (peek() == '"') return plain_string(s);
                // Only the word itself is matched; for nullx the leftover x is caught in object(),
                // which then finds neither a comma nor a brace.
                if (literal("null") || literal("true") || literal("false")) return true;
                double d = 0;
                return number(d);
            }
        }
        return false;
    }

    bool text(std::string& out) {
        std::string_view s;
        if (!plain_string(s)) return false;
        out.assign(s);
        return true;
    }

    // A string without escapes or control characters.
    bool plain_string(std::string_view& out) {
        // Hands out a view between the quotes, without copying; it points into the source text and
        // is valid as long as that is.
        if (!eat('"')) return false;
        const std::size_t begin = pos_;
        while (pos_ < t_.size()) {
            // The unsigned cast matters for the comparison with 0x20: where char is signed, the
            // bytes of Vietnamese letters would be negative and look like control characters.
            const unsigned char c = static_cast<unsigned char>(t_[pos_]);
            if (c == '"') {
                out = t_.substr(begin, pos_ - begin);
                ++pos_;
                return true;
            }
            // An escape would need decoding, which a view cannot hold, and raw control characters
            // are not allowed in JSON strings.
            if (c == '\\' || c < 0x20) return false;
            ++pos_;
        }
        return false;
    }

    // The extent of a JSON number; `integral` tells whether it has neither
    // fraction nor exponent (then the strict reader keeps it an integer).
    bool number_token(std::string_view& token, bool& integral) {
        const std::size_t begin = pos_;
        if (peek() == '-') ++pos_;
        // A leading zero stands alone in JSON. Of 012 only the 0 is taken, and the 1 left behind
        // makes the caller give up because it expects a comma or closing brace.
        if (peek() == '0') {
            ++pos_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9') ++pos_;
        } else {
            return false;
        }
        integral = true;
        // A fraction or an exponent makes the number non-integral whatever its value: both 1.0 and
        // 1e3 clear the flag. At least one digit must follow the point or the exponent sign.
        if (peek() == '.') {
            integral = false;
            ++pos_;
            if (!(peek() >= '0' && peek() <= '9')) return false;
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!(peek() >= '0' && peek() <= '9')) return false;
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        token = t_.substr(begin, pos_ - begin);
        return true;
    }

    // Refuses 1.0 and 1e3, in line with read_i64, which takes only numbers written as integers.
    bool integer(std::int64_t& out) {
        std::string_view token;
        bool integral = false;
        if (!number_token(token, integral) || !integral) return false;
        // Out of range gives up: the strict reader names the fault.
        const auto r = std::from_chars(token.data(), token.data() + token.size(), out);
        return r.ec == std::errc{} && r.ptr == token.data() + token.size();
    }

    bool number(double& out) {
        std::string_view token;
        bool integral = false;
        if (!number_token(token, integral)) return false;
        // Going through int64 keeps the result equal to the strict one even for -0, which becomes
        // 0.0 and not negative zero. Integers beyond int64 give up here, although the strict
        // reader may still accept them as a double.
        if (integral) {
            // The strict reader keeps an integer and converts it when asked.
            std::int64_t v = 0;
            const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
            if (r.ec != std::errc{} || r.ptr != token.data() + token.size()) return false;
            out = static_cast<double>(v);
            return true;
        }
        // Correctly rounded, as the strict reader's strtod, and locale-free.
        const auto r = std::from_chars(token.data(), token.data() + token.size(), out);
        return r.ec == std::errc{} && r.ptr == token.data() + token.size();
    }

    bool literal(std::string_view word) {
        if (t_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    void ws() {
        while (pos_ < t_.size()) {
            const char c = t_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }
    // At the end of the text this gives a zero byte, which is no digit, sign or quote, so the
    // scanning loops stop there without their own bounds checks.
    char peek() const { return pos_ < t_.size() ? t_[pos_] : '\0'; }
    bool eat(char c) {
        if (peek() != c || pos_ >= t_.size()) return false;
        ++pos_;
        return true;
    }

    std::string_view t_;
    std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// Writers: compact, fields in table order, invalid UTF-8 replaced rather
// than thrown.

ordered_json optional_i64_json(const std::optional<std::int64_t>& v) {
    // An absent value is written as null, not left out, and the OptionalI64 reader turns it back
    // into an empty optional.
    return v ? ordered_json(*v) : ordered_json(nullptr);
}

}  // namespace

std::string dump_compact(const ordered_json& j) {
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// ordered_json keeps the order of insertion; plain nlohmann::json would sort the keys by name.
ordered_json column_defs_to_json(const std::vector<ColumnDef>& columns) {
    ordered_json arr = ordered_json::array();
    for (const auto& c : columns) {
        ordered_json o = ordered_json::object();
        o["key"] = c.key;
        o["label"] = c.label;
        o["visible_in_export"] = c.visible_in_export;
        arr.push_back(std::move(o));
    }
    return arr;
}

Result<std::vector<ColumnDef>> parse_column_defs_json(std::string_view text) {
    return parse_list<ColumnDef>(text);
}

// Accepts both shapes a cloud row may carry: a JSON text, or an array already parsed. Faults are
// not reported, and the result is then an empty list.
std::vector<ColumnDef> column_defs_from_json_value(const nlohmann::json& value) {
    if (value.is_string()) {
        auto parsed = parse_column_defs_json(value.get_ref<const std::string&>());
        return parsed ? std::move(*parsed) : std::vector<ColumnDef>{};
    }
    if (value.is_array()) {
        // A parsed array no longer shows whether a key was repeated, hence the null map; the empty
        // text means there are no positions to work out.
        auto decoded = decode_list<ColumnDef>(value, nullptr, ListSource{RecordSpec<ColumnDef>::column, {}});
        return decoded ? std::move(*decoded) : std::vector<ColumnDef>{};
    }
    // Null, objects, numbers and booleans are read as no columns.
    return {};
}

std::string serialize_column_defs_json(const std::vector<ColumnDef>& columns) {
    return dump_compact(column_defs_to_json(columns));
}

// Cannot tell a damaged text from an empty list; a caller that must not overwrite unreadable data
// needs read_customer_contacts_json, which returns the fault.
std::vector<CustomerContact> parse_customer_contacts_json(std::string_view text) {
    return parse_list_or_empty<CustomerContact>(text);
}

Result<std::vector<CustomerContact>> read_customer_contacts_json(std::string_view text) {
    return parse_list<CustomerContact>(text);
}

std::string serialize_customer_contacts_json(const std::vector<CustomerContact>& contacts) {
    ordered_json arr = ordered_json::array();
    for (const auto& c : contacts) {
        std::string name = trim_text(c.name), role = trim_text(c.role_title),
                    phone = trim_text(c.phone), email = trim_text(c.email);
        // The test runs on the trimmed texts, so a contact holding only spaces is dropped, while
        // one with just a phone is kept. The list written can therefore be shorter than the one
        // given.
        if (name.empty() && role.empty() && phone.empty() && email.empty()) continue;
        ordered_json o = ordered_json::object();
        o["name"] = std::move(name);
        o["role_title"] = std::move(role);
        o["phone"] = std::move(phone);
        o["email"] = std::move(email);
        arr.push_back(std::move(o));
    }
    if (arr.empty()) return "[]";
    return dump_compact(arr);
}

Result<std::vector<GoodsReceiptLineSnapshot>> parse_goods_receipt_lines_json(std::string_view text) {
    // An empty optional means undecided, not invalid: the strict reader then starts over on the
    // same text and either accepts it or names the fault. An empty list from the fast reader is a
    // real answer, since the test looks at the optional and not at the vector.
    if (auto quick = ReceiptLinesFastReader(text).read()) return std::move(*quick);
    return parse_list<GoodsReceiptLineSnapshot>(text);
}

std::string serialize_goods_receipt_lines_json(const std::vector<GoodsReceiptLineSnapshot>& lines) {
    ordered_json arr = ordered_json::array();
    for (const auto& l : lines) {
        ordered_json o = ordered_json::object();
        o["po_item_id"] = l.po_item_id;
        o["catalog_item_id"] = optional_i64_json(l.catalog_item_id);
        o["sku"] = l.sku;
        o["item_name"] = l.item_name;
        o["unit"] = l.unit;
        o["received_qty"] = l.received_qty;  // a value that is not finite is written as null
        o["rejected_qty"] = l.rejected_qty;
        o["unit_cost"] = l.unit_cost;
        o["line_value"] = l.line_value;
        arr.push_back(std::move(o));
    }
    return dump_compact(arr);
}

// Any fault gives an empty list, as for the contacts; the Result variant below keeps the reason.
std::vector<VendorQuoteOption> parse_vendor_quote_options_json(std::string_view text) {
    return parse_list_or_empty<VendorQuoteOption>(text);
}

Result<std::vector<VendorQuoteOption>> read_vendor_quote_options_json(std::string_view text) {
    return parse_list<VendorQuoteOption>(text);
}

std::string serialize_vendor_quote_options_json(const std::vector<VendorQuoteOption>& options) {
    ordered_json arr = ordered_json::array();
    // Unlike the contacts, every option is written and its texts are not trimmed, so blank entries
    // survive a round trip.
    for (const auto& v : options) {
        ordered_json o = ordered_json::object();
        o["supplier_id"] = optional_i64_json(v.supplier_id);
        o["supplier_name"] = v.supplier_name;
        o["unit_cost"] = v.unit_cost;
        o["lead_time"] = v.lead_time;
        o["quote_ref"] = v.quote_ref;
        o["note"] = v.note;
        arr.push_back(std::move(o));
    }
    return dump_compact(arr);
}

// Reads a plain array of texts, tolerant like the other readers without a Result. For example, ["
// a ", "", "b"] gives a and b.
std::vector<std::string> parse_json_text_list(std::string_view text) {
    const std::string trimmed = trim_text(text);
    if (trimmed.empty() || trimmed == "[]") return {};
    const nlohmann::json root = parse_json_within_depth(trimmed);
    if (!root.is_array()) return {};
    std::vector<std::string> out;
    for (const auto& element : root) {
        // One element of another type discards the whole list, including the texts already
        // gathered: ["a", 1] gives nothing.
        if (!element.is_string()) return {};
        std::string value = trim_text(element.get_ref<const std::string&>());
        if (!value.empty()) out.push_back(std::move(value));
    }
    return out;
}

}  // namespace zarem
