#pragma once
// The receivables and payables aging tables: one model per list over the
// current page, answering for every cell what is drawn (texts with their
// colour and weight, warning badges, the row actions). A cell is described
// first and drawn second, so the rules can be read and tested without
// painting; the row actions carry a copy of their row taken when the cell was
// described, so a reload never changes what an open menu acts on.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QStyledItemDelegate>

#include "models/codes.h"
#include "ui/common/column_sets.h"
#include "ui/common/theme.h"
#include "ui/finance/finance_view.h"
#include "ui/voucher_form/form_blocks.h"

class QTableView;

namespace zarem::ui::finance {

// One piece of a cell: a text, or a tone badge when `badge` is set.
struct AgingCellRun {
    QString text;
    Hsla colour;
    int weight = 400;
    qreal pixel_size = 12.5;
    bool tabular = false;
    std::optional<BadgeTone> badge;
};

struct AgingCellButton {
    QString id;
    QString label;
    std::function<void()> on_click;
};

struct AgingCell {
    std::vector<AgingCellRun> runs;
    ColumnAlign align = ColumnAlign::Left;
    // Runs of equal weight (the ageing buckets): where they do not fit side
    // by side each goes on to a line of its own, none cut to "…".
    bool stacked = false;
    // The actions column only.
    std::optional<AgingCellButton> button;
    QString menu_id;
    std::vector<MenuEntry> menu;
    bool empty() const { return runs.empty() && !button && menu.empty(); }
};

// The base of both tables: the page's rows, the columns and the role; the
// cells are described by the subclass.
class AgingTableModel : public ColumnSetModel {
    Q_OBJECT
public:
    AgingTableModel(ColumnSet columns, FinanceView* view, UserRole role, QObject* parent);
    void set_role(UserRole role) { role_ = role; }
    UserRole role() const { return role_; }
    virtual AgingCell render_cell(int row, int column) const = 0;
    virtual QString cell_text(int row, int column) const = 0;

protected:
    QVariant cell(int row, const TableColumn& column) const override;
    QPointer<FinanceView> view_;
    UserRole role_;
};

class ArAgingTableDelegate : public AgingTableModel {
    Q_OBJECT
public:
    explicit ArAgingTableDelegate(FinanceView* view, UserRole role, QObject* parent = nullptr);
    void set_rows(std::vector<ArAgingRow> rows);
    const std::vector<ArAgingRow>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    AgingCell render_ar_aging_cell(int row, int column) const;
    // The plain text the table copies; no permission check applies here.
    QString ar_aging_cell_text(int row, int column) const;
    AgingCell render_cell(int row, int column) const override { return render_ar_aging_cell(row, column); }
    QString cell_text(int row, int column) const override { return ar_aging_cell_text(row, column); }

private:
    std::vector<ArAgingRow> rows_;
};

class ApAgingTableDelegate : public AgingTableModel {
    Q_OBJECT
public:
    explicit ApAgingTableDelegate(FinanceView* view, UserRole role, QObject* parent = nullptr);
    void set_rows(std::vector<SupplierApSummary> rows);
    const std::vector<SupplierApSummary>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    AgingCell render_ap_aging_cell(int row, int column) const;
    QString ap_aging_cell_text(int row, int column) const;
    AgingCell render_cell(int row, int column) const override { return render_ap_aging_cell(row, column); }
    QString cell_text(int row, int column) const override { return ap_aging_cell_text(row, column); }
    // The supplier as its row reads: its name, and where another row of
    // the page reads the same name, what tells the two apart.
    QString supplier_text(int row) const;

private:
    std::vector<SupplierApSummary> rows_;
    std::vector<bool> shared_name_;  // per row: another row reads the same name
};

// A customer is over its limit only when it has one (above 0) and owes more.
bool ar_over_credit_limit(const CustomerCreditSummary& summary);
// The company name as stored when it is not blank, else the name.
std::string ap_display_name(const SupplierApSummary& summary);

// Draws the described runs and badges of every cell but the actions column.
class AgingCellPainter : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The table over a model: the column set applied (the actions column fixed),
// the painter, and the actions column's buttons as cell widgets.
QTableView* aging_table_view(AgingTableModel* model, const QString& object_name, QWidget* parent);
// The actions column's buttons of the model's rows, placed as cell widgets.
void place_aging_actions(QTableView* table, const AgingTableModel* model);
// The widget of one actions cell; nullptr when the cell holds nothing.
QWidget* aging_actions_widget(const AgingCell& cell, QWidget* parent);

}  // namespace zarem::ui::finance
