#pragma once
// Small rules shared by the procurement view, its dialogs and their
// database actions, and the one frame every such action runs in: the role
// check by name, the Online sign-in guard with the action's label, the
// acting user from the session, the work, and a sync request only after the
// work succeeded.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cloud/actor_identity.h"
#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/imports/import_access.h"
#include "models/actor.h"
#include "models/codes.h"
#include "models/permissions.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::ui::procurement {

// True when `text`, trimmed, is not empty and sorts strictly before `other`
// byte by byte: with YYYY-MM-DD dates, "is this date before that one".
bool trimmed_text_before(std::string_view text, std::string_view other);

// A quantity box: blank is 0; unreadable text or a value below -1e-9 is
// none (the caller words the error); values from -1e-9 up give max(v, 0).
std::optional<double> parse_non_negative_decimal_input(std::string_view text);

// The company name trimmed, else the contact name trimmed.
std::string supplier_display_name(const Supplier& supplier);

// Whether a write must also name its cloud row: Online, signed in, `flag`
// and an id above 0. The id comes back unchanged.
std::pair<bool, std::int64_t> cloud_push_ref_if_online(const cloud::CloudSession& session, bool flag,
                                                       std::int64_t id);

// The database actions of the procurement dialogs.
enum class ProcurementAction : std::uint8_t {
    SaveSupplier = 0,
    SupplierFinance,
    DeleteSupplier,
    CreatePurchaseOrder,
    PurchaseException,
    SplitDraftPurchaseOrders,
    ConfirmPurchaseOrder,
    PurchaseOrderHeader,
    PurchaseOrderLines,
    CloseOrCancelPurchaseOrder,
    StockReplenishmentPurchaseOrder,
    GoodsReceipt,
    VendorInvoiceApPayment,
    SourcingResponse,
    BatchSourcingResponse,
};
inline constexpr std::size_t kProcurementActionCount = 15;

// The label the Online guard names the action by.
std::string_view procurement_action_label(ProcurementAction action);
// The permission flag the action needs.
bool procurement_action_allowed(ProcurementAction action, const ProcurementPermissions& permissions);

inline constexpr const char* kProcurementActionNotAllowedMessage =
    "Vai trò hiện tại không có quyền thực hiện thao tác này.";

// What the work of an action is handed.
struct ProcurementActionContext {
    cloud::CloudSession session;
    Actor actor;
};

// The frame, run on the background thread. Refuses a role without the
// action's flag, then Online without a sign-in (naming the action), before
// any work; requests an automatic sync only after the work succeeded. The
// operation the work calls checks the actor's role again itself.
template <class T>
Result<T> run_procurement_action(ProcurementAction action, UserRole role,
                                 const std::function<Result<T>(const ProcurementActionContext&)>& work) {
    if (!procurement_action_allowed(action, procurement_permissions_for_role(role)))
        return fail(kProcurementActionNotAllowedMessage);
    ProcurementActionContext ctx;
    ctx.session = cloud::load_cloud_session();
    if (auto guard = imports::ensure_signed_in_for_import(cloud::online_access_of(ctx.session),
                                                          procurement_action_label(action));
        !guard)
        return std::unexpected(guard.error());
    ctx.actor = cloud::session_actor_identity(ctx.session, role);
    Result<T> out = work(ctx);
    if (out) cloud::schedule_cloud_auto_sync();
    return out;
}

}  // namespace zarem::ui::procurement
