#pragma once
// An RMA ticket's road after creation: inspection, back to received,
// resolution, closing or cancellation, with a closure outcome, an amount and
// a note. Resolution and closing release the ticket's units from the
// warranty hold and, when the vendor replaced the goods, take the
// replacement into sellable stock; cancellation undoes what the ticket did
// (db/b2b_ops/rma_cancel.h). The hand-over to the vendor's warranty service
// (status sent_vendor) is its own operation and is refused here.
//
// Transitions (closed and cancelled are final):
//   from \ to      received inspecting sent_vendor resolved closed cancelled
//   received       yes      yes        no          yes      yes    yes
//   inspecting     yes      yes        no          yes      yes    yes
//   sent_vendor    yes      yes        yes         yes      yes    not for a claim type
//   resolved       yes      yes        no          yes      yes    yes
//   closed/cancelled: nothing
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/actor.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::b2b {

// Working on tickets takes the RMA tab's technical right (Admin, Manager,
// Purchasing) or the accounting right (Admin, Manager, Accountant; for the
// Accountant only on commercial returns and RTV tickets, where the credit
// note lives). The accounting right alone changes amounts and notes only.
inline constexpr const char* kAdvanceRmaNotAllowedMessage =
    "Vai trò hiện tại không có quyền cập nhật tiến độ phiếu RMA.";
inline constexpr const char* kRmaTechnicalStatusOnlyMessage =
    "Vai trò Kế toán chỉ điều chỉnh giá trị Credit Note & ghi chú đối trừ; trạng thái kỹ thuật do "
    "Kho cập nhật.";
inline constexpr const char* kRmaAmountNotAllowedMessage =
    "Vai trò hiện tại không có quyền điều chỉnh giá trị Credit Note / đối trừ công nợ trên phiếu "
    "RMA.";

// The four closure outcomes.
inline constexpr std::string_view kRmaReturnRepaired = "return_repaired_to_customer";
inline constexpr std::string_view kRmaVendorReplace = "vendor_replace_to_stock";
inline constexpr std::string_view kRmaVendorApCredit = "vendor_ap_credit";
inline constexpr std::string_view kRmaScrapWriteoff = "scrap_writeoff";

// Trimmed, ASCII letters lower-cased; none when not one of the six statuses
// (received, inspecting, sent_vendor, resolved, closed, cancelled).
std::optional<std::string> normalized_rma_status(std::string_view text);
// Trimmed, ASCII letters lower-cased; none when not one of the four outcomes.
std::optional<std::string> normalized_rma_outcome(std::string_view text);
// The label a hold-release movement carries for an outcome; the repaired
// unit's label for none or an unknown one.
std::string_view rma_outcome_release_label(std::string_view outcome);

struct RmaAdvanceRequest {
    std::int64_t rma_id = 0;
    std::string next_status{};  // one of the six, any ASCII case, blanks around allowed
    std::string note{};         // appended to the ticket's note on its own line
    std::optional<std::int64_t> amount{};  // credit-note or AP-credit amount; below 0 counts 0
    std::optional<std::string> closure_outcome{};  // blank counts as none
};

// Moves the ticket in one BEGIN IMMEDIATE transaction under the lock and
// returns it as stored. The role, the status and the outcome texts are
// checked before the database is touched; every refusal writes nothing.
//
// A vendor's replacement enters stock at most once per ticket: whether it
// already did is read from the ticket's own replacement movement, not from
// the stored outcome, which a later move may have changed.
Result<RmaTicket> advance_rma_ticket(const db::SharedDatabase& shared, const Actor& actor,
                                     const RmaAdvanceRequest& request);

// The same inside the caller's write transaction on `conn` (refused
// outside one), with the same checks in the same order; the caller commits
// or rolls back, so a vendor hand-over and the move can be one change.
Result<RmaTicket> advance_rma_ticket_in_tx(db::Connection& conn, const Actor& actor,
                                           const RmaAdvanceRequest& request);

}  // namespace zarem::b2b
