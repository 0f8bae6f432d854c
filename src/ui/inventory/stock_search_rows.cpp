#include "ui/inventory/stock_search_rows.h"

#include <string>
#include <string_view>

#include "utils/parallel_chunks.h"
#include "utils/text_fold.h"

namespace zarem::ui::inventory {
namespace {

// One searched field's last text (held by the item before, which outlives
// the loop) and its two folded forms.
struct FieldMemo {
    std::string_view text;
    std::string folded;
    std::string compact;
    bool filled = false;

    void update(std::string_view next) {
        if (filled && next == text) return;
        text = next;
        fold_search_text_into(next, folded);
        compact_search_text_into(folded, compact);
        filled = true;
    }
};

// Fills rows[begin, end) from items[begin, end). The first item of a run folds
// every field afresh, so runs give the same rows wherever they start.
void fill_stock_search_rows(std::span<const CatalogItem> items, std::size_t begin, std::size_t end,
                            std::vector<PreparedSearchRow>& rows) {
    // The fixed fields first, then the custom values by position, in the
    // order of `stock_item_search_fields`.
    std::vector<FieldMemo> memos(5);
    for (std::size_t n = begin; n < end; ++n) {
        const CatalogItem& item = items[n];
        const std::size_t field_count = 5 + item.custom_fields.size();
        if (memos.size() < field_count) memos.resize(field_count);
        memos[0].update(item.sku);
        memos[1].update(item.name);
        memos[2].update(item.category);
        memos[3].update(item.bin_location);
        memos[4].update(item.description);
        std::size_t f = 5;
        for (const auto& [key, value] : item.custom_fields) memos[f++].update(value);

        // Sized exactly: a long list keeps no slack per row.
        std::size_t joined_size = 0, compact_size = field_count - 1;
        for (std::size_t i = 0; i < field_count; ++i) {
            if (!memos[i].folded.empty()) joined_size += memos[i].folded.size() + (joined_size ? 1 : 0);
            compact_size += memos[i].compact.size();
        }
        PreparedSearchRow& row = rows[n];
        row.joined.reserve(joined_size);
        row.compact_joined.reserve(compact_size);
        for (std::size_t i = 0; i < field_count; ++i) {
            // A blank between the compact fields keeps the second pass inside
            // one field, as in `prepare_search_row`.
            if (i > 0) row.compact_joined += ' ';
            row.compact_joined += memos[i].compact;
            if (memos[i].folded.empty()) continue;
            if (!row.joined.empty()) row.joined += ' ';
            row.joined += memos[i].folded;
        }
    }
}

}  // namespace

std::vector<PreparedSearchRow> prepare_stock_search_rows(std::span<const CatalogItem> items,
                                                         std::size_t min_chunk) {
    std::vector<PreparedSearchRow> rows(items.size());
    for_each_chunk(items.size(), min_chunk, [&](std::size_t begin, std::size_t end) {
        fill_stock_search_rows(items, begin, end, rows);
    });
    return rows;
}

}  // namespace zarem::ui::inventory
