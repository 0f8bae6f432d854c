#pragma once
// The quotation's own operations: the save with its price check and the
// status it decides, the price-exception approval, new versions, copies,
// the deletion, and the two loads of a comparison. Each takes the acting
// user, checks the role itself before it writes, re-reads the stored row
// inside its one immediate transaction and returns plain results, so the
// builder, the synchronisation and the tests run the same code.
//
// The cloud side of an operation sits behind `QuoteCloud`: the program
// gives one that reads the stored session, tests give fakes, and without
// one nothing is sent.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "models/actor.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/result.h"

namespace zarem::b2b {

// A save whose quotation was written by someone else (an approval from the
// list, a sync) after the builder loaded it.
inline constexpr const char* kQuoteChangedElsewhereMessage =
    "Báo giá đã được thay đổi ở nơi khác. Vui lòng tải lại trước khi lưu.";
inline constexpr const char* kApproveNotAllowedMessage =
    "Chỉ Quản lý hoặc Admin mới có quyền duyệt ngoại lệ giá.";
inline constexpr const char* kApproverMissingMessage = "Thiếu thông tin người duyệt ngoại lệ giá";
inline constexpr const char* kApproveOnlyPendingMessage =
    "Chỉ có thể duyệt ngoại lệ cho báo giá đang ở trạng thái Chờ duyệt giá";
inline constexpr const char* kDeleteNotAllowedMessage =
    "Chỉ Admin hoặc Quản lý mới có quyền xóa báo giá.";
inline constexpr const char* kSourceQuoteMissingMessage = "Không tìm thấy báo giá gốc";

// Quantity of each quote line already taken into orders that are not cancelled.
using QuoteOrderedQtyMap = std::unordered_map<std::int64_t, double>;

// ---------------------------------------------------------------------------
// Cloud

// What a cloud call answers: none when the cloud did not apply, otherwise
// the server's JSON reply (null for an empty body).
using QuoteCloudReply = Result<std::optional<nlohmann::json>>;

// The cloud as it stood when an operation asked: the signed-in user's
// e-mail and the two calls, bound to that session.
struct QuoteCloudLink {
    std::string user_email;
    // The quotation's status change by its local id (pushing it first when
    // it has no cloud id yet).
    std::function<QuoteCloudReply(std::int64_t quote_id, const std::string& action,
                                  const std::string& lost_reason)>
        change_quote_status;
    // The remote procedure for a quotation known to the cloud by its id.
    std::function<QuoteCloudReply(std::int64_t cloud_quote_id, const std::string& action,
                                  const std::string& lost_reason)>
        submit_or_approve_quote;
};

// Asked once an operation has committed: none when the program is Offline
// or nobody is signed in (and when the member is empty).
using QuoteCloud = std::function<std::optional<QuoteCloudLink>()>;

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
    bool assign_code = false;    // a new quotation takes the next free code first
    bool pricing_check = false;  // the price check decides the stored status
    bool cloud_submit = false;   // submit to the cloud even without the check
    bool redact = false;         // purchasing prices hidden in the reloaded requests
    QuoteCloud cloud;
};

struct SaveQuoteResult {
    Quote header;  // as stored, with its final status and stamp
    std::int64_t saved_id = 0;
    std::vector<QuoteItem> lines;  // as stored (ids, order, totals)
    CompanySettings settings;
    std::vector<SourcingRequest> sourcing;
    QuoteOrderedQtyMap ordered;
    ApprovalIssues issues;
    std::optional<std::string> cloud_warning;
};

// The save, the price check and the status it decides are one immediate
// transaction: a check that cannot run or fails leaves nothing written. A
// stored quotation that changed since it was loaded, or that the actor may
// no longer edit, is refused before anything is written.
Result<SaveQuoteResult> save_quote_with_price_check(const db::SharedDatabase& shared, const Actor& actor,
                                                    const SaveQuoteInput& input);

// ---------------------------------------------------------------------------
// Price-exception approval

struct ApproveQuoteInput {
    std::int64_t quote_id = 0;
    std::string approver_name;
    bool redact = false;
    QuoteCloud cloud;
};

struct ApproveQuoteResult {
    // None when the approval is written but the quotation could not be read
    // back; `reload_warning` then says why.
    std::optional<QuoteBundle> bundle;
    CompanySettings settings;
    std::vector<SourcingRequest> sourcing;
    QuoteOrderedQtyMap ordered;
    std::optional<std::string> cloud_warning;
    std::optional<std::string> reload_warning;
};

// Moves a quotation waiting for price approval to sent, recording who
// approved it and when. The status test and the write are one immediate
// transaction, so of two approvals at once the second is refused.
Result<ApproveQuoteResult> approve_quote_price_exception(const db::SharedDatabase& shared,
                                                         const Actor& actor,
                                                         const ApproveQuoteInput& input);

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
    QuoteOwner owner;
    QuoteCloud cloud;  // the session's e-mail stands in for a blank one (copies)
};

struct QuoteCopyResult {
    std::int64_t new_id = 0;
    // None when the new quotation could not be read back after its commit.
    std::optional<QuoteBundle> bundle;
    CompanySettings settings;
};

// The next version ".N" of the source's code (one above the highest stored
// version), as a draft owned by the user; pending sourcing lines become ready.
Result<QuoteCopyResult> create_quote_version(const db::SharedDatabase& shared, const Actor& actor,
                                             const QuoteCopyInput& input);
// A draft under the next free code, version 1, owned by the user; line costs
// and floors are taken again by the save.
Result<QuoteCopyResult> copy_quote_as_new(const db::SharedDatabase& shared, const Actor& actor,
                                          const QuoteCopyInput& input);

// Deletes a quotation and its lines and leaves the tombstone "code:version";
// refused while a sales order that is not cancelled refers to it. A
// quotation that no longer exists is no error.
Status delete_quote_with_tombstone(const db::SharedDatabase& shared, const Actor& actor,
                                   std::int64_t quote_id);

// Both quotations of a comparison; fails when either cannot be loaded.
Result<std::pair<QuoteBundle, QuoteBundle>> load_compare_versions(const db::SharedDatabase& shared,
                                                                  std::int64_t left_id,
                                                                  std::int64_t right_id);

// The header of a new version or copy made from `source` for `owner`, dated
// `today` (YYYY-MM-DD): id 0, status draft, the owner and sender taken from
// the user, the review fields emptied. The caller sets code and version.
Quote new_version_header(const Quote& source, const QuoteOwner& owner, std::string_view today);
// The lines of a new version: fresh rows, pending sourcing lines ready.
std::vector<QuoteItem> new_version_lines(std::vector<QuoteItem> lines);

}  // namespace zarem::b2b
