// Whole quotations made or removed from the builder and the list: the next
// version under the same code, a copy under a new code, the deletion with its
// tombstone, the two versions of a comparison and the texts of its rows.
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "db/company_settings_store.h"
#include "db/document_codes.h"
#include "db/quotes.h"
#include "db/row_reads.h"
#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quote_tasks.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/timestamps.h"
#include "utils/vn_currency.h"

namespace zarem::ui::quote_builder {
namespace {

// A code without quotations gives 0 through COALESCE, so its next version comes out as 1.
constexpr std::string_view kMaxVersionSql = "SELECT COALESCE(MAX(version), 0) FROM quotes WHERE quote_code = ?1";
// An order in any status but cancelled, whatever its case or outer blanks, blocks the deletion; of
// several such orders the lowest id is the one named in the refusal.
constexpr std::string_view kActiveOrderSql =
    "SELECT so_code FROM sales_orders WHERE quote_id = ?1 AND LOWER(TRIM(status)) <> 'cancelled' "
    "ORDER BY id ASC LIMIT 1";
constexpr std::string_view kQuoteKeySql = "SELECT quote_code, version FROM quotes WHERE id = ?1";
// A quotation deleted a second time under the same key refreshes the existing row: the new time
// replaces the old one, and `synced` falls back to 0 even if the first deletion had been marked
// synced.
constexpr std::string_view kTombstoneSql =
    "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES ('quote', ?1, ?2, 0) "
    "ON CONFLICT(entity_type, entity_key) DO UPDATE SET deleted_at = excluded.deleted_at, synced = 0";
constexpr std::string_view kDeleteQuoteSql = "DELETE FROM quotes WHERE id = ?1";

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Each job asks this again with the role it was handed, before it touches the database, so its
// answer does not depend on what the view checked.
Status require_edit_right(UserRole role) {
    if (!quote_builder_permissions_for_role(role).can_edit_quote) return fail(no_edit_right_message(role));
    return {};
}

// The new quotation read back after its commit. It is written by then: a
// read that fails leaves the result with the id only, which the view tells
// as a warning.
QuoteCopyResult read_back_new_quote(const db::SharedDatabase& shared, std::int64_t new_id) {
    QuoteCopyResult out;
    out.new_id = new_id;
    auto bundle = db::load_quote_with_customer_and_items(shared, new_id);
    // Two levels to pass: the read itself may fail, or succeed and find no quotation. Either way
    // the bundle stays empty and `apply_copy_result` shows the `not_loaded` text.
    if (bundle && *bundle) out.bundle = std::move(**bundle);
    auto settings = load_company_settings(shared);
    // Unreadable settings do not spoil a quotation that did load: the builder then opens it with
    // the defaults.
    out.settings = settings ? std::move(*settings) : default_company_settings();
    return out;
}

// The view's part of a new version or copy.
struct CopyTexts {
    // Each text holds exactly one `{}`: the error message here, the new id in `not_loaded`, the
    // document reference in `created`. They pass through `fmt::runtime`, so a placeholder without
    // an argument is not caught by the compiler but throws when the toast is built.
    const char* failure;
    const char* not_loaded;
    const char* created;
};
constexpr CopyTexts kVersionTexts{"Không thể nhân bản báo giá: {}",
                                  "Đã nhân bản báo giá #{} nhưng không tải được chi tiết.",
                                  "Đã tạo phiên bản mới {} (Nháp)."};
constexpr CopyTexts kCopyTexts{"Không thể tạo bản sao báo giá mới: {}",
                               "Đã tạo bản sao báo giá #{} nhưng không tải được chi tiết.",
                               "Đã tạo bản sao báo giá mới {} (Nháp)."};

// Closes what `start_copy_job` opened: clears `busy`, then tells one of three outcomes. A failure
// leaves the builder and the list as they are; a quotation that was written but not read back
// still reloads the list, since it exists; a full result also replaces what the builder shows.
void apply_copy_result(QuotesView& view, std::uint64_t epoch, const CopyTexts& texts,
                       Result<QuoteCopyResult> result) {
    // The epoch was taken when the job started. If it has moved since, this result belongs to an
    // earlier state of the view and must not change the present one.
    if (view.view_epoch != epoch) return;
    view.busy = false;
    if (!result) {
        push_error_toast(&view, qs(fmt::format(fmt::runtime(texts.failure), result.error().message)));
        view.request_redraw();
        return;
    }
    if (!result->bundle) {
        push_warning_toast(&view, qs(fmt::format(fmt::runtime(texts.not_loaded), result->new_id)));
    } else {
        // Taken before the next line moves the bundle away; afterwards the quotation could no
        // longer be named in the toast.
        const std::string reference = quote_document_reference(result->bundle->quote);
        load_quote_into_builder(view, std::move(*result->bundle), std::move(result->settings), {});
        push_success_toast(&view, qs(fmt::format(fmt::runtime(texts.created), reference)));
    }
    reload_quote_list(view);
    view.request_redraw();
}

// The common start of a new version and a copy: `as_new_code` picks the job, the signing name and
// the toast texts, and everything else is the same for both.
void start_copy_job(QuotesView& view, std::int64_t source_id, bool as_new_code) {
    QuoteCopyInput input;
    input.source_id = source_id;
    input.role = view.role;
    input.owner.id = view.user_id;
    // A copy is signed with the display name, so it never goes out unsigned.
    input.owner.name = as_new_code ? current_user_display_name(view.user_name, view.user_email, view.role)
                                   : view.user_name;
    input.owner.email = view.user_email;
    input.owner.phone = view.user_phone;
    view.busy = true;
    view.request_redraw();
    const std::uint64_t epoch = view.view_epoch;
    // The job, the database handle and the input travel with the background lambda, so the work
    // reads nothing from the view while the view goes on changing.
    auto job = as_new_code ? view.jobs.copy : view.jobs.new_version;
    auto shared = view.database;
    // Both text sets are constants of static storage, so the pointer is still good when the result
    // arrives, long after this function has returned.
    const CopyTexts* texts = as_new_code ? &kCopyTexts : &kVersionTexts;
    run_in_background(
        &view, [job, shared, input = std::move(input)]() mutable { return job(shared, std::move(input)); },
        [epoch, texts](QuotesView& v, Result<QuoteCopyResult> result) {
            apply_copy_result(v, epoch, *texts, std::move(result));
        });
}

std::string signed_thousands(std::int64_t value) {
    if (value > 0) return "+" + format_thousands_dot(value);
    return format_thousands_dot(value);  // "-1.000" below 0, "0" at 0
}

}  // namespace

// ---------------------------------------------------------------------------
// Headers and lines of a new version or copy

Quote new_version_header(const Quote& source, const QuoteOwner& owner, std::string_view today) {
    // Starts from a full copy of the source, so a field not named below carries over, the quote
    // code included. The caller still has to set `version`, which is the source's at this point.
    Quote q = source;
    // 0 stands for a row not yet written; the jobs read the real id from the header after the
    // save.
    q.id = 0;
    q.status = QuoteStatus::Draft;
    q.inventory_deducted = false;
    q.issue_date = std::string(today);
    const std::string valid = trim_text(source.valid_until);
    // A deadline that has not passed is kept, today included; a blank or past one becomes today
    // plus 15 days. The comparison is of texts, so it orders dates only when both are written year
    // first: with today 2030-05-10, 2030-05-12 stays and 2030-05-09 becomes 2030-05-25.
    q.valid_until = !valid.empty() && valid >= today ? valid : add_days_to_date_text(today, 15);
    // The creator is replaced even by a blank, while the sender's name and phone below change only
    // when the owner has one; otherwise the source's sender stays on the quotation.
    q.created_by_id = trim_text(owner.id);
    q.created_by_name = trim_text(owner.name);
    if (std::string name = trim_text(owner.name); !name.empty()) q.sender_name = std::move(name);
    const std::string email = trim_text(owner.email);
    // "local" in any case counts as no address. An owner without a real one leaves the source's
    // sender address standing, unless that is "local" too, in which case it is cleared rather than
    // printed.
    if (!email.empty() && !equals_ignore_ascii_case(email, "local"))
        q.sender_email = email;
    else if (equals_ignore_ascii_case(trim_text(q.sender_email), "local"))
        q.sender_email.clear();
    if (std::string phone = trim_text(owner.phone); !phone.empty()) q.sender_phone = std::move(phone);
    // The answer deadline, the loss, the approval and the review note belong to the source alone.
    // An approval carried over would make the new draft look approved by someone who never saw it.
    q.response_deadline.clear();
    q.lost_reason.clear();
    q.approved_by.clear();
    q.approved_at.clear();
    q.internal_review_note.clear();
    q.updated_at.clear();
    return q;
}

// Takes the lines by value, so the caller's own list changes only if it was moved in. Both ids go
// to 0 because they still point at the source's rows; quantities and prices stay.
std::vector<QuoteItem> new_version_lines(std::vector<QuoteItem> lines) {
    for (QuoteItem& line : lines) {
        line.id = 0;
        line.quote_id = 0;
        // What purchasing was still looking for is asked again from the new
        // quotation; a priced answer stays with its line.
        if (line.sourcing_status == SourcingStatus::PendingSourcing) line.sourcing_status = SourcingStatus::Ready;
    }
    return lines;
}

// ---------------------------------------------------------------------------
// Jobs

Result<QuoteCopyResult> create_quote_version_task(const db::SharedDatabase& shared, QuoteCopyInput input) {
    ZTRY(require_edit_right(input.role));
    std::int64_t new_id = 0;
    {
        auto db = ZTRY(db::lock_database(shared));
        // An immediate transaction takes SQLite's write lock at once, so no other writer can add a
        // version between reading the highest number and saving the next one.
        auto tx = ZTRY(db::Transaction::immediate(*db));
        // Not wrapped in ZTRY like the other reads: a missing row has to become the message about
        // the missing source, while any other database error passes on unchanged.
        auto source = db::query_quote_header_by_id(*db, input.source_id);
        if (!source) {
            if (db::is_no_rows_error(source.error())) return fail(kSourceQuoteMissingMessage);
            return std::unexpected(std::move(source.error()));
        }
        std::vector<QuoteItem> lines;
        {
            auto st = ZTRY(db->prepare(db::kQuoteItemsOfQuoteSql));
            ZTRY(st.bind(1, input.source_id));
            lines = ZTRY(db::collect_quote_item_rows(st));
        }
        const std::int64_t highest = ZTRY(db->query_i64(kMaxVersionSql, source->quote_code)).value_or(0);
        // The stored version is a 32-bit number; without this stop the increment below would pass
        // its upper end and the cast would give a wrong one.
        if (highest >= std::numeric_limits<std::int32_t>::max())
            return fail("Không thể tạo phiên bản mới: số phiên bản đã đạt giới hạn");
        Quote header = new_version_header(*source, input.owner, today_date_text());
        // Counted from the highest version of the code, not from the source's: copying version 2
        // when 5 exists gives 6. A negative maximum counts as 0.
        header.version = static_cast<std::int32_t>(std::max<std::int64_t>(highest, 0) + 1);
        lines = new_version_lines(std::move(lines));
        ZTRY(db::save_quote_in_transaction(*db, header, lines));
        ZTRY(tx.commit());
        new_id = header.id;
    }
    // Only after the commit, and with the block above having released the database, so the sync is
    // asked for once the new quotation is really stored.
    cloud::schedule_cloud_auto_sync();
    return read_back_new_quote(shared, new_id);
}

// Unlike a new version, the copy gets a code of its own, restarts at version 1 and drops its cost
// and floor prices. The source and the settings are read before the writing transaction opens, so
// a missing source or unreadable settings end the job without a code being drawn.
Result<QuoteCopyResult> copy_quote_as_new_task(const db::SharedDatabase& shared, QuoteCopyInput input) {
    ZTRY(require_edit_right(input.role));
    QuoteOwner owner = input.owner;
    owner.email = trim_text(owner.email);
    if (owner.email.empty()) {
        // The session is loaded only when the owner came without an e-mail. Completing the calls
        // first fills an empty `load_session`, which would throw when called.
        const QuoteCloudCalls calls = complete_quote_cloud_calls(std::move(input.cloud));
        const cloud::CloudSession session = calls.load_session();
        if (cloud_signed_in_online(session)) owner.email = trim_text(session.user_email);
    }
    auto source = ZTRY(db::load_quote_with_customer_and_items(shared, input.source_id));
    if (!source) return fail(kSourceQuoteMissingMessage);
    const CompanySettings settings = ZTRY(load_company_settings(shared));

    std::int64_t new_id = 0;
    {
        auto db = ZTRY(db::lock_database(shared));
        // The code is drawn in the writing transaction, so two copies at
        // once never draw the same one.
        auto tx = ZTRY(db::Transaction::immediate(*db));
        const std::string today = today_date_text();
        Quote header = new_version_header(source->quote, owner, today);
        header.quote_code = ZTRY(db::next_quote_code_on(*db, settings.quote_prefix));
        header.version = 1;
        // Replaces what `new_version_header` chose: a copy always gets the full 15 days, even when
        // the source's date is still ahead.
        header.valid_until = add_days_to_date_text(today, 15);
        std::vector<QuoteItem> lines = new_version_lines(std::move(source->items));
        for (QuoteItem& line : lines) {
            // Taken again by the save from the catalog and purchasing's answers.
            line.cost_price = 0;
            line.floor_price = 0;
        }
        ZTRY(db::save_quote_in_transaction(*db, header, lines));
        ZTRY(tx.commit());
        new_id = header.id;
    }
    cloud::schedule_cloud_auto_sync();
    return read_back_new_quote(shared, new_id);
}

// The order check, the tombstone and the delete share one transaction: either the quotation goes
// and its tombstone stays, or an early return leaves both undone.
Status delete_quote_task(const db::SharedDatabase& shared, UserRole role, std::int64_t quote_id) {
    if (!quote_builder_permissions_for_role(role).can_delete_quote) return fail(kDeleteNotAllowedMessage);
    {
        auto db = ZTRY(db::lock_database(shared));
        auto tx = ZTRY(db::Transaction::immediate(*db));
        if (auto order = ZTRY(db->query_text(kActiveOrderSql, quote_id)))
            return fail(fmt::format(
                "Không thể xóa báo giá vì đang liên kết với đơn hàng hoạt động ({}). Vui lòng hủy đơn hàng trước.",
                *order));
        {
            auto st = ZTRY(db->prepare(kQuoteKeySql));
            ZTRY(st.bind(1, quote_id));
            // The key has to be read while the row still exists. An id that is already gone gives
            // no row, so no tombstone is written, the delete matches nothing and the task still
            // succeeds.
            if (ZTRY(st.step())) {
                const std::string code = ZTRY(st.get_text(0));
                const std::int64_t version = ZTRY(st.get_i64(1));
                // The tombstone is keyed by code and version, so a quotation with a blank code is
                // deleted without one.
                if (!is_blank(code)) {
                    // Clamped before the cast, so a stored 0 or negative version is keyed as 1 and
                    // an oversized one cannot wrap.
                    const auto v = static_cast<std::int32_t>(
                        std::clamp<std::int64_t>(version, 1, std::numeric_limits<std::int32_t>::max()));
                    ZTRY(db->execute(kTombstoneSql, quote_tombstone_key(code, v), utc_now_rfc3339()));
                }
            }
        }
        ZTRY(db->execute(kDeleteQuoteSql, quote_id));
        ZTRY(tx.commit());
    }
    cloud::schedule_cloud_auto_sync();
    return {};
}

// Both sides must load or there is no comparison. The left one is read first, so when both are
// missing the refusal names the left id.
Result<std::pair<QuoteBundle, QuoteBundle>> load_compare_versions_task(const db::SharedDatabase& shared,
                                                                       std::int64_t left_id,
                                                                       std::int64_t right_id) {
    auto load = [&](std::int64_t id) -> Result<QuoteBundle> {
        auto bundle = ZTRY(db::load_quote_with_customer_and_items(shared, id));
        if (!bundle) return fail(fmt::format("Không tìm thấy báo giá (ID #{})", id));
        return std::move(*bundle);
    };
    QuoteBundle left = ZTRY(load(left_id));
    QuoteBundle right = ZTRY(load(right_id));
    return std::pair<QuoteBundle, QuoteBundle>(std::move(left), std::move(right));
}

// ---------------------------------------------------------------------------
// Comparison rows

std::string_view version_diff_kind_label(VersionDiffKind kind) {
    switch (kind) {
        case VersionDiffKind::Added:
            return "+ Mới";
        case VersionDiffKind::Removed:
            return "- Bỏ";
        case VersionDiffKind::Changed:
            return "~ Sửa";
        case VersionDiffKind::Unchanged:
            return "= Giữ";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // that warns about unhandled enumerators can point out a new kind.
    return "= Giữ";
}

BadgeTone version_diff_kind_tone(VersionDiffKind kind) {
    switch (kind) {
        case VersionDiffKind::Added:
            return BadgeTone::Success;
        case VersionDiffKind::Removed:
            return BadgeTone::Danger;
        case VersionDiffKind::Changed:
            return BadgeTone::Warning;
        case VersionDiffKind::Unchanged:
            return BadgeTone::Neutral;
    }
    return BadgeTone::Neutral;
}

// Left is the side compared from and right the side compared to: a value found only on the left
// was dropped, one found only on the right was added.
VersionCompareRowTexts version_compare_row_texts(const VersionDiffRow& row) {
    VersionCompareRowTexts t;
    t.badge = std::string(version_diff_kind_label(row.kind));
    t.tone = version_diff_kind_tone(row.kind);
    t.name = row.item_name;
    if (std::string sku = trim_text(row.sku); !sku.empty()) t.sku_line = fmt::format("SKU: {} ({})", sku, row.unit);

    // Quantities are doubles, so a difference up to 0.000001 counts as none and shows one number.
    // 2 against 3 shows both with an arrow, a left side alone gets "-", a right side alone "+".
    if (row.left_qty && row.right_qty)
        t.quantity = std::fabs(*row.left_qty - *row.right_qty) > 1e-6
                         ? fmt::format("{} → {}", format_quantity(*row.left_qty), format_quantity(*row.right_qty))
                         : format_quantity(*row.left_qty);
    else if (row.left_qty)
        t.quantity = "-" + format_quantity(*row.left_qty);
    else if (row.right_qty)
        t.quantity = "+" + format_quantity(*row.right_qty);
    else
        t.quantity = "—";

    // Equal prices fall through to the next branch and show once. A price on one side only is
    // shown without a sign, unlike the quantity above.
    if (row.left_unit_price && row.right_unit_price && *row.left_unit_price != *row.right_unit_price)
        t.unit_price = fmt::format("{} → {}", format_thousands_dot(*row.left_unit_price),
                                   format_thousands_dot(*row.right_unit_price));
    else if (row.left_unit_price)
        t.unit_price = format_thousands_dot(*row.left_unit_price);
    else if (row.right_unit_price)
        t.unit_price = format_thousands_dot(*row.right_unit_price);
    else
        t.unit_price = "—";

    if (row.left_vat && row.right_vat && *row.left_vat != *row.right_vat)
        t.vat_note = fmt::format("VAT: {}% → {}%", *row.left_vat, *row.right_vat);

    // Saturating: two totals near the ends of the range must not wrap.
    std::int64_t change = 0;
    // On overflow the builtin leaves a wrapped value in `change`, so it is replaced by the end of
    // the range on the true side: the largest total against -1 gives the maximum, not a negative
    // number.
    if (__builtin_sub_overflow(row.right_line_total, row.left_line_total, &change))
        change = row.right_line_total > row.left_line_total ? std::numeric_limits<std::int64_t>::max()
                                                            : std::numeric_limits<std::int64_t>::min();
    t.change = signed_thousands(change);
    t.change_sign = change > 0 ? 1 : (change < 0 ? -1 : 0);
    return t;
}

std::vector<VersionCompareRowTexts> version_compare_rows(const std::vector<VersionDiffRow>& rows,
                                                         bool changes_only) {
    std::vector<VersionCompareRowTexts> out;
    out.reserve(rows.size());
    for (const VersionDiffRow& row : rows) {
        // Goes by the kind the row already carries; the values are not compared again here.
        if (changes_only && row.kind == VersionDiffKind::Unchanged) continue;
        out.push_back(version_compare_row_texts(row));
    }
    return out;
}

// ---------------------------------------------------------------------------
// The view's side

void start_new_version_task(QuotesView& view, std::int64_t source_id) { start_copy_job(view, source_id, false); }

void start_quote_copy_task(QuotesView& view, std::int64_t source_id) { start_copy_job(view, source_id, true); }

// The role, the id and the reference are fixed at the start, so the toast names the quotation that
// was confirmed even if another one is open by then.
void start_quote_deletion(QuotesView& view, std::int64_t quote_id, std::string reference) {
    // The confirmation may have stayed open across a change of role.
    if (!quote_builder_permissions_for_role(view.role).can_delete_quote) return;
    const std::uint64_t epoch = view.view_epoch;
    const UserRole role = view.role;
    auto job = view.jobs.remove;
    auto shared = view.database;
    run_in_background(
        &view, [job, shared, role, quote_id] { return job(shared, role, quote_id); },
        [epoch, quote_id, reference = std::move(reference)](QuotesView& v, Status done) {
            if (v.view_epoch != epoch) return;
            if (!done) {
                push_error_toast(&v, qs(fmt::format("Không thể xóa báo giá: {}", done.error().message)));
            } else {
                // The builder is emptied only when it still shows the deleted quotation; left
                // open, it would hold the id of a row that no longer exists. Another open
                // quotation is not disturbed.
                if (v.quote.id == quote_id) reset_builder_to_new_quote(v);
                push_success_toast(&v, qs(fmt::format("Đã xóa báo giá {}.", reference)));
                reload_quote_list(v);
            }
            v.request_redraw();
        });
}

// `done` receives failures as well as the loaded pair and has to tell them itself, as no toast is
// shown here. It is not called when the epoch has moved, so it must not be relied on for cleanup.
void spawn_load_compare_version(
    QuotesView& view, std::int64_t left_id, std::int64_t right_id,
    std::function<void(QuotesView&, Result<std::pair<QuoteBundle, QuoteBundle>>)> done) {
    const std::uint64_t epoch = view.view_epoch;
    auto job = view.jobs.compare;
    auto shared = view.database;
    run_in_background(
        &view, [job, shared, left_id, right_id] { return job(shared, left_id, right_id); },
        [epoch, done = std::move(done)](QuotesView& v, Result<std::pair<QuoteBundle, QuoteBundle>> loaded) {
            if (v.view_epoch != epoch || !done) return;
            done(v, std::move(loaded));
        });
}

}  // namespace zarem::ui::quote_builder
