#pragma once
// The catalog list load behind every reload of the catalog view: the whole
// catalog read once, groups and chip counts over all items, then search,
// group and chip filters in memory, plus what the table needs beside the
// rows (suppliers, attribute labels, cached picture files). No widget here:
// it runs on the thread pool and benchmarks compile it in directly.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "models/catalog_attributes.h"
#include "models/codes.h"
#include "models/records.h"
#include "models/result.h"
#include "utils/search.h"

namespace zarem::ui::catalog {

enum class CatalogOpFilter : std::uint8_t { All = 0, LowStock = 1, StaleCost = 2 };

inline constexpr double kQtyEpsilon = 0.000000001;

// stock − reserved, never below 0 (warranty holds are not subtracted).
double catalog_available_qty(const CatalogItem& item);
// Nothing available, or at most the minimum when one is set.
bool is_low_stock_item(const CatalogItem& item);
// A cost of at least 1 whose date is missing, malformed or more than 30 days
// before `today` (YYYY-MM-DD); a future date is not stale.
bool is_stale_cost(std::string_view cost_updated_at, std::int64_t cost_price, std::string_view today);

// hash → cached picture file, kept by the view across loads.
using ImagePathMap = std::unordered_map<std::string, std::filesystem::path>;

struct CatalogLoadRequest {
    std::string search;  // untrimmed
    std::optional<std::string> group;
    CatalogOpFilter chip = CatalogOpFilter::All;
    bool load_suppliers = false;
    bool check_cost_age = false;
    // Files found by earlier loads; a hash is looked up again only when its
    // file has gone.
    ImagePathMap known_images;
};

struct CatalogGroup {
    std::string name;
    std::size_t count = 0;
    bool operator==(const CatalogGroup&) const = default;
};

struct CatalogLoadResult {
    std::vector<CatalogItem> rows;  // newest first
    std::vector<CatalogGroup> groups;
    std::vector<Supplier> suppliers;
    std::vector<ColumnDef> attribute_definitions;
    CatalogLabelMap labels;
    std::optional<std::string> group;  // validated
    ImagePathMap image_paths;
    std::size_t total_count = 0;
    std::size_t low_stock_count = 0;
    std::size_t stale_cost_count = 0;
};

// Everything the in-memory pass needs, built once per read.
struct CatalogIndex {
    std::vector<CatalogItem> items;
    std::vector<PreparedSearchRow> folded;  // filled only when a search needs it
    std::vector<std::uint8_t> flags;        // bit 0 low stock, bit 1 stale cost
    std::vector<CatalogGroup> groups;
    std::size_t low_stock_count = 0;
    std::size_t stale_cost_count = 0;
};
CatalogIndex build_catalog_index(std::vector<CatalogItem> items, bool check_cost_age, std::string_view today,
                                 bool fold_for_search);
// The indices of the items passing search, group and chip, in list order.
std::vector<std::size_t> filter_catalog_index(const CatalogIndex& index, std::string_view search,
                                              const std::optional<std::string>& group, CatalogOpFilter chip);
// The fields a search looks at: SKU, name, group, unit, location,
// description, then the attribute values (never the keys).
PreparedSearchRow fold_catalog_item(const CatalogItem& item);

// The whole load. Only the catalog read can fail it.
Result<CatalogLoadResult> run_catalog_list_load(const db::SharedDatabase& shared, CatalogLoadRequest request);

}  // namespace zarem::ui::catalog
