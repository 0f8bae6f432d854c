/*
 * Filters the shortage list, picks the lines that may be ordered and words a line's finance state.
 * There are two routes to the same filter: one tests a line directly, the other reads a cache of
 * gate results and folded texts prepared once for the whole list. The cache holds no line ids,
 * only positions, so it must be used with the list it was built from, in the same order. The
 * badge, the panel text and the flow steps are derived from one line at a time and do not touch
 * the cache.
 */
#include "ui/procurement/logic/backorder_rules.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::procurement {
namespace {

bool has_override_approver(const b2b::StockShortageLine& line) { return !is_blank(line.credit_override_by); }

bool matches_chip(bool passes, std::uint8_t filter) {
    if (filter == kBackorderFilterAll) return true;
    if (filter == kBackorderFilterEligible) return passes;
    return !passes;
}

}  // namespace

// The chip is tested before the search, so lines of the wrong gate state skip the text match. The
// four searched fields must stay the same as those folded in prepare_backorder_list_cache, or the
// direct and the cached route would find different lines.
bool backorder_line_matches_filter(const b2b::StockShortageLine& line, std::uint8_t filter, std::string_view search,
                                   std::int64_t tolerance_vnd) {
    if (!matches_chip(backorder_line_passes_deposit_gate(line, tolerance_vnd), filter)) return false;
    return search_text_matches({line.so_code, line.customer_name, line.sku, line.item_name}, search);
}

// The gate is tested again after the filter because the "all" chip also lets blocked lines
// through. Under the blocked chip the two tests exclude each other and the set is empty.
std::set<std::int64_t> collect_eligible_backorder_ids(const std::vector<b2b::StockShortageLine>& lines,
                                                      std::uint8_t filter, std::string_view search,
                                                      std::int64_t tolerance_vnd) {
    std::set<std::int64_t> ids;
    for (const auto& line : lines)
        if (backorder_line_matches_filter(line, filter, search, tolerance_vnd) &&
            backorder_line_passes_deposit_gate(line, tolerance_vnd))
            ids.insert(line.so_item_id);
    return ids;
}

// One haystack and one gate flag are pushed per line, in list order, so index i in both vectors
// means lines[i].
BackorderListCache prepare_backorder_list_cache(const std::vector<b2b::StockShortageLine>& lines,
                                                std::int64_t tolerance_vnd, std::uint64_t data_version) {
    BackorderListCache cache;
    cache.data_version = data_version;
    cache.tolerance_vnd = tolerance_vnd;
    cache.haystacks.reserve(lines.size());
    cache.passes.reserve(lines.size());
    for (const auto& line : lines) {
        cache.haystacks.push_back(prepare_search_row({line.so_code, line.customer_name, line.sku, line.item_name}));
        const bool passes = backorder_line_passes_deposit_gate(line, tolerance_vnd);
        cache.passes.push_back(passes ? 1 : 0);
        if (passes) ++cache.eligible;
    }
    return cache;
}

// The all-ones version is the same marker a default-constructed cache carries;
// adopt_backorder_list_cache replaces it with the real one.
std::shared_ptr<BackorderListCache> prepare_loaded_backorder_list_cache(
    const std::vector<b2b::StockShortageLine>& lines, std::int64_t tolerance_vnd) {
    return std::make_shared<BackorderListCache>(
        prepare_backorder_list_cache(lines, tolerance_vnd, ~std::uint64_t{0}));
}

// Only the line count and the tolerance are compared, not the lines themselves, so the caller must
// pass a cache prepared from the list it now shows. On success the contents are moved out of the
// shared object, leaving nothing useful for other holders of the pointer; on refusal `cache` is
// untouched.
bool adopt_backorder_list_cache(BackorderListCache& cache, std::shared_ptr<BackorderListCache> prepared,
                                std::uint64_t data_version, std::size_t line_count, std::int64_t tolerance_vnd) {
    if (!prepared || prepared->passes.size() != line_count || prepared->haystacks.size() != line_count ||
        prepared->tolerance_vnd != tolerance_vnd)
        return false;
    cache = std::move(*prepared);
    cache.data_version = data_version;
    return true;
}

// The query is prepared once, and a search without words keeps every line the chip lets through.
std::vector<std::size_t> filter_backorder_indexes(const BackorderListCache& cache, std::uint8_t filter,
                                                  std::string_view search) {
    const PreparedSearchQuery query = prepare_search_query(search);
    std::vector<std::size_t> out;
    out.reserve(cache.passes.size());
    for (std::size_t i = 0; i < cache.passes.size(); ++i) {
        if (!matches_chip(cache.passes[i] != 0, filter)) continue;
        if (!query.words.empty() && !prepared_row_matches(cache.haystacks[i], query)) continue;
        out.push_back(i);
    }
    return out;
}

