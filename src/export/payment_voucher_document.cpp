#include "export/payment_voucher_document.h"

#include "db/b2b_ops/document_payments.h"
#include "db/b2b_ops/local_wipe.h"
#include "export/excel/excel_payment_voucher.h"
#include "export/pdf/pdf_payment_voucher.h"

namespace zarem {

std::vector<ExportPaymentAllocation> export_allocations(const std::vector<b2b::PaymentAllocationRef>& refs) {
    std::vector<ExportPaymentAllocation> out;
    out.reserve(refs.size());
    for (const auto& r : refs) out.push_back({r.ref_type, r.ref_code, r.allocated_amount});
    return out;
}

Status write_payment_voucher_document(const db::SharedDatabase& shared, const VoucherDocumentJob& given) {
    // A print offered at save may be taken after a sync gave the voucher the
    // cloud's number, or after it was voided: the paper tells what the file
    // holds now.
    VoucherDocumentJob job = given;
    if (auto stored = ZTRY(b2b::find_payment_record(shared, given.record.id))) job.record = std::move(*stored);
    const auto refs = ZTRY(b2b::list_payment_allocations_with_refs(shared, job.record.id));
    const auto allocations = export_allocations(refs);
    // On the Online file a voucher the cloud has not numbered yet carries
    // this installation's number, which the cloud may replace: the paper
    // says it is provisional rather than give a customer another voucher's
    // number.
    const bool provisional = db::is_online_database_attached(shared.path) && !job.record.cloud_id;
    if (job.as_pdf) {
        if (allocations.empty())
            return pdf::export_payment_voucher_pdf(job.settings, job.record, job.partner_tax_code, job.partner_address,
                                                   job.path, pdf::default_pdf_render_options(), provisional);
        return pdf::export_payment_voucher_pdf_with_allocations(job.settings, job.record, job.partner_tax_code,
                                                                job.partner_address, allocations, job.path,
                                                                pdf::default_pdf_render_options(), provisional);
    }
    if (allocations.empty())
        return excel::export_payment_voucher_xlsx(job.settings, job.record, job.partner_tax_code, job.partner_address,
                                                  job.path, provisional);
    return excel::export_payment_voucher_xlsx_with_allocations(job.settings, job.record, job.partner_tax_code,
                                                               job.partner_address, allocations, job.path,
                                                               provisional);
}

}  // namespace zarem
