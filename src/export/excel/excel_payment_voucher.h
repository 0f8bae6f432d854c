#pragma once
// The receipt or payment voucher of one recorded payment as a workbook
// ("PhieuThuChi"): title by the direction of the money, the partner, a
// one-line detail table, the amount in words, the allocation over sales or
// purchase orders when there is one, and the signatures.
#include <filesystem>
#include <span>
#include <string_view>

#include "export/export_records.h"
#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/result.h"

namespace zarem::excel {

// Allocation lines with a blank code or an amount of 0 or less are left out.
Status export_payment_voucher_xlsx_with_allocations(const CompanySettings& settings, const PaymentRecord& payment,
                                                    std::string_view partner_tax_code,
                                                    std::string_view partner_address,
                                                    std::span<const ExportPaymentAllocation> allocations,
                                                    const std::filesystem::path& path,
                                                    bool provisional_number = false);

// `provisional_number`: the voucher's number is still this installation's
// (the Online file, not yet on the cloud); the sheet says so.
Status export_payment_voucher_xlsx(const CompanySettings& settings, const PaymentRecord& payment,
                                   std::string_view partner_tax_code, std::string_view partner_address,
                                   const std::filesystem::path& path, bool provisional_number = false);

}  // namespace zarem::excel
