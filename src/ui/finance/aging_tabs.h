#pragma once
// The receivables and payables tabs of the finance view: four key figures
// over the rows matching the filter and the search text as typed now, the
// filter pills, the clear button, the search input, the table of the current
// page or an empty state, and the pager.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include <QString>

#include "models/codes.h"
#include "models/permissions.h"
#include "ui/finance/logic/finance_filters.h"

class QWidget;

namespace zarem::ui::finance {

class FinanceView;

// Sums over the matching rows; each value counts only when it is at least 1.
struct ArAgingKpis {
    std::size_t matching = 0;
    std::int64_t outstanding = 0;
    std::int64_t backlog = 0;
    std::int64_t advance = 0;
    std::int64_t overdue = 0;
    std::int64_t over_60 = 0;
    std::int64_t refund = 0;
    bool operator==(const ArAgingKpis&) const = default;
};
struct ApAgingKpis {
    std::size_t matching = 0;
    std::int64_t ordered = 0;
    std::int64_t received = 0;
    std::int64_t paid = 0;
    std::int64_t outstanding = 0;
    std::int64_t overdue = 0;
    std::int64_t over_60 = 0;
    bool operator==(const ApAgingKpis&) const = default;
};
ArAgingKpis sum_ar_aging_kpis(std::span<const std::reference_wrapper<const CustomerCreditSummary>> rows);
ApAgingKpis sum_ap_aging_kpis(std::span<const std::reference_wrapper<const SupplierApSummary>> rows);

struct KpiCardText {
    QString title;
    QString value;
    QString subtitle;
    std::optional<BadgeTone> accent;
    bool operator==(const KpiCardText&) const = default;
};
std::array<KpiCardText, 4> ar_aging_kpi_cards(const ArAgingKpis& k);
std::array<KpiCardText, 4> ap_aging_kpi_cards(const ApAgingKpis& k);

// A search text or a pill other than the first.
bool ar_aging_filter_active(const FinanceView& view);
bool ap_aging_filter_active(const FinanceView& view);

// Filter back to the first pill, search emptied, first page, rows rebuilt once.
void clear_ar_aging_filters(FinanceView& view);
void clear_ap_aging_filters(FinanceView& view);

// The pages (make_ar_aging_page, make_ap_aging_page in finance_view.h) store
// the page index back when the matching rows shrank.

}  // namespace zarem::ui::finance
