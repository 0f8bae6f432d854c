/*
 * Collects a written reason for letting one sales order past the finance gate, stores the approval
 * locally and then tells the cloud. The open function filters by role and order id; submit trims
 * the reason, copies what the job needs and hands run_credit_override_task to start_task. The task
 * returns an optional warning inside a successful result, so the completion callback sees three
 * outcomes: an error that keeps the dialog open, a success with a cloud warning, or a plain
 * success. The local write comes before the cloud call, so a cloud failure leaves the approval
 * standing.
 */
#include "ui/quote_builder/dialogs/credit_override_dialog.h"

#include <algorithm>

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/rpc_hooks.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/b2b_ops/settlement.h"
#include "models/permissions.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/elided_label.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/dialogs/dialog_tasks.h"
#include "ui/quote_builder/dialogs/view_dialog.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {
namespace {

struct CreditOverrideDialogState : ViewDialogState {};

class CreditOverrideDialog final : public ViewDialog {
public:
    CreditOverrideDialog(QuotesView& view, std::int64_t so_id, std::string so_code,
                         std::optional<std::int64_t> cloud_id)
        : ViewDialog(view, QString::fromLatin1(kCreditOverrideDialogId), 460,
                     std::make_shared<CreditOverrideDialogState>()),
          so_id_(so_id),
          so_code_(std::move(so_code)),
          cloud_id_(cloud_id),
          approver_(current_user_display_name(view.user_name, view.user_email, view.role)) {
        setWindowTitle(qstr(fmt::format("Duyệt ngoại lệ công nợ / cọc — {}", so_code_)));
        QWidget* header = dialog_title_header(QStringLiteral("SO"),
                                              qstr(fmt::format("Duyệt ngoại lệ công nợ — {}", so_code_)),
                                              QStringLiteral("Vượt Cổng Tài chính (có lưu vết kiểm toán)"),
                                              {{QStringLiteral("Người duyệt"), qstr(approver_)}});
        body()->addWidget(header);
        // The title names the order: the dialog is as wide as the whole
        // code asks (the badge, the card's and the dialog's margins beside
        // it), within the window.
        if (auto* title = header->findChild<ElidedLabel*>(QStringLiteral("header-title"))) {
            // Pixels added for what sits beside the title text: a title measuring 400 asks for a
            // dialog 550 wide.
            constexpr int kBesideTitle = 150;
            // Both widgets are polished before measuring, so that the style's font is in place
            // when the text width is taken.
            ensurePolished();
            title->ensurePolished();
            const int wanted = title->fontMetrics().horizontalAdvance(title->full_text()) + kBesideTitle;
            const QRect room = dialog_room(*this);
            // The minimum width can grow here but not shrink. With a minimum of 460 and a room of
            // 500, a wanted 550 gives 500; with no valid room the wanted width stands uncut.
            setMinimumWidth(std::max(minimumWidth(), room.isValid() ? std::min(wanted, room.width()) : wanted));
        }
        body()->addWidget(error_box());
        auto* text = new QLabel(qstr(fmt::format(
            "Cho phép đơn hàng {} vượt qua Cổng Tài chính (đặt PO Backorder và xuất kho giao hàng) khi chưa đủ cọc "
            "hoặc vượt hạn mức tín dụng. Thao tác được lưu vết kiểm toán.",
            so_code_)));
        // Plain text keeps markup characters in an order code from being read as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        body()->addWidget(text);
        reason_ = new QPlainTextEdit;
        reason_->setObjectName(QStringLiteral("cred-ov-reason"));
        reason_->setPlaceholderText(QStringLiteral("Lý do duyệt ngoại lệ cọc / công nợ (bắt buộc)..."));
        reason_->setFixedHeight(80);
        body()->addWidget(required_label_textarea_field(QStringLiteral("Lý do duyệt ngoại lệ"), true, reason_));
        body()->addStretch(1);
        set_footer({QStringLiteral("cred-ov-cancel"), QStringLiteral("Hủy"), QStringLiteral("cred-ov-ok"),
                    QStringLiteral("Xác nhận Duyệt ngoại lệ"), QStringLiteral("Đang duyệt...")});
    }

protected:
    void submit() override {
        QuotesView* v = view();
        if (!v) return;
        // Trimmed first, so a reason made of blanks counts as empty and is refused before a task
        // starts.
        const std::string reason = trim_text(reason_->toPlainText().toStdString());
        if (reason.empty()) {
            show_error(kCreditOverrideReasonRequired, reason_);
            return;
        }
        const zarem::Actor actor = quotes_view_actor(*v);
        // The job captures copies of the database handle, the actor, the ids and the reason, so it
        // reads no widget while it runs. The second function gets the dialog back as its
        // parameter.
        start_task(
            this,
            [db = v->database, actor, id = so_id_, cloud = cloud_id_, approver = approver_, reason] {
                return run_credit_override_task(db, actor, id, cloud, approver, reason);
            },
            [code = so_code_](CreditOverrideDialog& d, Result<std::optional<std::string>> done) {
                if (!done) {
                    d.show_error(done.error().message);
                    return;
                }
                // The view is asked for again because it may be gone by now; the list is then not
                // reloaded, but the dialog still closes and reports.
                if (QuotesView* view = d.view()) reload_sales_order_list(*view);
                // Fetched before accept(), while the dialog is still open, because the toast is
                // shown after it closes.
                QWidget* window = d.toast_window();
                d.accept();
                const std::string message = fmt::format("Đã duyệt ngoại lệ công nợ cho đơn hàng {}.", code);
                // A filled value is the cloud's message. The order is approved locally all the
                // same, so it is shown as a warning and not as an error.
                if (*done) push_warning_toast(window, qstr(fmt::format("{} (Cloud RPC: {})", message, **done)));
                else push_success_toast(window, qstr(message));
            });
    }

private:
    std::int64_t so_id_;
    std::string so_code_;
    std::optional<std::int64_t> cloud_id_;
    // Display name fixed at opening; the header shows it and the local write receives the same
    // text.
    std::string approver_;
    QPlainTextEdit* reason_ = nullptr;
};

}  // namespace

