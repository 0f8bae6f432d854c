#pragma once
// The purchase-order tab of the procurement view: its table, the status
// chips, the detail dialog of one order and the confirmation of a draft.
#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "models/business_records.h"
#include "ui/common/column_sets.h"
#include "ui/common/list_frame.h"
#include "ui/procurement/tab_page.h"
#include "ui/procurement/logic/po_tab_logic.h"

class QDialog;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

struct PurchaseOrderRow {
    b2b::PurchaseOrderBundle po;
    PoFigures figures;
};

// The table over the shown page: texts, weights and ink by role; the action
// and status cells are widgets the tab puts on the page's rows.
class PurchaseOrdersTableDelegate : public ColumnSetModel {
    Q_OBJECT
public:
    static constexpr int kElementIdRole = Qt::UserRole + 1;
    PurchaseOrdersTableDelegate(UserRole role, QObject* parent = nullptr);

    void set_role(UserRole role);
    UserRole role() const { return role_; }
    void set_rows(std::vector<PurchaseOrderRow> rows, std::string today);
    const std::vector<PurchaseOrderRow>& rows() const { return rows_; }
    const std::string& today() const { return today_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    QVariant cell(int row, const TableColumn& column) const override;

private:
    UserRole role_;
    std::vector<PurchaseOrderRow> rows_;
    std::string today_;
};

// The rows of the current page from the view's list, chip and search.
void rebuild_po_table_rows(ProcurementView& view);
// The tab's body, built once on the list frame: the search and the status
// chips, the table or the empty state, the pager. `update_from_view` brings
// it up to the view's state; the rows' widgets are put back only after the
// rows were replaced.
class PoTabPage : public ProcurementTabPage {
    Q_OBJECT
public:
    PoTabPage(ProcurementView& view, QWidget* parent);
    QLineEdit* search() const;
    void update_from_view();

private:
    void place_rows();

    std::vector<QPushButton*> chips_;  // by PoStatusFilter
    QPushButton* clear_ = nullptr;
    QTableView* table_ = nullptr;
    QWidget* empty_ = nullptr;
    QPushButton* empty_clear_ = nullptr;
    QPushButton* empty_create_ = nullptr;
};
void select_po_status_filter(ProcurementView& view, PoStatusFilter filter);
void clear_po_filters(ProcurementView& view);

QWidget* render_po_status_badge(std::string_view status, QWidget* parent = nullptr);

// The detail dialog of one order (nothing without access to the view).
QDialog* open_po_detail_dialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po);

// The confirmation of a draft: warnings of the loaded order, then the
// database action in the view's frame; the completion reloads and tells.
std::vector<std::string> confirm_po_warnings(const b2b::PurchaseOrderBundle& po);
QDialog* open_confirm_po_order_dialog(ProcurementView& view, std::int64_t po_id, const std::string& po_code);
void start_confirm_purchase_order(ProcurementView& view, const std::string& po_code, std::int64_t po_id);
void finish_confirm_purchase_order(ProcurementView& view, const std::string& po_code,
                                   const Result<b2b::PurchaseOrderBundle>& result);

}  // namespace zarem::ui::procurement
