#pragma once
// The column sets of the module lists, as data: key (the cell the list's
// model draws), Vietnamese header, width, alignment and the fixed mark of the
// actions column. Role-dependent sets are built again whenever a view gets a
// new role. `ColumnSetModel` is the base of every list model; it draws
// headers and alignment from its set, and `apply_column_set` gives a
// QTableView the widths and resizable, movable sections.
#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QVector>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "models/codes.h"
#include "ui/common/header_breaks.h"

class QTableView;

namespace zarem::ui {

enum class ColumnAlign : std::uint8_t { Left, Center, Right };

// How a column takes its width once the list has rows. Codes, money, dates,
// status badges and row buttons are `Content`: never narrower than their
// widest cell or header, so "SO-2027…" or "51.589.94…" cannot happen. The one
// `Fill` column (the name) takes whatever the viewport has left; `Set` keeps
// the width given. `Lines` (a delivered/ordered pair, a count of lots) reads
// on one line while the list has room and goes on to further lines at its
// blanks and after its "/" when the list is too narrow for every column.
// Any header too wide for the list goes on to a second line at its " / "
// or a blank.
enum class ColumnFit : std::uint8_t { Set, Content, Fill, Lines };

struct TableColumn {
    static constexpr int kMinWidth = 20;
    static constexpr int kMaxWidth = 1200;
    std::string key;
    std::string header;
    int width = 100;
    ColumnAlign align = ColumnAlign::Left;
    bool fixed = false;  // the actions column only
    ColumnFit fit = ColumnFit::Set;
    bool operator==(const TableColumn&) const = default;
};
using ColumnSet = std::vector<TableColumn>;

// The two lists of the quotation view.
ColumnSet quote_list_columns();
ColumnSet sales_order_list_columns();
// Lists whose columns follow the role.
ColumnSet customer_columns(UserRole role);
ColumnSet backorder_columns(UserRole role);
ColumnSet purchase_order_columns(UserRole role);
ColumnSet supplier_columns(UserRole role);
ColumnSet ar_aging_columns();
ColumnSet ap_aging_columns();
ColumnSet stock_columns(UserRole role);
ColumnSet inventory_ledger_columns(UserRole role);
ColumnSet catalog_columns(UserRole role);
// The delivery-note and return-ticket tables of the warehouse view.
ColumnSet delivery_note_columns();
ColumnSet rma_ticket_columns();

// The keys of a set, in order (for tests and for the models' cell switch).
std::vector<std::string> column_keys(const ColumnSet& set);

// A list model drawn from a column set. Subclasses give the cells.
class ColumnSetModel : public QAbstractTableModel, public HeaderBreaks {
    Q_OBJECT
public:
    explicit ColumnSetModel(ColumnSet columns, QObject* parent = nullptr);

    const ColumnSet& columns() const { return columns_; }
    // Replaces the columns (a new role) and resets the model.
    void set_columns(ColumnSet columns);
    // Index of a key in the current set, or -1.
    int column_of(const std::string& key) const;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    // The display value of a cell; other roles come from the column.
    virtual QVariant cell(int row, const TableColumn& column) const = 0;

private:
    ColumnSet columns_;
};

// A cell's text with a break allowed after each "/" (a zero-width space):
// "234.567/1.234.567" may go on to a second line after its "/".
QString breakable_cell_text(const QString& text);

// Rows of ready texts keyed by column key: for simple lists and placeholders.
class TextRowsModel : public ColumnSetModel {
    Q_OBJECT
public:
    using Row = QHash<QString, QString>;
    explicit TextRowsModel(ColumnSet columns, QObject* parent = nullptr);
    void set_rows(QVector<Row> rows);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    QVariant cell(int row, const TableColumn& column) const override;

private:
    QVector<Row> rows_;
};

// The rows of a paged list's shown page, for a model that adds its cells
// (and whatever it draws them from) over them.
template <class Row>
class PageRowsModel : public ColumnSetModel {
public:
    using ColumnSetModel::ColumnSetModel;
    const std::vector<Row>& rows() const { return rows_; }
    // A page change: only the rows.
    void set_rows(std::vector<Row> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

protected:
    std::vector<Row> rows_;
};

// Widths, minimum and maximum section sizes, resizable and movable columns,
// a fixed actions column, no sorting. Call again after the model's columns
// change. The view then keeps its columns fitted (see `fit_columns`) after
// every change of its rows and every resize of its viewport.
void apply_column_set(QTableView* view, const ColumnSet& columns);

// Keeps the columns of a view fitted to `columns` as above, leaving its
// header as the caller set it up (a list with widgets of its own in the
// header). Call again after the model's columns change.
void keep_columns_fitted(QTableView* view, const ColumnSet& columns);

// Fits the columns of a view prepared by `apply_column_set` now: `Content`
// columns to their widest header, cell or row widget, the `Fill` column to
// the room left (never below its set width). Lists refit on their own, one
// event later; this is for a caller that needs the widths at once.
void fit_columns(QTableView* view);
// Asks for a refit after the current event (coalesced).
void schedule_column_fit(QTableView* view);
// What hovering a cell of a list shows: its model's tooltip, and over it
// the cell's whole text when the cell is drawn cut (wider than its column,
// past the lines its row gives it).
QString cell_tooltip(const QTableView* view, const QModelIndex& index);
// The column set a view is kept fitted to, or null for a view that is not.
const ColumnSet* fitted_column_set(const QTableView* view);

}  // namespace zarem::ui
