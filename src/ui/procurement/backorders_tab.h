#pragma once
// The backorders tab of the procurement view: the table over the shown
// page, the chips and selection, and the detail panel of one line.
#include <cstdint>
#include <set>
#include <vector>

#include "ui/common/column_sets.h"
#include "ui/procurement/logic/backorder_rules.h"

class QDialog;
class QWidget;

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
QWidget* render_backorders_tab(ProcurementView& view, bool can_manage_po, QWidget* parent);

// The tab's listeners; each ends with a redraw of the view.
void set_backorder_filter(ProcurementView& view, std::uint8_t filter);
void clear_backorder_filters(ProcurementView& view);
void select_eligible_backorders(ProcurementView& view);
void clear_backorder_selection(ProcurementView& view);
void set_backorder_line_selected(ProcurementView& view, std::int64_t so_item_id, bool selected);

// "Xem": the read-only panel of one line (nothing without access).
QDialog* open_backorder_panel(ProcurementView& view, const BackorderRow& row);

}  // namespace zarem::ui::procurement
