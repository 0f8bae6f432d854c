#pragma once
// The cash-book tab (its page is made by make_cash_book_page): the four key
// figures over every loaded voucher, the filter bar, the page of vouchers and
// the pager; and the key-figure cards shared with the other tabs.
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include <QString>

#include "models/business_records.h"
#include "models/codes.h"
#include "models/permissions.h"
#include "ui/common/column_sets.h"

class QWidget;
class QLabel;

namespace zarem::ui::finance {

class FinanceView;

// One key-figure card; `tone` colours the value.
QWidget* render_finance_kpi_card(const QString& label, const QString& value, const QString& hint,
                                 std::optional<BadgeTone> tone, QWidget* parent = nullptr);
// A label (at least 110 px, muted) and a value on one line.
QWidget* render_finance_stat_line(const QString& label, const QString& value, const QColor* colour,
                                  QWidget* parent = nullptr);

ColumnSet cash_book_columns();

// The cells of one page of vouchers.
class CashBookModel : public ColumnSetModel {
    Q_OBJECT
public:
    explicit CashBookModel(QObject* parent = nullptr);
    void set_rows(std::vector<PaymentRecord> rows, std::size_t first_row_number);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const PaymentRecord& record(int row) const { return rows_.at(static_cast<std::size_t>(row)); }

protected:
    QVariant cell(int row, const TableColumn& column) const override;

private:
    std::vector<PaymentRecord> rows_;
    std::size_t first_ = 0;
};

// A card's value (coloured by `tone`) and hint, in place.
void update_finance_kpi_card(QWidget* card, const QString& value, const QString& hint, std::optional<BadgeTone> tone);

}  // namespace zarem::ui::finance