Result<std::optional<std::string>> run_credit_override_task(const db::SharedDatabase& shared,
                                                            const zarem::Actor& actor, std::int64_t so_id,
                                                            std::optional<std::int64_t> cloud_id,
                                                            const std::string& approver, const std::string& reason) {
    // A refusal by the guard returns here, before anything is written.
    const cloud::CloudSession session = ZTRY(session_for_local_write(kCreditOverrideActionLabel));
    ZTRY(b2b::apply_sales_order_credit_override(shared, actor, so_id, approver, reason));
    std::optional<std::string> warning;
    if (cloud_signed_in_online(session)) {
        auto reread = b2b::load_sales_order_with_customer_locked(shared, so_id);
        // The order may have gained a cloud id since the dialog opened, so the id read now wins.
        // If the reread fails or holds none, the caller's id stays in use.
        if (reread && *reread && (*reread)->order.cloud_id) cloud_id = (*reread)->order.cloud_id;
        if (cloud_id && *cloud_id >= 1) {
            const cloud::CloudRpcCalls calls = cloud::installed_cloud_rpc_calls();
            // A hook that is not installed becomes a failed reply, so it takes the same warning
            // path as a call that fails.
            auto reply = calls.set_sales_order_credit_override
                             ? calls.set_sales_order_credit_override(session, *cloud_id, trim_text(reason))
                             : cloud::CloudRpcResult(fail(cloud::kCloudRpcUnavailableMessage));
            if (!reply) warning = reply.error().message;
        }
    }
    // Reached with or without a warning, since the local write has succeeded by this point.
    cloud::schedule_cloud_auto_sync();
    return warning;
}

void open_credit_override_dialog(QuotesView& view, std::int64_t so_id, const std::string& so_code,
                                 std::optional<std::int64_t> cloud_id) {
    if (!quote_builder_permissions_for_role(view.role).can_override_credit) return;
    // Ids below 1 are turned away without a message, just like a role without the right.
    if (so_id < 1) return;
    (new CreditOverrideDialog(view, so_id, so_code, cloud_id))->open();
}

}  // namespace zarem::ui::quote_builder