std::set<std::int64_t> collect_eligible_backorder_ids(const std::vector<b2b::StockShortageLine>& lines,
                                                      const BackorderListCache& cache, std::uint8_t filter,
                                                      std::string_view search) {
    // With differing sizes the cached positions could name other lines or run past the end, so
    // nothing is selected.
    if (cache.passes.size() != lines.size()) return {};
    // Sorted first, the set is built in one linear pass instead of one
    // search per line (the lines come in queue order, not id order).
    std::vector<std::int64_t> picked;
    for (std::size_t i : filter_backorder_indexes(cache, filter, search))
        if (cache.passes[i] != 0) picked.push_back(lines[i].so_item_id);
    std::sort(picked.begin(), picked.end());
    return std::set<std::int64_t>(picked.begin(), picked.end());
}

// The order decides between overlapping cases: a line needing no deposit is NoDeposit even with an
// approver, and a covered deposit outranks an override. The approver counts only while the deposit
// is still short.
BackorderFinanceBadge backorder_finance_badge(const b2b::StockShortageLine& line, std::int64_t tolerance_vnd) {
    if (line.deposit_required < 1) return BackorderFinanceBadge::NoDeposit;
    if (b2b::backorder_deposit_covered(line, tolerance_vnd)) return BackorderFinanceBadge::DepositPaid;
    if (has_override_approver(line)) return BackorderFinanceBadge::Exception;
    return BackorderFinanceBadge::Blocked;
}

const char* backorder_finance_badge_label(BackorderFinanceBadge badge) {
    switch (badge) {
        case BackorderFinanceBadge::NoDeposit: return "Không cần cọc";
        case BackorderFinanceBadge::DepositPaid: return "Đã đủ cọc";
        case BackorderFinanceBadge::Exception: return "Duyệt ngoại lệ";
        // Blocked leaves the switch, so a value outside the enum also gets the blocked label.
        case BackorderFinanceBadge::Blocked: break;
    }
    return "Chặn PO (Cọc)";
}

std::string backorder_unit_label(const b2b::StockShortageLine& line) {
    std::string unit = trim_text(line.unit);
    return unit.empty() ? std::string("Cái") : unit;
}

std::string backorder_cell_text(const b2b::StockShortageLine& line, std::string_view key) {
    if (key == "so_code") return line.so_code;
    if (key == "customer") return line.customer_name;
    if (key == "item") return fmt::format("{} · {}", line.sku, line.item_name);
    if (key == "shortage") return fmt::format("{} {}", format_quantity(line.shortage_qty), line.unit);
    return {};
}

// The gate decides two steps together. Passed with nothing on a PO gives the states 0, 0, 0, 1, 2;
// blocked with 5 on a PO gives 0, 0, 3, 2, 0. The 1e-6 threshold keeps a floating-point remainder
// from counting as ordered quantity.
std::vector<BackorderFlowStep> backorder_flow_steps(bool passes_gate, double on_po_qty) {
    return {
        {"Báo giá", "bo-st-quote", "BG", 0},
        {"Đơn hàng SO", "bo-st-so", "SO", 0},
        {"Cổng tài chính", "bo-st-gate", "TC", static_cast<std::uint8_t>(passes_gate ? 0 : 3)},
        {"Hàng thiếu", "bo-st-bo", "BO", static_cast<std::uint8_t>(passes_gate ? 1 : 2)},
        {"Đơn mua PO", "bo-st-po", "PO", static_cast<std::uint8_t>(on_po_qty > 1e-6 ? 0 : 2)},
    };
}

// Built on backorder_finance_badge, so the panel and the table cannot disagree about a line's
// state.
BackorderPanelGate backorder_panel_gate(const b2b::StockShortageLine& line, std::int64_t tolerance_vnd) {
    switch (backorder_finance_badge(line, tolerance_vnd)) {
        case BackorderFinanceBadge::NoDeposit: return {"Không yêu cầu cọc", 2};
        case BackorderFinanceBadge::DepositPaid:
            return {fmt::format("Đã đủ cọc ({} đ)", format_thousands_dot(line.deposit_paid)), 2};
        case BackorderFinanceBadge::Exception: return {fmt::format("Ngoại lệ: {}", trim_text(line.credit_override_by)), 1};
        case BackorderFinanceBadge::Blocked: break;
    }
    return {fmt::format("Chặn PO · Cọc {}/{} đ", format_thousands_dot(line.deposit_paid),
                        format_thousands_dot(line.deposit_required)),
            4};
}

}  // namespace zarem::ui::procurement
