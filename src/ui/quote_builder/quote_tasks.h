#pragma once
// The quote builder's side of the quotation operations: the cloud calls the
// cloud client installs, the toasts a finished operation shows, the texts of
// the comparison rows, and the jobs a view runs. The operations themselves
// live in the core (db/b2b_ops/quote_ops.h); a view builds the Actor from
// its session, runs the job on the pool and applies the result.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/session.h"
#include "db/b2b_ops/quote_ops.h"
#include "db/b2b_ops/sourcing_requests.h"
#include "db/connection.h"
#include "models/actor.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/result.h"
#include "ui/quote_builder/helpers.h"

namespace zarem::ui::quote_builder {

using b2b::ApprovalIssues;
using b2b::ApproveQuoteInput;
using b2b::ApproveQuoteResult;
using b2b::QuoteCopyInput;
using b2b::QuoteCopyResult;
using b2b::QuoteOwner;
using b2b::SaveQuoteInput;
using b2b::SaveQuoteResult;
using b2b::kApproveNotAllowedMessage;
using b2b::kApproverMissingMessage;
using b2b::kApproveOnlyPendingMessage;
using b2b::kDeleteNotAllowedMessage;
using b2b::kQuoteChangedElsewhereMessage;
using b2b::kSourceQuoteMissingMessage;

// What a cloud call answers until the cloud client has installed its own.
inline constexpr const char* kQuoteCloudUnavailableMessage =
    "Xử lý trạng thái báo giá trên Cloud thất bại";

// ---------------------------------------------------------------------------
// Cloud

struct QuoteCloudCalls {
    // The stored cloud session.
    std::function<cloud::CloudSession()> load_session;
    // The quotation's status change on the cloud by its local id, pushing it
    // first when it has no cloud id yet. None: the cloud does not apply
    // (offline, not signed in); otherwise the server's JSON reply.
    std::function<Result<std::optional<nlohmann::json>>(
        const db::SharedDatabase&, const cloud::CloudSession&, std::int64_t quote_id,
        const std::string& action, const std::string& lost_reason)>
        change_quote_status;
    // The remote procedure `submit_or_approve_quote` for a quotation known
    // to the cloud by `cloud_quote_id`.
    std::function<Result<std::optional<nlohmann::json>>(
        const cloud::CloudSession&, std::int64_t cloud_quote_id, const std::string& action,
        const std::string& lost_reason)>
        submit_or_approve_quote;
};

// The calls in force: what `set_quote_cloud_calls` installed, the stored
// session and failing calls otherwise. Safe from any thread.
QuoteCloudCalls installed_quote_cloud_calls();
// Installs the cloud client's calls; an empty member restores its default.
void set_quote_cloud_calls(QuoteCloudCalls calls);
// `given` with each empty member taken from the calls in force.
QuoteCloudCalls complete_quote_cloud_calls(QuoteCloudCalls given);
// The operations' view of `calls` (completed as above) on `shared`: each
// operation loads the session when it asks, and sees no cloud unless the
// program is Online with a signed-in user.
b2b::QuoteCloud quote_cloud_of(QuoteCloudCalls calls, db::SharedDatabase shared);
// Online mode with a signed-in user.
bool cloud_signed_in_online(const cloud::CloudSession& session);

// ---------------------------------------------------------------------------
// Toasts

// The toast of a finished save: the label is the quotation's display code.
struct BuilderNotice {
    bool warning = false;  // else a success
    std::string text;
    bool operator==(const BuilderNotice&) const = default;
};
BuilderNotice save_outcome_notice(const ApprovalIssues& issues, bool cloud_submit,
                                  std::string_view label,
                                  const std::optional<std::string>& cloud_warning);

// The toast of a finished approval of the quotation labelled `label`: a
// success, or a warning when the cloud was not told or the quotation could
// not be read back.
BuilderNotice approval_outcome_notice(std::string_view label,
                                      const std::optional<std::string>& cloud_warning,
                                      const std::optional<std::string>& reload_warning);

// ---------------------------------------------------------------------------
// Comparison rows

enum class VersionDiffKind : std::uint8_t { Added = 0, Removed = 1, Changed = 2, Unchanged = 3 };

struct VersionDiffRow {
    std::optional<double> left_qty;
    std::optional<double> right_qty;
    std::optional<std::int64_t> left_unit_price;
    std::optional<std::int64_t> right_unit_price;
    std::string sku;
    std::string item_name;
    std::string unit;
    std::optional<std::int32_t> left_vat;
    std::optional<std::int32_t> right_vat;
    std::int64_t left_line_total = 0;
    std::int64_t right_line_total = 0;
    VersionDiffKind kind = VersionDiffKind::Unchanged;
};

std::string_view version_diff_kind_label(VersionDiffKind kind);
BadgeTone version_diff_kind_tone(VersionDiffKind kind);

// The texts of one comparison row, cell by cell.
struct VersionCompareRowTexts {
    std::string badge;     // the kind's label
    BadgeTone tone = BadgeTone::Neutral;
    std::string name;      // the item name
    std::string sku_line;  // "SKU: X (Cái)", empty without a SKU
    std::string quantity;
    std::string unit_price;
    std::string vat_note;  // "VAT: 8% → 10%", empty unless both differ
    std::string change;    // "+1.000", "-1.000" or "0"
    int change_sign = 0;   // 1 up, -1 down, 0 none
    bool operator==(const VersionCompareRowTexts&) const = default;
};
VersionCompareRowTexts version_compare_row_texts(const VersionDiffRow& row);
// The rows the table shows, in order: all, or only the changed ones.
std::vector<VersionCompareRowTexts> version_compare_rows(const std::vector<VersionDiffRow>& rows,
                                                         bool changes_only);

// ---------------------------------------------------------------------------
// The jobs a view runs, over the core operations; tests replace single members.

struct QuoteBuilderJobs {
    std::function<Result<SaveQuoteResult>(const db::SharedDatabase&, const Actor&, const SaveQuoteInput&)> save =
        b2b::save_quote_with_price_check;
    std::function<Result<ApproveQuoteResult>(const db::SharedDatabase&, const Actor&, const ApproveQuoteInput&)>
        approve = b2b::approve_quote_price_exception;
    std::function<Result<QuoteCopyResult>(const db::SharedDatabase&, const Actor&, const QuoteCopyInput&)>
        new_version = b2b::create_quote_version;
    std::function<Result<QuoteCopyResult>(const db::SharedDatabase&, const Actor&, const QuoteCopyInput&)> copy =
        b2b::copy_quote_as_new;
    std::function<Status(const db::SharedDatabase&, const Actor&, std::int64_t)> remove =
        b2b::delete_quote_with_tombstone;
    std::function<Result<std::pair<QuoteBundle, QuoteBundle>>(const db::SharedDatabase&, std::int64_t,
                                                              std::int64_t)>
        compare = b2b::load_compare_versions;
    std::function<Result<std::vector<SourcingRequest>>(const db::SharedDatabase&, const Actor&, std::int64_t,
                                                       const std::vector<std::int64_t>&, std::string_view,
                                                       std::string_view, std::string_view)>
        request_sourcing = b2b::create_sourcing_requests_from_quote;
};

}  // namespace zarem::ui::quote_builder
