#pragma once
// The finance view's document exports: the receipt or payment voucher of one
// payment record, as PDF or workbook.
#include <filesystem>
#include <string>
#include <vector>

#include "db/b2b_ops/payments.h"
#include "db/connection.h"
#include "export/export_records.h"
#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/result.h"

namespace zarem::ui::finance {

class FinanceView;

// Everything the background part needs, copied on the UI thread.
struct VoucherDocumentJob {
    PaymentRecord record;
    CompanySettings settings;
    std::string partner_tax_code;
    std::string partner_address;
    std::filesystem::path path;
    bool as_pdf = true;
};

std::vector<ExportPaymentAllocation> export_allocations(const std::vector<b2b::PaymentAllocationRef>& refs);

// Reads the allocations and writes the file. A failed read fails the export
// and writes nothing: a voucher without the documents it settled would
// misstate what was paid.
Status write_payment_voucher_document(const db::SharedDatabase& shared, const VoucherDocumentJob& job);

// The right, the save dialog (on the UI thread), then the background write and
// one notification; a cancelled dialog gives none.
void export_payment_voucher_document(FinanceView& view, const PaymentRecord& record, bool as_pdf);

}  // namespace zarem::ui::finance
