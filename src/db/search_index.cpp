#include "db/search_index.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarem::db {
namespace {

// The tables the hook follows, by SearchTable.
constexpr std::array<const char*, kSearchTableCount> kIndexedTables{"customers", "catalog_items", "suppliers"};

// Past this many changed rows one pass over the table is cheaper than
// reading each of them.
constexpr std::size_t kRefreshRowLimit = 2000;

using PairMask = std::array<std::uint64_t, 4>;

// Every two adjacent bytes of `text` set one bit of the mask. A word found
// in a text has all its pairs there, so a word pair missing from a row's
// mask proves the word is not in the row.
void add_byte_pairs(std::string_view text, PairMask& mask) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        const unsigned a = static_cast<unsigned char>(text[i - 1]);
        const unsigned b = static_cast<unsigned char>(text[i]);
        const unsigned bit = ((a * 0x9E37u) ^ (b * 0x85EBu) ^ (a << 3)) & 255u;
        mask[bit >> 6] |= std::uint64_t{1} << (bit & 63u);
    }
}

PairMask byte_pairs(std::string_view text) {
    PairMask mask{};
    add_byte_pairs(text, mask);
    return mask;
}

bool holds_pairs(const PairMask& row, const PairMask& word) {
    return ((word[0] & ~row[0]) | (word[1] & ~row[1]) | (word[2] & ~row[2]) | (word[3] & ~row[3])) == 0;
}

}  // namespace

// --- WordFinder

bool WordFinder::in(std::string_view text) const {
    const std::size_t m = word_.size();
    if (m == 0) return true;
    if (text.size() < m) return false;
    const char* h = text.data();
    const char head = word_.front();
    if (m == 1) return std::memchr(h, head, text.size()) != nullptr;
    const char tail = word_.back();
    // The middle bytes of a start whose first and last bytes agree.
    const auto middle_agrees = [&](std::size_t at) {
        return std::memcmp(h + at + 1, word_.data() + 1, m - 2) == 0;
    };
    const std::size_t last = text.size() - m;  // the last possible start
    std::size_t at = 0;
#if defined(__SSE2__)
    if (last >= 15) {
        const __m128i heads = _mm_set1_epi8(head);
        const __m128i tails = _mm_set1_epi8(tail);
        // Each block tests the starts at..at+15; its two loads end at
        // at+15 and at+m+14, both inside the text while at + 15 <= last.
        const auto block = [&](std::size_t from) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + from + m - 1));
            unsigned mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, heads), _mm_cmpeq_epi8(b, tails))));
            while (mask != 0) {
                if (middle_agrees(from + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
                mask &= mask - 1;
            }
            return false;
        };
        for (; at + 15 <= last; at += 16)
            if (block(at)) return true;
        // The starts left over: one block ending at the last start, which
        // tests a few starts twice.
        return at <= last && block(last - 15);
    }
#endif
    for (; at <= last; ++at)
        if (h[at] == head && h[at + m - 1] == tail && middle_agrees(at)) return true;
    return false;
}

// --- FoldedSearchIndex

std::vector<std::int64_t> FoldedSearchIndex::find(const PreparedSearchQuery& query,
                                                  const std::unordered_set<std::int64_t>& seen,
                                                  std::size_t limit) const {
    std::vector<std::int64_t> out;
    if (limit == 0) return out;
    // The test of prepared_texts_match: each word in the joined text, or its
    // letters-and-digits form (when it has one) in the compact text. Longer
    // words first: they are rarer, so most rows fail on the first.
    struct Word {
        WordFinder word;
        WordFinder compact;
        bool has_compact;
        std::size_t length;
        PairMask word_pairs;
        PairMask compact_pairs;
    };
    std::vector<Word> words;
    words.reserve(query.words.size());
    for (std::size_t i = 0; i < query.words.size(); ++i) {
        const std::string& compact = query.compact_words[i];
        words.push_back({WordFinder(query.words[i]), WordFinder(compact), !compact.empty(), query.words[i].size(),
                         byte_pairs(query.words[i]), byte_pairs(compact)});
    }
    // A row may hold a word only where it holds every pair of one of the
    // word's forms; the texts are read only for such rows.
    const auto may_match = [&words](const PairMask& row) {
        for (const Word& w : words)
            if (!holds_pairs(row, w.word_pairs) && !(w.has_compact && holds_pairs(row, w.compact_pairs)))
                return false;
        return true;
    };
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.length > b.length; });
    const auto matches = [&words](std::string_view joined, std::string_view compact) {
        for (const Word& w : words) {
            if (w.word.in(joined)) continue;
            if (!w.has_compact || !w.compact.in(compact)) return false;
        }
        return true;
    };
    const char* base = texts_.data();
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (!may_match(it->pairs)) continue;
        const std::string_view joined(base + it->offset, it->joined_size);
        const std::string_view compact(base + it->offset + it->joined_size, it->compact_size);
        if (!matches(joined, compact)) continue;
        // Few rows match and few are seen: the set is asked only for matches.
        if (seen.contains(it->id)) continue;
        out.push_back(it->id);
        if (out.size() >= limit) break;
    }
    return out;
}

