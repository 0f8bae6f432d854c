#pragma once
// The two-stage search behind the customer and catalog searches: the
// full-text index first (rank order, at most the limit), then a scan of the
// plain list that folds each row and matches the query words, so that an
// accent-free query still finds accented rows the index misses.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/search_index.h"
#include "db/sqlite.h"
#include "models/result.h"
#include "utils/search.h"

namespace zarem::db::detail {

// Stage 2 through a folded index: `index()` gives the table's index brought
// up to date (null: scan instead), `words` are the folded query words and
// `row_sql` reads one row by id with the scan's columns.
struct IndexedStage {
    std::function<Result<const FoldedSearchIndex*>()> index;
    const std::vector<std::string>* words = nullptr;
    std::string_view row_sql;
};

// `read_into(row, T&) -> Status`, `id_of(T) -> int64`, `matches(T) -> bool`.
// Stage 1 forgives its query failing (an expression FTS5 rejects) and rows
// that do not read; only a statement that cannot be prepared fails it.
// Stage 2 fails on any error, as the plain list does. With an index, stage 2
// finds the same rows in the same order from memory and reads only those.
template <class T, class ReadInto, class IdOf, class Matches>
Result<std::vector<T>> two_stage_search(Connection& conn, std::string_view fts_sql,
                                        std::string_view scan_sql,
                                        const std::string& match_expression, std::size_t limit,
                                        ReadInto&& read_into, IdOf&& id_of, Matches&& matches,
                                        const IndexedStage* indexed = nullptr) {
    std::vector<T> out;
    std::unordered_set<std::int64_t> seen;
    if (!match_expression.empty()) {
        auto st = ZTRY(conn.prepare(fts_sql));
        if (st.bind(1, match_expression)) {
            while (out.size() < limit) {
                auto more = st.step();
                if (!more || !*more) break;
                T rec;
                if (!read_into(static_cast<const Statement&>(st), rec)) continue;
                if (seen.insert(id_of(rec)).second) out.push_back(std::move(rec));
            }
        }
    }
    if (out.size() >= limit) return out;

    if (indexed) {
        if (const FoldedSearchIndex* index = ZTRY(indexed->index())) {
            const PreparedSearchQuery query = prepare_search_words(*indexed->words);
            const std::vector<std::int64_t> ids = index->find(query, seen, limit - out.size());
            auto st = ZTRY(conn.prepare(indexed->row_sql));
            for (const std::int64_t id : ids) {
                st.reset();
                ZTRY(st.bind(1, id));
                if (!ZTRY(st.step())) continue;
                T rec;
                ZTRY(read_into(static_cast<const Statement&>(st), rec));
                out.push_back(std::move(rec));
            }
            return out;
        }
    }

    // One scratch record is read over and over: a row that does not match
    // costs no allocation once the record's texts have grown to size.
    auto st = ZTRY(conn.prepare(scan_sql));
    T scratch;
    while (ZTRY(st.step())) {
        // The id is read first so that rows stage 1 already found cost nothing.
        if (!seen.empty()) {
            auto id = st.get_i64(0);
            if (id && seen.contains(*id)) continue;
        }
        ZTRY(read_into(static_cast<const Statement&>(st), scratch));
        if (!matches(static_cast<const T&>(scratch))) continue;
        seen.insert(id_of(scratch));
        out.push_back(scratch);
        if (out.size() >= limit) break;
    }
    return out;
}

}  // namespace zarem::db::detail
