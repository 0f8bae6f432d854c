#pragma once
// Folded in-memory copies of the texts that the second stage of the
// customer, catalog and supplier searches scans, so that a query typed without
// diacritics costs a pass over memory instead of reading and folding every
// row. Nothing is stored in the file: each index belongs to one connection,
// is built on the first search that needs it (searches run off the UI
// thread), follows this connection's own writes row by row (SQLite's update
// hook) and is rebuilt when another connection committed to the file
// (`PRAGMA data_version`) or a transaction was rolled back.
// Each row also keeps a 256-bit mask of the byte pairs its texts hold, so
// that a row missing a pair of every form of a word is passed over without
// reading its texts: a rare accent-free query costs about what the
// full-text index does.
// Memory: about 20 MiB per index on 100,000 rows (the benchmarks print each
// index's figure), under 64 MiB for the three together.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/sqlite.h"
#include "models/result.h"
#include "utils/search.h"

namespace zarem::db {

enum class SearchTable : std::uint8_t { Customers = 0, CatalogItems = 1, Suppliers = 2 };
inline constexpr std::size_t kSearchTableCount = 3;

// How one table's rows become the fields its folded scan tests.
struct SearchIndexSource {
    // The table as the update hook names it.
    std::string_view table;
    // Every row, the id in column 0; the same statement the scan steps, so a
    // row the scan could not read is found here too.
    std::string_view list_sql;
    // The same columns for one row, "WHERE id = ?1".
    std::string_view row_sql;
    // Reads the current row with the list's mapping and hands out the
    // searched fields in the scan's order; an error when the row does not map.
    std::function<Status(const Statement& row, std::vector<std::string_view>& fields)> read_fields;
};

// A substring test tuned for the index's short texts, which a keystroke
// runs against every row: the word's first and last bytes are compared at
// 16 positions at once where the processor allows, the rest only where both
// agree. Gives exactly std::string_view::find's answer.
class WordFinder {
public:
    explicit WordFinder(std::string_view word) : word_(word) {}
    bool in(std::string_view text) const;

private:
    std::string_view word_;
};

class FoldedSearchIndex {
public:
    // Ids of the rows whose fields hold every word, newest id first, leaving
    // out `seen`, at most `limit` of them: what the folded scan would add.
    std::vector<std::int64_t> find(const PreparedSearchQuery& query,
                                   const std::unordered_set<std::int64_t>& seen, std::size_t limit) const;
    std::size_t size() const { return entries_.size(); }
    // Heap bytes held (texts and entries).
    std::size_t memory_bytes() const;

private:
    friend class SearchIndexes;
    struct Entry {
        std::int64_t id;
        std::uint32_t offset;
        std::uint32_t joined_size;
        std::uint32_t compact_size;
        // The byte pairs of both texts, hashed into 256 bits.
        std::array<std::uint64_t, 4> pairs;
    };
    // The row's entry with its texts at `offset`.
    static Entry entry_for(std::int64_t id, std::size_t offset, const PreparedSearchRow& row);
    void clear();
    void put(std::int64_t id, const PreparedSearchRow& row);
    void erase(std::int64_t id);
    void compact_texts();

    // Ascending ids; the scan walks them backwards.
    std::vector<Entry> entries_;
    std::string texts_;
    std::size_t dead_bytes_ = 0;

    bool built_ = false;
    // The row reads of a build or refresh failed: the scan runs instead
    // until the table changes again.
    bool unreadable_ = false;
    bool stale_ = true;
    std::int64_t data_version_ = -1;
    std::unordered_set<std::int64_t> changed_;
};

class SearchIndexes {
public:
    explicit SearchIndexes(sqlite3* db);
    ~SearchIndexes();
    SearchIndexes(const SearchIndexes&) = delete;
    SearchIndexes& operator=(const SearchIndexes&) = delete;

    // The index of `table` brought up to date with the file, or null when
    // the folded scan must run instead (an open transaction, or a row that
    // does not read).
    Result<const FoldedSearchIndex*> current(Connection& conn, SearchTable table, const SearchIndexSource& source);

private:
    static void on_update(void* self, int op, const char* db_name, const char* table, sqlite3_int64 rowid);
    static void on_rollback(void* self);
    Status rebuild(Connection& conn, FoldedSearchIndex& index, const SearchIndexSource& source);
    Status refresh_changed(Connection& conn, FoldedSearchIndex& index, const SearchIndexSource& source);

    sqlite3* db_;
    std::array<FoldedSearchIndex, kSearchTableCount> indexes_;
};

// The connection's indexes, made (and its hooks installed) on first use.
SearchIndexes& search_indexes_of(Connection& conn);

}  // namespace zarem::db
