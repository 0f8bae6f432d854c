#pragma once
// The pager under a paged list: "Hiển thị 1–20 / 45 mục", "Trang trước",
// optional page buttons with gaps, "Trang sau", "Mỗi trang:" with the sizes
// 20, 50 and 100, and "Trang 1/3". Element ids come from a prefix:
// "-prev", "-next", "-size-<n>" and "-page-<i>" (i zero-based).
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/voucher_form/form_utils.h"
#include "utils/search.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace zarem::ui {

// How a pager looks: `Plain` (worded "Trang trước"/"Trang sau" around the
// pages, then the sizes), or `Compact`, the finance lists' bar: a shaded
// strip with the range, "Mỗi trang:" and the sizes, then "‹", the page
// buttons and "›" (their tooltips the worded names) and "Trang x/y" named
// "-page-text"; small buttons, and hidden while there is nothing to page.
enum class ListPagerLook : std::uint8_t { Plain, Compact };

class ListPagerBar : public QWidget {
    Q_OBJECT
public:
    ListPagerBar(const QString& prefix, std::function<void(std::size_t page, std::size_t size)> on_change,
                 QWidget* parent = nullptr, bool page_buttons = false);
    // The pager in `look`, with page buttons.
    ListPagerBar(const QString& prefix, std::function<void(std::size_t page, std::size_t size)> on_change,
                 QWidget* parent, ListPagerLook look);
    void render(std::size_t page, std::size_t page_size, std::size_t count);

private:
    void render_page_buttons(std::size_t current, std::size_t page_count);
    void build_plain();
    // "Trang trước" and "Trang sau" step a page within the count.
    void connect_steps();
    void build_compact();
    void style_choice(QPushButton* b, bool selected) const;

    QString prefix_;
    std::function<void(std::size_t, std::size_t)> on_change_;
    bool page_buttons_ = false;
    ListPagerLook look_ = ListPagerLook::Plain;
    bool rendered_ = false;
    std::size_t page_ = 0;
    std::size_t size_ = 20;
    std::size_t count_ = 0;
    QLabel* range_ = nullptr;
    QLabel* pages_ = nullptr;
    QPushButton* prev_ = nullptr;
    QPushButton* next_ = nullptr;
    QWidget* page_host_ = nullptr;
    QHBoxLayout* page_row_ = nullptr;
    std::vector<QPointer<QWidget>> page_widgets_;
    std::vector<QPushButton*> sizes_;
};

// A list's table without a filter: every loaded row counts, the page is
// lowered into them, and the table gets that page's rows.
template <class Row>
void show_every_row(const std::vector<Row>& rows, std::size_t& shown_count, Pager& pager,
                    std::vector<Row>& page_rows) {
    shown_count = rows.size();
    clamp_page_index(pager, rows.size());
    page_rows = slice_page_rows(pager.page, pager.page_size, rows);
}

// The rows of a filtered list's page: `page` is lowered into the `filtered`
// rows (indexes into `rows`) first.
template <class Row>
std::vector<Row> filtered_page_rows(const std::vector<Row>& rows, const std::vector<std::size_t>& filtered,
                                    std::size_t& page, std::size_t page_size) {
    clamp_page_index(page, page_size, filtered.size());
    const auto [first, end] = page_row_range(page, page_size, filtered.size());
    std::vector<Row> page_rows;
    page_rows.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) page_rows.push_back(rows[filtered[i]]);
    return page_rows;
}

}  // namespace zarem::ui
