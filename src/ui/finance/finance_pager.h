#pragma once
// The page state of each finance list and its bar (the common pager in its
// compact look): which rows are shown, the page size (20, 50, 100) and the
// page buttons. The bar only asks for a new page through its handler; the
// list's owner stores the values and rebuilds its rows.
#include <cstddef>
#include <functional>

#include <QString>

class QWidget;

namespace zarem::ui {
class ListPagerBar;
}

namespace zarem::ui::finance {

// Zero-based page index and page size of one list (0 counts as 1).
struct FinancePager {
    std::size_t page_index = 0;
    std::size_t page_size = 20;
    bool operator==(const FinancePager&) const = default;
};

inline constexpr std::size_t kFinancePageSizes[] = {20, 50, 100};

using FinancePagerHandler = std::function<void(std::size_t page_index, std::size_t page_size)>;

// The bar for `row_count` rows, or nullptr when there are none. Element ids:
// "{prefix}-size-{n}", "{prefix}-prev", "{prefix}-page-{p}" (p zero-based),
// "{prefix}-next"; the texts "Hiển thị a–b / n mục" and "Trang x/y".
// A click passes the values computed when the bar was drawn; a click on the
// current page or size asks for nothing.
QWidget* finance_list_pager(const QString& id_prefix, std::size_t row_count, const FinancePager& pager,
                            FinancePagerHandler on_change, QWidget* parent = nullptr);
// Shows `pager` over `row_count` rows on a compact bar (a stored page past
// the end shows the last page; the bar hides while there are no rows).
void render_finance_pager(ListPagerBar* bar, std::size_t row_count, const FinancePager& pager);

}  // namespace zarem::ui::finance
