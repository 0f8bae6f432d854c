/*
 * Sends single-action remote procedures to the cloud's REST interface and reads their replies as
 * JSON. An order procedure passes the storage-mode guard, a role check and its argument checks,
 * then has its payload written and posted through post_cloud_rpc; a call refused by those checks
 * posts nothing. The quotation change runs under the sync lock: it loads the local quotation,
 * finds its cloud row, decides whether both are the same document, pushes where needed and then
 * calls the procedure. Push and call go through replaceable steps, kept behind a mutex. The order
 * procedures can be reached through the dialogs' hooks once install_cloud_rpc_actions has run.
 */
#include "cloud/rpc_actions.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "db/creation_keys.h"
#include "db/quotes.h"
#include "models/json_columns.h"
#include "models/json_strict.h"
#include "utils/text.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const HttpHeaders& json_rpc_headers() {
    static const HttpHeaders headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    return headers;
}

// A trimmed optional text: null when absent or blank.
ordered_json optional_text(const std::optional<std::string>& text) {
    // Null still leaves the key in the payload: "  " is written as null, " ev7 " as "ev7".
    if (!text) return nullptr;
    std::string t = trim_text(*text);
    if (t.empty()) return nullptr;
    return t;
}

// ordered_json keeps insertion order, so the order of assignments in the write_ functions is the
// key order that goes out. The 128 bytes are a starting capacity, not a limit.
std::string compact(const ordered_json& payload) {
    std::string out;
    out.reserve(128);
    out += dump_compact(payload);
    return out;
}

// Step 1 of every procedure: Offline ends with success and no value; Online
// without a user is refused naming the operation. True: go on.
Result<bool> guard(const CloudSession& session, std::string_view label) { return ensure_cloud_signed_in_if_online_settings_hint(session, label); }

bool role_in(UserRole role, std::initializer_list<UserRole> allowed) {
    return std::find(allowed.begin(), allowed.end(), role) != allowed.end();
}

// ---------------------------------------------------------------------------
// Quotation status steps in force

std::mutex g_steps_mutex;
// Read and written under g_steps_mutex. Members may be empty here; the defaults are filled in on
// reading, not on storing.
QuoteStatusCloudSteps g_steps;

// Works on its own copy, so the stored steps keep their empty members. Without the defaults,
// calling an empty std::function would throw std::bad_function_call instead of returning a
// failure.
QuoteStatusCloudSteps with_step_defaults(QuoteStatusCloudSteps steps) {
    if (!steps.push_quote_with_customer_to_cloud)
        steps.push_quote_with_customer_to_cloud = [](const db::SharedDatabase&, CloudSession&, UserRole,
                                                     const QuoteBundle&, const std::string&,
                                                     bool) -> Result<std::int64_t> {
            return fail(kQuoteStatusFailure);
        };
    if (!steps.call_submit_or_approve_quote_rpc)
        steps.call_submit_or_approve_quote_rpc = [](CloudSession&, std::int64_t, const std::string&,
                                                    const std::string&) -> CloudRpcResult {
            return fail(kQuoteStatusFailure);
        };
    return steps;
}

