#pragma once
// The finance view's three background loads and the cash-book query they
// take. Each runs off the UI thread on a clone of the database handle; every
// storage read takes the connection lock itself.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/b2b_ops/document_payments.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "ui/finance/logic/cash_book.h"
#include "ui/finance/logic/finance_filters.h"

namespace zarem::ui::finance {

struct CashBookQuery {
    std::string from_date;
    std::string to_date;
    std::string search;
    std::optional<std::string> direction;  // "ar", "ap", "expense", "ar_refund"
    std::optional<std::string> method;     // "bank_transfer", "cash", "offset"
    bool operator==(const CashBookQuery&) const = default;
};

// What the inputs and filters say. With `reset_pending` the three texts are
// ignored (the inputs are about to be emptied).
CashBookQuery build_cash_book_query(CashBookDirectionFilter direction, PaymentMethodFilter method,
                                    bool reset_pending, std::string_view from_text, std::string_view to_text,
                                    std::string_view search_text);
b2b::PaymentRecordFilter payment_record_filter(const CashBookQuery& query);
// The cash book's first `limit` vouchers and its count, without the rest;
// none when the query's search needs the whole read.
Result<std::optional<b2b::PaymentRecordsGlance>> load_cash_book_glance(const db::SharedDatabase& shared,
                                                                       const CashBookQuery& query, std::size_t limit);

// The profit and VAT tab's three amounts.
struct ProfitReportData {
    std::int64_t output_vat = 0;
    std::int64_t input_vat = 0;
    std::int64_t invoiced_input_vat = 0;
    bool operator==(const ProfitReportData&) const = default;
};

using SuppliersById = std::map<std::int64_t, Supplier>;

struct FinanceLoadResult {
    std::vector<PaymentRecord> cash_entries;
    std::vector<CustomerCreditSummary> customer_summaries;  // sorted for the aging table
    std::vector<SupplierApSummary> supplier_summaries;      // sorted for the aging table
    std::vector<SalesOrderBundle> sales_orders;
    std::vector<PurchaseOrderBundle> purchase_orders;
    std::vector<DeliveryNoteWithItems> delivery_notes;
    std::vector<RmaTicket> rma_tickets;
    CompanySettings company_settings;
    CustomersById customers_by_id;
    SuppliersById suppliers_by_id;
    ReceiptsByPo goods_receipts_by_po;
    std::set<std::int64_t> return_adjust_dn_ids;
    ProfitReportData profit_report;
    // The AR and AP search texts, folded here so the UI thread does not.
    std::vector<PreparedSearchRow> ar_search_rows;
    std::vector<PreparedSearchRow> ap_search_rows;
};

// The full load. The payments, summaries, customers, suppliers, orders and
// delivery notes are required: the first of them to fail fails the load. The
// rest only inform: goods receipts and RMA tickets fall back to none, the
// report amounts to 0, the company settings to the defaults, the
// return-adjust set to empty.
Result<FinanceLoadResult> load_finance_data(const db::SharedDatabase& shared, const CashBookQuery& query,
                                            const std::string& report_from, const std::string& report_to);

Result<std::vector<PaymentRecord>> load_cash_book(const db::SharedDatabase& shared, const CashBookQuery& query);

// The tab the user opened, read beside the full load and shown before it
// lands: on a large file the full load takes seconds, the open tab's own
// lists a fraction of that.
enum class FinancePart : std::uint8_t { CashBook, Receivables, Payables, EinvoiceProfit };
struct FinanceFirstPart {
    FinancePart part = FinancePart::CashBook;
    // The e-invoice tab's: the orders and notes its rows are made of, the
    // notes a return adjusts, the settings and the report's three amounts.
    std::vector<SalesOrderBundle> sales_orders;
    std::vector<DeliveryNoteWithItems> delivery_notes;
    std::set<std::int64_t> return_adjust_dn_ids;
    CompanySettings company_settings;
    ProfitReportData profit_report;
    std::vector<PaymentRecord> cash_entries;
    // The cards' figures over every voucher, worked out off the UI thread.
    std::optional<CashBookTotals> cash_totals;
    std::vector<CustomerCreditSummary> customer_summaries;  // sorted for the aging table
    CustomersById customers_by_id;
    std::vector<PreparedSearchRow> ar_search_rows;
    std::vector<SupplierApSummary> supplier_summaries;  // sorted for the aging table
    SuppliersById suppliers_by_id;
    std::vector<PreparedSearchRow> ap_search_rows;
};
Result<FinanceFirstPart> load_finance_first_part(const db::SharedDatabase& shared, FinancePart part,
                                                 const CashBookQuery& query);
// The e-invoice tab's part, its report over the range given: the orders and
// notes are required, the rest fall back as in the full load.
Result<FinanceFirstPart> load_finance_einvoice_part(const db::SharedDatabase& shared, const std::string& report_from,
                                                    const std::string& report_to);

// Fails when the report fails; a failed purchase-input read gives 0 for the
// invoiced input VAT.
Result<ProfitReportData> load_profit_report(const db::SharedDatabase& shared, const std::string& from,
                                            const std::string& to);

}  // namespace zarem::ui::finance
