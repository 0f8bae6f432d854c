/*
 * Turns one payment record into a voucher file. The permission check and the save dialog run on
 * the UI thread, then a self-contained job is written in the background and the completion
 * callback raises one toast on the view's window. The job holds copies of the record, company
 * settings and partner details, so the worker reads nothing from the view.
 */
#include "ui/finance/finance_documents.h"

#include <fmt/format.h>

#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/logic/cash_book.h"
#include "utils/text.h"

namespace zarem::ui::finance {

void export_payment_voucher_document(FinanceView& view, const PaymentRecord& record, bool as_pdf) {
    if (!view.permissions().can_export) {
        if (view.hooks.warn) view.hooks.warn(QStringLiteral("Tài khoản hiện tại không có quyền xuất phiếu thu/chi."));
        return;
    }
    const std::string code = payment_record_voucher_code(record);
    VoucherDocumentJob job;
    job.record = record;
    job.settings = view.company_settings;
    job.as_pdf = as_pdf;
    // Direction "ap", in any case and with outer spaces ignored, looks in the suppliers; other
    // values look in the customers. A record without a partner, or with an id not in the map, is
    // still exported, with tax code and address left as the job was created.
    if (record.partner_id) {
        if (equals_ignore_ascii_case(trim_text(record.direction), "ap")) {
            if (auto it = view.suppliers_by_id.find(*record.partner_id); it != view.suppliers_by_id.end()) {
                job.partner_tax_code = it->second.tax_code;
                job.partner_address = it->second.address;
            }
        } else if (auto it = view.customers_by_id.find(*record.partner_id); it != view.customers_by_id.end()) {
            job.partner_tax_code = it->second.tax_code;
            job.partner_address = it->second.address;
        }
    }
    const QString qcode = QString::fromStdString(code);
    FileDialogRequest request;
    request.title = as_pdf ? QStringLiteral("In %1 (PDF)").arg(qcode) : QStringLiteral("Xuất %1 (Excel)").arg(qcode);
    request.suggested_name = qcode + (as_pdf ? QStringLiteral(".pdf") : QStringLiteral(".xlsx"));
    request.filter = as_pdf ? pdf_file_filter() : xlsx_file_filter();
    // The view can be destroyed while the dialog is open, so `view` may be used again only after
    // the guard has been checked.
    QPointer<FinanceView> guard(&view);
    auto chosen = file_chooser()->choose_save_path(view.window(), request);
    if (!chosen || !guard) return;
    // Only a missing extension is added: "phieu" becomes "phieu.pdf" or "phieu.xlsx", while a
    // typed "phieu.abc" is kept.
    if (chosen->extension().empty()) *chosen += as_pdf ? ".pdf" : ".xlsx";
    job.path = *chosen;
    run_in_background(
        &view, [shared = view.database, job] { return write_payment_voucher_document(shared, job); },
        [code, path = job.path](FinanceView& v, Status result) {
            if (result) {
                push_file_saved_toast(v.window(),
                                      QString::fromStdString(fmt::format("Đã xuất chứng từ {}: {}", code, path.string())),
                                      path);
            } else {
                push_error_toast(v.window(), QString::fromStdString(
                                                 fmt::format("Lỗi xuất {}: {}", code, result.error().message)));
            }
        });
}

}  // namespace zarem::ui::finance
