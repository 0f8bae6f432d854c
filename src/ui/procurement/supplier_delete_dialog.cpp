/*
 * Asks for confirmation before a supplier is removed and keeps the delete button off until a
 * background count finds no document that refers to it. The opener builds the dialog in its
 * checking state and starts the count; the outcome lands in state_, and refresh() redraws the body
 * and the button from that state. A confirmed click closes the dialog and passes the view, id and
 * name to start_delete_supplier, which runs in the view's action frame and needs no dialog. The
 * right to delete is tested twice, on opening and again when the deletion starts.
 */
#include "ui/procurement/supplier_delete_dialog.h"

#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cloud/session.h"
#include "db/b2b_ops/supplier_deletion.h"
#include "ui/common/background_task.h"
#include "ui/common/theme.h"
#include "ui/procurement/logic/procurement_loads.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The kinds keep a fixed order and those at zero are left out: 2 purchase orders and 1 RMA ticket
// give two items joined by " · ". A total of zero or less gives no text, which refresh() reads as
// no refusal to draw.
std::optional<std::string> supplier_reference_block_text(const b2b::SupplierReferenceCounts& c) {
    if (c.total() <= 0) return std::nullopt;
    std::vector<std::string> items;
    if (c.purchase_orders > 0) items.push_back(fmt::format("{} Đơn mua hàng (PO)", format_count(c.purchase_orders)));
    if (c.ap_payments > 0) items.push_back(fmt::format("{} Chứng từ chi trả (AP)", format_count(c.ap_payments)));
    if (c.rma_tickets > 0) items.push_back(fmt::format("{} Phiếu trả hãng / bảo hành (RMA/RTV)", format_count(c.rma_tickets)));
    if (c.sourcing_requests > 0) items.push_back(fmt::format("{} Yêu cầu hỏi giá (Sourcing)", format_count(c.sourcing_requests)));
    return fmt::format("Không thể xóa nhà cung cấp vì còn chứng từ tham chiếu: {}.", fmt::join(items, " · "));
}

SupplierDeleteDialog::SupplierDeleteDialog(ProcurementView& view, std::string name, std::int64_t id, bool online,
                                           QWidget* parent)
    : QDialog(parent), view_(&view), name_(std::move(name)), id_(id), online_(online) {
    setObjectName(QStringLiteral("sup-del-dialog"));
    setWindowTitle(QStringLiteral("Xác nhận xóa Nhà cung cấp"));
    resize(460, 360);
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->addWidget(dialog_title_header(
        QStringLiteral("XÓA"), windowTitle(),
        qs(fmt::format("Kiểm tra ràng buộc PO, Thanh toán AP, RMA/RTV và Hỏi giá cho \"{}\".", name_)),
        {HeaderMetaChip{QStringLiteral("Mã NCC"), qs(fmt::format("#{}", id_))}}, content));
    // The changing part sits in its own widget, so refresh() can empty it without touching the
    // header above or the stretch below.
    auto* body = new QWidget(content);
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(body);
    col->addStretch(1);
    outer->addWidget(dialog_scroll_body(this, content, this), 1);
    ok_ = new QPushButton(QStringLiteral("Xóa NCC"), this);
    ok_->setObjectName(QStringLiteral("sup-del-ok"));
    set_button_style(ok_, "danger", "md");
    connect(ok_, &QPushButton::clicked, this, [this] { confirm_supplier_delete(); });
    outer->addWidget(dialog_footer_with_cancel_button(QStringLiteral("sup-del-cancel"), QStringLiteral("Hủy"), ok_, this));
    // Has to follow the creation of body_ and ok_, which refresh() uses unchecked. As checking
    // starts out true, this first drawing shows the waiting text and a disabled button.
    refresh();
}

// A failed check blocks as firmly as a found reference, so an unknown count is not taken for a
// count of zero.
bool SupplierDeleteDialog::blocked() const {
    return state_.checking || state_.error || (state_.reference_counts && state_.reference_counts->total() > 0);
}

