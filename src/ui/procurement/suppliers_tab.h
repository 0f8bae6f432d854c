#pragma once
// Tab 3 of the procurement view: the supplier directory, a paged table of
// the suppliers matching the search with their outstanding payables.
#include <vector>

#include <QWidget>

#include "models/codes.h"
#include "models/records.h"
#include "ui/common/column_sets.h"
#include "ui/common/list_frame.h"
#include "ui/procurement/tab_page.h"
#include "ui/procurement/logic/procurement_loads.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

// The current page of suppliers with a copy of the AP map, drawn from the
// role's column set. The actions column is drawn by the tab with widgets.
class SuppliersTableModel : public ColumnSetModel {
    Q_OBJECT
public:
    SuppliersTableModel(UserRole role, QObject* parent = nullptr);
    void set_role(UserRole role);
    UserRole role() const { return role_; }
    void set_rows(std::vector<Supplier> rows, ApBySupplier ap);
    const std::vector<Supplier>& rows() const { return rows_; }
    const ApBySupplier& ap_by_supplier() const { return ap_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    QVariant cell(int row, const TableColumn& column) const override;

private:
    UserRole role_;
    std::vector<Supplier> rows_;
    ApBySupplier ap_;
};

// The tab's body, built once on the list frame: the search with its count,
// the table or the empty state, the pager. `update_from_view` brings it up
// to the view's state; the rows' widgets are put back only after the rows
// were replaced, the role changed or a dialog the menus open came or went.
class SuppliersTabPage : public ProcurementTabPage {
    Q_OBJECT
public:
    SuppliersTabPage(ProcurementView& view, QWidget* parent);
    QLineEdit* search() const { return search_; }
    void update_from_view();

private:
    QLineEdit* search_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* counter_ = nullptr;
    QTableView* table_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* empty_title_ = nullptr;
    QLabel* empty_hint_ = nullptr;
    QPushButton* empty_clear_ = nullptr;
    QPushButton* empty_template_ = nullptr;
    QPushButton* empty_import_ = nullptr;
    QPushButton* empty_add_ = nullptr;
    UserRole placed_role_ = UserRole::Sales;
    unsigned placed_kinds_ = 0;
};

}  // namespace zarem::ui::procurement
