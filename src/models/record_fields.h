#pragma once
// The field lists of the stored and synchronised records, as data: each entry
// names a column (as stored in SQLite and as sent to the server), the record's
// member and what kind of value it holds. The column-order constants, the row
// mappers and the cloud bodies are all generated from one list per record, so
// a field is written down once and cannot be read by one side and forgotten
// by the other.
//
//   inline constexpr auto kThingFields = std::tuple{
//       field("id", &Thing::id, FieldKind::Id),
//       field("note", &Thing::note, FieldKind::Text).lenient(),
//   };
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <utility>

#include "models/result.h"

namespace zarem {

enum class FieldKind : std::uint8_t {
    Text,
    Integer,    // a count, a percentage, a number of days
    Id,         // a row id, local or of the server; optional where it may be absent
    Money,      // whole đồng
    Quantity,   // a double
    Flag,       // 0/1 stored, true/false sent
    JsonText,   // JSON kept as text
    TimeStamp,  // a date or a date and time, ISO text
};

// How a column that is not what the record wants is read: a strict read fails
// the row; a lenient one (columns that came late, computed sums) gives the
// field's empty value so one odd row never stops a list.
enum class FieldRead : std::uint8_t { Strict, Lenient };

template <class R, class M>
struct Field {
    using record_type = R;
    using member_type = M;
    std::string_view name;  // the column, and the key it is sent and pulled under
    M R::*member = nullptr;
    FieldKind kind = FieldKind::Text;
    FieldRead read = FieldRead::Strict;
    std::string_view select = {};    // the select's expression when the value is computed there
    std::string_view blank_as = {};  // what a blank stored text reads as ("[]" for JSON lists)
    std::int64_t or_number = 0;      // what a lenient number read gives for an unreadable column
    std::string_view or_text = {};   // what a lenient text read gives for an unreadable column
    M (*from_text)(std::string_view) = nullptr;  // a member stored as a text code

    constexpr Field lenient() const {
        Field f = *this;
        f.read = FieldRead::Lenient;
        return f;
    }
    // Computed by the statement, not stored: read leniently from `expression`.
    constexpr Field computed(std::string_view expression) const {
        Field f = lenient();
        f.select = expression;
        return f;
    }
    constexpr Field lenient_or(std::int64_t fallback) const {
        Field f = lenient();
        f.or_number = fallback;
        return f;
    }
    constexpr Field lenient_or_text(std::string_view fallback) const {
        Field f = lenient();
        f.or_text = fallback;
        return f;
    }
    constexpr Field parsed_by(M (*parse)(std::string_view)) const {
        Field f = *this;
        f.from_text = parse;
        return f;
    }
    constexpr Field reads_blank_as(std::string_view value) const {
        Field f = *this;
        f.blank_as = value;
        return f;
    }
    constexpr bool is_computed() const { return !select.empty(); }
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view name, M R::*member, FieldKind kind) {
    return Field<R, M>{name, member, kind};
}

// Why a record field is not in a push body.
enum class NotSent : std::uint8_t {
    LocalOnly,      // this installation's own row ids and bookkeeping
    Computed,       // derived from other rows, recomputed on every installation
    ServerOwned,    // the server fills it (its clock, its row id, the signed-in user)
    NeverForSales,  // credit terms: a Sales push leaves them to Admin and Manager
    OtherRoles,     // a role's patch sends only the columns that role may change
};

constexpr std::string_view not_sent_word(NotSent why) {
    switch (why) {
        case NotSent::LocalOnly: return "local only";
        case NotSent::Computed: return "computed";
        case NotSent::ServerOwned: return "server-owned";
        case NotSent::NeverForSales: return "never sent for Sales";
        case NotSent::OtherRoles: return "another role's to change";
    }
    return "";
}

struct LeftOut {
    std::string_view name;
    NotSent why;
};

// A member of a push body: the key it is sent under (a field of the record
// it comes from, unless the body derives it) and the push type's member.
template <class P, class M>
struct Sent {
    using push_type = P;
    using member_type = M;
    std::string_view key;
    M P::*member = nullptr;
    bool omitted_when_absent = false;  // an absent optional leaves the key out instead of sending null

    constexpr Sent omit_when_absent() const {
        Sent s = *this;
        s.omitted_when_absent = true;
        return s;
    }
};

template <class P, class M>
constexpr Sent<P, M> sent(std::string_view key, M P::*member) {
    return Sent<P, M>{key, member};
}

// A key of a pulled row and the row type's member; `required` fails a row
// without it.
template <class P, class M>
struct Pulled {
    using row_type = P;
    using member_type = M;
    const char* key = "";  // a literal: the reader looks it up as it stands
    M P::*member = nullptr;
    bool required = false;
    bool may_be_negative = false;  // a real that is a change or a running balance, not an amount held
    // A text that holds a JSON list the program reads later: the row is
    // refused unless this check of the text passes (a blank text is none).
    Status (*json_check)(std::string_view text) = nullptr;

    constexpr Pulled must_be_given() const {
        Pulled p = *this;
        p.required = true;
        return p;
    }
    constexpr Pulled signed_quantity() const {
        Pulled p = *this;
        p.may_be_negative = true;
        return p;
    }
    constexpr Pulled json_list(Status (*check)(std::string_view)) const {
        Pulled p = *this;
        p.json_check = check;
        return p;
    }
};

template <class P, class M>
constexpr Pulled<P, M> pulled(const char* key, M P::*member) {
    return Pulled<P, M>{key, member};
}

// Calls `visit(entry)` for every entry of a list, in order.
template <class List, class Visit>
constexpr void for_each_entry(const List& list, Visit&& visit) {
    std::apply([&](const auto&... entry) { (visit(entry), ...); }, list);
}

namespace member_counting {

// Converts to anything: counts the members of an aggregate by the longest
// brace list it takes. Only ever used unevaluated.
struct AnyMember {
    template <class T>
    operator T&() const noexcept;
};

template <class T, std::size_t... I>
constexpr bool takes_initializers(std::index_sequence<I...>) {
    return requires { T{(void(I), AnyMember{})...}; };
}

}  // namespace member_counting

// How many members the record struct has, for the test that every one of
// them is in its list.
template <class T, std::size_t N = 0>
constexpr std::size_t member_count() {
    if constexpr (N > 96) return N;
    else if constexpr (!member_counting::takes_initializers<T>(std::make_index_sequence<N + 1>{})) return N;
    else return member_count<T, N + 1>();
}

}  // namespace zarem
