/*
 * Runs seven cloud remote procedures through one shared frame, with each procedure's wording and
 * permitted roles held in a constant RpcMember record. A call passes the session and role gate in
 * open_frame, then its own input checks, and only then is the body posted and the answer read as a
 * JSON value or as a number. Three of the procedures split this into a body writer and a frame
 * over the finished body, so the typed call and the dialog hook go through the same checks. An
 * empty optional inside a success means the call was skipped, while refusals come back as errors.
 * The end of the code plugs these calls into the hook tables, and a separate predicate recognises
 * stock movements that belong to a sales order's reservation.
 */
#include "cloud/sync/rpc_calls.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "cloud/list_limits.h"
#include "cloud/rpc_actions.h"
#include "models/json_columns.h"
#include "utils/text.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

using RoleSet = std::uint8_t;
// Packs roles into a bit set, one bit per enumerator value: roles valued 0 and 2 give 1 | 4 = 5.
// RoleSet has eight bits, so the cast would drop a role whose value is 8 or more and that role
// would then be refused everywhere; widen RoleSet before the enum grows that far.
constexpr RoleSet roles(std::initializer_list<UserRole> list) {
    RoleSet set = 0;
    for (const UserRole r : list) set = static_cast<RoleSet>(set | (1u << static_cast<unsigned>(r)));
    return set;
}
// Shifts the role's own bit down to position 0 and tests it. With the set 5, a role valued 2 gives
// 5 >> 2 = 1 and is let through, while a role valued 1 gives 2, whose low bit is 0, and is
// refused.
constexpr bool allows(RoleSet set, UserRole role) { return (set >> static_cast<unsigned>(role)) & 1u; }

// One member of the family: everything its frame says, as constants.
struct RpcMember {
    std::string_view procedure;
    // The settings guard's label (Offline skips the call); empty for the
    // members that refuse Offline with their own two messages.
    std::string_view guard_label;
    // Read only when guard_label is empty, as is signed_out_message; members with a guard label
    // leave both blank.
    std::string_view offline_message;
    std::string_view signed_out_message;
    // The default gate. A caller of open_frame can pass a narrower set with its own refusal text,
    // as the quotation approval does.
    RoleSet allowed;
    std::string_view refusal;
    // Handed to the posting helpers as the text for a post that fails, as opposed to `refusal`,
    // which is used before anything is sent.
    std::string_view failure_label;
    // Empty: "Phản hồi JSON từ RPC <procedure> không hợp lệ".
    std::string_view unreadable_answer;
};

// Shared by four members, so a change here moves the gate of the stock deduction, the stock
// movement and both sourcing calls together.
constexpr RoleSet kAdminManagerPurchasing = roles({UserRole::Admin, UserRole::Manager, UserRole::Purchasing});

