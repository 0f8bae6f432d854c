#pragma once
// Where one customer or supplier stands: the customer AR dialog and the
// supplier AP dialog. Both are read-only views of copies taken when they
// open; every button but the two statement exports closes the dialog first
// and hands over to the voucher dialog, a small modal or another view, so a
// reload after a recorded voucher is seen the next time a dialog opens.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "models/codes.h"
#include "ui/finance/logic/finance_filters.h"

namespace zarem::ui::finance {

class FinanceView;

struct CustomerArDialogState {
    CustomerCreditSummary summary;
    std::optional<Customer> customer;
    std::vector<SalesOrderBundle> orders;  // not cancelled, in the view's order
    std::vector<RmaTicket> tickets;        // for the orders' remainders
    bool may_edit = false;
    bool may_export = false;
    bool over_limit = false;
};

struct SupplierApDialogState {
    SupplierApSummary summary;
    std::string display_name;
    std::string bank_line;
    std::vector<PurchaseOrderBundle> orders;  // still to be paid, in the view's order
    ReceiptsByPo receipts;                    // of those orders
    std::string today;                        // "YYYY-MM-DD"
    bool may_edit = false;
};

CustomerArDialogState build_customer_ar_dialog_state(const FinanceView& view, const CustomerCreditSummary& summary);
SupplierApDialogState build_supplier_ap_dialog_state(const FinanceView& view, const SupplierApSummary& summary);

// "MST: … · Hạn mức: … · Kỳ hạn: … · n SO đang mở".
QString customer_ar_dialog_subtitle(const CustomerArDialogState& state);
// "n PO (m đang mở) · ĐKTT: …".
QString supplier_ap_dialog_subtitle(const SupplierApDialogState& state);
// "Bank · account", "STK account" for a BIN not in the bank table, or empty.
std::string supplier_bank_line(const SupplierApSummary& summary);

struct DialogFigure {
    QString label;
    std::int64_t value = 0;
    BadgeTone tone = BadgeTone::Neutral;
    bool operator==(const DialogFigure&) const = default;
};
std::vector<DialogFigure> customer_ar_tiles(const CustomerCreditSummary& summary);
std::vector<DialogFigure> supplier_ap_tiles(const SupplierApSummary& summary);

struct DialogBadge {
    QString text;
    BadgeTone tone = BadgeTone::Neutral;
    bool operator==(const DialogBadge&) const = default;
};
std::vector<DialogBadge> customer_ar_badges(const CustomerArDialogState& state);

class CustomerArDialog : public QDialog {
    Q_OBJECT
public:
    CustomerArDialog(FinanceView& view, CustomerArDialogState state, QWidget* parent);
    const CustomerArDialogState& state() const { return state_; }

private:
    void render_customer_ar_dialog();
    QPointer<FinanceView> view_;
    CustomerArDialogState state_;
};

class SupplierApDialog : public QDialog {
    Q_OBJECT
public:
    SupplierApDialog(FinanceView& view, SupplierApDialogState state, QWidget* parent);
    const SupplierApDialogState& state() const { return state_; }

private:
    void render_supplier_ap_dialog();
    QPointer<FinanceView> view_;
    SupplierApDialogState state_;
};

// Nothing without the right to view the finance figures.
CustomerArDialog* open_customer_ar_dialog(FinanceView& view, const CustomerCreditSummary& summary);
SupplierApDialog* open_supplier_ap_dialog(FinanceView& view, const SupplierApSummary& summary);

}  // namespace zarem::ui::finance
