#pragma once
// The one reader of the rows the cloud answers with. A row format is a list
// of field declarations (`pulled(key, &Row::member)`): the member's type is
// the field's kind, and its rule follows from the declaration:
// - `.must_be_given()`: required, an absent key fails the row;
// - a `std::optional` member: optional, absent or JSON null give none;
// - any other member: defaulted, an absent key keeps the member's initial
//   value and JSON null fails the row.
// Keys are matched exactly and unknown keys skipped; a key given twice
// anywhere fails the document. Integers are JSON integers within the
// member's width only (no fraction, exponent or numeral string); reals take
// any JSON number; texts only strings. The first problem is reported, with
// its field, line and column.
//
// What another user wrote is outside input, so values no document can hold
// are refused as a wrong type is: an integer keyed `id` or `…_id` is a row
// id, 1 or more (a defaulted one may be 0, its "none"); any other 64-bit
// integer (an amount, a price, a count) is 0 or more; a real is a quantity
// from 0 to kQuantityMax (a `signed_quantity()` one from -kQuantityMax); a
// text never holds U+0000; and no value nests deeper than kJsonMaxDepth.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/b2b_ops/sync_local/set_aside.h"
#include "models/json_strict.h"
#include "models/record_fields.h"
#include "models/result.h"
#include "models/set_aside_row.h"
#include "utils/numbers.h"

namespace zarem::cloud {

// Reads the fields of one object; the first problem is kept and every later
// read is skipped.
class Fields {
public:
    Fields(std::string_view text, const nlohmann::json& obj, JsonPath path, std::optional<Error>& error)
        : text_(text), obj_(obj), path_(std::move(path)), error_(error) {}

    void text(const char* key, std::string& out, bool required = false);
    // A text holding a JSON list: `check` must pass on it unless it is blank.
    void json_list(const char* key, std::string& out, bool required, Status (*check)(std::string_view));
    void nullable_text(const char* key, std::optional<std::string>& out);
    template <class Int>
    void integer(const char* key, Int& out, bool required = false) {
        if (const nlohmann::json* v = find(key, required)) {
            Int value{};
            if (read_integer(key, *v, value, false) && within_least(key, *v, value, required)) out = value;
        }
    }
    // Absent or null: none.
    template <class Int>
    void optional_integer(const char* key, std::optional<Int>& out) {
        const nlohmann::json* v = find(key, false);
        if (!v) return;
        if (v->is_null()) return out.reset();
        Int value{};
        if (read_integer(key, *v, value, true) && within_least(key, *v, value, true)) out = value;
    }
    // A quantity (see above); `may_be_negative` for a change or a balance.
    void number(const char* key, double& out, bool required = false, bool may_be_negative = false);
    void boolean(const char* key, bool& out, bool required = false);
    void any(const char* key, nlohmann::json& out);
    // A nested object or null; `read` fills the record from its fields.
    template <class T, class Read>
    void object(const char* key, std::optional<T>& out, Read read) {
        const nlohmann::json* v = find(key, false);
        if (!v || v->is_null()) return;
        if (!v->is_object()) return type_error(key, *v, kJsonExpectObject);
        T record;
        Fields inner(text_, *v, child(key), error_);
        read(inner, record);
        if (!error_) out = std::move(record);
    }
    template <class T, class Read>
    void object_list(const char* key, std::optional<std::vector<T>>& out, Read read) {
        const nlohmann::json* v = find(key, false);
        if (!v || v->is_null()) return;
        if (!v->is_array()) return type_error(key, *v, kJsonExpectArray);
        std::vector<T> list;
        for (std::size_t i = 0; i < v->size() && !error_; ++i) {
            JsonPath at = child(key);
            at.emplace_back(i);
            const nlohmann::json& element = (*v)[i];
            if (!element.is_object()) {
                error_ = json_element_error(i, element, kJsonExpectObject, json_position_of(text_, at));
                return;
            }
            T record;
            Fields inner(text_, element, at, error_);
            read(inner, record);
            list.push_back(std::move(record));
        }
        if (!error_) out = std::move(list);
    }

private:
    const nlohmann::json* find(const char* key, bool required);
    JsonPath child(const char* key) const;
    void type_error(const char* key, const nlohmann::json& v, std::string_view expected);
    void range_error(const char* key, const nlohmann::json& v, std::string_view expected);
    // A string value holding U+0000: the error is set.
    bool holds_nul(const char* key, const nlohmann::json& v);