// The empty guard label makes Offline and signed out errors instead of a skip. The caller relies
// on this when it ignores the bool from open_frame; giving this member a label would need that
// caller to handle false.
constexpr RpcMember kDeductQuoteInventory{
    "deduct_quote_inventory",
    "",
    "Ứng dụng đang ở Chế độ Offline (Cục bộ), không trừ tồn kho báo giá trên Cloud.",
    "Vui lòng đăng nhập Cloud trước khi trừ tồn kho báo giá.",
    kAdminManagerPurchasing,
    "Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền trừ tồn kho cho báo giá.",
    "Trừ tồn kho theo báo giá trên Cloud thất bại",
    "Phản hồi số dòng trừ kho từ RPC deduct_quote_inventory không hợp lệ",
};
// These roles cover every action but "approve", for which the call swaps in kApproveQuoteRoles and
// another refusal text.
constexpr RpcMember kSubmitOrApproveQuote{
    "submit_or_approve_quote",
    kQuoteStatusLabel,
    "",
    "",
    roles({UserRole::Admin, UserRole::Manager, UserRole::Sales}),
    kQuoteActionRoleMessage,
    kQuoteStatusFailure,
    "",
};
// The approval is the managers' alone.
constexpr RoleSet kApproveQuoteRoles = roles({UserRole::Admin, UserRole::Manager});
// Without a guard label, like the quotation deduction: the caller must return a number and has no
// way to report a skipped call as a success.
constexpr RpcMember kRecordInventoryMovement{
    "record_inventory_movement",
    "",
    "Ứng dụng đang ở Chế độ Offline (Cục bộ), không gửi biến động kho lên Cloud.",
    "Vui lòng đăng nhập Cloud trước khi ghi nhận biến động kho trực tuyến.",
    kAdminManagerPurchasing,
    "Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền ghi nhận biến động tồn kho.",
    "Ghi nhận biến động tồn kho trên Cloud thất bại",
    "Phản hồi số lượng tồn kho mới từ RPC record_inventory_movement không hợp lệ",
};
constexpr RpcMember kRespondSourcingRequest{
    "respond_sourcing_request",
    "trả giá yêu cầu hỏi hàng trên Cloud",
    "",
    "",
    kAdminManagerPurchasing,
    "Chỉ Admin, Quản lý hoặc Mua hàng mới có quyền trả giá hỏi hàng nội bộ.",
    "Trả giá yêu cầu hỏi hàng trên Cloud thất bại",
    "",
};
constexpr RpcMember kStandardizeSourcingItemMeta{
    "standardize_sourcing_item_meta",
    "chuẩn hóa SKU/ĐVT yêu cầu hỏi giá trên Cloud",
    "",
    "",
    kAdminManagerPurchasing,
    "Chỉ Admin, Quản lý hoặc Mua hàng mới có quyền chuẩn hóa SKU/ĐVT hỏi hàng nội bộ.",
    "Chuẩn hóa SKU/ĐVT yêu cầu hỏi giá trên Cloud thất bại",
    "",
};
// The one member open to both Sales and Purchasing.
constexpr RpcMember kRequestPendingDispatchDn{
    "request_pending_dispatch_dn_rpc",
    "gửi yêu cầu xuất kho (pending_dispatch) lên Cloud",
    "",
    "",
    roles({UserRole::Admin, UserRole::Manager, UserRole::Sales, UserRole::Purchasing}),
    "Chỉ Admin, Quản lý, Mua hàng & Kho hoặc Kinh doanh mới có quyền gửi yêu cầu xuất kho.",
    "Gửi yêu cầu xuất kho (pending_dispatch) lên Cloud thất bại",
    "",
};
// The one member that admits Accountant; Purchasing is left out.
constexpr RpcMember kUpdateSupplierFinanceFields{
    "update_supplier_finance_fields_rpc",
    "cập nhật thông tin tài chính NCC trên Cloud",
    "",
    "",
    roles({UserRole::Admin, UserRole::Manager, UserRole::Accountant}),
    "Chỉ Admin, Quản lý hoặc Kế toán mới có quyền cập nhật thông tin tài chính NCC.",
    "Cập nhật thông tin tài chính NCC trên Cloud thất bại",
    "",
};

// Texts of the input checks. They are returned after the gate has passed and before anything is
// posted, so seeing one means the cloud was not contacted for the procedure.
constexpr const char* kInvalidRequestIdMessage = "Mã yêu cầu hỏi giá (request_id) không hợp lệ.";
constexpr const char* kBlankDispatchCodeMessage = "Mã phiếu yêu cầu xuất kho không được để trống.";
constexpr const char* kInvalidDispatchSoIdMessage = "Mã đơn hàng (so_id) trên Cloud không hợp lệ.";
constexpr const char* kNoDispatchLinesMessage = "Danh sách hàng hóa yêu cầu xuất kho không được để trống.";
constexpr const char* kInvalidSupplierIdMessage = "Mã nhà cung cấp trên Cloud (supplier_cloud_id) không hợp lệ.";
constexpr const char* kBlankMovementSkuMessage =
    "Mã SKU vật tư không được để trống khi đồng bộ biến động kho lên Cloud.";
constexpr const char* kInvalidMovementQtyMessage = "Số lượng biến động kho không hợp lệ.";

