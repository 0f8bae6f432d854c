#pragma once
// The finance view's workbook exports: the cash book, the AR / AP aging and
// the gross-profit and e-invoice report, and the e-invoice data workbook.
// Each asks for the target on the UI thread, writes a copy of what the view
// showed on the pool, and reports on the view's window; a dismissed dialog
// ends it without a word, a view gone meanwhile drops the outcome.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "export/einvoice.h"
#include "models/company_settings.h"
#include "models/result.h"

class QWidget;

namespace zarem::ui::finance {

class FinanceView;
struct CashBookExport;
struct AgingExport;
struct ProfitEinvoiceExport;

// Today as YYYYMMDD, for the proposed file names.
std::string compact_today();

// What the e-invoice data export hands its writer.
struct EinvoiceDataExport {
    CompanySettings settings;
    std::vector<EinvoiceOrderSelection> groups;
    std::string proposed_name;
};

// The writers the exports run on the pool; tests replace them.
struct FinanceExportWriters {
    std::function<Status(const CashBookExport&, const std::filesystem::path&)> cash_book;
    std::function<Status(const AgingExport&, const std::filesystem::path&)> aging;
    std::function<Status(const ProfitEinvoiceExport&, const std::filesystem::path&)> profit;
    std::function<Result<std::vector<std::string>>(const EinvoiceDataExport&, const std::filesystem::path&)> einvoice;
};
FinanceExportWriters finance_export_writers();
// Installs writers; an empty entry falls back to the real one.
void set_finance_export_writers(FinanceExportWriters writers);

inline constexpr const char* kCashBookExportTitle = "Xuất Sổ quỹ Thu – Chi (Excel)";
inline constexpr const char* kAgingExportTitle = "Xuất Báo cáo Tuổi nợ AR / AP (Excel)";
inline constexpr const char* kProfitExportTitle = "Xuất Báo cáo Lãi gộp & HĐĐT (Excel)";
inline constexpr const char* kEinvoiceExportTitle = "Xuất dữ liệu Hóa đơn điện tử (Excel)";

// The starters behind the view's hooks.
void start_cash_book_export(FinanceView& view, const CashBookExport& request);
void start_ar_ap_aging_export(FinanceView& view, const AgingExport& request);
void start_profit_einvoice_export(FinanceView& view, const ProfitEinvoiceExport& request);
void start_einvoice_data_export(FinanceView& view, EinvoiceDataExport request);

// The outcomes as notifications on `window`.
void finish_cash_book_export(QWidget* window, const Result<std::filesystem::path>& outcome);
void finish_ar_ap_aging_export(QWidget* window, const Result<std::filesystem::path>& outcome);
void finish_profit_einvoice_export(QWidget* window, const Result<std::filesystem::path>& outcome);
struct EinvoiceExportOutcome {
    std::filesystem::path path;
    std::vector<std::string> skipped;
};
void apply_einvoice_export_result(QWidget* window, const Result<EinvoiceExportOutcome>& outcome);

}  // namespace zarem::ui::finance
