/*
 * Lets a user change the customer PO number, required deposit and note of an existing sales order.
 * The opening function turns away roles without the right, cancelled orders and orders whose edit
 * would stay local, then shows a dialog filled from the order. Saving reads the inputs into an
 * update and hands it to a task, which checks the session, writes the header and schedules a cloud
 * sync. The task's outcome comes back to the dialog, which either shows the error and stays open
 * or reloads the order list, closes and shows a toast.
 */
#include "ui/quote_builder/dialogs/edit_so_header_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "models/permissions.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/dialogs/dialog_tasks.h"
#include "ui/quote_builder/dialogs/view_dialog.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {

namespace {

struct EditSoMetaDialogState : ViewDialogState {};

class EditSoMetaDialog final : public ViewDialog {
public:
    // Only the id and code are copied from `order`; no reference to it is kept, so a later save
    // does not depend on the caller's bundle still existing.
    EditSoMetaDialog(QuotesView& view, const SalesOrder& order)
        : ViewDialog(view, QString::fromLatin1(kEditSoMetaDialogId), 460, std::make_shared<EditSoMetaDialogState>()),
          so_id_(order.id),
          so_code_(order.so_code) {
        setWindowTitle(qstr(fmt::format("Sửa thông tin Đơn hàng {}", order.so_code)));
        body()->addWidget(dialog_title_header(QStringLiteral("SO"),
                                              qstr(fmt::format("Chỉnh sửa Đơn hàng — {}", order.so_code)),
                                              qstr(fmt::format("Khách hàng: {}", order.customer_name)), {}));
        body()->addWidget(error_box());

        po_ = new QLineEdit(qstr(order.customer_po_no));
        po_->setObjectName(QStringLiteral("edit-so-po"));
        po_->setPlaceholderText(QStringLiteral("VD: PO-KH-2026-088"));
        // The amount goes in as formatted text, so even an untouched deposit passes through
        // read_money_field again on save.
        deposit_ = new QLineEdit(QString::fromStdString(format_thousands_dot(order.deposit_required)));
        deposit_->setObjectName(QStringLiteral("edit-so-deposit"));
        deposit_->setPlaceholderText(QStringLiteral("0 (VNĐ)"));
        note_ = new QPlainTextEdit(qstr(order.note));
        note_->setObjectName(QStringLiteral("edit-so-note"));
        note_->setPlaceholderText(QStringLiteral("Ghi chú đơn hàng..."));
        note_->setFixedHeight(80);
        body()->addWidget(required_label_input_field(QStringLiteral("Số PO khách hàng"), false, po_));
        body()->addWidget(required_label_input_field(QStringLiteral("Tiền cọc yêu cầu (VNĐ)"), false, deposit_));
        body()->addWidget(amount_preview_hint(deposit_));
        body()->addWidget(required_label_textarea_field(QStringLiteral("Ghi chú đơn hàng"), false, note_));
        body()->addStretch(1);
        set_footer({QStringLiteral("edit-so-cancel"), QStringLiteral("Hủy"), QStringLiteral("edit-so-save"),
                    QStringLiteral("Lưu thay đổi"), QStringLiteral("Đang lưu...")});
    }

protected:
    // Stops without starting a task when the view is gone or the deposit does not read; in the
    // second case the error is tied to the deposit input and the typed texts stay.
    void submit() override {
        QuotesView* v = view();
        if (!v) return;
        const Result<std::int64_t> deposit = read_money_field(deposit_->text().toStdString(), "Tiền cọc yêu cầu");
        if (!deposit) {
            show_error(deposit.error().message, deposit_);
            return;
        }
        // All three fields are sent on every save, changed or not. A box holding only spaces is
        // trimmed and sent as an empty text, not skipped.
        b2b::SalesOrderHeaderUpdate update;
        update.so_id = so_id_;
        update.customer_po_no = po_->text().trimmed().toStdString();
        update.deposit_required = *deposit;
        update.note = note_->toPlainText().trimmed().toStdString();
        // Who acts is read now, not when the dialog opened.
        const zarem::Actor actor = quotes_view_actor(*v);
        // The task gets copies of the database handle, actor and update, so it uses neither the
        // widgets nor the view while it runs.
        start_task(
            this, [db = v->database, actor, update] { return run_edit_so_meta_task(db, actor, update); },
            [code = so_code_](EditSoMetaDialog& d, Status done) {
                // A failed save leaves the dialog open with its inputs, so the user can correct
                // them and try again.
                if (!done) {
                    d.show_error(done.error().message);
                    return;
                }
                // The list shows the stored order whatever happened to the view meanwhile.
                if (QuotesView* view = d.view()) reload_sales_order_list(*view);
                // Taken before accept() closes the dialog, because the toast is pushed afterwards
                // and needs a window to appear on.
                QWidget* window = d.toast_window();
                d.accept();
                push_success_toast(window, qstr(fmt::format("Đã cập nhật thông tin đơn hàng {}.", code)));
            });
    }

private:
    std::int64_t so_id_;
    std::string so_code_;
    QLineEdit* po_ = nullptr;
    QLineEdit* deposit_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
};

}  // namespace

// Each ZTRY returns its error at once, so a refused session means no write, and a failed write
// means no sync is scheduled.
Status run_edit_so_meta_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                             const b2b::SalesOrderHeaderUpdate& update) {
    ZTRY(session_for_local_write(kEditSoHeaderActionLabel));
    ZTRY(b2b::update_sales_order_header(shared, actor, update));
    cloud::schedule_cloud_auto_sync();
    return {};
}

void open_edit_so_meta_dialog(QuotesView& view, const b2b::SalesOrderBundle& bundle) {
    if (!quote_builder_permissions_for_role(view.role).can_create_sales_order) return;
    // A cancelled order is ignored silently, as is a role without the right; only the stays-local
    // case below tells the user why nothing opens.
    if (bundle.order.status == "cancelled") return;
    // Said before anything is typed: the cloud would not take the edit.
    if (b2b::sales_order_edit_stays_local(view.database, view.role, bundle.order.cloud_id)) {
        push_warning_toast(view.window(), qstr(b2b::kSalesOrderEditStaysLocalMessage));
        return;
    }
    auto* dialog = new EditSoMetaDialog(view, bundle.order);
    dialog->open();
}

}  // namespace zarem::ui::quote_builder
