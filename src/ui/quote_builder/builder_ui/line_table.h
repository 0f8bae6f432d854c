#pragma once
// The line table of the builder: the card in the middle of the builder tab
// that lists the open quotation's lines. A title with the line count, the
// toolbar that adds lines or changes the column set (only with the edit
// right), a header row, one row per line of the current page (line_row.h),
// an empty-state text, and the pager.
//
// Only the lines of the visible page have rows, and only those rows have
// inputs: a quotation of thousands of lines costs one page of widgets. The
// quotation's discount is spread over the lines so each row can judge its
// own net value against the floor price.
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "models/quote_records.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace zarem::ui::quote_builder {

class QuotesView;
class LineRowWidget;

inline constexpr const char* kLinePagerBase = "quote-bom-items";
inline constexpr std::array<std::size_t, 3> kLinePageSizes = {20, 50, 100};
// Above this many lines the pager shows whatever the page size.
inline constexpr std::size_t kLinePagerThreshold = 50;

// Each line's part of the quotation discount: the discount (capped at the
// sum of the line values) split in proportion to round(unit price x
// quantity) by the largest remainder, so the parts add up exactly. A line
// whose value is not a number or below 1 weighs 0.
std::vector<std::int64_t> line_discount_shares(std::span<const QuoteItem> lines,
                                               std::int64_t discount_amount);

// The pager shows above 50 lines, and whenever the lines fill more than one
// page, so a small page size never hides lines without a way to reach them.
bool line_pager_shown(std::size_t line_count, std::size_t page_size);

// "Hiển thị 1–50 / 51 mục".
std::string line_pager_range_text(std::size_t start, std::size_t end, std::size_t total);
// "Trang 1/2".
std::string line_pager_page_text(std::size_t page_index, std::size_t page_size, std::size_t total);

// "Chưa có hạng mục nào. Nhấn '+ Từ Kho Vật tư' ..." with the edit right,
// "Báo giá này chưa có hạng mục nào." without.
std::string line_table_empty_text(bool editable);

// The one update every pager control makes: the page and size are stored,
// the visible rows are rebuilt at the next frame; never marks the
// quotation changed.
void set_line_page_state(QuotesView& view, std::size_t page_index, std::size_t page_size);

// From `pos` on, the next line whose quantity in the parallel list is above
// 1e-6 (a copy); `pos` moves past it.
std::optional<QuoteItem> next_line_with_positive_qty(std::span<const QuoteItem> lines,
                                                     std::span<const double> quantities, std::size_t& pos);
// From `pos` on, the index of the next flag that is set; `pos` moves past it.
std::optional<std::size_t> next_checked_index(std::span<const bool> flags, std::size_t& pos);

class BuilderLineTable : public QWidget {
    Q_OBJECT
public:
    BuilderLineTable(QuotesView& view, QWidget* parent = nullptr);
    // Brings the card up to the view; `discount_amount` is the discount of
    // this frame's totals.
    void refresh(std::int64_t discount_amount);
    void invalidate();

    std::size_t row_count() const { return rows_.size(); }
    LineRowWidget* row_at(std::size_t position) const {
        return position < rows_.size() ? rows_[position] : nullptr;
    }
    // Row widgets built so far (a row that only changes its texts is not rebuilt).
    std::uint64_t rows_built() const { return rows_built_; }

private:
    void refresh_toolbar(bool editable);
    void refresh_header(bool editable, std::size_t line_count);
    void refresh_rows(std::int64_t discount_amount, bool editable);
    void refresh_pager();
    void clear_rows();

    QuotesView& view_;
    QLabel* title_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QPushButton* sourcing_btn_ = nullptr;
    QPushButton* columns_btn_ = nullptr;
    QPushButton* paste_btn_ = nullptr;
    QPushButton* catalog_btn_ = nullptr;
    QPushButton* blank_btn_ = nullptr;
    QWidget* header_ = nullptr;
    std::optional<std::pair<bool, std::size_t>> header_key_;
    QWidget* rows_box_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    std::vector<LineRowWidget*> rows_;
    std::size_t rows_start_ = 0;
    QLabel* empty_ = nullptr;
    QWidget* pager_ = nullptr;
    std::optional<std::array<std::size_t, 4>> pager_key_;
    std::uint64_t rows_built_ = 0;
};

BuilderLineTable* render_builder_items_table(QuotesView& view, QWidget* parent = nullptr);

}  // namespace zarem::ui::quote_builder
