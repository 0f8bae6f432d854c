#pragma once
// "Yêu cầu xuất kho": Sales asks the storekeeper to ship goods of an order.
// The dialog offers the order's lines with undelivered quantity, proposes
// for each what stock already holds for it (or all that is still requestable
// for a line outside the catalog), and creates one delivery note waiting for
// dispatch. Quantities already asked for in open requests count as pending,
// so a line is never requested beyond what was ordered.
//
// The figures are plain functions over the order and its notes; the dialog
// only draws them and reads the typed values back.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/dispatch_request.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "models/actor.h"
#include "models/codes.h"
#include "models/json_columns.h"
#include "models/result.h"

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kRequestDispatchDialogId = "req-dn-dialog";

// Order line id to the quantity already asked for in notes still waiting for dispatch.
using PendingDispatchMap = std::unordered_map<std::int64_t, double>;
PendingDispatchMap pending_dispatch_quantities(const std::vector<b2b::DeliveryNoteBundle>& notes);

struct OfferedDispatchLine {
    SalesOrderItem item;
    double pending = 0.0;           // c
    double still_to_deliver = 0.0;  // J, "Còn giao"
    double requestable = 0.0;       // M, "Còn có thể YC"
    std::string proposal;           // the quantity input's default text
    bool fully_requested() const;   // M ≤ 1e-9
    bool not_reserved() const;      // catalog line with nothing held and something requestable
};

struct DispatchRequestSnapshot {
    std::int64_t so_id = 0;
    std::optional<std::int64_t> so_cloud_id;
    std::string so_code;
    std::string customer_name;
    std::vector<OfferedDispatchLine> lines;
    std::string default_receiver;
    std::vector<CustomerContact> contacts;
    bool any_line_requestable = false;
    bool needs_deposit_warning = false;
};

enum class DispatchOpening : std::uint8_t { Silent = 0, FullyDelivered = 1, Open = 2 };
// Silent without the order-creation right or for a cancelled order;
// FullyDelivered when no line has undelivered quantity.
DispatchOpening dispatch_request_opening(UserRole role, const b2b::SalesOrderBundle& bundle);

// "Tên (0901…)", or the name alone without a phone.
std::string dispatch_receiver_text(std::string_view name, std::string_view phone);

DispatchRequestSnapshot build_dispatch_request_snapshot(
    const b2b::SalesOrderBundle& bundle, const PendingDispatchMap& pending,
    const std::optional<b2b::CustomerCreditSummary>& credit);

// The typed values read back into a request, or the dialog's error text:
// a line above what may still be asked for (by more than 1e-6), no line at
// all, an unreadable date. Unreadable, negative and empty quantities leave
// their line out. `qty_texts` follows the offered lines.
Result<b2b::PendingDispatchRequest> read_dispatch_request(const DispatchRequestSnapshot& snapshot,
                                                          const std::vector<std::string>& qty_texts,
                                                          std::string_view date_text,
                                                          std::string_view receiver, std::string_view note);

// The task's body: the Online guard, the operation with the cloud side when
// Online and signed in, then a sync request.
Result<b2b::PendingDispatchResult> run_dispatch_request_task(const db::SharedDatabase& shared,
                                                             const zarem::Actor& actor,
                                                             const b2b::PendingDispatchRequest& request);

// Reads the order's notes (a failed read counts as none) and opens the
// dialog, or refuses as dispatch_request_opening says.
void open_request_dispatch_dialog(QuotesView& view, const b2b::SalesOrderBundle& bundle);

}  // namespace zarem::ui::quote_builder
