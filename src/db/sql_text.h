#pragma once
// Constant SQL assembled at compile time from named fragments, so that a
// column list is written once and every statement that reads it through its
// row mapper is built from that one constant.
//
//   inline constexpr std::string_view kListSql =
//       joined_sql<sql::kSelect, kCustomerColumns, kFromCustomersNewestFirst>;
#include <array>
#include <cstddef>
#include <string_view>

namespace zarem::db {

namespace sql {
inline constexpr std::string_view kSelect = "SELECT ";
}  // namespace sql

namespace detail {

template <const std::string_view&... Parts>
struct JoinedSql {
    static constexpr std::size_t size = (Parts.size() + ... + 0);
    static constexpr std::array<char, size + 1> storage = [] {
        std::array<char, size + 1> out{};
        std::size_t at = 0;
        ((Parts.copy(out.data() + at, Parts.size()), at += Parts.size()), ...);
        out[size] = '\0';
        return out;
    }();
};

}  // namespace detail

template <const std::string_view&... Parts>
inline constexpr std::string_view joined_sql{detail::JoinedSql<Parts...>::storage.data(),
                                             detail::JoinedSql<Parts...>::size};

}  // namespace zarem::db
