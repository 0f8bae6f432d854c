/*
 * Writes a customer's reconciliation statement to a path as a PDF or an Excel workbook, working
 * from the copied job alone: the credit summary is converted once, one of four writers is picked
 * by format and by whether there are credit notes, and that writer's Status is returned unchanged.
 */
#include "ui/customers/customer_ar_documents.h"

#include "export/credit_summary_export.h"
#include "export/excel/excel_ar_reconciliation.h"
#include "export/pdf/pdf_ar_statement.h"

namespace zarem::ui::customers {

Status write_customer_ar_statement(const ArStatementExport& job, const std::filesystem::path& path) {
    const ExportCreditSummary summary = to_export_credit_summary(job.summary);
    const bool full = !job.rows.credit_notes.empty();
    if (job.as_pdf) {
        pdf::ArStatementPdfInput input;
        input.settings = job.settings;
        input.customer = job.customer;
        input.summary = summary;
        input.orders = job.rows.orders;
        input.payments = job.rows.payments;
        // The credit notes travel in the input's rma_tickets member. The plain PDF writer gets the
        // same input, but then this list is empty.
        input.rma_tickets = job.rows.credit_notes;
        return full ? pdf::export_ar_statement_pdf_full(input, path) : pdf::export_ar_statement_pdf(input, path);
    }
    if (!full)
        return excel::export_ar_reconciliation_xlsx(job.settings, job.customer, summary, job.rows.orders,
                                                    job.rows.payments, path);
    return excel::export_ar_reconciliation_xlsx_full(job.settings, job.customer, summary, job.rows.orders,
                                                     job.rows.payments, job.rows.credit_notes, path);
}

}  // namespace zarem::ui::customers
