#pragma once
// The plain records a document writer is given. The views (or the operations
// behind them) fill them from the stored records; the writers read nothing
// else, so a document can be produced and tested without a database.
// Texts are UTF-8; money is whole đồng; an absent optional value is "".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarem {

// The company settings fields that documents print.
struct ExportCompanySettings {
    std::string name, tax_code, address, phone, fax, email;
    std::string bank_account;  // free bank text, printed as entered
    std::string bank_bin, bank_account_no, bank_account_holder;
    std::string logo_path;
    std::string export_accent_color;
    std::string export_font_family;
};

struct ExportCustomer {
    std::int64_t id = 0;
    std::string name, company_name, tax_code, phone, email, address, owner_sales_name;
    std::int64_t credit_limit = 0;
    std::int32_t payment_terms_days = 0;
};

struct ExportSupplier {
    std::string name, company_name, tax_code, phone, email, address, payment_terms;
};

struct ExportPurchaseOrderItem {
    std::int64_t id = 0;
    std::string sku, item_name, unit;
    double ordered_qty = 0;
    std::int64_t unit_cost = 0;
    std::int32_t vat_percent = 0;
};

struct ExportPurchaseOrder {
    std::string po_code, supplier_name, order_date, vendor_invoice_no, ap_due_date, note;
    // The order's last change; a receipt printed without a date of its own is
    // dated by it.
    std::string updated_at;
    std::vector<ExportPurchaseOrderItem> items;
};

// One received line as frozen in the goods receipt.
struct ExportGoodsReceiptLine {
    std::int64_t po_item_id = 0;
    std::string sku, item_name, unit;
    double received_qty = 0, rejected_qty = 0;
    std::int64_t unit_cost = 0, line_value = 0;
};

struct ExportGoodsReceipt {
    std::string grn_code, note, batch_code;
    // The stored JSON list of lines; read only when `lines` is empty.
    std::string lines_json;
    std::vector<ExportGoodsReceiptLine> lines;
};

struct ExportPaymentRecord {
    std::int64_t id = 0;
    std::string direction, ref_code, partner_name;
    std::int64_t amount = 0;
    std::string payment_date, created_at, method, bank_ref, expense_category, note, confirmed_by,
        status, void_reason;
};

// One allocation of a payment to a document.
struct ExportPaymentAllocation {
    std::string ref_type;  // "so", "po", ...
    std::string ref_code;
    std::int64_t amount = 0;
};

struct ExportSalesOrder {
    std::int64_t id = 0;
    std::string so_code, quote_code, customer_name, customer_po_no, status, created_at;
    std::int64_t subtotal = 0, discount_amount = 0, total_amount = 0, paid_amount = 0;
    // Sums over the order's lines.
    double ordered_qty = 0, delivered_qty = 0;
};

// The receivable figures of one customer, as the credit computation gives them.
struct ExportCreditSummary {
    std::int64_t customer_id = 0;
    std::string customer_name;
    std::int64_t credit_limit = 0;
    std::int32_t payment_terms_days = 0;
    std::int64_t total_so_value = 0;  // open (not cancelled) sales orders
    std::int64_t total_delivered_value = 0;
    std::int64_t total_paid_ar = 0;
    std::int64_t total_credit_notes = 0;
    std::int64_t outstanding_ar = 0;  // the AR balance
    std::int64_t undelivered_so_backlog = 0;  // 0 when not precomputed
    std::int64_t customer_advance_credit = 0;  // 0 when not precomputed
    std::int64_t overdue_ar = 0;
    std::int64_t open_so_count = 0;
    std::int64_t bucket_0_30 = 0, bucket_31_60 = 0, bucket_over_60 = 0;
};

struct ExportRmaTicket {
    std::string rma_code;
    std::optional<std::int64_t> so_id;
    std::string so_code, sku, item_name;
    double qty = 0;
    std::string status;
    std::int64_t credit_note_amount = 0;
    std::string note, created_at;
};

}  // namespace zarem
