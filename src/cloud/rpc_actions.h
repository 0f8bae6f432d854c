#pragma once
// The single-action remote procedures: a receipt or payment against an
// order, the release of a sales order's reservation, a credit or deposit
// exception, and a quotation's status change. Each checks the storage mode
// (Offline: success without a value, nothing sent), the signed-in user's
// role and its arguments, in that order, posts one compact JSON payload and
// hands back the procedure's reply. The server refuses the same roles
// itself; the checks here are the user's first answer.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cloud/rpc_hooks.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/quote_records.h"
#include "models/result.h"

namespace zarem::cloud {

// Guard labels, role refusals and failure texts of the three order procedures.
inline constexpr const char* kRecordPaymentLabel = "ghi nhận thanh toán công nợ trên Cloud";
inline constexpr const char* kRecordPaymentRoleMessage =
    "Chỉ Admin, Quản lý hoặc Kế toán mới có quyền xác nhận thu/chi và gạch nợ công nợ.";
inline constexpr const char* kRecordPaymentFailure = "Ghi nhận thanh toán (AR/AP) trên Cloud thất bại";
inline constexpr const char* kReleaseReservationLabel = "giải phóng giữ chỗ tồn kho trên Cloud";
inline constexpr const char* kReleaseReservationRoleMessage =
    "Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền giải phóng giữ chỗ tồn kho.";
inline constexpr const char* kReleaseReservationFailure = "Giải phóng giữ chỗ đơn hàng trên Cloud thất bại";
inline constexpr const char* kCreditOverrideLabel = "duyệt ngoại lệ công nợ/cọc trên Cloud";
inline constexpr const char* kCreditOverrideRoleMessage =
    "Chỉ Admin hoặc Quản lý mới có quyền duyệt ngoại lệ công nợ / tiền cọc.";
inline constexpr const char* kCreditOverrideFailure = "Duyệt ngoại lệ công nợ đơn hàng trên Cloud thất bại";
inline constexpr const char* kInvalidRefIdMessage = "Mã chứng từ tham chiếu (ref_id) không hợp lệ.";
inline constexpr const char* kInvalidAmountMessage = "Số tiền thanh toán phải lớn hơn 0.";
inline constexpr const char* kInvalidSoIdMessage = "Mã đơn hàng (so_id) không hợp lệ.";
inline constexpr const char* kMissingOverrideReasonMessage = "Vui lòng nhập lý do duyệt ngoại lệ công nợ / cọc.";

// The quotation status change.
inline constexpr const char* kQuoteStatusLabel = "xử lý trạng thái báo giá trên Cloud";
inline constexpr const char* kQuoteStatusFailure = "Xử lý trạng thái báo giá trên Cloud thất bại";
inline constexpr const char* kQuoteStatusOfflineFileMessage =
    "Không thể đồng bộ báo giá lên Cloud khi đang gắn tệp cơ sở dữ liệu Offline (rovuda.db).";
inline constexpr const char* kQuoteApproveRoleMessage =
    "Chỉ Admin hoặc Quản lý mới có quyền duyệt ngoại lệ biên lợi nhuận báo giá.";
inline constexpr const char* kQuoteActionRoleMessage =
    "Tài khoản hiện tại không có quyền thực hiện thao tác trên báo giá.";
inline constexpr const char* kInvalidQuoteIdMessage = "Mã báo giá (quote_id) không hợp lệ.";
inline constexpr const char* kBlankQuoteCodeMessage = "Mã báo giá không được để trống.";
inline constexpr const char* kQuoteLookupFailure = "Không thể tra cứu mã báo giá trên Cloud";
inline constexpr const char* kSalesSubmitOthersMessage = "Kinh doanh chỉ có quyền gửi báo giá do chính mình tạo.";
// {} the quotation's code.
inline constexpr const char* kQuoteCodeOfAnotherMessage =
    "Mã báo giá {} đang là mã của một báo giá khác trên Cloud. Vui lòng đồng bộ để báo giá này nhận mã mới rồi thử "
    "lại.";

// ---------------------------------------------------------------------------
// The shared steps

// POSTs `body` to "/rest/v1/rpc/<procedure>" (JSON in, JSON out): a status
// outside 2xx fails with `failure_text`, the status and the server's
// friendly text; an empty body is JSON null; a body that is not one JSON
// value fails with "Phản hồi JSON từ RPC <procedure> không hợp lệ", the
// reader's complaint as its cause.
// Transport errors come back unchanged. `session` takes refreshed tokens.
Result<nlohmann::json> post_cloud_rpc(CloudSession& session, std::string_view procedure,
                                      const std::string& body, std::string_view failure_text);
// Steps of the above for answers read otherwise: the body of a 2xx reply
// as it came, and the strict reading of one JSON value (a body that is not
// one fails with `unreadable_text`, the reader's complaint as its cause).
Result<std::string> post_cloud_rpc_body(CloudSession& session, std::string_view procedure,
                                        const std::string& body, std::string_view failure_text);
Result<nlohmann::json> parse_cloud_rpc_answer(std::string_view body, std::string_view unreadable_text);

// The payloads as they go out: compact, keys in order, texts trimmed, a
// blank method "bank_transfer", a blank event id null.
std::string write_record_payment_rpc_payload(const RecordPaymentRpcPayload& payment);
std::string write_release_so_reservation_rpc_payload(const ReleaseSoReservationRpcPayload& release);
std::string write_credit_override_rpc_payload(std::int64_t so_id, std::string_view reason);
std::string write_submit_or_approve_quote_rpc_payload(std::int64_t cloud_quote_id, std::string_view action,
                                                      std::string_view lost_reason);

// ---------------------------------------------------------------------------
// The order procedures

CloudRpcResult record_payment_on_cloud(const CloudSession& session, const RecordPaymentRpcPayload& payment);
CloudRpcResult release_sales_order_reservation_on_cloud(const CloudSession& session,
                                                        const ReleaseSoReservationRpcPayload& release);
CloudRpcResult set_sales_order_credit_override_on_cloud(const CloudSession& session, std::int64_t so_id,
                                                        const std::string& reason);

// Puts the three procedures above into the dialogs' hooks (CloudRpcCalls),
// leaving the other hooks as they are.
void install_cloud_rpc_actions();

// ---------------------------------------------------------------------------
// The quotation status change

// The two calls the status change makes that the synchronisation provides:
// the push of the quotation with its customer and lines (answers the cloud
// id to use) and the procedure itself. Until one is installed, a change
// that needs it fails with kQuoteStatusFailure.
struct QuoteStatusCloudSteps {
    std::function<Result<std::int64_t>(const db::SharedDatabase&, CloudSession&, UserRole,
                                       const QuoteBundle&, const std::string& status, bool inventory_deducted)>
        push_quote_with_customer_to_cloud;
    std::function<CloudRpcResult(CloudSession&, std::int64_t cloud_quote_id, const std::string& action,
                                 const std::string& lost_reason)>
        call_submit_or_approve_quote_rpc;
};
// Installs the steps; an empty member restores its failing default. Safe
// from any thread.
void set_quote_status_cloud_steps(QuoteStatusCloudSteps steps);
QuoteStatusCloudSteps installed_quote_status_cloud_steps();

// The action ("submit", "approve", "reject", "return_draft"; trimmed and
// lower-cased, blank = "submit") of the local quotation `quote_id` on the
// cloud, holding cloud_sync_lock throughout: looks the quotation up by code
// and version, stores its cloud id, pushes it first where its cloud state
// asks for it, then calls the procedure. A submission the cloud has as sent
// already answers {quote_id, status, needs_approval: false, idempotent:
// true} without sending anything.
CloudRpcResult change_quote_status_on_cloud(const db::SharedDatabase& shared, const CloudSession& session,
                                            std::int64_t quote_id, const std::string& action,
                                            const std::string& lost_reason);

}  // namespace zarem::cloud