    static bool is_row_id_key(std::string_view key) { return key == "id" || key.ends_with("_id"); }
    // Row ids from 1 (`given` ones: required, or present where null is
    // none), other 64-bit integers from 0; 32-bit counts and rates as read.
    template <class Int>
    bool within_least(const char* key, const nlohmann::json& v, Int value, bool given) {
        if (is_row_id_key(key)) {
            if (value >= (given ? 1 : 0)) return true;
            range_error(key, v, kJsonExpectRowId);
            return false;
        }
        if (sizeof(Int) < 8 || value >= 0) return true;
        range_error(key, v, kJsonExpectNotNegative);
        return false;
    }

    template <class Int>
    bool read_integer(const char* key, const nlohmann::json& v, Int& out, bool or_null) {
        static_assert(std::is_same_v<Int, std::int64_t> || std::is_same_v<Int, std::int32_t>);
        const char* expected = sizeof(Int) == 8 ? (or_null ? kJsonExpectInt64OrNull : kJsonExpectInt64)
                                                : (or_null ? kJsonExpectInt32OrNull : kJsonExpectInt32);
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
                range_error(key, v, expected);
                return false;
            }
            out = static_cast<Int>(u);
            return true;
        }
        if (v.is_number_integer()) {
            const auto i = v.get<std::int64_t>();
            if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max()) {
                range_error(key, v, expected);
                return false;
            }
            out = static_cast<Int>(i);
            return true;
        }
        type_error(key, v, expected);
        return false;
    }

    std::string_view text_;
    const nlohmann::json& obj_;
    JsonPath path_;
    std::optional<Error>& error_;
};

// The strict document: a key given twice anywhere is refused here.
Result<StrictJsonDocument> read_document(std::string_view body);

// A page whose numbers outside strings include one past any double (1e400,
// which a column the server keeps as JSON can hold) is no JSON this
// program reads at all. For the reads that set rows aside, each such number
// is put as "null" padded with blanks (so every position stays), and the
// top-level elements holding one are known, to be set aside whole.
struct OverflowingNumbers {
    std::string text;                   // the page with each such number put as null
    std::vector<std::size_t> at;        // the byte of each, in order
    std::vector<std::size_t> elements;  // the top-level element of each
    std::vector<std::string> keys;      // the field of its row it lies in, as written
};
// None when the page holds no such number.
std::optional<OverflowingNumbers> put_overflowing_numbers_as_null(std::string_view body);
Error top_level_error(std::string_view body, const nlohmann::json& root, std::string_view expected);

