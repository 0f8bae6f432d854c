#pragma once
// The small modals of the finance view. Each keeps its own busy flag and
// error line: a confirm while busy is ignored, a refused check stays in the
// dialog with the user's input, a finished action closes it, reloads the view
// and says what was done.
#include <cstdint>
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>

#include "db/connection.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/result.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui::finance {

class FinanceView;

struct VoidPaymentRequest {
    std::int64_t payment_id = 0;
    std::string reason;
    std::string actor;  // the finance view's label of the acting user
};

// The database action: the Online guard with its label, then the void as the
// acting role. Requests a sync when it succeeds.
Status void_payment_task(const db::SharedDatabase& shared, UserRole role, const std::string& user_id,
                         const VoidPaymentRequest& request);

class VoidPaymentDialog : public QDialog {
    Q_OBJECT
public:
    VoidPaymentDialog(FinanceView& view, const PaymentRecord& record, const std::string& actor_label,
                      const std::string& voucher_code, const std::string& badge, QWidget* parent);

    void confirm();
    QLineEdit* reason_input() const { return reason_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    // The action, replaceable in tests.
    std::function<Status(const VoidPaymentRequest&)> action;

private:
    void redraw();
    void finish(Status result);

    QPointer<FinanceView> view_;
    PaymentRecord record_;
    std::string actor_;
    std::string code_;
    std::string badge_;
    QLineEdit* reason_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* error_box_ = nullptr;
    bool busy_ = false;
    std::optional<QString> error_;
};

// Opens the void confirmation for `record` on the view's window.
VoidPaymentDialog* open_void_payment_modal(FinanceView& view, const PaymentRecord& record,
                                           const std::string& actor_label, const std::string& voucher_code,
                                           const std::string& badge);

}  // namespace zarem::ui::finance
