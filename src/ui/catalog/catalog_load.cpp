/*
 * Reads the catalog and turns it into what the catalog view shows. run_catalog_list_load first
 * builds an index over the full list, so totals, group counts and chip counts do not depend on the
 * filters, and then filters by position in that index. The items, flags and folded texts of an
 * index are parallel, with folded either full or empty. Rows are moved out of the index once
 * filtering is done, which makes the order of these steps matter. Failures in the side data leave
 * gaps in the result but do not stop the load.
 */
#include "ui/catalog/catalog_load.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "db/b2b_ops/common.h"
#include "db/catalog.h"
#include "db/company_settings_store.h"
#include "db/suppliers.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::ui::catalog {

namespace {
// Separate bits, because an item can be low on stock and have a stale cost at once; its flags
// value is then 3 and it passes either chip.
constexpr std::uint8_t kLowBit = 1;
constexpr std::uint8_t kStaleBit = 2;
// Exactly 30 days is still fresh; day 31 is stale.
constexpr std::int64_t kStaleAfterDays = 30;
}  // namespace

double catalog_available_qty(const CatalogItem& item) {
    const double available = item.stock_qty - item.reserved_qty;
    // More can be reserved than is in stock: 5 in stock with 8 reserved gives 0, not -3.
    return available > 0 ? available : 0.0;
}

bool is_low_stock_item(const CatalogItem& item) {
    const double available = catalog_available_qty(item);
    if (available <= kQtyEpsilon) return true;
    // The minimum itself counts as low: 10 in stock, 4 reserved and a minimum of 6 leaves 6, which
    // is flagged. The epsilon keeps rounding in the subtraction from deciding such a tie.
    return item.min_stock_qty > kQtyEpsilon && available <= item.min_stock_qty + kQtyEpsilon;
}

bool is_stale_cost(std::string_view cost_updated_at, std::int64_t cost_price, std::string_view today) {
    // Without a cost there is nothing to keep up to date, so a missing date is not held against
    // the item.
    if (cost_price < 1) return false;
    const std::string stamp = trim_text(cost_updated_at);
    // Only the first ten characters have to form a date, so a stamp with a time after it is
    // accepted.
    if (stamp.size() < 10 || !b2b::is_calendar_date_text(std::string_view(stamp).substr(0, 10))) return true;
    const auto days = b2b::days_between_date_texts(stamp, today);
    if (!days) return true;
    return *days > kStaleAfterDays;
}

PreparedSearchRow fold_catalog_item(const CatalogItem& item) {
    std::vector<std::string_view> fields{item.sku,          item.name,        item.category,
                                         item.unit,         item.bin_location, item.description};
    fields.reserve(fields.size() + item.custom_fields.size());
    // The bindings refer to the stored attributes, not to copies; the views collected here would
    // otherwise point at destroyed strings.
    for (const auto& [key, value] : item.custom_fields) fields.push_back(value);
    return prepare_search_row(std::span<const std::string_view>(fields));
}

CatalogIndex build_catalog_index(std::vector<CatalogItem> items, bool check_cost_age, std::string_view today,
                                 bool fold_for_search) {
    CatalogIndex index;
    index.items = std::move(items);
    index.flags.resize(index.items.size(), 0);
    // An ordered map, so the groups come out sorted by name. Names are trimmed first: " PLC" and
    // "PLC" form one group with a count of 2, and blank categories form none.
    std::map<std::string, std::size_t> groups;
    if (fold_for_search) index.folded.reserve(index.items.size());
    for (std::size_t i = 0; i < index.items.size(); ++i) {
        const CatalogItem& item = index.items[i];
        std::uint8_t f = 0;
        if (is_low_stock_item(item)) {
            f |= kLowBit;
            ++index.low_stock_count;
        }
        if (check_cost_age && is_stale_cost(item.cost_updated_at, item.cost_price, today)) {
            f |= kStaleBit;
            ++index.stale_cost_count;
        }
        index.flags[i] = f;
        if (!item.category.empty()) {
            std::string group = trim_text(item.category);
            if (!group.empty()) ++groups[std::move(group)];
        }
        if (fold_for_search) index.folded.push_back(fold_catalog_item(item));
    }
    index.groups.reserve(groups.size());
    for (auto& [name, count] : groups) index.groups.push_back({name, count});
    return index;
}

