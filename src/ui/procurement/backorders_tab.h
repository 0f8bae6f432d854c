#pragma once
// The backorders tab of the procurement view: the table over the shown
// page, the chips and selection, and the detail panel of one line.
#include <cstdint>
#include <set>
#include <vector>

#include <QWidget>

#include "ui/common/column_sets.h"
#include "ui/common/list_frame.h"
#include "ui/procurement/tab_page.h"
#include "ui/procurement/logic/backorder_rules.h"

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

// Texts, weights and ink of the page's rows; the checkbox, supplier, gate
// and action cells are widgets the tab puts on the rows.
class BackorderTableDelegate : public ColumnSetModel {
    Q_OBJECT
public:
    explicit BackorderTableDelegate(UserRole role, QObject* parent = nullptr);

    void set_role(UserRole role);
    UserRole role() const { return role_; }
    void set_rows(std::vector<BackorderRow> rows, std::set<std::int64_t> selected_ids, std::int64_t tolerance_vnd);
    const std::vector<BackorderRow>& rows() const { return rows_; }
    const std::set<std::int64_t>& selected_ids() const { return selected_ids_; }
    std::int64_t tolerance_vnd() const { return tolerance_vnd_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    QVariant cell(int row, const TableColumn& column) const override;

private:
    UserRole role_;
    std::vector<BackorderRow> rows_;
    std::set<std::int64_t> selected_ids_;
    std::int64_t tolerance_vnd_ = 0;
};

// The page's rows from the loaded lines, the chip and the search.
void rebuild_backorder_table_rows(ProcurementView& view);

// The tab's body, built once on the list frame: the search, the chips and
// the selection and order buttons, the table or the empty state, the pager.
// `update_from_view` brings it up to the view's state; the rows' widgets are
// put back only after the rows were replaced or the role changed.
class BackordersTabPage : public ProcurementTabPage {
    Q_OBJECT
public:
    BackordersTabPage(ProcurementView& view, QWidget* parent);
    QLineEdit* search() const;
    void update_from_view();

private:
    void place_rows();

    std::vector<QPushButton*> chips_;  // all, eligible, blocked
    QPushButton* clear_ = nullptr;
    QPushButton* pick_ = nullptr;
    QPushButton* none_ = nullptr;
    QPushButton* split_ = nullptr;
    QPushButton* create_ = nullptr;
    QTableView* table_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* empty_title_ = nullptr;
    QPushButton* empty_clear_ = nullptr;
    UserRole placed_role_ = UserRole::Sales;
};

// The tab's listeners; each ends with a redraw of the view.
void set_backorder_filter(ProcurementView& view, std::uint8_t filter);
void clear_backorder_filters(ProcurementView& view);
void select_eligible_backorders(ProcurementView& view);
void clear_backorder_selection(ProcurementView& view);
void set_backorder_line_selected(ProcurementView& view, std::int64_t so_item_id, bool selected);

// "Xem": the read-only panel of one line (nothing without access).
QDialog* open_backorder_panel(ProcurementView& view, const BackorderRow& row);

}  // namespace zarem::ui::procurement
