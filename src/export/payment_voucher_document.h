#pragma once
// The receipt or payment voucher of one payment record, as PDF or workbook.
// Every screen that prints a voucher (the cash book, the receivables desk,
// the payables dialog) goes through this one choice of writer, so a voucher
// lists the documents it settled wherever it is printed from.
#include <filesystem>
#include <string>
#include <vector>

#include "db/b2b_ops/payments.h"
#include "db/connection.h"
#include "export/export_records.h"
#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/result.h"

namespace zarem {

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

// Reads the allocations and writes the file: the allocation form when the
// payment settled documents, the plain one otherwise. A failed read fails the
// export and writes nothing: a voucher without the documents it settled
// would misstate what was paid.
Status write_payment_voucher_document(const db::SharedDatabase& shared, const VoucherDocumentJob& job);

}  // namespace zarem
