#pragma once
// The AR reconciliation statement of one customer ("Biên bản đối chiếu công
// nợ") from the finance view, as PDF or workbook: the customer's orders,
// receipts and refunds and the credit notes of its sales returns, read in the
// background and handed to the document writers.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/records.h"
#include "models/result.h"
#include "ui/finance/logic/finance_filters.h"

namespace zarem::ui::finance {

class FinanceView;

// Everything the background part needs, copied on the UI thread.
struct ArStatementJob {
    CompanySettings settings;
    Customer customer;
    CustomerCreditSummary summary;
    UserRole role = UserRole::Admin;
    std::string user_id;
    std::filesystem::path path;
    bool as_pdf = true;
};

// The customer name kept to ASCII letters, digits, "-" and "_" (any other
// character one "_", never two added in a row, none at either end); the
// customer's code ("KH-…", as every installation reads it) when nothing is left.
std::string ar_statement_file_stem(std::string_view customer_name, const Customer& customer);

// The view's record of the customer, or one carrying only what the summary
// knows (id, name, limit, terms).
Customer ar_statement_customer(const FinanceView& view, const CustomerCreditSummary& summary);

// Reads the orders, the receipts and refunds and the credit notes, then
// writes the file. Any failed read fails the export and writes nothing: a
// statement without its credit notes would misstate the debt.
Status write_ar_statement_document(const db::SharedDatabase& shared, const ArStatementJob& job);

// The right (silently), the save dialog on the UI thread, then the background
// write and one notification; a cancelled dialog gives none.
void export_ar_statement_document(FinanceView& view, const CustomerCreditSummary& summary, bool as_pdf);

}  // namespace zarem::ui::finance
