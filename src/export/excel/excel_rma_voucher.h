#pragma once
// The voucher of one return or warranty ticket as a workbook ("PhieuRMA"):
// the ticket's own line, or its item rows with the line values as ROUND
// formulas, the voucher amount with its words, and the two signatures.
#include <filesystem>

#include "export/rma_voucher_document.h"
#include "models/result.h"

namespace zarem::excel {

// Refuses an RTV ticket without the vendor copy before anything is written.
Status write_rma_voucher_xlsx(const RmaVoucherDocument& doc, const std::filesystem::path& path);

}  // namespace zarem::excel
