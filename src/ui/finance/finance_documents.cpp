#include "ui/finance/finance_documents.h"

#include <fmt/format.h>

#include "export/excel/excel_payment_voucher.h"
#include "export/pdf/pdf_payment_voucher.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/logic/cash_book.h"
#include "utils/text.h"

namespace zarem::ui::finance {

std::vector<ExportPaymentAllocation> export_allocations(const std::vector<b2b::PaymentAllocationRef>& refs) {
    std::vector<ExportPaymentAllocation> out;
    out.reserve(refs.size());
    for (const auto& r : refs) out.push_back({r.ref_type, r.ref_code, r.allocated_amount});
    return out;
}

Status write_payment_voucher_document(const db::SharedDatabase& shared, const VoucherDocumentJob& job) {
    const auto refs = ZTRY(b2b::list_payment_allocations_with_refs(shared, job.record.id));
    const auto allocations = export_allocations(refs);
    if (job.as_pdf) {
        if (allocations.empty())
            return pdf::export_payment_voucher_pdf(job.settings, job.record, job.partner_tax_code, job.partner_address,
                                                   job.path);
        return pdf::export_payment_voucher_pdf_with_allocations(job.settings, job.record, job.partner_tax_code,
                                                                job.partner_address, allocations, job.path);
    }
    if (allocations.empty())
        return excel::export_payment_voucher_xlsx(job.settings, job.record, job.partner_tax_code, job.partner_address,
                                                  job.path);
    return excel::export_payment_voucher_xlsx_with_allocations(job.settings, job.record, job.partner_tax_code,
                                                               job.partner_address, allocations, job.path);
}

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
    request.filter = as_pdf ? QStringLiteral("PDF (*.pdf)") : QStringLiteral("Excel (*.xlsx)");
    QPointer<FinanceView> guard(&view);
    auto chosen = file_chooser()->choose_save_path(view.window(), request);
    if (!chosen || !guard) return;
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
