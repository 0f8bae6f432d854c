#pragma once
// The frame every inventory and finance write runs in: the Online guard
// (no write into the Online copy without a signed-in user), the Actor taken
// from the session under the view's role, the lock and one BEGIN IMMEDIATE
// transaction around the body, and the synchronisation requested after the
// commit when Online. A refusal or a rollback requests nothing. QtCore only.
#include <functional>
#include <string_view>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "db/sqlite.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::ui {

// The operation labels of the guard's message.
inline constexpr const char* kActionCreateDeliveryNoteLabel = "lập Phiếu xuất kho";
inline constexpr const char* kActionConfirmDispatchLabel = "xác nhận xuất kho phiếu DN";
inline constexpr const char* kActionCancelDeliveryNoteLabel = "hủy Phiếu xuất kho";
inline constexpr const char* kActionManualStockMovementLabel = "ghi nhận giao dịch kho";
inline constexpr const char* kActionCommercialReturnLabel = "tạo phiếu trả hàng thương mại";
inline constexpr const char* kActionCreateRmaLabel = "tạo phiếu RMA";
inline constexpr const char* kActionSendWarrantyToVendorLabel = "gửi phiếu bảo hành cho hãng";
inline constexpr const char* kActionAdvanceRmaLabel = "cập nhật tiến độ RMA";
inline constexpr const char* kActionApplyStocktakeLabel = "áp dụng kiểm kê kho Excel";

// The session read once per action, replaceable in tests.
using ActionSessionSource = std::function<cloud::CloudSession()>;
void set_action_session_source(ActionSessionSource source);  // empty: the stored session
cloud::CloudSession action_session();

// The guard and the Actor of one action.
Result<Actor> begin_database_action(UserRole role, std::string_view label);
// After a commit: the synchronisation, Online only.
void after_database_action_commit();

// The body runs on the open transaction; an error rolls everything back.
template <class T>
Result<T> run_database_action(const db::SharedDatabase& shared, UserRole role, std::string_view label,
                              const std::function<Result<T>(db::Connection&, const Actor&)>& body) {
    const Actor actor = ZTRY(begin_database_action(role, label));
    auto guard = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*guard));
    T out = ZTRY(body(*guard, actor));
    ZTRY(tx.commit());
    after_database_action_commit();
    return out;
}

// For a body calling an operation that takes the lock itself.
template <class T>
Result<T> run_locking_database_action(UserRole role, std::string_view label,
                                      const std::function<Result<T>(const Actor&)>& body) {
    const Actor actor = ZTRY(begin_database_action(role, label));
    T out = ZTRY(body(actor));
    after_database_action_commit();
    return out;
}

}  // namespace zarem::ui
