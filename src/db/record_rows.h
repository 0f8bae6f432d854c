#pragma once
// A record's column-order constant and row reader, both generated from its
// field list (models/record_fields.h). The column text is built at compile
// time, so the statements are the same constant strings they always were;
// the reader unrolls into one typed read per field, as a hand-written
// mapper would.
//
//   inline constexpr std::string_view kThingColumns = column_list<kThingFields>;
//   Status read_thing_row(const Statement& r, Thing& t) { return read_fields<kThingFields>(r, t); }
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/row_reads.h"
#include "db/sqlite.h"
#include "models/json_columns.h"
#include "models/record_fields.h"
#include "models/records.h"
#include "models/result.h"
#include "utils/text.h"

namespace zarem::db {

namespace detail {

inline constexpr std::string_view kNoAlias = {};

// Writes "a.x, a.y, expr" (or measures it when `out` is null).
template <class List>
constexpr std::size_t write_column_list(const List& fields, std::string_view alias, char* out) {
    std::size_t at = 0;
    auto put = [&](std::string_view s) {
        if (out) s.copy(out + at, s.size());
        at += s.size();
    };
    bool first = true;
    for_each_entry(fields, [&](const auto& f) {
        if (!first) put(", ");
        first = false;
        if (f.is_computed()) {
            put(f.select);
            return;
        }
        if (!alias.empty()) {
            put(alias);
            put(".");
        }
        put(f.name);
    });
    return at;
}

template <const auto& Fields, const std::string_view& Alias>
struct ColumnList {
    static constexpr std::size_t size = write_column_list(Fields, Alias, nullptr);
    static constexpr std::array<char, size + 1> storage = [] {
        std::array<char, size + 1> out{};
        write_column_list(Fields, Alias, out.data());
        out[size] = '\0';
        return out;
    }();
};

template <class M>
inline constexpr bool kAlwaysFalse = false;

// The stored JSON object of custom-field values, which must be TEXT.
Status read_custom_field_values(const Statement& r, int c, CustomFieldValues& out);
// The stored JSON list of custom columns, which must be TEXT; a damaged one
// reads as no columns.
Status read_column_defs(const Statement& r, int c, std::vector<ColumnDef>& out);

// Column I into field I of `Fields`, by the member's type and the field's
// read. Every choice is made at compile time: the field is a constant, so
// each read is what a hand-written mapper would say for that column.
template <const auto& Fields, std::size_t I, class R>
[[gnu::always_inline]] inline Status read_field(const Statement& r, R& into) {
    constexpr const auto& f = std::get<I>(Fields);
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    constexpr int c = static_cast<int>(I);
    constexpr bool strict = f.read == FieldRead::Strict;
    M& out = into.*(f.member);
    if constexpr ((std::is_enum_v<M> || std::is_same_v<M, bool>) && f.from_text != nullptr) {
        // A text code: the record keeps what it means.
        std::string text;
        if constexpr (strict) ZTRY(read_text_into(r, c, text));
        else text_or_into(r, c, text, f.or_text);
        out = f.from_text(text);
    } else if constexpr (std::is_same_v<M, std::string>) {
        if constexpr (strict) ZTRY(read_text_into(r, c, out));
        else text_or_into(r, c, out, f.or_text);
        if constexpr (!f.blank_as.empty()) {
            if (is_blank(out)) out.assign(f.blank_as);
        }
    } else if constexpr (std::is_same_v<M, std::int64_t>) {
        if constexpr (strict) out = ZTRY(r.get_i64(c));
        else out = r.i64_or(c, f.or_number);
    } else if constexpr (std::is_same_v<M, std::optional<std::int64_t>>) {
        if constexpr (strict) out = ZTRY(r.get_opt_i64(c));
        else out = opt_i64_or_none(r, c);
    } else if constexpr (std::is_same_v<M, std::int32_t>) {
        if constexpr (strict) out = ZTRY(get_i32(r, c));
        else out = i32_or(r, c, static_cast<std::int32_t>(f.or_number));
    } else if constexpr (std::is_same_v<M, double>) {
        if constexpr (strict) out = ZTRY(r.get_f64(c));
        else out = r.f64_or(c, static_cast<double>(f.or_number));
    } else if constexpr (std::is_same_v<M, bool>) {
        if constexpr (strict) out = ZTRY(r.get_bool(c));
        else out = r.i64_or(c, f.or_number) != 0;
    } else if constexpr (std::is_same_v<M, CustomFieldValues>) {
        ZTRY(read_custom_field_values(r, c, out));
    } else if constexpr (std::is_same_v<M, std::vector<ColumnDef>>) {
        ZTRY(read_column_defs(r, c, out));
    } else {
        static_assert(kAlwaysFalse<M>, "no column read for this member type (an enum needs parsed_by)");
    }
    return {};
}

// Fields I.. in order, returning at the first failing column.
template <const auto& Fields, std::size_t I, class R>
[[gnu::always_inline]] inline Status read_fields_from(const Statement& r, R& into) {
    if constexpr (I == std::tuple_size_v<std::remove_cvref_t<decltype(Fields)>>) {
        return {};
    } else {
        ZTRY(read_field<Fields, I>(r, into));
        return read_fields_from<Fields, I + 1>(r, into);
    }
}

}  // namespace detail

// The list's columns in order, qualified by `Alias` where one is given;
// computed fields give their expression.
template <const auto& Fields, const std::string_view& Alias = detail::kNoAlias>
inline constexpr std::string_view column_list{detail::ColumnList<Fields, Alias>::storage.data(),
                                              detail::ColumnList<Fields, Alias>::size};

// Reads one row of a statement that selects `column_list<Fields>` into
// `into`, column i into field i.
template <const auto& Fields, class R>
Status read_fields(const Statement& r, R& into) {
    return detail::read_fields_from<Fields, 0>(r, into);
}

// The same as a new record.
template <const auto& Fields, class R>
Result<R> map_fields(const Statement& r) {
    R out;
    ZTRY(read_fields<Fields>(r, out));
    return out;
}

}  // namespace zarem::db