// Steps 1 and 2 of the frame, the role gate `allowed` / `refusal` (the
// member's own unless an action narrows it). False: skipped, nothing sent.
Result<bool> open_frame(const CloudSession& session, const RpcMember& m, RoleSet allowed, std::string_view refusal) {
    // The session is settled before the role, so an offline or signed-out user gets the skip or
    // the session message and not a refusal about rights. The guard has three outcomes: an error
    // leaves through ZTRY, false becomes a skip, and true goes on to the role check.
    if (!m.guard_label.empty()) {
        if (!ZTRY(ensure_cloud_signed_in_if_online_settings_hint(session, m.guard_label))) return false;
    } else {
        // On this branch Offline is a failure, so for a member without a guard label the frame
        // yields an error or true, not false. Online mode is tested before sign-in, which decides
        // the message when neither holds.
        if (!is_cloud_online_mode(session)) return fail(std::string(m.offline_message));
        if (!has_cloud_sign_in(session)) return fail(std::string(m.signed_out_message));
    }
    // The test uses the session's effective role, and a refusal here comes before the input
    // checks, so bad input from a user without the right is not reported.
    if (!allows(allowed, effective_cloud_role(session))) return fail(std::string(refusal));
    return true;
}
// The usual form, with the member's own roles and refusal.
Result<bool> open_frame(const CloudSession& session, const RpcMember& m) {
    return open_frame(session, m, m.allowed, m.refusal);
}

// Steps 5 to 7 for the members answering an optional JSON value.
CloudRpcResult post_for_value(CloudSession& session, const RpcMember& m, const std::string& body) {
    // A failed post leaves as an error through ZTRY. The answer is returned in an optional because
    // the members use its empty state for a call that was not sent.
    return std::optional<json>(ZTRY(post_cloud_rpc(session, m.procedure, body, m.failure_label)));
}

// Steps 5 and 6, then the answer as one JSON number.
Result<json> post_for_number(CloudSession& session, const RpcMember& m, const std::string& body) {
    // Takes the raw text first so that parsing can report trouble with the member's own message.
    const std::string answer = ZTRY(post_cloud_rpc_body(session, m.procedure, body, m.failure_label));
    json value = ZTRY(parse_cloud_rpc_answer(answer, m.unreadable_answer));
    // Valid JSON of another type, such as null or the string "5", is an error too, with the type
    // found given as the detail. Integers and fractions both pass, so a caller that needs a whole
    // number must check further.
    if (!value.is_number())
        return fail(std::string(m.unreadable_answer), fmt::format("không phải một số: {}", value.type_name()));
    return value;
}

// Trims and turns blank into JSON null: " A1 " is sent as "A1", "  " as null.
ordered_json text_or_null(std::string_view text) {
    std::string t = trim_text(text);
    if (t.empty()) return nullptr;
    return t;
}

// A whole-number field of a body written here; anything else reads 0, which
// every id check refuses.
std::int64_t id_field(const ordered_json& payload, const char* key) {
    // A missing key, a string such as "12" and a fraction such as 12.0 all read 0. An unsigned
    // value above the signed range wraps to a negative number, so the callers' "below 1" test
    // refuses it as well.
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_number_integer()) return 0;
    return it->get<std::int64_t>();
}

// Missing, null, non-text and blank all count as blank. The null case matters because text_or_null
// writes exactly that for a blank SKU or unit.
bool blank_text_field(const ordered_json& payload, const char* key) {
    const auto it = payload.find(key);
    return it == payload.end() || !it->is_string() || is_blank(it->get<std::string>());
}

}  // namespace

// ---------------------------------------------------------------------------
// Bodies

std::string write_deduct_quote_inventory_rpc_payload(std::string_view quote_code, std::int32_t version) {
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys sent. The same holds for the other writers here.
    ordered_json j;
    j["p_quote_code"] = trim_text(quote_code);
    j["p_version"] = version;
    return dump_compact(j);
}

