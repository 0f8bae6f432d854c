#pragma once
// The ordering exception of the deposit gate: a manager records why
// purchasing may order for a sales order whose deposit is not in yet.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

class QDialog;

namespace zarem::cloud {
struct CloudSession;
}

namespace zarem::ui::procurement {

class ProcurementView;

struct PurchaseExceptionOutcome {
    bool synced = false;                    // the cloud took the approval too
    std::optional<std::string> cloud_error; // the local approval stays
};

// Writes the approval (the operation checks the role itself), reads the
// order back and, when the session may push for it, tells the cloud.
Result<PurchaseExceptionOutcome> approve_purchase_exception(const db::SharedDatabase& shared,
                                                            const cloud::CloudSession& session, const Actor& actor,
                                                            std::int64_t so_id, const std::string& reason);
// The success text, " · Đã đồng bộ Cloud." or "." at its end.
std::string purchase_exception_done_text(const std::string& so_code, const PurchaseExceptionOutcome& outcome);

// Nothing for a role that may not approve exceptions.
QDialog* open_purchase_exception_dialog(ProcurementView& view, std::int64_t so_id, const std::string& so_code,
                                        const std::string& customer_name);

}  // namespace zarem::ui::procurement
