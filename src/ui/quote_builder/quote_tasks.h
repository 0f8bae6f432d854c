#pragma once
// The database jobs of the quote builder: the save with its price check and
// status decision, the price-exception approval, new versions, copies and the
// deletion of a quotation. Each job runs on the background pool with copies
// of what it needs, checks the acting role itself before it writes, and
// never touches a widget, so every rule here is tested on a real database
// file without a view.
//
// The cloud side of a job sits behind `QuoteCloudCalls`: the cloud client
// installs the real calls, tests give fakes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/session.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/result.h"
#include "ui/quote_builder/helpers.h"

namespace zarem::ui::quote_builder {

// A save whose quotation was written by someone else (an approval from the
// list, a sync) after the builder loaded it.
inline constexpr const char* kQuoteChangedElsewhereMessage =
    "Báo giá đã được thay đổi ở nơi khác. Vui lòng tải lại trước khi lưu.";
// What a cloud call answers until the cloud client has installed its own.
inline constexpr const char* kQuoteCloudUnavailableMessage =
    "Xử lý trạng thái báo giá trên Cloud thất bại";

inline constexpr const char* kApproveNotAllowedMessage =
    "Chỉ Quản lý hoặc Admin mới có quyền duyệt ngoại lệ giá.";
inline constexpr const char* kApproverMissingMessage = "Thiếu thông tin người duyệt ngoại lệ giá";
inline constexpr const char* kApproveOnlyPendingMessage =
    "Chỉ có thể duyệt ngoại lệ cho báo giá đang ở trạng thái Chờ duyệt giá";
inline constexpr const char* kDeleteNotAllowedMessage =
    "Chỉ Admin hoặc Quản lý mới có quyền xóa báo giá.";
inline constexpr const char* kSourceQuoteMissingMessage = "Không tìm thấy báo giá gốc";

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

// ---------------------------------------------------------------------------
// Save

// What the price check decided: it did not run, it found nothing, or the
// quotation waits for a manager with these reasons (as the role may see them).
struct ApprovalIssues {
    enum class Kind : std::uint8_t { NotRun = 0, Passed = 1, Waiting = 2 };
    Kind kind = Kind::NotRun;
    std::vector<std::string> reasons;
    static ApprovalIssues not_run() { return {}; }
    static ApprovalIssues passed() { return {Kind::Passed, {}}; }
    static ApprovalIssues waiting(std::vector<std::string> reasons) {
        return {Kind::Waiting, std::move(reasons)};
    }
    bool operator==(const ApprovalIssues&) const = default;
};

struct SaveQuoteInput {
    // The quotation as edited, its status already the target; `updated_at`
    // is the stamp the builder loaded, which the stored row must still carry.
    Quote header;
    std::vector<QuoteItem> lines;
    QuoteStatus target = QuoteStatus::Draft;
    UserRole role = UserRole::Sales;
    std::string user_id;
    bool assign_code = false;    // a new quotation takes the next free code first
    bool pricing_check = false;  // the price check decides the stored status
    bool cloud_submit = false;   // submit to the cloud even without the check
    bool redact = false;         // purchasing prices hidden in the reloaded requests
    QuoteCloudCalls cloud;
};

struct SaveQuoteResult {
    Quote header;  // as stored, with its final status and stamp
    std::int64_t saved_id = 0;
    std::vector<QuoteItem> lines;  // as stored (ids, order, totals)
    CompanySettings settings;
    std::vector<SourcingRequest> sourcing;
    OrderedQtyMap ordered;
    ApprovalIssues issues;
    std::optional<std::string> cloud_warning;
};

// The save, the price check and the status it decides are one immediate
// transaction: a check that cannot run or fails leaves nothing written. A
// stored quotation that changed since it was loaded, or that the role may no
// longer edit, is refused before anything is written.
Result<SaveQuoteResult> save_quote_task(const db::SharedDatabase& shared, SaveQuoteInput input);

// The toast of a finished save: the label is the quotation's display code.
struct BuilderNotice {
    bool warning = false;  // else a success
    std::string text;
    bool operator==(const BuilderNotice&) const = default;
};
BuilderNotice save_outcome_notice(const ApprovalIssues& issues, bool cloud_submit,
                                  std::string_view label,
                                  const std::optional<std::string>& cloud_warning);

// ---------------------------------------------------------------------------
// Price-exception approval

struct ApproveQuoteInput {
    std::int64_t quote_id = 0;
    std::string approver_name;
    UserRole role = UserRole::Sales;
    bool redact = false;
    QuoteCloudCalls cloud;
};

struct ApproveQuoteResult {
    // None when the approval is written but the quotation could not be read
    // back; `reload_warning` then says why.
    std::optional<QuoteBundle> bundle;
    CompanySettings settings;
    std::vector<SourcingRequest> sourcing;
    OrderedQtyMap ordered;
    std::optional<std::string> cloud_warning;
    std::optional<std::string> reload_warning;
};

// Moves a quotation waiting for price approval to sent, recording who
// approved it and when. The status test and the write are one immediate
// transaction, so of two approvals at once the second is refused.
Result<ApproveQuoteResult> approve_price_exception_task(const db::SharedDatabase& shared,
                                                        ApproveQuoteInput input);

// The toast of a finished approval of the quotation labelled `label`: a
// success, or a warning when the cloud was not told or the quotation could
// not be read back.
BuilderNotice approval_outcome_notice(std::string_view label,
                                      const std::optional<std::string>& cloud_warning,
                                      const std::optional<std::string>& reload_warning);

// ---------------------------------------------------------------------------
// Versions, copies, deletion

// The signed-in user a new version or copy belongs to. For a copy the name
// is the display name (name, else e-mail, else the role's label).
struct QuoteOwner {
    std::string id;
    std::string name;
    std::string email;
    std::string phone;
};

struct QuoteCopyInput {
    std::int64_t source_id = 0;
    UserRole role = UserRole::Sales;
    QuoteOwner owner;
    QuoteCloudCalls cloud;  // the session's e-mail stands in for a blank one (copies)
};

struct QuoteCopyResult {
    std::int64_t new_id = 0;
    // None when the new quotation could not be read back after its commit.
    std::optional<QuoteBundle> bundle;
    CompanySettings settings;
};

// The next version ".N" of the source's code (one above the highest stored
// version), as a draft owned by the user; pending sourcing lines become ready.
Result<QuoteCopyResult> create_quote_version_task(const db::SharedDatabase& shared,
                                                  QuoteCopyInput input);
// A draft under the next free code, version 1, owned by the user; line costs
// and floors are taken again by the save.
Result<QuoteCopyResult> copy_quote_as_new_task(const db::SharedDatabase& shared, QuoteCopyInput input);

// Deletes a quotation and its lines and leaves the tombstone "code:version";
// refused while a sales order that is not cancelled refers to it. A
// quotation that no longer exists is no error.
Status delete_quote_task(const db::SharedDatabase& shared, UserRole role, std::int64_t quote_id);

// Both quotations of a comparison; fails when either cannot be loaded.
Result<std::pair<QuoteBundle, QuoteBundle>> load_compare_versions_task(
    const db::SharedDatabase& shared, std::int64_t left_id, std::int64_t right_id);

// The header of a new version or copy made from `source` for `owner`, dated
// `today` (YYYY-MM-DD): id 0, status draft, the owner and sender taken from
// the user, the review fields emptied. The caller sets code and version.
Quote new_version_header(const Quote& source, const QuoteOwner& owner, std::string_view today);
// The lines of a new version: fresh rows, pending sourcing lines ready.
std::vector<QuoteItem> new_version_lines(std::vector<QuoteItem> lines);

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
// The jobs a view runs; tests replace single members.

struct QuoteBuilderJobs {
    std::function<Result<SaveQuoteResult>(const db::SharedDatabase&, SaveQuoteInput)> save =
        save_quote_task;
    std::function<Result<ApproveQuoteResult>(const db::SharedDatabase&, ApproveQuoteInput)> approve =
        approve_price_exception_task;
    std::function<Result<QuoteCopyResult>(const db::SharedDatabase&, QuoteCopyInput)> new_version =
        create_quote_version_task;
    std::function<Result<QuoteCopyResult>(const db::SharedDatabase&, QuoteCopyInput)> copy =
        copy_quote_as_new_task;
    std::function<Status(const db::SharedDatabase&, UserRole, std::int64_t)> remove = delete_quote_task;
    std::function<Result<std::pair<QuoteBundle, QuoteBundle>>(const db::SharedDatabase&, std::int64_t,
                                                              std::int64_t)>
        compare = load_compare_versions_task;
};

}  // namespace zarem::ui::quote_builder
