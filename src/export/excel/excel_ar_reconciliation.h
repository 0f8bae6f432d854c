#pragma once
// The customer receivable reconciliation ("BIÊN BẢN ĐỐI CHIẾU CÔNG NỢ KHÁCH
// HÀNG") as a workbook, sheet "DoiChieuCongNo": summary and aging, sales
// orders, payments and credit notes from returns, with the order balances
// and the column totals as live formulas.
#include <filesystem>
#include <span>

#include "export/export_records.h"
#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::excel {

// `orders` carry the sums of their lines' quantities (for the delivered
// value); lists are printed in the order given.
Status export_ar_reconciliation_xlsx_full(const CompanySettings& settings, const Customer& customer,
                                          const ExportCreditSummary& summary, std::span<const SalesOrder> orders,
                                          std::span<const PaymentRecord> payments,
                                          std::span<const RmaTicket> rma_tickets, const std::filesystem::path& path);

// The same without credit notes (no section IV).
Status export_ar_reconciliation_xlsx(const CompanySettings& settings, const Customer& customer,
                                     const ExportCreditSummary& summary, std::span<const SalesOrder> orders,
                                     std::span<const PaymentRecord> payments, const std::filesystem::path& path);

}  // namespace zarem::excel
