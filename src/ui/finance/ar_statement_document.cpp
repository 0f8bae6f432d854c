/*
 * Exports one customer's receivables statement as a PDF or an Excel file. The export starts on the
 * view, where the permission is checked, a job is filled with copies of what the writer needs, and
 * the user picks a path. A background task then loads orders, payments and credit notes and writes
 * the file from the job alone, without touching the view. Its status comes back to a callback that
 * shows a toast for success or failure.
 */
#include "ui/finance/ar_statement_document.h"

#include <fmt/format.h>

#include "db/b2b_ops/ar_credit_notes.h"
#include "db/b2b_ops/payments.h"
#include "db/b2b_ops/sales_orders.h"
#include "export/credit_summary_export.h"
#include "export/excel/excel_ar_reconciliation.h"
#include "export/pdf/pdf_ar_statement.h"
#include "models/customer_code.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/finance/finance_view.h"
#include "utils/text.h"

namespace zarem::ui::finance {
namespace {

// Compares plain ranges instead of calling isalnum, so the answer does not depend on the locale.
// The unsigned type keeps bytes from 0x80 up above all the ranges.
bool ascii_kept(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

// Makes a file name part from the customer's name: "Công ty A&B" becomes "C_ng_ty_A_B", the two
// bytes of "ô" giving a single underscore.
std::string ar_statement_file_stem(std::string_view customer_name, const Customer& customer) {
    const std::string name = trim_text(customer_name);
    std::string stem;
    // Byte by byte: every byte of a multi-byte character is non-ASCII, and
    // no "_" follows another added one, so each such character gives one.
    for (const unsigned char c : name) {
        // An underscore in the name itself is kept as it is, so "a__b" stays unchanged; only added
        // ones are held back after another.
        if (ascii_kept(c))
            stem.push_back(static_cast<char>(c));
        else if (stem.empty() || stem.back() != '_')
            stem.push_back('_');
    }
    // Outer underscores are cut, so "(ABC)" gives "ABC". When nothing else is left, as for "***",
    // the customer's code stands in and the stem does not end up blank.
    const auto first = stem.find_first_not_of('_');
    if (first == std::string::npos) return customer_display_code(customer.id, customer.cloud_id);
    const auto last = stem.find_last_not_of('_');
    return stem.substr(first, last - first + 1);
}

// Prefers the full record. A customer missing from the map gets one made from the summary, with
// only the id, name, credit limit and payment terms filled and the other fields at their defaults.
Customer ar_statement_customer(const FinanceView& view, const CustomerCreditSummary& summary) {
    if (auto it = view.customers_by_id.find(summary.customer_id); it != view.customers_by_id.end()) return it->second;
    Customer c;
    c.id = summary.customer_id;
    c.name = summary.customer_name;
    c.credit_limit = summary.credit_limit;
    c.payment_terms_days = summary.payment_terms_days;
    return c;
}

// All three loads come before any writing, so a failed load returns its error without a file
// having been started.
Status write_ar_statement_document(const db::SharedDatabase& shared, const ArStatementJob& job) {
    const std::int64_t id = job.summary.customer_id;
    const auto history = ZTRY(b2b::load_customer_order_history(shared, id));
    std::vector<SalesOrder> orders;
    orders.reserve(history.size());
    for (const auto& b : history) orders.push_back(b.order);
    // Unlike the other two loads, this one is given the role and user id, taken from the view when
    // the export was requested.
    const auto payments = ZTRY(b2b::list_customer_ar_payments_for_role(shared, id, job.role, job.user_id));
    const auto credit_notes = ZTRY(b2b::list_customer_credit_note_tickets(shared, id));
    const ExportCreditSummary summary = to_export_credit_summary(job.summary);
    if (job.as_pdf) {
        pdf::ArStatementPdfInput input;
        input.settings = job.settings;
        input.customer = job.customer;
        input.summary = summary;
        input.orders = orders;
        input.payments = payments;
        input.rma_tickets = credit_notes;
        // Without credit notes the plain layout is written, with at least one the full one; the
        // Excel branch below chooses by the same test.
        return credit_notes.empty() ? pdf::export_ar_statement_pdf(input, job.path)
                                    : pdf::export_ar_statement_pdf_full(input, job.path);
    }
    if (credit_notes.empty())
        return excel::export_ar_reconciliation_xlsx(job.settings, job.customer, summary, orders, payments, job.path);
    return excel::export_ar_reconciliation_xlsx_full(job.settings, job.customer, summary, orders, payments,
                                                     credit_notes, job.path);
}

void export_ar_statement_document(FinanceView& view, const CustomerCreditSummary& summary, bool as_pdf) {
    if (!view.permissions().can_export) return;
    ArStatementJob job;
    job.settings = view.company_settings;
    job.customer = ar_statement_customer(view, summary);
    job.summary = summary;
    job.role = view.role;
    job.user_id = view.actor_id;
    job.as_pdf = as_pdf;
    const QString stem = QString::fromStdString(ar_statement_file_stem(summary.customer_name, job.customer));
    FileDialogRequest request;
    request.title = as_pdf ? QStringLiteral("Xuất Biên bản đối chiếu công nợ (PDF)")
                           : QStringLiteral("Xuất Biên bản đối chiếu công nợ (Excel)");
    request.suggested_name = QStringLiteral("DoiChieuCongNo_%1.%2").arg(stem, as_pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx"));
    request.filter = as_pdf ? pdf_file_filter() : xlsx_file_filter();
    // The view may be destroyed while the dialog is open, so the guard is checked before the view
    // is used again. A cancelled dialog ends here too, without a message.
    QPointer<FinanceView> guard(&view);
    auto chosen = file_chooser()->choose_save_path(view.window(), request);
    if (!chosen || !guard) return;
    // Appends to the file name itself: "report" becomes "report.pdf" or "report.xlsx". An
    // extension already present is kept.
    if (chosen->extension().empty()) *chosen += as_pdf ? ".pdf" : ".xlsx";
    job.path = *chosen;
    // The task holds its own copies of the database handle and the job, so nothing in it refers to
    // this function's locals. The path is copied separately for the callback, which needs it for
    // the success toast.
    run_in_background(
        &view, [shared = view.database, job] { return write_ar_statement_document(shared, job); },
        [path = job.path](FinanceView& v, Status result) {
            if (result) {
                push_file_saved_toast(
                    v.window(),
                    QString::fromStdString(fmt::format("Đã xuất Biên bản đối chiếu công nợ: {}", path.string())), path);
            } else {
                push_error_toast(v.window(), QString::fromStdString(fmt::format(
                                                 "Lỗi xuất Biên bản đối chiếu công nợ: {}", result.error().message)));
            }
        });
}

}  // namespace zarem::ui::finance
