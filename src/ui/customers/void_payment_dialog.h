#pragma once
// "Hủy phiếu thu" / "Hủy phiếu hoàn tiền": the confirmation over one receipt
// or refund of the receivables desk. The reason is required; the void runs
// in the background with the role and the Online guard checked when it
// runs, and a refusal keeps the dialog open with the reason as typed.
#include <QDialog>
#include <QPointer>

#include <optional>
#include <string>

#include "db/connection.h"
#include "models/actor.h"
#include "models/business_records.h"
#include "models/result.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui::customers {

class CustomerArDialog;

inline constexpr const char* kVoidPaymentDialogId = "cust-void-pay-dialog";

// "phiếu hoàn tiền" for a refund (direction in any case, blanks around),
// else "phiếu thu".
std::string void_kind_word(const PaymentRecord& record);

// The Online guard, then the local void (role checked inside) and a sync
// request on success.
Status void_customer_payment(const db::SharedDatabase& shared, const Actor& actor, std::int64_t payment_id,
                             const std::string& reason);

class VoidPaymentDialog : public QDialog {
    Q_OBJECT
public:
    VoidPaymentDialog(CustomerArDialog& desk, PaymentRecord record, QWidget* parent);

    const std::optional<std::string>& error() const { return error_; }
    bool busy() const { return busy_; }
    void confirm_void_payment();

private:
    void render();

    QPointer<CustomerArDialog> desk_;
    PaymentRecord record_;
    std::string kind_;
    std::string code_;
    std::optional<std::string> error_;
    bool busy_ = false;
    QLineEdit* reason_ = nullptr;
    QPointer<QWidget> error_box_;
    QPushButton* cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace zarem::ui::customers
