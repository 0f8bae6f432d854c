#pragma once
// The money and reservation fields of a sales order: the settlement
// recomputed from its receipts, the credit or deposit exception approved by
// a manager, and the extension of its stock reservation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/actor.h"
#include "db/connection.h"
#include "models/result.h"

namespace zarem::b2b {

// Deposit status texts of sales_orders.deposit_status.
inline constexpr std::string_view kDepositNotRequired = "not_required";
inline constexpr std::string_view kDepositUnpaid = "unpaid";
inline constexpr std::string_view kDepositPartial = "partial";
inline constexpr std::string_view kDepositPaid = "paid";
inline constexpr std::string_view kDepositOverridden = "overridden";

// Hours a reservation is extended by, whatever the policy's default.
inline constexpr std::int64_t kReservationExtensionHours = 72;

struct SalesOrderSettlement {
    std::int64_t paid_amount = 0;
    std::int64_t deposit_paid = 0;
    std::string deposit_status{};
    bool operator==(const SalesOrderSettlement&) const = default;
};

// The deposit rule alone: deposit_paid is min(paid, required) (0 when no
// deposit is required); "paid" once deposit_paid plus the bank-fee tolerance
// reaches the deposit, else "overridden" with an approver, else "partial"
// when anything arrived, else "unpaid".
SalesOrderSettlement settle_deposit(std::int64_t paid, std::int64_t deposit_required,
                                    std::int64_t tolerance, std::string_view credit_override_by);

// Recomputes paid_amount, deposit_paid and deposit_status of the order from
// its vouchers inside the caller's write transaction and stamps updated_at
// with `updated_at`. A non-blank `note_line` is appended to the order's note
// on a line of its own. A blank status becomes "confirmed"; any other status
// stays. None (nothing written) when the order does not exist.
Result<std::optional<SalesOrderSettlement>> recompute_sales_order_settlement(
    db::Connection& conn, std::int64_t so_id, std::optional<std::string_view> note_line,
    std::string_view updated_at);

// Writes paid_amount, deposit_paid and deposit_status of each sales order
// and ap_paid_amount of each purchase order from their vouchers
// (sum_so_ar_receipts, sum_po_ap_payments, settle_deposit with the company's
// bank-fee tolerance), inside the caller's write transaction. Status and
// updated_at stay as they are: a recompute caused by a merge or a pulled
// void is no local edit and must not make the order look changed here,
// or the next sync would push it back over the cloud's copy. An id with no
// order is passed over; each id is written once, however often it is named.
Status refresh_order_paid_amounts(db::Connection& conn, const std::vector<std::int64_t>& so_ids,
                                  const std::vector<std::int64_t>& po_ids);

// Records who approved a credit or deposit exception and why; an uncovered
// deposit becomes "overridden". Admin and Manager only; the approver and the
// reason are required (approver checked first) before anything is touched.
Status apply_sales_order_credit_override(const db::SharedDatabase& shared, const Actor& actor,
                                         std::int64_t so_id, std::string_view approver,
                                         std::string_view reason);

// The three header values a user may change on an order that is not
// cancelled. Texts are stored trimmed; a negative deposit counts as none.
struct SalesOrderHeaderUpdate {
    std::int64_t so_id = 0;
    std::string customer_po_no;
    std::int64_t deposit_required = 0;
    std::string note;
};

inline constexpr const char* kRoleNotAllowedMessage =
    "Vai trò hiện tại không có quyền thực hiện thao tác này.";

// The cloud takes a Sales user's order once, when it is created: the
// server refuses that user's later edits of it. So on the Online file a
// Sales user's edit of an order already on the cloud is refused before
// anything is saved, rather than saved here and lost at the next pull.
inline constexpr const char* kSalesOrderEditStaysLocalMessage =
    "Đơn hàng đã đồng bộ lên Cloud: tài khoản Kinh doanh không sửa được Số PO, tiền cọc hay ghi chú của đơn "
    "hàng đã tạo (thay đổi sẽ không lên Cloud và bị ghi đè ở lần đồng bộ sau). Vui lòng nhờ Quản lý/Admin cập "
    "nhật.";
// The same holds for a Sales user's cancel of the order and extension of its
// hold: the server takes neither from that role (its release procedure is
// for Admin, Manager and Purchasing), so both are refused before anything is
// written and nothing is told done that only this installation would hold.
inline constexpr const char* kSalesOrderCancelStaysLocalMessage =
    "Đơn hàng đã đồng bộ lên Cloud: tài khoản Kinh doanh không hủy được đơn hàng trên Cloud (thao tác sẽ không "
    "lên Cloud và bị ghi đè ở lần đồng bộ sau). Vui lòng nhờ Quản lý/Admin hủy đơn.";
inline constexpr const char* kSalesOrderExtendStaysLocalMessage =
    "Đơn hàng đã đồng bộ lên Cloud: tài khoản Kinh doanh không gia hạn giữ kho được cho đơn hàng trên Cloud (thao "
    "tác sẽ không lên Cloud và bị ghi đè ở lần đồng bộ sau). Vui lòng nhờ Quản lý/Admin hoặc Mua hàng & Kho gia "
    "hạn.";
// Whether a Sales user's edit of this order could not reach the cloud: the
// role is Sales, the order has a cloud id and the Online file is attached.
bool sales_order_edit_stays_local(const db::SharedDatabase& shared, UserRole role,
                                  std::optional<std::int64_t> order_cloud_id);

// Refused, with the amounts, when a deposit asks more than the order's
// total: the one bound of the conversion and of the order's edit.
Status check_deposit_within_order_total(std::int64_t deposit, std::int64_t order_total);

// Writes the header values and derives deposit_paid and deposit_status again
// from the money already received (settle_deposit with the company's bank-fee
// tolerance), all in one write transaction. Only the roles that create
// orders; refused for a cancelled order, and (kSalesOrderEditStaysLocalMessage)
// for a Sales user's order already on the cloud of the Online file.
Status update_sales_order_header(const db::SharedDatabase& shared, const Actor& actor,
                                 const SalesOrderHeaderUpdate& update);

// Moves the end of the order's reservation to 72 hours after the later of
// now and the current end; returns the new end (RFC 3339 UTC). Refused for a
// cancelled order, and (kSalesOrderExtendStaysLocalMessage) for a Sales
// user's order already on the cloud of the Online file.
Result<std::string> extend_sales_order_reservation(const db::SharedDatabase& shared,
                                                   const Actor& actor, std::int64_t so_id);

}  // namespace zarem::b2b
