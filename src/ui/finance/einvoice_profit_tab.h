#pragma once
// The profit, VAT and e-invoice tab: the four key figures, the chips and
// selection buttons, the page of delivery notes with their figures, state
// and actions, and the pager.
#include <cstdint>
#include <set>
#include <vector>

#include <QAbstractTableModel>

#include "models/permissions.h"
#include "ui/common/header_breaks.h"
#include "ui/finance/logic/einvoice_profit.h"

class QWidget;

namespace zarem::ui::finance {

class FinanceView;

// The cells of one page of rows. Holds copies of the page's notes, so a
// reload of the view never leaves it pointing at freed rows.
// Its headers may go on to two lines where the list is short of room.
class EinvoiceProfitModel : public QAbstractTableModel, public ui::HeaderBreaks {
    Q_OBJECT
public:
    enum Column { kCheck = 0, kNote, kCustomer, kEinvoice, kRevenue, kCogs, kProfit, kActions, kColumnCount };

    struct Row {
        DeliveryNoteWithItems note;
        EinvoiceProfitRow figures;  // `figures.note` points at `note` above
        EinvoiceRowStatus status;
    };

    explicit EinvoiceProfitModel(QObject* parent = nullptr);
    void set_rows(std::span<const EinvoiceProfitRow> page, const std::set<std::int64_t>& adjust_ids,
                  std::size_t first_row_number);
    const Row& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    std::size_t first_row_number() const { return first_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Row> rows_;
    std::size_t first_ = 0;
};

// The tab's page is made by make_profit_vat_page (finance_view.h).

}  // namespace zarem::ui::finance
