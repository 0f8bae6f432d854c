#pragma once
// The writer of the compact push bodies: members appended straight into the
// request text in a field list's order, with the bytes dump_compact would
// give. Shared by every push body, so a body built outside records_push.cpp
// goes out byte for byte as the landed ones do.
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/json_columns.h"
#include "models/record_fields.h"
#include "utils/utf8_check.h"

namespace zarem::cloud::compact {

using nlohmann::ordered_json;

// Appends JSON straight into the body: a quotation of ten thousand lines
// goes out in one payload, and building a document of it first costs more
// than the request. The bytes are those of dump_compact: where a text needs
// escaping or holds invalid UTF-8, that one value goes through it.
inline void append_text(std::string& out, std::string_view v) {
    bool plain = true;
    bool ascii = true;
    for (const unsigned char c : v) {
        if (c < 0x20 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
        if (c >= 0x80) ascii = false;
    }
    if (plain && (ascii || is_valid_utf8(v))) {
        out += '"';
        out += v;
        out += '"';
        return;
    }
    out += dump_compact(ordered_json(std::string(v)));
}

inline void append_integer(std::string& out, std::int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

inline void append_number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    out += dump_compact(ordered_json(v));
}

class Obj {
public:
    explicit Obj(std::string& out) : out_(out) { out_ += '{'; }
    Obj& text(std::string_view k, std::string_view v) {
        key(k);
        append_text(out_, v);
        return *this;
    }
    Obj& integer(std::string_view k, std::int64_t v) {
        key(k);
        append_integer(out_, v);
        return *this;
    }
    Obj& number(std::string_view k, double v) {
        key(k);
        append_number(out_, v);
        return *this;
    }
    Obj& boolean(std::string_view k, bool v) {
        key(k);
        out_ += v ? "true" : "false";
        return *this;
    }
    Obj& id(std::string_view k, const std::optional<std::int64_t>& v) {
        key(k);
        if (v) append_integer(out_, *v);
        else out_ += "null";
        return *this;
    }
    // Opens the value of `k`; the caller writes it.
    std::string& value(std::string_view k) {
        key(k);
        return out_;
    }
    void end() { out_ += '}'; }

private:
    // Keys are the constant field names of the records.
    void key(std::string_view k) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += k;
        out_ += "\":";
    }
    std::string& out_;
    bool first_ = true;
};

// The custom-field values as one JSON object; std::map iterates in
// ascending byte order already.
inline void append_text_map(std::string& f, const std::map<std::string, std::string>& values) {
    f += '{';
    bool first = true;
    for (const auto& [k, v] : values) {
        if (!first) f += ',';
        first = false;
        append_text(f, k);
        f += ':';
        append_text(f, v);
    }
    f += '}';
}

template <class M>
inline constexpr bool kAlwaysFalse = false;

// One member of a body, written by its type.
template <class P, class M>
void write_sent(Obj& o, const P& r, const Sent<P, M>& s) {
    const M& v = r.*s.member;
    if constexpr (std::is_same_v<M, std::string>) {
        o.text(s.key, v);
    } else if constexpr (std::is_same_v<M, std::int64_t> || std::is_same_v<M, std::int32_t>) {
        o.integer(s.key, v);
    } else if constexpr (std::is_same_v<M, std::optional<std::int64_t>>) {
        if (!s.omitted_when_absent) o.id(s.key, v);
        else if (v) o.integer(s.key, *v);
    } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
        if (v) o.text(s.key, *v);
        else if (!s.omitted_when_absent) o.value(s.key) += "null";
    } else if constexpr (std::is_same_v<M, double>) {
        o.number(s.key, v);
    } else if constexpr (std::is_same_v<M, bool>) {
        o.boolean(s.key, v);
    } else if constexpr (std::is_same_v<M, std::vector<ColumnDef>>) {
        o.value(s.key) += dump_compact(column_defs_to_json(v));
    } else if constexpr (std::is_same_v<M, std::map<std::string, std::string>>) {
        append_text_map(o.value(s.key), v);
    } else {
        static_assert(kAlwaysFalse<M>, "no JSON form for this member type");
    }
}

// The whole object of `r`, its members in the list's order.
template <const auto& List, class P>
void append_body(std::string& out, const P& r) {
    Obj o(out);
    for_each_entry(List, [&](const auto& s) { write_sent(o, r, s); });
    o.end();
}

template <const auto& List, class P>
std::string body_of(const P& r) {
    std::string out;
    append_body<List>(out, r);
    return out;
}

}  // namespace zarem::cloud::compact
