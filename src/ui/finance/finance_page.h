#pragma once
// A tab page of the finance view: built on the tab's first visit, then
// updated from the view's state on each redraw; it never deletes what the
// user is using. The base lays out what every tab has: its column, its row of
// key figures and its list frame (filters, body and its states, pager).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QString>
#include <QWidget>

#include "models/permissions.h"
#include "ui/common/list_frame.h"

class QAbstractItemModel;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QTableView;
class QVBoxLayout;

namespace zarem::ui::finance {

class FinanceView;

class FinanceTabPage : public QWidget {
public:
    FinanceTabPage(const QString& id, QWidget* parent);
    virtual void update_from(FinanceView& view, const FinancePermissions& permissions) = 0;

protected:
    // The row of four key-figure cards under their titles; `stretch` shares
    // the width evenly.
    std::array<QWidget*, 4> add_kpi_cards(const std::array<QString, 4>& titles, const QString& row_id = {},
                                          bool stretch = false);
    // A filter bar of its own, named `id`: its chips wrap at the left of its
    // first line, and what filter_line() takes stands at that line's right.
    ListFrame& add_filter_bar(const QString& id);
    QHBoxLayout* filter_line() const { return filter_line_; }
    // A line of the filter bar under its chips (the inputs), laid out as one
    // row so the search box takes what the fixed parts leave.
    QHBoxLayout* add_filter_line();
    // One of the view's inputs placed in `line`, `width` wide (or at least,
    // stretching into the spare width).
    static void place_input(QHBoxLayout* line, QLineEdit* input, int width, bool fixed);
    // The page's table over `model` in the body: 12 px text, at least
    // `min_width` wide, rows `row_height` high and wrapped, nothing selected.
    QTableView* add_table(const QString& id, QAbstractItemModel* model, int min_width, int row_height);
    // The page's empty state in the body: a muted centred line in a padded
    // box named `id`; its buttons go in the box's layout.
    QFrame* add_empty_state(const QString& id, const QString& text);
    // Marks chip `chip` of `bar` chosen; the chips are restyled only when the
    // choice changed (restyling them on each redraw costs more than the rest).
    void select_chip(const ListFrame& bar, std::size_t chip);

    QVBoxLayout* column_;
    ListFrame frame_;

private:
    std::unique_ptr<ListFrame> filter_bar_;
    QWidget* filter_host_ = nullptr;
    QVBoxLayout* filter_column_ = nullptr;
    QHBoxLayout* filter_line_ = nullptr;
    std::size_t chip_ = SIZE_MAX;
};

}  // namespace zarem::ui::finance
