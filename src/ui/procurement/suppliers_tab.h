#pragma once
// Tab 3 of the procurement view: the supplier directory, a paged table of
// the suppliers matching the search with their outstanding payables.
#include <vector>

#include "models/codes.h"
#include "models/records.h"
#include "ui/common/column_sets.h"
#include "ui/procurement/logic/procurement_loads.h"

class QWidget;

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

QWidget* render_suppliers_tab(ProcurementView& view, bool can_edit_suppliers, QWidget* parent);

}  // namespace zarem::ui::procurement