std::vector<std::size_t> filter_catalog_index(const CatalogIndex& index, std::string_view search,
                                              const std::optional<std::string>& group, CatalogOpFilter chip) {
    const bool searching = !is_blank(search);
    PreparedSearchQuery query;
    if (searching) query = prepare_search_query(search);
    // A search that yields no words filters nothing, as if it had been left empty.
    const bool by_search = searching && !query.words.empty();
    const std::uint8_t need = chip == CatalogOpFilter::LowStock    ? kLowBit
                              : chip == CatalogOpFilter::StaleCost ? kStaleBit
                                                                   : 0;
    std::vector<std::size_t> kept;
    kept.reserve(index.items.size());
    for (std::size_t i = 0; i < index.items.size(); ++i) {
        // The cheapest test comes first: a bit check, then the group, then the text match. A need
        // of 0 means no chip is set.
        if (need && !(index.flags[i] & need)) continue;
        const CatalogItem& item = index.items[i];
        // The category is trimmed but the wanted group is not, so the caller must pass a trimmed
        // name.
        if (group && trim_text(item.category) != *group) continue;
        if (by_search) {
            if (i < index.folded.size()) {
                if (!prepared_row_matches(index.folded[i], query)) continue;
            } else if (!prepared_row_matches(fold_catalog_item(item), query)) {
                continue;
            }
        }
        kept.push_back(i);
    }
    return kept;
}

Result<CatalogLoadResult> run_catalog_list_load(const db::SharedDatabase& shared, CatalogLoadRequest request) {
    auto items = ZTRY(db::list_catalog_items(shared));
    CatalogLoadResult out;
    if (request.load_suppliers) {
        // A failed supplier read leaves the list empty and the load goes on.
        if (auto suppliers = db::list_suppliers(shared)) out.suppliers = std::move(*suppliers);
    }
    const std::string today = today_date_text();
    // Only a search needs the folded texts; the search itself folds once per load.
    const bool searching = !is_blank(request.search);
    CatalogIndex index = build_catalog_index(std::move(items), request.check_cost_age, today, searching);
    out.groups = index.groups;
    // Counts are taken now, while the index is whole and before any filter.
    out.total_count = index.items.size();
    out.low_stock_count = index.low_stock_count;
    out.stale_cost_count = index.stale_cost_count;
    if (request.group) {
        std::string wanted = trim_text(*request.group);
        const bool exists = std::any_of(out.groups.begin(), out.groups.end(),
                                        [&](const CatalogGroup& g) { return g.name == wanted; });
        // A group that no longer exists leaves out.group empty, so the filter below shows every
        // group instead of an empty list.
        if (exists) out.group = std::move(wanted);
    }
    const std::vector<std::size_t> kept = filter_catalog_index(index, request.search, out.group, request.chip);
    out.rows.reserve(kept.size());
    // The kept positions are distinct, so no item is moved twice. The index must not be read for
    // these items afterwards.
    for (std::size_t i : kept) out.rows.push_back(std::move(index.items[i]));

    const std::vector<ColumnDef> builtin = db::default_catalog_custom_fields();
    if (auto settings = load_company_settings(shared)) {
        out.attribute_definitions = settings->default_custom_columns;
        out.labels = build_catalog_label_map(builtin, out.attribute_definitions);
    } else {
        // If the settings can't be read, the built-in labels still apply and the list of attribute
        // definitions stays empty.
        out.labels = build_catalog_label_map(builtin, {});
    }

    for (const CatalogItem& item : out.rows) {
        if (item.image_hash.empty() || out.image_paths.contains(item.image_hash)) continue;
        if (auto known = request.known_images.find(item.image_hash); known != request.known_images.end()) {
            std::error_code ec;
            // The error_code overload reports a failed check as false instead of throwing, and the
            // hash then goes through the cache lookup below.
            if (std::filesystem::is_regular_file(known->second, ec)) {
                out.image_paths.emplace(item.image_hash, known->second);
                continue;
            }
        }
        // A hash synced from the cloud becomes a file name only through the
        // cache's own check; a refused or missing one gives no thumbnail.
        auto path = db::load_media_asset_as_cached_file(shared, item.image_hash);
        // Two levels are tested: the lookup may fail, or succeed without having a file.
        if (path && *path) out.image_paths.emplace(item.image_hash, std::move(**path));
    }
    return out;
}

}  // namespace zarem::ui::catalog
