#pragma once
// The AR statement ("Biên bản đối chiếu công nợ") sent to a customer for
// confirmation: credit policy, the balance from delivered value less receipts
// and credit notes, its aging, the orders, payments and credit notes, and the
// bank details with a transfer QR for the exact balance.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "export/export_records.h"
#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/records.h"
#include "export/pdf/pdf_blocks.h"
#include "export/pdf/pdf_pipeline.h"
#include "models/result.h"

namespace zarem::pdf {

// A line of a statement's arithmetic: its caption and its signed amount.
struct PdfArBalanceLine {
    std::string label, amount_fmt;
    bool operator==(const PdfArBalanceLine&) const = default;
};

struct PdfArStatementSummary {
    // Lines between the credit notes and the balance when delivered less
    // received less credited is not the balance printed (a customer in
    // credit is printed owing 0: the advance is what closes the gap).
    std::vector<PdfArBalanceLine> balance_adjustments;
    std::string credit_limit_fmt, payment_terms_label, total_delivered_value_fmt, total_paid_ar_fmt,
        total_credit_notes_fmt, outstanding_ar_fmt, outstanding_in_words, undelivered_so_backlog_fmt,
        customer_advance_credit_fmt;
    std::int64_t overdue_ar = 0;
    std::string overdue_ar_fmt;
    std::int64_t open_so_count = 0;
};

struct PdfArAgingBuckets {
    std::string bucket_0_30_fmt, bucket_31_60_fmt, bucket_over_60_fmt;
};

struct PdfArStatementOrderRow {
    // The row adds up on its face: delivered less paid less its credit notes
    // is what remains (never below zero).
    std::string so_code, created_date, customer_po_no, status_label, delivery_progress, delivered_amount_fmt,
        total_amount_fmt, paid_amount_fmt, credit_amount_fmt, remaining_amount_fmt;
};

struct PdfArStatementPaymentRow {
    std::string payment_date, voucher_code, ref_code, method_label, reference_note, amount_fmt;
};

struct PdfArCreditNoteRow {
    std::string rma_code, ticket_date, so_code, item_summary, amount_fmt;
};

struct PdfArStatementPayload {
    std::string statement_code, statement_date, sign_date_text, owner_sales_name;
    bool show_payment_qr = false;
    std::string accent_color, font_family, logo_file;
    PdfCompany company;
    PdfCustomer customer;
    PdfArStatementSummary summary;
    PdfArAgingBuckets aging;
    std::vector<PdfArStatementOrderRow> orders;
    std::vector<PdfArStatementPaymentRow> payments;
    std::vector<PdfArCreditNoteRow> credit_notes;
    // Under the order table: the rows' total, what stands between it and
    // the balance, and the balance.
    std::vector<PdfArBalanceLine> order_balance_lines;
    PdfBank bank;
};

Json to_json(const PdfArStatementSummary& s);
Json to_json(const PdfArAgingBuckets& a);
Json to_json(const PdfArStatementOrderRow& r);
Json to_json(const PdfArStatementPaymentRow& r);
Json to_json(const PdfArCreditNoteRow& r);
Json to_json(const PdfArStatementPayload& p);

struct ArStatementPdfInput {
    CompanySettings settings;
    Customer customer;
    ExportCreditSummary summary;
    std::vector<SalesOrder> orders;  // with the sums of their lines' quantities
    std::vector<PaymentRecord> payments;
    std::vector<RmaTicket> rma_tickets;
};

// Builds the payload; writes bank_qr.png into `work_dir` when money is owed
// and a QR can be made.
PdfArStatementPayload build_ar_statement_payload(const ArStatementPdfInput& input,
                                                 const std::filesystem::path& work_dir, std::string logo_file,
                                                 const BankQrServices& bank_services);

inline constexpr std::string_view kArStatementLabel = "Biên bản đối chiếu công nợ";

Status export_ar_statement_pdf_full(const ArStatementPdfInput& input, const std::filesystem::path& output,
                                    const PdfRenderOptions& options = default_pdf_render_options());

// The same without RMA tickets (those in `input` are ignored).
Status export_ar_statement_pdf(const ArStatementPdfInput& input, const std::filesystem::path& output,
                               const PdfRenderOptions& options = default_pdf_render_options());

}  // namespace zarem::pdf