std::size_t FoldedSearchIndex::memory_bytes() const {
    return entries_.capacity() * sizeof(Entry) + texts_.capacity() +
           changed_.bucket_count() * sizeof(void*) + changed_.size() * (sizeof(std::int64_t) + 2 * sizeof(void*));
}

void FoldedSearchIndex::clear() {
    entries_.clear();
    texts_.clear();
    dead_bytes_ = 0;
}

FoldedSearchIndex::Entry FoldedSearchIndex::entry_for(std::int64_t id, std::size_t offset,
                                                      const PreparedSearchRow& row) {
    PairMask pairs{};
    add_byte_pairs(row.joined, pairs);
    add_byte_pairs(row.compact_joined, pairs);
    return {id, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(row.joined.size()),
            static_cast<std::uint32_t>(row.compact_joined.size()), pairs};
}

void FoldedSearchIndex::put(std::int64_t id, const PreparedSearchRow& row) {
    const Entry entry = entry_for(id, texts_.size(), row);
    texts_ += row.joined;
    texts_ += row.compact_joined;
    if (entries_.empty() || entries_.back().id < id) {
        entries_.push_back(entry);
        return;
    }
    auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const Entry& e, std::int64_t v) { return e.id < v; });
    if (at != entries_.end() && at->id == id) {
        dead_bytes_ += at->joined_size + at->compact_size;
        *at = entry;
    } else {
        entries_.insert(at, entry);
    }
}

void FoldedSearchIndex::erase(std::int64_t id) {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const Entry& e, std::int64_t v) { return e.id < v; });
    if (at == entries_.end() || at->id != id) return;
    dead_bytes_ += at->joined_size + at->compact_size;
    entries_.erase(at);
}

void FoldedSearchIndex::compact_texts() {
    std::string texts;
    texts.reserve(texts_.size() - dead_bytes_);
    for (Entry& e : entries_) {
        const std::uint32_t offset = static_cast<std::uint32_t>(texts.size());
        texts.append(texts_, e.offset, std::size_t{e.joined_size} + e.compact_size);
        e.offset = offset;
    }
    texts_ = std::move(texts);
    dead_bytes_ = 0;
}

// --- SearchIndexes

SearchIndexes::SearchIndexes(sqlite3* db) : db_(db) {
    sqlite3_update_hook(db_, &SearchIndexes::on_update, this);
    sqlite3_rollback_hook(db_, &SearchIndexes::on_rollback, this);
}

SearchIndexes::~SearchIndexes() {
    // Closed with the connection as a rule; a live handle must not call into us.
    if (db_) {
        sqlite3_update_hook(db_, nullptr, nullptr);
        sqlite3_rollback_hook(db_, nullptr, nullptr);
    }
}

void SearchIndexes::on_update(void* self, int, const char* db_name, const char* table, sqlite3_int64 rowid) {
    if (std::strcmp(db_name, "main") != 0) return;
    auto* indexes = static_cast<SearchIndexes*>(self);
    for (std::size_t i = 0; i < kSearchTableCount; ++i) {
        if (std::strcmp(table, kIndexedTables[i]) != 0) continue;
        FoldedSearchIndex& index = indexes->indexes_[i];
        if (!index.built_ || index.stale_) return;
        if (index.changed_.size() >= kRefreshRowLimit) {
            index.stale_ = true;
            index.changed_.clear();
        } else {
            index.changed_.insert(rowid);
        }
        return;
    }
}

void SearchIndexes::on_rollback(void* self) {
    // Rows read back in an earlier refresh may have been undone.
    for (FoldedSearchIndex& index : static_cast<SearchIndexes*>(self)->indexes_) {
        index.stale_ = true;
        index.changed_.clear();
    }
}

