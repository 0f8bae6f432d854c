#pragma once
// The finance view's three report workbooks, written from what the view has
// loaded (no database, no widgets): the cash book of receipts and payments,
// the receivable and payable aging sheets, and the revenue, cost of goods,
// gross profit and e-invoice reconciliation of the delivery notes.
#include <filesystem>
#include <span>
#include <string_view>

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/payable_summaries.h"
#include "db/b2b_ops/sales_orders.h"
#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::excel {

// "offset" or "cn_offset", trimmed and in any ASCII case: a settlement
// against a debt that moves no money.
bool is_offset_payment_method(std::string_view method);

// Sheet "SoQuyThuChi". `from` and `to` are the period bounds as the view
// normalised them ("YYYY-MM-DD", a typed text, or blank).
Status write_cash_book_xlsx(const CompanySettings& settings, std::span<const PaymentRecord> entries,
                            std::string_view from, std::string_view to, const std::filesystem::path& path);

// Sheets "CongNoPhaiThu_AR" and "CongNoPhaiTra_AP", rows in the given order.
Status write_ar_ap_aging_xlsx(const CompanySettings& settings, std::span<const b2b::CustomerCreditSummary> ar_rows,
                              std::span<const b2b::SupplierApSummary> ap_rows, const std::filesystem::path& path);

// Sheet "BaoCaoLaiLo_HDDT": one row per note that is neither cancelled nor
// waiting for dispatch, its figures recomputed from `orders`.
Status write_profit_einvoice_xlsx(const CompanySettings& settings, std::span<const b2b::DeliveryNoteBundle> notes,
                                  std::span<const b2b::SalesOrderBundle> orders, std::string_view from,
                                  std::string_view to, const std::filesystem::path& path);

// The figures of one note as the profit sheet computes them: a line's order
// line by id, else in the note's own order by catalog item, else by SKU
// (ASCII case ignored).
struct ProfitSheetFigures {
    std::int64_t revenue = 0, vat = 0, cogs = 0;
};
ProfitSheetFigures profit_sheet_figures(const b2b::DeliveryNoteBundle& note,
                                        std::span<const b2b::SalesOrderBundle> orders);

}  // namespace zarem::excel
