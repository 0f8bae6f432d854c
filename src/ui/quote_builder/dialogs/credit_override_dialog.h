#pragma once
// "Duyệt ngoại lệ công nợ": an Admin or Manager lets an order past the
// deposit and credit gate, with a reason kept for the audit. The cloud is
// told after the local write; its failure only warns.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kCreditOverrideDialogId = "cred-ov-dialog";
inline constexpr const char* kCreditOverrideActionLabel = "duyệt ngoại lệ công nợ";
inline constexpr const char* kCreditOverrideReasonRequired = "Vui lòng nhập lý do duyệt ngoại lệ công nợ.";

// Silent without the credit-override right.
void open_credit_override_dialog(QuotesView& view, std::int64_t so_id, const std::string& so_code,
                                 std::optional<std::int64_t> cloud_id);

// The task's body: the Online guard, the handler, the cloud step; the value
// is the cloud's warning.
Result<std::optional<std::string>> run_credit_override_task(const db::SharedDatabase& shared,
                                                            const zarem::Actor& actor, std::int64_t so_id,
                                                            std::optional<std::int64_t> cloud_id,
                                                            const std::string& approver, const std::string& reason);

}  // namespace zarem::ui::quote_builder
