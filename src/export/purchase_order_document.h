#pragma once
// A purchase order as its documents print it: what the writers take (a
// plain record the caller fills from the database), and each line valued by
// what is still owed to the supplier after goods receipts, so a partly
// received or partly rejected order prints the amount that will be
// invoiced. The PDF and the workbook of an order read the same figures.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/records.h"

namespace zarem {

struct PurchaseOrderDocumentInput {
    CompanySettings settings;
    PurchaseOrder purchase_order;
    std::vector<PurchaseOrderItem> items;  // in the order's line order
    // The supplier as the caller resolved it; none prints the order's own
    // supplier name.
    std::optional<Supplier> supplier;
};

// The trimmed text, or "" when it is only the placeholder "-" or "—".
std::string trim_dash_placeholder(std::string_view text);

// A quantity as the documents count it: not finite or negative gives 0.
double po_document_quantity(double value);

struct PoDocumentLine {
    double ordered = 0, received = 0, rejected = 0;
    bool touched = false;       // something was received or rejected
    double effective_qty = 0;   // what is still owed for
    std::int64_t amount = 0;    // the line's value at the effective quantity
    std::int32_t vat_rate = 0;  // 0..100
    std::int64_t vat = 0;
};

// Untouched: the ordered quantity at the stored line total (the unit cost
// times it when none is stored). Touched: the larger of the received and
// the ordered less the rejected; valued at the unit cost when that differs
// from the ordered quantity, since a stored total would still be the
// amount first ordered.
PoDocumentLine value_po_document_line(const PurchaseOrderItem& item);

// VAT percent -> VAT of the lines of that rate.
using PoVatGroups = std::map<std::int32_t, std::int64_t>;

struct PoDocumentTotals {
    std::vector<PoDocumentLine> lines;
    std::int64_t subtotal = 0;   // lines of at least 1 đ
    std::int64_t vat_total = 0;
    PoVatGroups vat_groups;
    bool touched = false;
    // Subtotal plus VAT; an untouched order without valued lines shows its
    // stored total instead.
    std::int64_t grand_total = 0;
};

PoDocumentTotals value_purchase_order_document(const PurchaseOrder& order, std::span<const PurchaseOrderItem> items);

// One step over the VAT groups in ascending rate: the next group worth a
// line (a rate and an amount both below 1 are passed over), advancing `pos`;
// none at the end.
struct PoVatGroupLine {
    std::int32_t rate = 0;
    std::int64_t amount = 0;
};
std::optional<PoVatGroupLine> next_po_pdf_vat_group(const PoVatGroups& groups, PoVatGroups::const_iterator& pos);

// The supplier record a document prints: the given one, else one carrying
// only the order's supplier name (as name and company).
Supplier po_document_supplier_or_default(const std::optional<Supplier>& supplier, const PurchaseOrder& order);

// The trimmed note of the first receipt that has one.
std::optional<std::string> first_nonblank_grn_note(std::span<const GoodsReceipt> receipts);

// The receipt date of a whole-order goods receipt printed from the order's
// lines: its last change, else its order date, else today.
std::string po_lines_receipt_date_source(const PurchaseOrder& order);

// Whether two names are the same ignoring letter case (Vietnamese letters
// included).
bool same_name_ignoring_case(std::string_view a, std::string_view b);

}  // namespace zarem
