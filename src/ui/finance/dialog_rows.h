#pragma once
// The order rows of the finance view's partner dialogs: a customer's sales
// orders with what is still to collect, a supplier's purchase orders with what
// is owed on the goods received. The dialogs place the rows; the callbacks ask
// the shell to open a document or the finance view to record an invoice.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "db/b2b_ops/payable_summaries.h"
#include "ui/finance/logic/open_documents.h"

class QWidget;

namespace zarem::ui::finance {

using OpenSalesOrderRequest = std::function<void(std::int64_t so_id, const std::string& so_code)>;
using OpenPurchaseOrderRequest = std::function<void(std::int64_t po_id, const std::string& po_code)>;
using SupplierInvoiceRequest = std::function<void(const PurchaseOrderBundle& order)>;

// One row per order, in the given order: "ar-dlg-so-jump-<n>" opens the order.
std::vector<QWidget*> ar_dialog_order_rows(std::span<const SalesOrderBundle> orders,
                                           std::span<const RmaTicket> tickets, OpenSalesOrderRequest on_open,
                                           QWidget* parent = nullptr);

// One row per purchase order: "ap-dlg-jump-po-<n>" opens it; with
// `can_record_invoice`, "ap-dlg-po-inv-<n>" opens the supplier-invoice dialog
// for a copy of the order. `today` is "YYYY-MM-DD". The debt shown is what
// the supplier's `ledger` leaves open on the order (a credit he holds covers
// it there); without a ledger, the order's own received less paid.
std::vector<QWidget*> ap_dialog_po_rows(std::span<const PurchaseOrderBundle> orders, const ReceiptsByPo& receipts,
                                        const b2b::SupplierApSummary* ledger, const std::string& today, bool can_record_invoice,
                                        OpenPurchaseOrderRequest on_open, SupplierInvoiceRequest on_invoice,
                                        QWidget* parent = nullptr);

// True when the order still owes on received goods and its due date (first
// ten characters) is before today.
bool ap_dialog_row_overdue(std::int64_t debt, std::string_view ap_due_date, std::string_view today);

}  // namespace zarem::ui::finance
