#pragma once
// A sales order as a document for the customer: the A4 order confirmation
// PDF and the Excel workbook with live formulas. The writer reads the order
// again from the database, so the document shows the stored order, never a
// row as it was drawn; no document carries a cost.
//
// Figures, payload and workbook are plain functions over the loaded order.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "export/pdf/pdf_blocks.h"
#include "export/pdf/pdf_pipeline.h"
#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/result.h"

namespace zarem {

enum class SoDocumentKind : std::uint8_t { Pdf = 0, Xlsx = 1 };

// ---------------------------------------------------------------------------
// Figures both documents print

struct SoDocumentLine {
    double quantity = 0;          // ordered, 0 unless finite and above 0
    std::int64_t price = 0;       // at least 0
    std::int64_t total = 0;       // round(q x p), else the stored total; at least 0
    std::int32_t vat_rate = 0;    // at least 0
    std::int64_t vat_base = 0;    // the total less its share of the order's discount
    bool operator==(const SoDocumentLine&) const = default;
};

struct SoDocumentFigures {
    std::vector<SoDocumentLine> lines;
    std::int64_t lines_sum = 0;
    std::int64_t subtotal = 0;  // the stored subtotal when at least 1, else the lines sum
    std::int64_t discount = 0;  // the stored discount within 0..subtotal
    std::vector<std::pair<std::int32_t, std::int64_t>> vat_by_rate;  // ascending, rate 0 kept
    std::int64_t vat = 0;
    std::int64_t total = 0;
    std::int64_t deposit_required = 0;
    std::int64_t deposit_paid = 0;
    std::int64_t paid = 0;       // max(deposit paid, paid amount)
    std::int64_t credited = 0;   // the order's credit notes, at least 0
    // What the statement says the order owes against its total: total less
    // paid less credited (sales_order_owed), at least 0; 0 on a cancelled order.
    std::int64_t remaining = 0;
};

SoDocumentFigures compute_so_document_figures(const SalesOrder& order, const std::vector<SalesOrderItem>& items,
                                              std::int64_t credit_notes = 0);
SoDocumentFigures compute_so_document_figures(const b2b::SalesOrderBundle& bundle);

// The deposit status as the documents name it; an empty status is named
// from the amounts (nothing when no deposit is required).
std::string so_deposit_status_label(std::string_view deposit_status, std::int64_t deposit_required,
                                    std::int64_t deposit_paid);

inline constexpr const char* kSoDepositAmountLabel = "Số tiền đặt cọc cần chuyển";
inline constexpr const char* kSoBalanceAmountLabel = "Số tiền còn lại cần thanh toán";

// What the bank block asks the customer to transfer. A cancelled order
// asks for nothing. While the deposit is short it asks for the missing
// deposit, never more than is left to pay ("DAT COC <code>"); otherwise for
// what is left to pay (the code as transfer text). What is left is the
// total less paid less the order's credit notes. Nothing is asked when
// less than 1 đồng is left.
struct SoPaymentRequest {
    bool has_amount = false;
    std::int64_t amount = 0;
    std::string transfer_text;
    std::string label;  // the workbook's caption of the amount
    bool operator==(const SoPaymentRequest&) const = default;
};
SoPaymentRequest so_payment_request(const SalesOrder& order, std::int64_t total, std::int64_t paid,
                                    std::int64_t deposit_required, std::int64_t deposit_paid,
                                    std::int64_t credit_notes = 0);

// ---------------------------------------------------------------------------
// The PDF data file

struct PdfSalesOrderItem {
    std::string sku, item_name, unit, ordered_qty_fmt, unit_price_fmt;
    std::int32_t vat_percent = 0;
    std::string line_total_fmt;
};

struct PdfSalesOrderPayload {
    std::string so_code, quote_code, customer_po_no, order_date, sign_date_text, status_label;
    bool is_cancelled = false;
    std::string void_reason;  // the reason the order was cancelled with
    std::string deposit_status_label, created_by_name, accent_color, font_family, logo_file;
    PdfCompany company;
    pdf::PdfCustomer customer;
    pdf::PdfBank bank;
    std::vector<PdfSalesOrderItem> items;
    std::string subtotal_fmt;
    std::int64_t discount_amount = 0;
    std::string discount_amount_fmt;
    std::vector<pdf::PdfVatLine> vat_breakdown;
    std::string vat_amount_fmt, total_amount_fmt;
    std::int64_t deposit_required = 0;
    std::int64_t credit_amount = 0;
    std::string credit_amount_fmt;
    std::string deposit_required_fmt, paid_amount_fmt, remaining_amount_fmt, total_in_words, note;
};

pdf::Json to_json(const PdfSalesOrderItem& item);
pdf::Json to_json(const PdfSalesOrderPayload& payload);

bool is_cancelled_so_status(std::string_view status);
// The reason a cancelled order keeps in its note; empty for any other.
std::string so_void_reason(const SalesOrder& order);

PdfSalesOrderPayload build_sales_order_pdf_payload(const CompanySettings& settings,
                                                   const b2b::SalesOrderBundle& bundle,
                                                   const std::string& logo_file, pdf::PdfBank bank);

// The template as written into the work folder ("sales_order.typ").
std::string_view sales_order_typ();
// The template file as kept in the sources (the part after the prelude).
std::string_view sales_order_typ_source();
inline constexpr const char* kSalesOrderPdfLabel = "Đơn đặt hàng bán (SO)";

Status export_sales_order_pdf_file(const CompanySettings& settings, const b2b::SalesOrderBundle& bundle,
                                   const std::filesystem::path& output, const pdf::PdfRenderOptions& options);

// ---------------------------------------------------------------------------
// The workbook (sheet "DonHangBan")

// The values the sheet's formulas compute, with the spreadsheet's own
// arithmetic, so each formula cell stores the figure it shows. The amount
// in words and the balance asked for come from `total`, the sheet's
// "TỔNG GIÁ TRỊ ĐƠN HÀNG".
struct SoSheetTotals {
    std::vector<std::int64_t> line_values;  // H of each line: ROUND(E*F,0)
    std::vector<std::int64_t> discount_shares;  // I of each line: H less the line's VAT base
    std::vector<std::int64_t> line_vats;        // J of each line: ROUND(MAX(0,H-I)*G/100,0)
    std::int64_t subtotal = 0, discount = 0, vat = 0, total = 0, paid = 0, credited = 0, remaining = 0;
};
SoSheetTotals compute_so_sheet_totals(const SalesOrder& order, const SoDocumentFigures& figures);

Status export_sales_order_xlsx_file(const CompanySettings& settings, const b2b::SalesOrderBundle& bundle,
                                    const std::filesystem::path& output);

// Loads the order with its customer and lines and the settings (the
// defaults when they cannot be read) and writes the document. Gives the
// stored order code as it stands.
Result<std::string> write_so_document(const db::SharedDatabase& shared, std::int64_t so_id,
                                      const std::filesystem::path& output, SoDocumentKind kind,
                                      const pdf::PdfRenderOptions& options = pdf::default_pdf_render_options());

}  // namespace zarem