// Rebuilds the body from state_ alone; every change of state_ has to be followed by a call here,
// or the text and the button keep showing the old state.
void SupplierDeleteDialog::refresh() {
    clear_slot(body_);
    const Theme& t = current_theme();
    if (state_.checking) {
        auto* box = new QLabel(
            QStringLiteral("Đang kiểm tra các chứng từ (PO, AP, RMA, Hỏi giá) tham chiếu tới nhà cung cấp..."));
        box->setObjectName(QStringLiteral("sup-del-checking"));
        box->setWordWrap(true);
        box->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 10px;")
                               .arg(t.muted_foreground.css(), t.muted.alpha_times(t.dark ? 0.28f : 0.42f).css()));
        body_->addWidget(box);
    }
    if (state_.error) {
        QWidget* box = danger_notice_box(qs(*state_.error));
        box->setObjectName(QStringLiteral("sup-del-error"));
        body_->addWidget(box);
    }
    if (state_.reference_counts)
        if (auto text = supplier_reference_block_text(*state_.reference_counts)) {
            QWidget* box = danger_notice_box(qs(*text));
            box->setObjectName(QStringLiteral("sup-del-blocked"));
            body_->addWidget(box);
        }
    // Shares its condition with the button below, so the question is on screen exactly when it can
    // be answered. The wording follows online_, fixed when the dialog was opened, and not a mode
    // changed since.
    if (!blocked()) {
        auto* text = new QLabel(qs(
            online_ ? fmt::format("Nhà cung cấp \"{}\" không còn chứng từ tham chiếu. Bạn có chắc chắn muốn xóa? Thao "
                                  "tác này sẽ đồng bộ lên Cloud.",
                                  name_)
                    : fmt::format("Nhà cung cấp \"{}\" không còn chứng từ tham chiếu. Bạn có chắc chắn muốn xóa khỏi "
                                  "cơ sở dữ liệu cục bộ?",
                                  name_)));
        text->setObjectName(QStringLiteral("sup-del-confirm-text"));
        // The supplier's name is free text; without this QLabel would guess the format and could
        // render a name holding tags as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        body_->addWidget(text);
    }
    ok_->setEnabled(!blocked());
}

// Ends the checking state on both outcomes. On failure the message takes the place of the counts
// and the button stays disabled; closing and reopening the dialog runs a new check.
void SupplierDeleteDialog::finish_supplier_reference_check(Result<b2b::SupplierReferenceCounts> result) {
    state_.checking = false;
    if (result) {
        state_.reference_counts = *result;
        state_.error.reset();
    } else {
        state_.error = "Không thể kiểm tra ràng buộc nhà cung cấp: " + result.error().message;
    }
    refresh();
}

// Tests blocked() itself because it is public and can be called without the button, whose disabled
// state would otherwise be the only bar.
void SupplierDeleteDialog::confirm_supplier_delete() {
    if (blocked() || !view_) return;
    // Copies for the timer below: its lambda runs after close(), when the dialog and its members
    // may already be deleted.
    QPointer<ProcurementView> v = view_;
    const std::int64_t id = id_;
    const std::string name = name_;
    close();
    // Started after the click has returned: the dialog is gone by then.
    QTimer::singleShot(0, v.data(), [v, id, name] {
        // The view is the timer's context object, so destroying it cancels the call; v is still
        // tested before it is dereferenced.
        if (v) start_delete_supplier(*v, id, name);
    });
}

SupplierDeleteDialog* open_supplier_delete_dialog(ProcurementView& view, const std::string& name, std::int64_t id) {
    if (!view.permissions().can_delete_suppliers) return nullptr;
    const bool online = cloud::is_cloud_online_mode(cloud::load_cloud_session());
    auto* dialog = new SupplierDeleteDialog(view, name, id, online, view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The work captures the database handle and the id by value and touches no widget; only the
    // completion is handed the dialog.
    run_in_background(
        dialog, [db = view.database, id] { return load_supplier_reference_counts(db, id); },
        [](SupplierDeleteDialog& d, Result<b2b::SupplierReferenceCounts> result) {
            d.finish_supplier_reference_check(std::move(result));
        });
    // Returns at once, unlike exec(), so the count goes on while the dialog is shown. The returned
    // pointer is valid only until the dialog closes and deletes itself.
    dialog->open();
    return dialog;
}

void start_delete_supplier(ProcurementView& view, std::int64_t id, const std::string& name) {
    if (!view.permissions().can_delete_suppliers) return;
    view.start_procurement_action<bool>(
        ProcurementAction::DeleteSupplier,
        [db = view.database, id](const ProcurementActionContext& ctx) -> Result<bool> {
            // An error leaves the lambda here and reaches the completion as a failed result; true
            // merely stands for done.
            ZTRY(b2b::delete_supplier_in_database(db, ctx.actor, id));
            return true;
        },
        [name](ProcurementView& v, Result<bool> result) {
            ProcurementView* self = &v;
            if (!result) {
                // The hooks are optional, so each is tested before its call.
                if (self->hooks.notify_error)
                    self->hooks.notify_error(qs("Không thể xóa nhà cung cấp: " + result.error().message));
                return;
            }
            self->reload_procurement_data();
            if (self->hooks.notify_success)
                self->hooks.notify_success(qs(fmt::format("Đã xóa nhà cung cấp \"{}\".", name)));
        });
}

}  // namespace zarem::ui::procurement