Status SearchIndexes::rebuild(Connection& conn, FoldedSearchIndex& index, const SearchIndexSource& source) {
    index.clear();
    index.changed_.clear();
    index.built_ = false;
    index.unreadable_ = false;
    auto st = ZTRY(conn.prepare(source.list_sql));
    std::vector<std::string_view> fields;
    std::vector<FoldedSearchIndex::Entry> entries;
    while (ZTRY(st.step())) {
        fields.clear();
        if (!source.read_fields(st, fields)) {
            index.clear();
            index.unreadable_ = true;
            break;
        }
        const std::int64_t id = ZTRY(st.get_i64(0));
        const PreparedSearchRow row = prepare_search_row(std::span<const std::string_view>(fields));
        entries.push_back(FoldedSearchIndex::entry_for(id, index.texts_.size(), row));
        index.texts_ += row.joined;
        index.texts_ += row.compact_joined;
        if (index.texts_.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
            // Far beyond any catalog this program serves: the scan copes.
            index.clear();
            index.unreadable_ = true;
            break;
        }
    }
    if (!index.unreadable_) {
        // The list runs newest first; the index keeps ids ascending.
        std::sort(entries.begin(), entries.end(),
                  [](const FoldedSearchIndex::Entry& a, const FoldedSearchIndex::Entry& b) { return a.id < b.id; });
        entries.shrink_to_fit();
        index.entries_ = std::move(entries);
        index.texts_.shrink_to_fit();
    }
    index.built_ = true;
    index.stale_ = false;
    return {};
}

Status SearchIndexes::refresh_changed(Connection& conn, FoldedSearchIndex& index, const SearchIndexSource& source) {
    auto st = ZTRY(conn.prepare(source.row_sql));
    std::vector<std::string_view> fields;
    for (const std::int64_t id : index.changed_) {
        st.reset();
        ZTRY(st.bind(1, id));
        if (!ZTRY(st.step())) {
            index.erase(id);
            continue;
        }
        fields.clear();
        if (!source.read_fields(st, fields)) {
            index.unreadable_ = true;
            break;
        }
        index.put(id, prepare_search_row(std::span<const std::string_view>(fields)));
    }
    index.changed_.clear();
    if (index.dead_bytes_ > index.texts_.size() / 2) index.compact_texts();
    // A row can leave without the hook seeing it (a REPLACE that removes
    // another row): the count tells.
    const std::string count_sql = "SELECT COUNT(*) FROM " + std::string(source.table);
    const auto count = ZTRY(conn.query_i64(count_sql)).value_or(0);
    if (static_cast<std::size_t>(count) != index.entries_.size()) index.stale_ = true;
    return {};
}

Result<const FoldedSearchIndex*> SearchIndexes::current(Connection& conn, SearchTable table,
                                                        const SearchIndexSource& source) {
    // Inside an open transaction the rows read now could still be undone.
    if (conn.in_transaction()) return nullptr;
    FoldedSearchIndex& index = indexes_[static_cast<std::size_t>(table)];
    const std::int64_t version = ZTRY(conn.query_i64("PRAGMA data_version")).value_or(-1);
    if (version != index.data_version_) {
        index.stale_ = true;
        index.data_version_ = version;
    }
    if (index.unreadable_) {
        // Nothing changed since a row failed to read: the scan meets it too.
        if (!index.stale_ && index.changed_.empty()) return nullptr;
        index.stale_ = true;
    }
    if (index.built_ && !index.stale_ && !index.changed_.empty()) {
        ZTRY(refresh_changed(conn, index, source));
        if (index.unreadable_) return nullptr;
    }
    if (index.stale_ || !index.built_) ZTRY(rebuild(conn, index, source));
    if (index.unreadable_) return nullptr;
    return &index;
}

SearchIndexes& search_indexes_of(Connection& conn) {
    auto& slot = conn.search_indexes();
    // A lent reader keeps its indexes from one lease to the next, as the
    // writer does: it makes no writes for its hook to follow, and every
    // commit of the writer changes its `PRAGMA data_version`, which makes
    // the next search rebuild. Built afresh for each use, every keystroke
    // of a search on a reader paid a whole build.
    if (!slot) slot = std::make_shared<SearchIndexes>(conn.raw());
    return *slot;
}

}  // namespace zarem::db
