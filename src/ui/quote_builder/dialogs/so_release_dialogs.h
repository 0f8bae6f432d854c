#pragma once
// "Hủy Đơn hàng (SO)" and "Nhả giữ chỗ": two dialogs that give an order's
// held stock back, the first cancelling the order for good. The cloud is told
// after the local commit; its failure only warns.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kCancelSoDialogId = "cancel-so-dialog";
inline constexpr const char* kReleaseResDialogId = "rel-res-dialog";
inline constexpr const char* kCancelSoActionLabel = "hủy Đơn hàng (SO)";
inline constexpr const char* kReleaseResActionLabel = "nhả giữ chỗ";

// Silent without the order-creation or the release right.
void open_cancel_so_dialog(QuotesView& view, std::int64_t so_id, const std::string& so_code,
                           std::optional<std::int64_t> cloud_id);
// Silent without the release right.
void open_release_reservation_dialog(QuotesView& view, std::int64_t so_id, const std::string& so_code,
                                     std::optional<std::int64_t> cloud_id);

// The tasks' bodies: the Online guard, the handler, the cloud step. The
// value is the cloud's warning (none when it took the change or was not asked).
Result<std::optional<std::string>> run_cancel_so_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                      std::int64_t so_id, std::optional<std::int64_t> cloud_id,
                                                      const std::string& reason);
struct ReleaseOutcome {
    double released = 0.0;
    std::optional<std::string> cloud_warning;
};
Result<ReleaseOutcome> run_release_reservation_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                    std::int64_t so_id, std::optional<std::int64_t> cloud_id,
                                                    const std::string& reason);

}  // namespace zarem::ui::quote_builder
