#pragma once
// The request for quotation to one supplier ("YeuCauChaoGiaNCC"): one row per
// sourcing request, with two bordered columns left empty for the supplier's
// offered unit price and lead time.
#include <filesystem>
#include <span>
#include <string_view>

#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/result.h"

namespace zarem::excel {

// A blank round code prints "RFQ-NOI-BO"; a blank deadline "Sớm nhất có thể".
Status export_supplier_rfq_xlsx(const CompanySettings& settings, std::string_view round_code,
                                std::string_view supplier_name, std::string_view reply_deadline,
                                std::span<const SourcingRequest> requests, const std::filesystem::path& path);

}  // namespace zarem::excel
