#pragma once
// The e-invoice data workbook: the delivery notes the accountant selected,
// turned into rows that an outside e-invoicing service imports (one invoice
// per sales order, one row per commercial line, quantities actually
// delivered less returns, the order's discount spread over the lines, VAT
// per line) and a VAT summary sheet. Documents that must not be invoiced as
// new sales are refused: cancelled or unconfirmed delivery notes, warranty
// and hot-swap documents, lines that match no line of the order.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem {

struct EinvoiceDeliveryNote {
    DeliveryNote note;
    std::vector<DeliveryNoteItem> items;  // stored order
};

// One sales order with the delivery notes selected for it.
struct EinvoiceOrderSelection {
    SalesOrder order;
    std::optional<Customer> customer;  // none for a walk-in order
    std::vector<SalesOrderItem> items;  // stored order
    std::vector<EinvoiceDeliveryNote> delivery_notes;
    // Set by the finance view when a selected note is already invoiced and
    // has a live sales-return ticket.
    bool needs_adjustment = false;
};

struct EinvoiceLine {
    std::string sku, name, unit;
    std::int64_t so_item_id = 0;
    double qty = 0;  // net delivered over the group's notes
    std::int64_t unit_price = 0;
    std::int64_t gross = 0, discount = 0, net = 0, vat = 0;
    std::int32_t rate = 0;
};

struct EinvoiceRateSums {
    std::int64_t net = 0, vat = 0;
};

struct EinvoiceGroup {
    std::string so_code, customer_po_no;
    std::string document_no;  // "Số chứng từ"
    std::string series;       // "Mẫu số / Ký hiệu"
    std::string date_text;    // DD/MM/YYYY
    std::string buyer, company, tax_code, address, email;
    std::vector<EinvoiceLine> lines;
    std::int64_t gross = 0, discount = 0, net = 0, vat = 0, payable = 0;
    std::map<std::int32_t, EinvoiceRateSums> by_rate;
    bool had_returns = false, has_einvoice = false, adjust = false;
};

// An RMA document by its code ("RMA..."), status or note (hot swap and
// warranty work at 0 đ).
bool is_rma_delivery_note(const DeliveryNote& note);

// Height in points of a wrapped cell of the e-invoice sheets: 15.5 points a
// display line plus 6, within 21..240.
double estimate_einvoice_row_height(std::string_view text, std::size_t chars_per_line);

// The invoice of one order, or the Vietnamese reason it cannot be made.
Result<EinvoiceGroup> build_einvoice_group(const EinvoiceOrderSelection& selection);

// "1C25T" style series: from the first e-invoice number that carries one,
// else from the year of the invoice date, else from the current local year.
std::string einvoice_series(const std::vector<EinvoiceDeliveryNote>& notes, std::string_view date_part);

// Writes the workbook; on success gives the notes on orders left out because
// everything delivered came back.
Result<std::vector<std::string>> export_einvoice_workbook(const CompanySettings& settings,
                                                          const std::vector<EinvoiceOrderSelection>& selections,
                                                          const std::filesystem::path& path);

}  // namespace zarem
