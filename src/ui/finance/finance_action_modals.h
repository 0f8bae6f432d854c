#pragma once
// The finance view's small action modals: the e-invoice number, the
// e-invoice unlock, the supplier invoice and the credit terms. All share one
// 460 px frame: header, danger line, fields, and a footer whose two buttons
// are disabled while the action runs. A confirm while busy is ignored; a
// refused check or a failed action stays in the modal with the user's
// input; a finished action closes it, reloads the view and says what was
// done. Each opening makes fresh inputs and state.
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/business_records.h"
#include "models/records.h"
#include "models/result.h"
#include "ui/voucher_form/form_blocks.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QShowEvent;
class QVBoxLayout;

namespace zarem::ui::finance {

class FinanceView;

struct FinanceModalFrame {
    QString object_name;
    QString window_title;
    QString badge;
    QString title;
    QString subtitle;
    std::vector<HeaderMetaChip> rows;
    QString notice;  // empty: none
    QString cancel_id, cancel_label;
    QString ok_id, ok_label, ok_busy_label;  // busy label empty: the same label
    QString error_prefix;                    // "Không thể …: " before an action's error
};

// What a confirm starts: runs on the pool, gives the success notice.
using FinanceModalWork = std::function<Result<std::string>()>;

class FinanceActionModal : public QDialog {
    Q_OBJECT
public:
    FinanceActionModal(FinanceView& view, FinanceModalFrame frame, QWidget* parent);

    // A caption above the input, and optionally a row under it (chips).
    void add_field(const QString& caption, bool required, QLineEdit* input, QWidget* below = nullptr);
    // Reads and checks the inputs: the first failure's text, or the work.
    // A refusal about one input names it in `at_fault`, which then takes the
    // focus so that what is typed next mends it.
    std::function<Result<FinanceModalWork>(QLineEdit*& at_fault)> prepare;
    // Runs on success before the view reloads.
    std::function<void(FinanceView&)> on_success;

    void confirm();
    // Sizes the body to its fields (done when the modal is shown).
    void fit_to_fields();
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void finish(Result<std::string> result);

    QPointer<FinanceView> view_;
    FinanceModalFrame frame_;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* fields_ = nullptr;
    QLabel* error_box_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool busy_ = false;
    std::optional<QString> error_;
};

// Each returns the open modal, or nullptr when the role may not (the unlock
// warns, the others stay silent) or there is nothing to act on.
FinanceActionModal* open_einvoice_number_modal(FinanceView& view, const std::vector<std::int64_t>& dn_ids);
FinanceActionModal* open_unlock_einvoice_modal(FinanceView& view, const DeliveryNote& note);
FinanceActionModal* open_supplier_invoice_modal(FinanceView& view, const PurchaseOrder& order);
FinanceActionModal* open_credit_terms_modal(FinanceView& view, const Customer& customer);

// The credit-limit box: empty or zero is no cap (0); an amount above 0 is
// kept; any other text is refused rather than saved as "no cap".
Result<std::int64_t> parse_credit_limit_input(std::string_view text);
// The terms box: empty is 0; else a whole number 0..365.
Result<std::int32_t> parse_payment_terms_input(std::string_view text);

}  // namespace zarem::ui::finance