// The quotation as the cloud has it, by code and version; none when absent.
Result<std::optional<CloudQuoteStatusRow>> look_up_cloud_quote(CloudSession& session, std::string_view code,
                                                               std::int32_t version) {
    // The code is encoded because a character such as "&" would otherwise end the filter and start
    // another query parameter. With limit=1 the reply holds at most one row.
    const std::string path = fmt::format(
        "/rest/v1/quotes?quote_code=eq.{}&version=eq.{}"
        "&select=id,quote_code,version,status,inventory_deducted,created_by,updated_at,creation_key&limit=1",
        percent_encode_url_component(code), version);
    auto reply = ZTRY(cloud_rest_request(session, "GET", path, {{"Accept", "application/json"}}));
    // An error status must not pass for an absent quotation: the caller would take it as new and
    // push it.
    if (reply.status < 200 || reply.status > 299)
        return std::unexpected(describe_cloud_http_error(kQuoteLookupFailure, reply.status, reply.body));
    auto rows = ZTRY(parse_cloud_quote_status_rows_json(reply.body));
    if (rows.empty()) return std::optional<CloudQuoteStatusRow>{};
    CloudQuoteStatusRow row = std::move(rows.front());
    // The caller compares the status with lower-case literals, so " Sent " has to become "sent" to
    // be recognised as already sent.
    row.status = ascii_lower(trim_text(row.status));
    return std::optional<CloudQuoteStatusRow>(std::move(row));
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared steps

Result<std::string> post_cloud_rpc_body(CloudSession& session, std::string_view procedure, const std::string& body,
                                        std::string_view failure_text) {
    // The procedure name goes into the path unencoded, so it must be a plain name; the callers
    // here pass literals.
    const std::string path = fmt::format("/rest/v1/rpc/{}", procedure);
    auto reply = ZTRY(cloud_rest_request(session, "POST", path, json_rpc_headers(), body));
    if (reply.status < 200 || reply.status > 299)
        return std::unexpected(describe_cloud_http_error(failure_text, reply.status, reply.body));
    return std::move(reply.body);
}

Result<json> parse_cloud_rpc_answer(std::string_view body, std::string_view unreadable_text) {
    // One value, nothing but white space after it, nested no deeper than
    // any answer of ours; the reader's complaint is the cause.
    auto answer = parse_strict_json(body);
    if (!answer) return fail(std::string(unreadable_text), answer.error().message);
    return std::move(answer->root);
}

Result<json> post_cloud_rpc(CloudSession& session, std::string_view procedure, const std::string& body,
                            std::string_view failure_text) {
    // A const result is enough, since the parser takes only a view of it and returns a value that
    // owns its data.
    const std::string answer = ZTRY(post_cloud_rpc_body(session, procedure, body, failure_text));
    // Tested before parsing, because empty text is not a JSON value and would be reported as an
    // unreadable answer.
    if (answer.empty()) return json(nullptr);
    return parse_cloud_rpc_answer(answer, fmt::format("Phản hồi JSON từ RPC {} không hợp lệ", procedure));
}

std::string write_record_payment_rpc_payload(const RecordPaymentRpcPayload& p) {
    // The default is chosen after trimming, so "   " also becomes "bank_transfer". Other values
    // keep their letter case, unlike the quotation action.
    std::string method = trim_text(p.method);
    if (method.empty()) method = "bank_transfer";
    ordered_json j;
    j["p_direction"] = trim_text(p.direction);
    j["p_ref_type"] = trim_text(p.ref_type);
    // Id and amount are written as given; record_payment_on_cloud refuses values of zero or below
    // before it calls this.
    j["p_ref_id"] = p.ref_id;
    j["p_amount"] = p.amount;
    j["p_payment_date"] = trim_text(p.payment_date);
    j["p_method"] = std::move(method);
    // A blank bank reference or note goes out as an empty string, whereas a blank event id goes
    // out as null.
    j["p_bank_ref"] = trim_text(p.bank_ref);
    j["p_note"] = trim_text(p.note);
    j["p_event_id"] = optional_text(p.event_id);
    return compact(j);
}

std::string write_release_so_reservation_rpc_payload(const ReleaseSoReservationRpcPayload& r) {
    ordered_json j;
    j["p_so_id"] = r.so_id;
    j["p_cancel_so"] = r.cancel_so;
    j["p_note"] = trim_text(r.note);
    j["p_event_id"] = optional_text(r.event_id);
    return compact(j);
}

// Writes even a blank reason, as an empty string; the refusal belongs to
// set_sales_order_credit_override_on_cloud.
std::string write_credit_override_rpc_payload(std::int64_t so_id, std::string_view reason) {
    ordered_json j;
    j["p_so_id"] = so_id;
    j["p_reason"] = trim_text(reason);
    return compact(j);
}

std::string write_submit_or_approve_quote_rpc_payload(std::int64_t cloud_quote_id, std::string_view action,
                                                      std::string_view lost_reason) {
    // The same normalising as in change_quote_status_on_cloud, so a direct caller gets it too: "
    // Approve " is written as "approve" and "  " as "submit".
    std::string a = ascii_lower(trim_text(action));
    if (a.empty()) a = "submit";
    ordered_json j;
    j["p_quote_id"] = cloud_quote_id;
    j["p_action"] = std::move(a);
    // Present for every action, not just a rejection; a blank reason is an empty string.
    j["p_lost_reason"] = trim_text(lost_reason);
    return compact(j);
}

// ---------------------------------------------------------------------------
// Order procedures

CloudRpcResult record_payment_on_cloud(const CloudSession& given, const RecordPaymentRpcPayload& payment) {
    // The empty optional means nothing was sent. It differs from an optional holding JSON null,
    // which is what a successful call with an empty reply body returns.
    if (!ZTRY(guard(given, kRecordPaymentLabel))) return std::optional<json>{};
    // Roles come before arguments, so a Sales user who passes an amount of 0 is told about the
    // role and not about the amount.
    if (!role_in(effective_cloud_role(given), {UserRole::Admin, UserRole::Manager, UserRole::Accountant}))
        return fail(kRecordPaymentRoleMessage);
    if (payment.ref_id <= 0) return fail(kInvalidRefIdMessage);
    if (payment.amount <= 0) return fail(kInvalidAmountMessage);
    // The transport may store refreshed tokens in the session, which needs a mutable one. They
    // stay in this copy; the caller's session is unchanged.
    CloudSession session = given;
    return std::optional<json>(ZTRY(post_cloud_rpc(session, "record_payment_record",
                                                   write_record_payment_rpc_payload(payment),
                                                   kRecordPaymentFailure)));
}

CloudRpcResult release_sales_order_reservation_on_cloud(const CloudSession& given,
                                                        const ReleaseSoReservationRpcPayload& release) {
    if (!ZTRY(guard(given, kReleaseReservationLabel))) return std::optional<json>{};
    if (!role_in(effective_cloud_role(given), {UserRole::Admin, UserRole::Manager, UserRole::Purchasing}))
        return fail(kReleaseReservationRoleMessage);
    // cancel_so needs no check of its own, as both values are valid and are passed on in the
    // payload.
    if (release.so_id <= 0) return fail(kInvalidSoIdMessage);
    CloudSession session = given;
    return std::optional<json>(ZTRY(post_cloud_rpc(session, "release_sales_order_reservation",
                                                   write_release_so_reservation_rpc_payload(release),
                                                   kReleaseReservationFailure)));
}

CloudRpcResult set_sales_order_credit_override_on_cloud(const CloudSession& given, std::int64_t so_id,
                                                        const std::string& reason) {
    if (!ZTRY(guard(given, kCreditOverrideLabel))) return std::optional<json>{};
    if (!role_in(effective_cloud_role(given), {UserRole::Admin, UserRole::Manager}))
        return fail(kCreditOverrideRoleMessage);
    if (so_id <= 0) return fail(kInvalidSoIdMessage);
    // Checked here because the payload writer trims: a reason of spaces would otherwise go out as
    // an empty string.
    if (is_blank(reason)) return fail(kMissingOverrideReasonMessage);
    CloudSession session = given;
    return std::optional<json>(ZTRY(post_cloud_rpc(session, "set_sales_order_credit_override",
                                                   write_credit_override_rpc_payload(so_id, reason),
                                                   kCreditOverrideFailure)));
}

void install_cloud_rpc_actions() {
    // Starts from the installed set because set_cloud_rpc_calls replaces all hooks at once and
    // fills empty ones with defaults. Starting from an empty CloudRpcCalls would reset the hooks
    // not named here.
    CloudRpcCalls calls = installed_cloud_rpc_calls();
    calls.record_payment = record_payment_on_cloud;
    calls.release_sales_order_reservation = release_sales_order_reservation_on_cloud;
    calls.set_sales_order_credit_override = set_sales_order_credit_override_on_cloud;
    set_cloud_rpc_calls(std::move(calls));
}

// ---------------------------------------------------------------------------
// Quotation status change

void set_quote_status_cloud_steps(QuoteStatusCloudSteps steps) {
    std::lock_guard lock(g_steps_mutex);
    // Replaces both steps together, so installing a set with one member filled also drops the
    // earlier function of the other.
    g_steps = std::move(steps);
}

QuoteStatusCloudSteps installed_quote_status_cloud_steps() {
    std::lock_guard lock(g_steps_mutex);
    // Hands out a copy, so the caller runs the steps, network calls included, without holding the
    // mutex, and a later install does not alter a change under way.
    return with_step_defaults(g_steps);
}

CloudRpcResult change_quote_status_on_cloud(const db::SharedDatabase& shared, const CloudSession& given,
                                            std::int64_t quote_id, const std::string& action_text,
                                            const std::string& lost_reason) {
    // Never beside a sync run, and never two status changes at once: each
    // reads the cloud's state and acts on it.
    std::lock_guard sync_lock(cloud_sync_lock());
    if (!ZTRY(guard(given, kQuoteStatusLabel))) return std::optional<json>{};
    // Comes after the guard, so in Offline mode the call has already ended with success and this
    // refusal is heard only Online.
    if (db::is_offline_database_attached(shared.path)) return fail(kQuoteStatusOfflineFileMessage);

    const UserRole role = effective_cloud_role(given);
    // Normalised before the role check, which picks its list by the action: " APPROVE " must meet
    // the stricter approval list, not the one that admits Sales.
    std::string action = ascii_lower(trim_text(action_text));
    if (action.empty()) action = "submit";
    if (action == "approve") {
        if (!role_in(role, {UserRole::Admin, UserRole::Manager})) return fail(kQuoteApproveRoleMessage);
    } else if (!role_in(role, {UserRole::Admin, UserRole::Manager, UserRole::Sales})) {
        return fail(kQuoteActionRoleMessage);
    }
    if (quote_id <= 0) return fail(kInvalidQuoteIdMessage);

    // A failed read leaves through ZTRY with its own error; an empty optional means the read
    // worked but no such quotation exists.
    auto loaded = ZTRY(db::load_quote_with_customer_and_items(shared, quote_id));
    if (!loaded) return fail(fmt::format("Không tìm thấy báo giá cục bộ id={}.", quote_id));
    // Refers into loaded, which has to live until the last push.
    const QuoteBundle& bundle = *loaded;
    const std::string code = trim_text(bundle.quote.quote_code);
    if (code.empty()) return fail(kBlankQuoteCodeMessage);
    // A stored version of 0 or below is looked up as 1; 3 stays 3.
    const std::int32_t version = std::max<std::int32_t>(bundle.quote.version, 1);

    // One copy serves lookup, push and procedure, so tokens refreshed by one request are there for
    // the next.
    CloudSession session = given;
    const std::optional<CloudQuoteStatusRow> found = ZTRY(look_up_cloud_quote(session, code, version));
    // A row under the code that another user made and this copy was never
    // linked to is another document: pushing this one would write over it.
    // The synchronisation gives this one a new code first.
    const std::optional<std::int64_t> linked = ZTRY(db::get_quote_cloud_id(shared, quote_id));
    // With user "u1" and a stored link to id 12, a row 40 created by "u2" belongs to another, but
    // a row 12 does not, whoever created it. A row with a blank creator does not count as
    // another's either; if unlinked, it goes on to the creation key test.
    const bool others_row = found && !(linked && *linked == found->id) && found->created_by &&
                            !trim_text(*found->created_by).empty() &&
                            !equals_ignore_ascii_case(trim_text(*found->created_by), trim_text(session.user_id));
    // A Sales user's submit hears its own rule below.
    if (others_row && !(role == UserRole::Sales && action == "submit"))
        return fail(fmt::format(kQuoteCodeOfAnotherMessage, code));
    // The same creator's row is still another quotation unless it carries
    // this one's creation key: sending would link this quotation to it and
    // answer for a quotation that never went up.
    if (found && !others_row && !(linked && *linked == found->id)) {
        const db::CreationKey key = ZTRY(db::creation_key_of(shared, db::KeyedDocument::Quote, quote_id));
        // With a given key "k1", a row keyed " k1 " is the same quotation, and a row without a key
        // is a different one. A quotation never sent cannot own an existing row, so it is always
        // apart. In the remaining states there is no key to compare, and only a row without a key
        // is accepted.
        const bool keyed_apart = key.state == db::CreationKey::State::Given
                                     ? trim_text(found->creation_key.value_or("")) != key.key
                                     : (key.state == db::CreationKey::State::NeverSent ||
                                        !trim_text(found->creation_key.value_or("")).empty());
        if (keyed_apart) return fail(fmt::format(kQuoteCodeOfAnotherMessage, code));
    }
    // The cloud id is only a shortcut for later calls: a failed write changes nothing here.
    if (found && !others_row) (void)db::set_quote_cloud_id(shared, quote_id, found->id);

    // Fetched once, so the push and the procedure call come from the same installation.
    const QuoteStatusCloudSteps steps = installed_quote_status_cloud_steps();
    auto push = [&](const std::string& status, bool inventory_deducted) {
        return steps.push_quote_with_customer_to_cloud(shared, session, role, bundle, status, inventory_deducted);
    };

    std::int64_t cloud_id = 0;
    if (action == "submit") {
        if (!found) {
            // With no cloud row there is no deduction flag to carry over, hence false.
            cloud_id = ZTRY(push("draft", false));
        } else {
            const CloudQuoteStatusRow& row = *found;
            const std::string creator = row.created_by ? trim_text(*row.created_by) : std::string();
            // Refuses the Sales submission let past the earlier check, before anything is pushed.
            // It also covers a row linked to this quotation but created by someone else, which
            // that check does not treat as another's.
            if (role == UserRole::Sales && !creator.empty() &&
                !equals_ignore_ascii_case(creator, trim_text(session.user_id)))
                return fail(kSalesSubmitOthersMessage);
            if (row.status == "sent") {
                json reply;
                // The id is the cloud's, not the local quote_id.
                reply["quote_id"] = row.id;
                reply["status"] = row.status;
                reply["needs_approval"] = false;
                reply["idempotent"] = true;
                return std::optional<json>(std::move(reply));
            }
            if (row.status == "draft" || row.status == "negotiating") {
                // A negotiation keeps its status through the push. The deduction flag is taken
                // from the cloud row, so a push does not report deducted stock as not deducted.
                cloud_id = ZTRY(push(row.status == "negotiating" ? "negotiating" : "draft", row.inventory_deducted));
            } else if (role == UserRole::Admin || role == UserRole::Manager || row.status == "pending_approval") {
                // Sends the quotation back to draft before submitting again. Admin and Manager may
                // do so from any remaining status, Sales only from pending_approval.
                cloud_id = ZTRY(push("draft", row.inventory_deducted));
            } else {
                // For example, a Sales user submitting a row with status "rejected": nothing is
                // pushed, and the procedure gets the row as it stands and decides.
                cloud_id = row.id;
            }
        }
    } else if (found) {
        // Actions other than submit work on the existing cloud row; local edits are not pushed
        // along with them.
        cloud_id = found->id;
    } else if (action == "return_draft") {
        // The procedure needs a cloud id, so an absent quotation is pushed first, in a status that
        // depends on the action: pending_approval for return_draft, pending_approval for approve
        // if the local status is Sent, and draft otherwise.
        cloud_id = ZTRY(push("pending_approval", false));
    } else if (action == "approve") {
        cloud_id = ZTRY(push(bundle.quote.status == QuoteStatus::Sent ? "pending_approval" : "draft", false));
    } else {
        cloud_id = ZTRY(push("draft", false));
    }
    // Each branch above has set cloud_id or returned, and a failed push has left through ZTRY, so
    // the procedure does not run after one.
    return steps.call_submit_or_approve_quote_rpc(session, cloud_id, action, lost_reason);
}

}  // namespace zarem::cloud
