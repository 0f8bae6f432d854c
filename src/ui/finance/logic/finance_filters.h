#pragma once
// Which rows a finance tab shows, exports or offers for a voucher. The lists
// are held in memory by the finance view; these decisions never reorder or
// change a row.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/payable_summaries.h"
#include "db/b2b_ops/price_history.h"
#include "db/b2b_ops/purchase_orders.h"
#include "db/b2b_ops/sales_orders.h"
#include "models/business_records.h"
#include "models/records.h"
#include "utils/search.h"

namespace zarem::ui::finance {

using b2b::CustomerCreditSummary;
using b2b::DeliveryNoteWithItems;
using b2b::PurchaseOrderBundle;
using b2b::SalesOrderBundle;
using b2b::SupplierApSummary;

// The pills of the AR aging tab.
enum class ArAgingFilter : std::uint8_t {
    WithDebt = 0,       // "Tất cả có nợ"
    Overdue = 1,        // "Quá hạn"
    OverLimit = 2,      // "Vượt hạn mức"
    RefundBalance = 3,  // "Có số dư hoàn trả"
    All = 4,            // "Tất cả KH"
};
// The pills of the AP aging tab.
enum class ApAgingFilter : std::uint8_t {
    WithDebt = 0,  // "Tất cả có nợ AP"
    Overdue = 1,   // "Quá hạn AP"
    All = 2,       // "Tất cả NCC"
};
// The cash book's direction pills; the cash-book query applies them.
enum class CashBookDirectionFilter : std::uint8_t {
    All = 0,       // "Tất cả"
    Receipts = 1,  // "Phiếu thu AR"
    Payments = 2,  // "Phiếu chi AP"
    Expenses = 3,  // "Chi phí"
    Refunds = 4,   // "Hoàn tiền"
};
// The e-invoice list's status filter: 0 every note, 1 invoiced notes, any
// other value the notes still awaiting an invoice. Kept as a byte since every
// value outside 0 and 1 means the same.
using EinvoiceListFilter = std::uint8_t;
inline constexpr EinvoiceListFilter kEinvoiceAll = 0;
inline constexpr EinvoiceListFilter kEinvoiceInvoiced = 1;
inline constexpr EinvoiceListFilter kEinvoiceAwaiting = 2;

std::string_view ar_aging_filter_label(ArAgingFilter filter);
std::string_view ap_aging_filter_label(ApAgingFilter filter);
std::string_view cash_book_direction_label(CashBookDirectionFilter filter);

using CustomersById = std::map<std::int64_t, Customer>;
using ReceiptsByPo = std::map<std::int64_t, std::vector<GoodsReceipt>>;

// Status "invoiced" (trimmed, any case) or an e-invoice number.
bool dn_is_invoiced(const DeliveryNote& note);
// At least one line, and nothing left delivered on any line (within 1e-6).
bool dn_fully_returned(const DeliveryNoteWithItems& note);

// `customer` is the summary's record when the view has it; without it only
// the summary's name is searched.
bool matches_ar_filter(const CustomerCreditSummary& summary, const Customer* customer,
                       ArAgingFilter filter, std::string_view search);
bool matches_ap_filter(const SupplierApSummary& summary, ApAgingFilter filter, std::string_view search);
// `from` and `to` are normalised bounds (normalize_date_filter_text).
bool matches_einvoice_filter(const DeliveryNoteWithItems& note, EinvoiceListFilter filter,
                             std::string_view from, std::string_view to, std::string_view search);

// The passing rows in list order: by reference for sums over the list, as
// copies for table rows and workbooks.
std::vector<std::reference_wrapper<const CustomerCreditSummary>> filter_ar_summaries(
    std::span<const CustomerCreditSummary> summaries, const CustomersById& customers, ArAgingFilter filter,
    std::string_view search);
std::vector<CustomerCreditSummary> filter_ar_summaries_copy(std::span<const CustomerCreditSummary> summaries,
                                                            const CustomersById& customers,
                                                            ArAgingFilter filter, std::string_view search);
std::vector<std::reference_wrapper<const SupplierApSummary>> filter_ap_summaries(
    std::span<const SupplierApSummary> summaries, ApAgingFilter filter, std::string_view search);
std::vector<SupplierApSummary> filter_ap_summaries_copy(std::span<const SupplierApSummary> summaries,
                                                        ApAgingFilter filter, std::string_view search);
std::vector<std::reference_wrapper<const DeliveryNoteWithItems>> filter_einvoice_rows(
    std::span<const DeliveryNoteWithItems> rows, EinvoiceListFilter filter, std::string_view from,
    std::string_view to, std::string_view search);
std::vector<DeliveryNoteWithItems> filter_einvoice_rows_copy(std::span<const DeliveryNoteWithItems> rows,
                                                             EinvoiceListFilter filter, std::string_view from,
                                                             std::string_view to, std::string_view search);

// The notes whose id is selected, in list order.
std::vector<DeliveryNoteWithItems> select_delivery_notes_by_id(std::span<const DeliveryNoteWithItems> rows,
                                                               const std::set<std::int64_t>& selected);

// The customer's orders that are not cancelled (case ignored, blanks kept:
// the stored code is compared as it stands).
std::vector<SalesOrderBundle> open_sales_orders_of_customer(std::span<const SalesOrderBundle> orders,
                                                            std::int64_t customer_id);
// The supplier's orders still to be paid: neither cancelled nor draft, with
// a payable left on what was received or on what was ordered.
std::vector<PurchaseOrderBundle> payable_purchase_orders_of_supplier(std::span<const PurchaseOrderBundle> orders,
                                                                     std::int64_t supplier_id,
                                                                     const ReceiptsByPo& receipts);

// The AR and AP lists' search texts, folded once when a list loads so that a
// key stroke costs only the substring tests; same answers as the matching
// tests above. `prepared` holds one row per summary, in list order.
std::vector<PreparedSearchRow> prepare_ar_search_rows(std::span<const CustomerCreditSummary> summaries,
                                                      const CustomersById& customers);
std::vector<PreparedSearchRow> prepare_ap_search_rows(std::span<const SupplierApSummary> summaries);
std::vector<std::reference_wrapper<const CustomerCreditSummary>> filter_ar_summaries(
    std::span<const CustomerCreditSummary> summaries, std::span<const PreparedSearchRow> prepared,
    ArAgingFilter filter, std::string_view search);
std::vector<std::reference_wrapper<const SupplierApSummary>> filter_ap_summaries(
    std::span<const SupplierApSummary> summaries, std::span<const PreparedSearchRow> prepared,
    ApAgingFilter filter, std::string_view search);

// A typed date bound as "YYYY-MM-DD"; a text that is not a date is passed on
// trimmed and compared as text; blank gives no bound.
std::string normalize_date_filter_text(std::string_view text);

}  // namespace zarem::ui::finance
