#pragma once
// What the four procurement tabs share: each is a page of the view built
// once on the list frame, brought up to the view's state by its own
// `update_from_view`, and puts its rows' widgets back only after the rows
// were replaced.
#include <QString>
#include <QWidget>

#include "ui/common/column_sets.h"
#include "ui/common/list_frame.h"

class QAbstractItemModel;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

class ProcurementTabPage : public QWidget {
public:
    // The page named `id`, its parts 10 px apart, no margins.
    ProcurementTabPage(ProcurementView& view, const QString& id, QWidget* parent);
    ~ProcurementTabPage() override = default;

protected:
    // A new theme: the widgets drawn from its colours (the rows', the cards)
    // are drawn again on the next redraw.
    virtual void restyle() { rows_placed_ = false; }
    // The rows of `model` replaced (a new page, search, chip or role) ask for
    // their widgets again on the next redraw.
    void watch_rows(QAbstractItemModel* model);
    // The table takes the model's column set whenever the set changed.
    void fit_columns(QTableView* table, const ColumnSet& columns);

    ProcurementView& view_;
    QVBoxLayout* column_;
    ListFrame frame_;
    bool rows_placed_ = false;

private:
    ColumnSet columns_;
};

// A status chip of a tab's bar ("xs", checkable): highlighted when chosen,
// in the danger tone for the alarming one, outlined otherwise; its text and
// look set again only when they change.
void show_status_chip(QPushButton* chip, const QString& label, bool selected, bool alarming);

}  // namespace zarem::ui::procurement
