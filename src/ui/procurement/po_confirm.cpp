// Confirming a draft purchase order with its supplier: the prompt with its
// warnings, the database action in the view's frame and the completion.
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "db/b2b_ops/po_confirmation.h"
#include "ui/common/theme.h"
#include "ui/procurement/po_tab.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"
#include "utils/text.h"

namespace zarem::ui::procurement {
namespace {

// The length is passed explicitly because a string_view need not end in a null byte.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// The warnings inform and never block: the prompt's confirm button works whatever this returns,
// and an empty list just leaves out the notice. Unit costs of 0, -5 and 1000 give one warning that
// counts 2 lines, not one per line.
std::vector<std::string> confirm_po_warnings(const b2b::PurchaseOrderBundle& po) {
    std::vector<std::string> out;
    std::size_t free_lines = 0;
    for (const auto& line : po.items)
        if (line.unit_cost <= 0) ++free_lines;
    if (free_lines > 0) out.push_back(fmt::format("Có {} dòng vật tư đang có đơn giá vốn <= 0 đ.", free_lines));
    if (is_blank(po.order.expected_date)) out.emplace_back("Chưa nhập ngày dự kiến về kho.");
    return out;
}

// The order is looked up by id in the view's loaded list. If it is not there, the prompt still
// opens, but without a supplier name or warnings; po_code comes from the caller for that reason
// too.
QDialog* open_confirm_po_order_dialog(ProcurementView& view, std::int64_t po_id, const std::string& po_code) {
    if (!view.permissions().can_manage_po) return nullptr;
    std::string supplier;
    std::vector<std::string> warnings;
    for (const auto& po : view.purchase_orders) {
        if (po.order.id != po_id) continue;
        supplier = trim_text(po.order.supplier_name);
        warnings = confirm_po_warnings(po);
        break;
    }
    auto* dialog = new QDialog(view.window());
    dialog->setObjectName(QStringLiteral("po-confirm-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Xác nhận đặt hàng NCC — %1").arg(qs(po_code)));
    dialog->setMinimumWidth(460);
    auto* col = new QVBoxLayout(dialog);
    const std::string suffix = supplier.empty() ? std::string() : fmt::format(" với NCC \"{}\"", supplier);
    auto* body = new QLabel(qs(fmt::format("Chuyển Đơn mua hàng {}{} từ Nháp sang Đã đặt NCC? Sau khi xác nhận, Nhà "
                                           "cung cấp của PO sẽ bị khóa và đơn sẵn sàng nhập kho (GRN).",
                                           po_code, suffix)),
                            dialog);
    body->setObjectName(QStringLiteral("po-confirm-body"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    col->addWidget(body);
    if (!warnings.empty()) {
        std::string joined;
        // The separator depends on what is already joined, so the text has no leading or trailing
        // space.
        for (const auto& w : warnings) joined += (joined.empty() ? "" : " ") + w;
        QWidget* notice = render_procurement_notice(qs("Lưu ý trước khi khóa đơn: " + joined), dialog);
        notice->setObjectName(QStringLiteral("po-confirm-warnings"));
        col->addWidget(notice);
    }
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Hủy"), dialog);
    cancel->setObjectName(QStringLiteral("po-confirm-cancel"));
    set_button_style(cancel, "outline", "sm");
    auto* ok = new QPushButton(QStringLiteral("Xác nhận đặt NCC"), dialog);
    ok->setObjectName(QStringLiteral("po-confirm-ok"));
    set_button_style(ok, "primary", "sm");
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    col->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    // The dialog's parent is the window, not the view, so the view can be destroyed while the
    // prompt is open; the guarded pointer then reads null and the click does nothing more.
    QPointer<ProcurementView> self(&view);
    // The id and code are captured by value because the caller's string may be gone by the time of
    // the click. Closing only schedules the deletion, so the captures are still valid on the next
    // line.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, self, po_id, po_code] {
        dialog->close();
        if (self) start_confirm_purchase_order(*self, po_code, po_id);
    });
    dialog->open();
    return dialog;
}

// The role is tested again here, since it may have changed while the prompt was open and this
// function can be called without the prompt.
void start_confirm_purchase_order(ProcurementView& view, const std::string& po_code, std::int64_t po_id) {
    if (!view.permissions().can_manage_po) return;
    view.start_procurement_action<b2b::PurchaseOrderBundle>(
        ProcurementAction::ConfirmPurchaseOrder,
        [shared = view.database, po_id](const ProcurementActionContext& ctx) {
            // The task holds its own copy of the database handle and the id, and takes the actor
            // from the action's context, so it does not touch the view.
            return b2b::confirm_purchase_order(shared, ctx.actor, po_id);
        },
        [po_code](ProcurementView& v, Result<b2b::PurchaseOrderBundle> result) {
            finish_confirm_purchase_order(v, po_code, result);
        });
}

void finish_confirm_purchase_order(ProcurementView& view, const std::string& po_code,
                                   const Result<b2b::PurchaseOrderBundle>& result) {
    // A refused or failed confirmation leaves the loaded data as it was and reports the error
    // under the code the caller passed.
    if (!result) {
        if (view.hooks.notify_error)
            view.hooks.notify_error(qs(fmt::format("Không thể xác nhận PO {}: {}", po_code, result.error().message)));
        return;
    }
    // The reload comes before the message, so the view has been told to refresh by the time
    // success is announced. The message takes code and status from the returned order, not from
    // the old list.
    view.reload_procurement_data();
    if (view.hooks.notify_success)
        view.hooks.notify_success(qs(fmt::format("Đã xác nhận đặt hàng NCC cho {} → {} (sẵn sàng nhập kho GRN).",
                                                 result->order.po_code, po_status_label(result->order.status))));
}

}  // namespace zarem::ui::procurement