std::string write_record_inventory_movement_rpc_payload(const b2b::RecordInventoryMovementRpcPayload& m) {
    ordered_json j;
    j["p_sku"] = trim_text(m.p_sku);
    j["p_movement_type"] = m.p_movement_type;
    j["p_qty"] = m.p_qty;
    j["p_reference_code"] = m.p_reference_code;
    j["p_note"] = m.p_note;
    // An absent event id and a blank one both become null, yet the key stays in the body.
    j["p_event_id"] = m.p_event_id ? text_or_null(*m.p_event_id) : ordered_json(nullptr);
    // A cost of 0 is sent as 0 and stays distinct from null, which means no cost was given.
    j["p_unit_cost"] = m.p_unit_cost ? ordered_json(*m.p_unit_cost) : ordered_json(nullptr);
    return dump_compact(j);
}

std::string write_request_pending_dispatch_dn_rpc_payload(const b2b::RequestPendingDispatchDnRpcPayload& r) {
    // An empty list is still written as [], not null; the call itself refuses a request without
    // lines before it gets here.
    ordered_json lines = ordered_json::array();
    for (const auto& l : r.p_lines) {
        ordered_json line;
        // A line with no order item id keeps the key with null, so all lines have the same shape.
        line["so_item_id"] = l.so_item_id ? ordered_json(*l.so_item_id) : ordered_json(nullptr);
        line["sku"] = l.sku;
        line["item_name"] = l.item_name;
        line["delivered_qty"] = l.delivered_qty;
        lines.push_back(std::move(line));
    }
    ordered_json j;
    j["p_dn_code"] = trim_text(r.p_dn_code);
    j["p_so_id"] = r.p_so_id;
    j["p_delivery_date"] = trim_text(r.p_delivery_date);
    j["p_receiver_name"] = trim_text(r.p_receiver_name);
    j["p_note"] = trim_text(r.p_note);
    j["p_lines"] = std::move(lines);
    // Unlike the null fields, this key is left out altogether when absent. A key that is present
    // but blank is still sent, as "".
    if (r.p_creation_key) j["p_creation_key"] = trim_text(*r.p_creation_key);
    return dump_compact(j);
}

ordered_json respond_sourcing_request_payload(const RespondSourcingRequestRpcPayload& r) {
    // The quotes travel as text inside the body, not as a nested array: the default is the string
    // "[]". The text is not parsed here, so malformed content passes on unchanged.
    std::string quotes = trim_text(r.vendor_quotes_json);
    if (quotes.empty()) quotes = "[]";
    std::string status = trim_text(r.status);
    if (status.empty()) status = "priced";
    ordered_json j;
    j["p_request_id"] = r.request_id;
    j["p_supplier_id"] = r.supplier_id ? ordered_json(*r.supplier_id) : ordered_json(nullptr);
    j["p_supplier_name"] = trim_text(r.supplier_name);
    // Negative amounts are raised to 0, here and for the two selling prices: -500 is sent as 0
    // without an error.
    j["p_cost_price"] = std::max<std::int64_t>(r.cost_price, 0);
    j["p_vendor_quote_ref"] = trim_text(r.vendor_quote_ref);
    j["p_vendor_quotes_json"] = std::move(quotes);
    j["p_suggested_sell_price"] = std::max<std::int64_t>(r.suggested_sell_price, 0);
    j["p_floor_price"] = std::max<std::int64_t>(r.floor_price, 0);
    j["p_lead_time"] = trim_text(r.lead_time);
    j["p_price_valid_until"] = trim_text(r.price_valid_until);
    j["p_public_note"] = trim_text(r.public_note);
    j["p_status"] = std::move(status);
    j["p_update_catalog"] = r.update_catalog;
    // Only when known: an answer without one is written as before.
    if (std::string base = trim_text(r.base_updated_at); !base.empty()) j["p_base_updated_at"] = std::move(base);
    return j;
}

ordered_json standardize_sourcing_item_meta_payload(std::int64_t cloud_request_id, std::string_view sku,
                                                    std::string_view unit) {
    ordered_json j;
    j["p_request_id"] = cloud_request_id;
    // Blank becomes null for SKU and unit alike, and the frame later skips the call when neither
    // holds any text.
    j["p_sku"] = text_or_null(sku);
    j["p_unit"] = text_or_null(unit);
    return j;
}

