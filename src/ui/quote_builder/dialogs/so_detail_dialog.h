#pragma once
// "Chi tiết Đơn hàng": one sales order with its money figures, its document
// flow, its badges and actions, its lines and totals, and the documents
// linked to it (loaded in the background when it opens). From here a user
// records a receipt or extends the stock hold without leaving the dialog,
// and moves on to the order's other documents and dialogs.
#include <optional>
#include <string>

#include "db/b2b_ops/document_payments.h"
#include "db/b2b_ops/price_history.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kSoDetailDialogId = "so-detail-dialog";

// Opens the detail over the view; it refuses nothing.
void open_so_detail_dialog(QuotesView& view, const b2b::SalesOrderBundle& bundle);

// The order read again with its linked documents; the order absent when it
// no longer exists.
struct SoDetailLoad {
    std::optional<b2b::SalesOrderBundle> order;
    b2b::SalesOrderLinkedDocuments documents;
};
Result<SoDetailLoad> load_so_detail_documents(const db::SharedDatabase& shared, std::int64_t so_id);

// A recorded receipt with what the dialog shows afterwards. A reload that
// failed after the receipt was stored is a warning, never a failure: the
// money is in the books and a second press must not post it again.
struct SoReceiptOutcome {
    PaymentRecord payment;
    std::optional<SoDetailLoad> reload;
    std::optional<std::string> reload_error;
    std::optional<std::string> cloud_warning;
};
// The Online guard, the receipt, then (Online, signed in, known cloud id) the
// cloud call and the cloud id stored on the receipt, a sync request and the reload.
Result<SoReceiptOutcome> record_so_receipt_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                const b2b::DocumentPaymentInput& input,
                                                std::optional<std::int64_t> so_cloud_id);

struct SoExtensionOutcome {
    std::string new_end;  // RFC 3339
    std::optional<b2b::SalesOrderBundle> order;
    std::optional<std::string> reload_error;
};
Result<SoExtensionOutcome> extend_so_reservation_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                      std::int64_t so_id);

}  // namespace zarem::ui::quote_builder
