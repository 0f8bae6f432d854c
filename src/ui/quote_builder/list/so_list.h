#pragma once
// The sales-order list's rules: the status label, the deposit and credit
// predicates shared with the order dialogs, the status chips, and an index
// that folds the search texts and counts the chips once per load.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/sales_orders.h"
#include "models/business_records.h"
#include "utils/search.h"

namespace zarem::ui::quote_builder {

std::string_view so_status_label(std::string_view status);
bool so_awaiting_deposit(const SalesOrder& order);
bool so_exceeds_credit_limit(const SalesOrder& order,
                             const std::optional<b2b::CustomerCreditSummary>& summary);
bool so_row_needs_attention(const SalesOrder& order,
                            const std::optional<b2b::CustomerCreditSummary>& summary);
// The status chip filter: none passes all, "awaiting_deposit" the deposit
// rule, "delivered" also "completed", any other value the exact status.
bool so_passes_status_filter(const SalesOrder& order, const std::optional<std::string>& filter);

// The eight texts a search runs over, in the list's order.
std::array<std::string_view, 8> so_search_fields(const SalesOrder& order);

struct SoListChipCounts {
    std::size_t all = 0;
    std::size_t confirmed = 0;
    std::size_t partial = 0;
    std::size_t delivered = 0;  // delivered or completed
    std::size_t awaiting_deposit = 0;
    std::size_t cancelled = 0;
    bool operator==(const SoListChipCounts&) const = default;
};

class SoListIndex {
public:
    void load(std::vector<b2b::SalesOrderListRow> rows);
    // The same over a copy of rows kept elsewhere.
    void load_copy(std::span<const b2b::SalesOrderListRow> rows);
    const std::vector<b2b::SalesOrderListRow>& rows() const { return rows_; }
    const SoListChipCounts& counts() const { return counts_; }
    std::vector<std::size_t> filter(const std::optional<std::string>& status_filter,
                                    std::string_view search) const;
    std::vector<std::size_t> filter(const std::optional<std::string>& status_filter,
                                    const PreparedSearchQuery& query) const;

private:
    void index_rows();

    std::vector<b2b::SalesOrderListRow> rows_;
    std::vector<PreparedSearchRow> haystacks_;
    std::vector<bool> awaiting_;
    SoListChipCounts counts_;
};

}  // namespace zarem::ui::quote_builder
