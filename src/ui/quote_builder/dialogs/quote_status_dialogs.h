#pragma once
// Two status dialogs of the open quotation: "Trả về Nháp" (a manager sends a
// quotation waiting for price approval back to the salesperson with a note)
// and the lost reason (a quotation marked rejected always carries why). The
// local write comes first; the cloud is told after the commit, and its
// failure only becomes a warning, since the next synchronisation carries the
// change anyway.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "models/actor.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/result.h"
#include "ui/quote_builder/quote_tasks.h"

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kReturnDraftDialogId = "ret-draft-dialog";
inline constexpr const char* kRejectReasonDialogId = "rej-dialog";
inline constexpr const char* kReturnDraftActionLabel = "trả báo giá về nháp";
inline constexpr const char* kRejectQuoteActionLabel = "đánh dấu báo giá thất bại";

struct ReturnDraftOutcome {
    std::optional<QuoteBundle> bundle;  // none when the reload failed
    CompanySettings settings;
    std::vector<SourcingRequest> sourcing;
    std::optional<std::string> cloud_warning;
    std::optional<std::string> reload_warning;
};

// The Online guard, the local change, the cloud step, a sync request and the
// reload. Only a failure of the change itself is a failure.
Result<ReturnDraftOutcome> run_return_draft_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                 std::int64_t quote_id, const std::string& note, bool redact,
                                                 QuoteCloudCalls cloud);

struct RejectOutcome {
    std::string updated_at;  // the stamp the row now carries
    std::optional<std::string> cloud_warning;
};
Result<RejectOutcome> run_reject_reason_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                             std::int64_t quote_id, const std::string& reason,
                                             QuoteCloudCalls cloud);

// The notification after a return to draft.
BuilderNotice return_draft_outcome_notice(const std::optional<std::string>& cloud_warning,
                                          const std::optional<std::string>& reload_warning);

// Openers; each does nothing, silently, where its dialog does not apply
// (role, status, another salesperson's quotation).
void open_return_draft_dialog(QuotesView& view, std::int64_t quote_id, std::string reference);
void open_reject_reason_dialog(QuotesView& view);

}  // namespace zarem::ui::quote_builder
