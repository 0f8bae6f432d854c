#pragma once
// The two documents of the receivables desk: the reconciliation statement of
// the rows the desk holds (nothing is read again, so a Sales user's
// statement covers his own orders and receipts), and the voucher of one
// receipt or refund through the program's one voucher writer.
#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"
#include "export/payment_voucher_document.h"
#include "models/result.h"
#include "ui/customers/customer_ar_data.h"

namespace zarem::ui::customers {

// Copied on the UI thread at the click.
struct ArStatementExport {
    CompanySettings settings;
    Customer customer;
    CustomerCreditSummary summary;
    ArStatementRows rows;
    bool as_pdf = true;
};

// The plain writer without credit notes, the full one with them.
Status write_customer_ar_statement(const ArStatementExport& job, const std::filesystem::path& path);

// "Lỗi xuất …"/"Đã xuất …" texts use the kind label.
inline const char* statement_kind_label(bool as_pdf) { return as_pdf ? "PDF" : "Excel"; }

}  // namespace zarem::ui::customers
