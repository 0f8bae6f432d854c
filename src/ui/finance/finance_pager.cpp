/*
 * Brings a stored page into the range of the rows there are and draws it on the compact pager bar.
 */
#include "ui/finance/finance_pager.h"

#include <algorithm>

#include "ui/common/list_pager.h"
#include "utils/search.h"

namespace zarem::ui::finance {

QWidget* finance_list_pager(const QString& id_prefix, std::size_t row_count, const FinancePager& pager,
                            FinancePagerHandler on_change, QWidget* parent) {
    if (row_count == 0) return nullptr;
    auto* bar = new ListPagerBar(id_prefix, std::move(on_change), parent, ListPagerLook::Compact);
    render_finance_pager(bar, row_count, pager);
    return bar;
}

void render_finance_pager(ListPagerBar* bar, std::size_t row_count, const FinancePager& pager) {
    // A page size of 0 counts as 1, which avoids a division by zero. Only local copies are
    // corrected, so the owner's stored pager stays as it was.
    const std::size_t size = std::max<std::size_t>(pager.page_size, 1);
    std::size_t current = pager.page_index;
    clamp_page_index(current, size, row_count);
    bar->render(current, size, row_count);
}

}  // namespace zarem::ui::finance
