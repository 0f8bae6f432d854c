#pragma once
// The table model of a list's shown rows: the page's rows, replaced whole,
// and a fixed set of columns. A list's model adds only its cells (data,
// headerData) and whatever side data they read.
#include <QAbstractTableModel>

#include "ui/common/header_breaks.h"

#include <utility>
#include <vector>

namespace zarem::ui {

template <class Row, int Columns>
class ListRowsModel : public QAbstractTableModel, public HeaderBreaks {
public:
    explicit ListRowsModel(QObject* parent = nullptr) : QAbstractTableModel(parent), HeaderBreaks(this) {}
    void set_rows(std::vector<Row> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<Row>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : Columns; }

protected:
    std::vector<Row> rows_;
};

}  // namespace zarem::ui
