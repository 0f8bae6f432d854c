#pragma once
// A list tab's table without a panel's filter: every loaded row counts, the
// page is lowered into them, and the table gets that page's rows.
#include <cstddef>
#include <vector>

#include "ui/voucher_form/form_utils.h"
#include "utils/search.h"

namespace zarem::ui::quote_builder {

template <class Row>
void show_every_row(const std::vector<Row>& rows, std::size_t& shown_count, Pager& pager,
                    std::vector<Row>& page_rows) {
    shown_count = rows.size();
    clamp_page_index(pager, rows.size());
    page_rows = slice_page_rows(pager.page, pager.page_size, rows);
}

}  // namespace zarem::ui::quote_builder