ordered_json update_supplier_finance_fields_payload(const UpdateSupplierFinanceFieldsRpcPayload& f) {
    ordered_json j;
    j["p_supplier_id"] = f.supplier_id;
    j["p_payment_terms"] = trim_text(f.payment_terms);
    j["p_bank_bin"] = trim_text(f.bank_bin);
    j["p_bank_account_no"] = trim_text(f.bank_account_no);
    j["p_bank_account_holder"] = trim_text(f.bank_account_holder);
    // The server compares it with its own change time; an empty text, never
    // null, says there is none.
    j["p_updated_at"] = f.updated_at ? trim_text(*f.updated_at) : std::string();
    // Out-of-range percentages are pulled to the nearest bound and not refused: 120 is sent as
    // 100, -5 as 0.
    j["p_default_vat_percent"] = std::clamp<std::int64_t>(f.default_vat_percent, 0, 100);
    return j;
}

// ---------------------------------------------------------------------------
// Members

Result<std::int64_t> call_deduct_quote_inventory_rpc(CloudSession& session, std::string_view quote_code,
                                                     std::int32_t version) {
    const RpcMember& m = kDeductQuoteInventory;
    // The bool can be dropped because this member has no guard label: whatever is not an error is
    // true.
    ZTRY(open_frame(session, m));
    if (is_blank(quote_code)) return fail(kBlankQuoteCodeMessage);
    const json n = ZTRY(post_for_number(session, m, write_deduct_quote_inventory_rpc_payload(quote_code, version)));
    // The JSON parser stores non-negative integers as unsigned, so an ordinary count such as 3
    // takes this branch. A value beyond the signed 64-bit maximum is capped there, since a plain
    // cast would turn it negative.
    if (n.is_number_unsigned()) {
        const auto u = n.get<std::uint64_t>();
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(u, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    }
    // Catches numbers written as fractions; even 3.0 is stored as floating point and refused.
    if (!n.is_number_integer()) return fail(std::string(m.unreadable_answer), "không phải số nguyên");
    // A signed value from the parser is a negative one, so -1 ends up as 0 deducted lines.
    return std::max<std::int64_t>(n.get<std::int64_t>(), 0);
}

CloudRpcResult call_submit_or_approve_quote_rpc(CloudSession& session, std::int64_t cloud_quote_id,
                                                const std::string& action_text, const std::string& lost_reason) {
    const RpcMember& m = kSubmitOrApproveQuote;
    // Must come before the gate, because the cleaned action picks the role set: " Approve " has to
    // meet the approval roles, not the wider ones. Any other word passes under the member's own
    // roles and is sent as it stands, for the server to judge.
    std::string action = ascii_lower(trim_text(action_text));
    if (action.empty()) action = "submit";
    const bool approve = action == "approve";
    if (!ZTRY(open_frame(session, m, approve ? kApproveQuoteRoles : m.allowed,
                         approve ? std::string_view(kQuoteApproveRoleMessage) : m.refusal)))
        return std::optional<json>{};
    // Checked after the gate, so a skipped call returns an empty success even with an id below 1.
    if (cloud_quote_id < 1) return fail(kInvalidQuoteIdMessage);
    return post_for_value(session, m, write_submit_or_approve_quote_rpc_payload(cloud_quote_id, action, lost_reason));
}

Result<double> call_record_inventory_movement_rpc(CloudSession& session,
                                                  const b2b::RecordInventoryMovementRpcPayload& movement) {
    const RpcMember& m = kRecordInventoryMovement;
    // As with the quotation deduction, no skip is possible here and the bool carries nothing.
    ZTRY(open_frame(session, m));
    if (is_blank(movement.p_sku)) return fail(kBlankMovementSkuMessage);
    // NaN and infinity have no JSON form and the library would write them as null. Zero and
    // negative quantities pass this check.
    if (!std::isfinite(movement.p_qty)) return fail(kInvalidMovementQtyMessage);
    const json n = ZTRY(post_for_number(session, m, write_record_inventory_movement_rpc_payload(movement)));
    // Any JSON number will do, so 12 and 12.5 both convert; stock may be fractional.
    return n.get<double>();
}

namespace {

// The frames of the three members whose body a dialog may have written.
CloudRpcResult respond_sourcing_request_frame(CloudSession& session, const ordered_json& payload) {
    // The body arrives finished, from the typed call or from a dialog, so the checks read its keys
    // and not a struct. Renaming a key in the writer without changing the check here would make
    // every request fail as having an invalid id.
    const RpcMember& m = kRespondSourcingRequest;
    if (!ZTRY(open_frame(session, m))) return std::optional<json>{};
    if (id_field(payload, "p_request_id") < 1) return fail(kInvalidRequestIdMessage);
    return post_for_value(session, m, dump_compact(payload));
}

CloudRpcResult standardize_sourcing_item_meta_frame(CloudSession& session, const ordered_json& payload) {
    const RpcMember& m = kStandardizeSourcingItemMeta;
    if (!ZTRY(open_frame(session, m))) return std::optional<json>{};
    // Comes before the blank test, so an invalid id is an error even when there is nothing to
    // tidy.
    if (id_field(payload, "p_request_id") < 1) return fail(kInvalidRequestIdMessage);
    // Nothing to tidy: nothing is sent.
    if (blank_text_field(payload, "p_sku") && blank_text_field(payload, "p_unit")) return std::optional<json>{};
    return post_for_value(session, m, dump_compact(payload));
}

CloudRpcResult update_supplier_finance_fields_frame(CloudSession& session, const ordered_json& payload) {
    const RpcMember& m = kUpdateSupplierFinanceFields;
    if (!ZTRY(open_frame(session, m))) return std::optional<json>{};
    // The payload struct starts with id 0, so a supplier that was not given its cloud id is
    // stopped here.
    if (id_field(payload, "p_supplier_id") < 1) return fail(kInvalidSupplierIdMessage);
    return post_for_value(session, m, dump_compact(payload));
}

}  // namespace

// The body is built before the gate runs, which costs only the writing: a skip or refusal discards
// it unsent.
CloudRpcResult call_respond_sourcing_request_rpc(CloudSession& session,
                                                 const RespondSourcingRequestRpcPayload& response) {
    return respond_sourcing_request_frame(session, respond_sourcing_request_payload(response));
}

CloudRpcResult call_standardize_sourcing_item_meta_rpc(CloudSession& session, std::int64_t cloud_request_id,
                                                       std::string_view sku, std::string_view unit) {
    return standardize_sourcing_item_meta_frame(session,
                                                standardize_sourcing_item_meta_payload(cloud_request_id, sku, unit));
}

CloudRpcResult call_request_pending_dispatch_dn_rpc(CloudSession& session,
                                                    const b2b::RequestPendingDispatchDnRpcPayload& request) {
    const RpcMember& m = kRequestPendingDispatchDn;
    // This member has no separate frame over a finished body, so its checks read the request
    // directly: code, order id, then lines, with the first failure reported.
    if (!ZTRY(open_frame(session, m))) return std::optional<json>{};
    if (is_blank(request.p_dn_code)) return fail(kBlankDispatchCodeMessage);
    if (request.p_so_id < 1) return fail(kInvalidDispatchSoIdMessage);
    if (request.p_lines.empty()) return fail(kNoDispatchLinesMessage);
    // A request of exactly kDispatchLinesLimit lines still passes. A larger one is refused whole,
    // not cut or split.
    if (request.p_lines.size() > kDispatchLinesLimit)
        return fail(dispatch_lines_over_limit_message(request.p_lines.size()));
    return post_for_value(session, m, write_request_pending_dispatch_dn_rpc_payload(request));
}

CloudRpcResult call_update_supplier_finance_fields_rpc(CloudSession& session,
                                                       const UpdateSupplierFinanceFieldsRpcPayload& finance) {
    return update_supplier_finance_fields_frame(session, update_supplier_finance_fields_payload(finance));
}

// The hook receives a const session while the frame needs one it can write refreshed tokens to,
// hence the working copy. The two hooks below do the same.
CloudRpcResult post_respond_sourcing_request(const CloudSession& given, const ordered_json& payload) {
    CloudSession session = given;
    return respond_sourcing_request_frame(session, payload);
}

CloudRpcResult post_standardize_sourcing_item_meta(const CloudSession& given, const ordered_json& payload) {
    CloudSession session = given;
    return standardize_sourcing_item_meta_frame(session, payload);
}

CloudRpcResult post_update_supplier_finance_fields(const CloudSession& given, const ordered_json& payload) {
    CloudSession session = given;
    return update_supplier_finance_fields_frame(session, payload);
}

// ---------------------------------------------------------------------------
// Movements of a sales order's reservation

bool is_sales_order_reservation_movement(const db::InventoryMovement& movement,
                                         const std::set<std::string>& known_so_codes, std::string_view so_prefix) {
    // Trimmed and lower-cased to match the form of the codes in known_so_codes; a set holding
    // upper-case codes would not match.
    const std::string reference = ascii_lower(trim_text(movement.reference_code));
    if (!reference.empty()) {
        // An empty prefix has to be excluded, since every text starts with "" and each movement
        // with a reference would then count as a reservation. With the prefix "DH", the reference
        // " DH0012 " becomes "dh0012" and matches "dh".
        const std::string prefix = ascii_lower(trim_text(so_prefix));
        if (known_so_codes.contains(reference) || reference.starts_with("so-") ||
            (!prefix.empty() && reference.starts_with(prefix)))
            return true;
    }
    // Reached with no reference and also with one that matched nothing, so the note alone can
    // decide. The phrases are in lower case without accents, the form the folded note is compared
    // in; a new phrase must be written the same way.
    const std::string note = fold_search_text(movement.note);
    return note.find("giai phong giu cho") != std::string::npos || note.find("huy don") != std::string::npos;
}

// ---------------------------------------------------------------------------
// Installation

namespace {

// Adapts the movement call to the interface of the manual stock movement, holding the session that
// the interface's methods do not take.
class SessionMovementCloud final : public b2b::MovementCloud {
public:
    explicit SessionMovementCloud(CloudSession session) : session_(std::move(session)) {}
    // The same two conditions the frame tests for this member, so a true answer here means the
    // call gets past its session checks as long as the state has not changed in between.
    bool has_signed_in_user() const override { return is_cloud_online_mode(session_) && has_cloud_sign_in(session_); }
    Result<std::optional<json>> call_record_inventory_movement_rpc(
        const b2b::RecordInventoryMovementRpcPayload& payload) override {
        // The qualification is needed: inside the class the method of the same name hides the free
        // function.
        const double stock = ZTRY(cloud::call_record_inventory_movement_rpc(session_, payload));
        // On success the optional is filled, since this procedure has no skipped outcome.
        return std::optional<json>(json(stock));
    }

private:
    // Not const, because the call may store refreshed tokens in it; the next call through this
    // object then starts from them.
    CloudSession session_;
};

}  // namespace

// The session is copied into the object, which the caller then owns.
std::unique_ptr<b2b::MovementCloud> make_movement_cloud(const CloudSession& session) {
    return std::make_unique<SessionMovementCloud>(session);
}

void install_cloud_sync_rpc_calls() {
    // Starts from the table in force and replaces four entries, so entries set by another
    // installer survive. Nothing takes effect until the table is handed back below.
    CloudRpcCalls calls = installed_cloud_rpc_calls();
    calls.update_supplier_finance_fields_rpc = post_update_supplier_finance_fields;
    calls.respond_sourcing_request = post_respond_sourcing_request;
    calls.standardize_sourcing_item_meta = post_standardize_sourcing_item_meta;
    calls.movement_cloud = make_movement_cloud;
    set_cloud_rpc_calls(std::move(calls));

    // The quotation steps live in a separate table and are read, changed and put back in the same
    // way, with one entry replaced. The typed call fits this entry directly, without a wrapper
    // that copies the session.
    QuoteStatusCloudSteps steps = installed_quote_status_cloud_steps();
    steps.call_submit_or_approve_quote_rpc = call_submit_or_approve_quote_rpc;
    set_quote_status_cloud_steps(std::move(steps));
}

}  // namespace zarem::cloud