// A JSON array of objects, each read by `read(Fields&, T&)`.
template <class T, class Read>
Result<std::vector<T>> read_rows(std::string_view body, Read read) {
    auto doc = read_document(body);
    if (!doc) return fail(doc.error());
    const nlohmann::json& root = doc->root;
    if (!root.is_array()) return fail(top_level_error(body, root, kJsonExpectArray));
    std::vector<T> rows;
    rows.reserve(root.size());
    std::optional<Error> error;
    for (std::size_t i = 0; i < root.size(); ++i) {
        const nlohmann::json& element = root[i];
        if (!element.is_object()) {
            return fail(json_element_error(i, element, kJsonExpectObject, json_position_of(body, {i})));
        }
        T row;
        Fields f(body, element, JsonPath{i}, error);
        read(f, row);
        if (error) return fail(*error);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Rows read from a pulled response with the ones set aside: a row whose
// fields do not read is one bad row another user wrote, not a broken
// server, so it is skipped and named while the rest lands.
template <class T>
struct RowsRead {
    std::vector<T> rows;
    SetAsideRows set_aside;
    // With a parent key, the document of each row set aside, in its order.
    std::vector<std::int64_t> set_aside_parents;
    // Every element read, landed or set aside (a page is full by this).
    std::size_t size() const { return rows.size() + set_aside.size(); }
};

// What names a row that has no code of its own, when it reads: a text (a
// date, a partner), an amount in đồng, or the id of the voucher it belongs to.
enum class PulledDetailKind { Text, Money, Voucher };
struct PulledDetail {
    std::string_view key;
    PulledDetailKind kind = PulledDetailKind::Text;
};

// Where a set-aside row is named: its table (as the user calls it) and the
// keys its code may be under, the first that holds a text taken; without
// one the row is named by its cloud id and by each of `details` that reads
// (a voucher by its date, amount and partner), so a user can find it.
struct PulledTableKey {
    std::string_view table;                         // "sales_orders"
    std::vector<std::string_view> code_keys{};      // {"so_code"}
    std::vector<PulledDetail> details{};            // {{"payment_date"}, {"amount", Money}}
    // Lines: the key of the document a line belongs to ("so_id"). A line
    // set aside holds its whole document back, which lands only whole.
    std::string_view parent_key{};
};

// "trường `key` chứa một số vượt quá mọi số thực (dòng …, cột …)" for the
// number at byte `at`.
Error overflowing_number_error(std::string_view body, std::size_t at, std::string_view key);

// A row's shown key from its raw object: its code, else "#" and its id and
// the details that read, joined by " · "; "(không mã)" when nothing reads.
std::string pulled_row_key(const nlohmann::json& element, const PulledTableKey& key);
// The document id under `parent_key`, when it is one (1 or more).
std::optional<std::int64_t> pulled_row_parent(const nlohmann::json& element, std::string_view parent_key);

// As read_rows above, but a row whose fields fail to read is set aside
// with its table, key and the reader's complaint. A body that is not JSON,
// not an array, or holds an element that is no object still fails whole,
// as does a line whose document's id does not read (no document could be
// held back for it).
template <class T, class Read>
Result<RowsRead<T>> read_rows(std::string_view page, const PulledTableKey& key, Read read) {
    auto doc = read_document(page);
    std::optional<OverflowingNumbers> overflowing;
    if (!doc) {
        overflowing = put_overflowing_numbers_as_null(page);
        if (!overflowing) return fail(doc.error());
        auto again = read_document(overflowing->text);
        if (!again) return fail(doc.error());
        doc = std::move(again);
    }
    const std::string_view body = overflowing ? std::string_view(overflowing->text) : page;
    const nlohmann::json& root = doc->root;
    if (!root.is_array()) return fail(top_level_error(body, root, kJsonExpectArray));
    RowsRead<T> out;
    out.rows.reserve(root.size());
    std::size_t next_overflow = 0;
    for (std::size_t i = 0; i < root.size(); ++i) {
        const nlohmann::json& element = root[i];
        if (!element.is_object()) {
            return fail(json_element_error(i, element, kJsonExpectObject, json_position_of(body, {i})));
        }
        std::optional<Error> error;
        if (overflowing) {
            while (next_overflow < overflowing->elements.size() && overflowing->elements[next_overflow] < i)
                ++next_overflow;
            if (next_overflow < overflowing->elements.size() && overflowing->elements[next_overflow] == i)
                error = overflowing_number_error(body, overflowing->at[next_overflow], overflowing->keys[next_overflow]);
        }
        T row;
        Fields f(body, element, JsonPath{i}, error);
        if (!error) read(f, row);
        if (error) {
            if (!key.parent_key.empty()) {
                const std::optional<std::int64_t> parent = pulled_row_parent(element, key.parent_key);
                if (!parent) return fail(*error);
                out.set_aside_parents.push_back(*parent);
            }
            out.set_aside.push_back(SetAsideRow{std::string(db::pulled_table_label(key.table)),
                                                pulled_row_key(element, key), error->message});
            continue;
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

namespace row_reader_detail {
template <class M>
inline constexpr bool kAlwaysFalse = false;
}

// One declared field into its member, by the member's type.
template <class P, class M>
void read_pulled(Fields& f, P& row, const Pulled<P, M>& p) {
    M& out = row.*p.member;
    if constexpr (std::is_same_v<M, std::string>) {
        if (p.json_check) f.json_list(p.key, out, p.required, p.json_check);
        else f.text(p.key, out, p.required);
    }
    else if constexpr (std::is_same_v<M, std::int64_t> || std::is_same_v<M, std::int32_t>)
        f.integer(p.key, out, p.required);
    else if constexpr (std::is_same_v<M, double>) f.number(p.key, out, p.required, p.may_be_negative);
    else if constexpr (std::is_same_v<M, bool>) f.boolean(p.key, out, p.required);
    else if constexpr (std::is_same_v<M, std::optional<std::string>>) f.nullable_text(p.key, out);
    else if constexpr (std::is_same_v<M, std::optional<std::int64_t>> ||
                       std::is_same_v<M, std::optional<std::int32_t>>)
        f.optional_integer(p.key, out);
    else static_assert(row_reader_detail::kAlwaysFalse<M>, "no pulled read for this member type");
}

// A whole row, its fields in the list's order (the first problem is the one
// reported).
template <const auto& List, class P>
void read_pulled_row(Fields& f, P& row) {
    for_each_entry(List, [&](const auto& p) { read_pulled(f, row, p); });
}

// A JSON array of rows of the format `List` declares.
template <const auto& List>
auto read_pulled_rows(std::string_view body) {
    using Row = typename std::tuple_element_t<0, std::remove_cvref_t<decltype(List)>>::row_type;
    return read_rows<Row>(body, read_pulled_row<List, Row>);
}

}  // namespace zarem::cloud
