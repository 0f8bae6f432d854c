#pragma once
// The shortage list without widgets: the deposit gate that decides whether a
// line may be ordered, the chip and search filter, the eligible selection,
// the finance badge of a row and the flow steps of one line. The folded
// haystacks and gate results are made once per load, not per keystroke.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/po_confirmation.h"
#include "db/b2b_ops/shortages.h"
#include "utils/search.h"

namespace zarem::ui::procurement {

// Chip values: 0 every line, 1 eligible, anything else blocked.
inline constexpr std::uint8_t kBackorderFilterAll = 0;
inline constexpr std::uint8_t kBackorderFilterEligible = 1;
inline constexpr std::uint8_t kBackorderFilterBlocked = 2;

// The deposit gate is the one the automatic split decides with.
using b2b::backorder_line_passes_deposit_gate;
bool backorder_line_matches_filter(const b2b::StockShortageLine& line, std::uint8_t filter, std::string_view search,
                                   std::int64_t tolerance_vnd);
// Every matching line that passes the gate, on every page.
std::set<std::int64_t> collect_eligible_backorder_ids(const std::vector<b2b::StockShortageLine>& lines,
                                                      std::uint8_t filter, std::string_view search,
                                                      std::int64_t tolerance_vnd);

// One row of the table: the line and its reorder suggestion, when any.
struct BackorderRow {
    b2b::StockShortageLine line;
    std::optional<b2b::ReorderSuggestionLine> suggestion;
};

// What a load gives the tab once: each line's folded haystack and gate.
struct BackorderListCache {
    std::uint64_t data_version = ~std::uint64_t{0};
    std::int64_t tolerance_vnd = 0;
    std::vector<PreparedSearchRow> haystacks;
    std::vector<char> passes;
    std::size_t eligible = 0;
};
BackorderListCache prepare_backorder_list_cache(const std::vector<b2b::StockShortageLine>& lines,
                                                std::int64_t tolerance_vnd, std::uint64_t data_version);
// The same for a freshly loaded list, made beside the load off the UI
// thread; it has no data version until adopted.
std::shared_ptr<BackorderListCache> prepare_loaded_backorder_list_cache(
    const std::vector<b2b::StockShortageLine>& lines, std::int64_t tolerance_vnd);
// Takes a prepared cache over as that of `data_version` when it was made for
// `line_count` lines and the same tolerance; otherwise the cache is left for
// the next rebuild to redo. Gives whether it was taken.
bool adopt_backorder_list_cache(BackorderListCache& cache, std::shared_ptr<BackorderListCache> prepared,
                                std::uint64_t data_version, std::size_t line_count, std::int64_t tolerance_vnd);
// Indexes of the lines the chip and search keep, in stored order.
std::vector<std::size_t> filter_backorder_indexes(const BackorderListCache& cache, std::uint8_t filter,
                                                  std::string_view search);
std::set<std::int64_t> collect_eligible_backorder_ids(const std::vector<b2b::StockShortageLine>& lines,
                                                      const BackorderListCache& cache, std::uint8_t filter,
                                                      std::string_view search);

// The table's "Cổng tài chính" badge. It does not read the deposit status.
enum class BackorderFinanceBadge : std::uint8_t { NoDeposit, DepositPaid, Exception, Blocked };
BackorderFinanceBadge backorder_finance_badge(const b2b::StockShortageLine& line, std::int64_t tolerance_vnd);
const char* backorder_finance_badge_label(BackorderFinanceBadge badge);

// The plain text of a cell by column key; empty for other keys.
std::string backorder_cell_text(const b2b::StockShortageLine& line, std::string_view key);
// The unit shown: trimmed, "Cái" when blank.
std::string backorder_unit_label(const b2b::StockShortageLine& line);

// The five steps of one line's flow (state 0 done, 1 current, 2 pending, 3 attention).
struct BackorderFlowStep {
    const char* label;
    const char* id;
    const char* short_label;
    std::uint8_t state;
};
std::vector<BackorderFlowStep> backorder_flow_steps(bool passes_gate, double on_po_qty);

// The detail panel's gate badge text and tone code (1 info, 2 success, 4 danger).
struct BackorderPanelGate {
    std::string text;
    std::uint8_t tone;
};
BackorderPanelGate backorder_panel_gate(const b2b::StockShortageLine& line, std::int64_t tolerance_vnd);

}  // namespace zarem::ui::procurement
