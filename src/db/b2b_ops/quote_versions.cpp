// Whole quotations made or removed: the next version under the same code, a
// copy under a new code, the deletion with its tombstone, and the two
// versions of a comparison.
#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "db/company_settings_store.h"
#include "db/change_marks.h"
#include "db/b2b_ops/quote_ops.h"
#include "db/document_codes.h"
#include "db/quotes.h"
#include "db/row_reads.h"
#include "models/permissions.h"
#include "models/quote_rights.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"
#include "utils/user_dates.h"

namespace zarem::b2b {
namespace {

// COALESCE turns the NULL that MAX gives for a code without rows into 0.
constexpr std::string_view kMaxVersionSql = "SELECT COALESCE(MAX(version), 0) FROM quotes WHERE quote_code = ?1";
// Counts orders on this very row, not on other versions of the code. The status is trimmed and
// lowercased first, so " Cancelled " does not block; of several orders the one with the lowest id
// is named in the refusal.
constexpr std::string_view kActiveOrderSql =
    "SELECT so_code FROM sales_orders WHERE quote_id = ?1 AND LOWER(TRIM(status)) <> 'cancelled' "
    "ORDER BY id ASC LIMIT 1";
constexpr std::string_view kQuoteKeySql = "SELECT quote_code, version FROM quotes WHERE id = ?1";
// A key that was deleted, made again and deleted again meets the conflict: its row is reused with
// the new time and base, and synced returns to 0 even if the earlier deletion had been synced.
constexpr std::string_view kTombstoneSql =
    "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced, base_at) "
    "VALUES ('quote', ?1, ?2, 0, ?3) ON CONFLICT(entity_type, entity_key) DO UPDATE SET "
    "deleted_at = excluded.deleted_at, synced = 0, base_at = excluded.base_at";
constexpr std::string_view kDeleteQuoteSql = "DELETE FROM quotes WHERE id = ?1";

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
    if (bundle && *bundle) out.bundle = std::move(**bundle);
    auto settings = load_company_settings(shared);
    // Settings that cannot be read fall back to the defaults instead of failing, because an error
    // here would look as if the committed quotation had not been made.
    out.settings = settings ? std::move(*settings) : default_company_settings();
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Headers and lines of a new version or copy

Quote new_version_header(const Quote& source, const QuoteOwner& owner, std::string_view today) {
    // Starts from a full copy, so whatever is not reset below carries over, quote_code included,
    // which create_quote_version relies on. A field added to Quote is inherited too unless it is
    // reset here.
    Quote q = source;
    q.id = 0;
    q.status = QuoteStatus::Draft;
    q.inventory_deducted = false;
    q.issue_date = std::string(today);
    const std::string valid = trim_text(source.valid_until);
    // The dates are compared as text, which orders them rightly only when year-first and
    // zero-padded. With today 2025-03-10, a validity of 2025-03-20 or of today itself is kept,
    // while 2025-03-01 or an empty one becomes 2025-03-25.
    q.valid_until = !valid.empty() && valid >= today ? valid : add_days_to_date_text(today, 15);
    q.created_by_id = trim_text(owner.id);
    q.created_by_name = trim_text(owner.name);
    if (std::string name = trim_text(owner.name); !name.empty()) q.sender_name = std::move(name);
    const std::string email = trim_text(owner.email);
    // "local" counts as no address. An owner with an empty or "local" email leaves the source's
    // sender_email standing, unless that is "local" too, in which case it is cleared.
    if (!email.empty() && !equals_ignore_ascii_case(email, "local"))
        q.sender_email = email;
    else if (equals_ignore_ascii_case(trim_text(q.sender_email), "local"))
        q.sender_email.clear();
    if (std::string phone = trim_text(owner.phone); !phone.empty()) q.sender_phone = std::move(phone);
    // These belong to the source's own course; kept on a fresh draft, they would show an approval,
    // a loss or a review it never had.
    q.response_deadline.clear();
    q.lost_reason.clear();
    q.approved_by.clear();
    q.approved_at.clear();
    q.internal_review_note.clear();
    q.updated_at.clear();
    return q;
}

std::vector<QuoteItem> new_version_lines(std::vector<QuoteItem> lines) {
    for (QuoteItem& line : lines) {
        // Zeroed ids cut the lines loose from the source's stored rows, whose ids they were read
        // with.
        line.id = 0;
        line.quote_id = 0;
        // What purchasing was still looking for is asked again from the new
        // quotation; a priced answer stays with its line.
        if (line.sourcing_status == SourcingStatus::PendingSourcing) line.sourcing_status = SourcingStatus::Ready;
    }
    return lines;
}

// ---------------------------------------------------------------------------
// Operations

Result<QuoteCopyResult> create_quote_version(const db::SharedDatabase& shared, const Actor& actor,
                                             const QuoteCopyInput& input) {
    ZTRY(require_edit_right(actor.role));
    std::int64_t new_id = 0;
    {
        // The block ends the transaction and the lock before read_back_new_quote, which is handed
        // the shared database itself.
        auto db = ZTRY(db::lock_database(shared));
        auto tx = ZTRY(db::Transaction::immediate(*db));
        auto source = db::query_quote_header_by_id(*db, input.source_id);
        // Not unwrapped with ZTRY, because a missing row arrives as an error here and gets its own
        // message; other errors pass on unchanged.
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
        // Takes the highest version of the code, not the source's: copying version 2 while version
        // 4 exists gives 5. Reading it inside the immediate transaction keeps two callers from
        // drawing the same number.
        const std::int64_t highest = ZTRY(db->query_i64(kMaxVersionSql, source->quote_code)).value_or(0);
        // Checked before the narrowing below, so the added 1 still fits 32 bits: 2147483646 gives
        // 2147483647, and from there on the call is refused.
        if (highest >= std::numeric_limits<std::int32_t>::max())
            return fail("Không thể tạo phiên bản mới: số phiên bản đã đạt giới hạn");
        Quote header = new_version_header(*source, input.owner, today_date_text());
        header.version = static_cast<std::int32_t>(std::max<std::int64_t>(highest, 0) + 1);
        lines = new_version_lines(std::move(lines));
        ZTRY(db::save_quote_in_transaction(*db, header, lines));
        ZTRY(tx.commit());
        new_id = header.id;
    }
    return read_back_new_quote(shared, new_id);
}

Result<QuoteCopyResult> copy_quote_as_new(const db::SharedDatabase& shared, const Actor& actor,
                                          const QuoteCopyInput& input) {
    ZTRY(require_edit_right(actor.role));
    QuoteOwner owner = input.owner;
    owner.email = trim_text(owner.email);
    // The cloud link is asked only when the owner has no email, and before the lock is taken, so
    // the callback never runs while the database is held. With no callback or no link the email
    // stays blank, and new_version_header falls back to the source's sender.
    if (owner.email.empty()) {
        if (std::optional<QuoteCloudLink> link = input.cloud ? input.cloud() : std::nullopt)
            owner.email = trim_text(link->user_email);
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
        // Overrides the validity new_version_header may have kept: a copy made on 2025-03-10 from
        // a source valid until 2025-06-30 runs to 2025-03-25.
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
    return read_back_new_quote(shared, new_id);
}

Status delete_quote_with_tombstone(const db::SharedDatabase& shared, const Actor& actor,
                                   std::int64_t quote_id) {
    if (!quote_builder_permissions_for_role(actor.role).can_delete_quote) return fail(kDeleteNotAllowedMessage);
    {
        auto db = ZTRY(db::lock_database(shared));
        auto tx = ZTRY(db::Transaction::immediate(*db));
        // Checked in the same transaction as the DELETE, so no order can be attached between the
        // two.
        if (auto order = ZTRY(db->query_text(kActiveOrderSql, quote_id)))
            return fail(fmt::format(
                "Không thể xóa báo giá vì đang liên kết với đơn hàng hoạt động ({}). Vui lòng hủy đơn hàng trước.",
                *order));
        {
            auto st = ZTRY(db->prepare(kQuoteKeySql));
            ZTRY(st.bind(1, quote_id));
            // An id without a row is no error: no tombstone is written, the DELETE matches nothing
            // and the call succeeds.
            if (ZTRY(st.step())) {
                const std::string code = ZTRY(st.get_text(0));
                const std::int64_t version = ZTRY(st.get_i64(1));
                // The tombstone key is built from the code, so a quotation with a blank code is
                // deleted without one.
                if (!is_blank(code)) {
                    // Brings the stored number into the positive 32-bit range for the key: 0 or a
                    // negative version becomes 1.
                    const auto v = static_cast<std::int32_t>(
                        std::clamp<std::int64_t>(version, 1, std::numeric_limits<std::int32_t>::max()));
                    // Has to come before the DELETE, as deletion_base_at is asked about a row that
                    // must still be there.
                    ZTRY(db->execute(kTombstoneSql, quote_tombstone_key(code, v), utc_now_rfc3339(),
                                     ZTRY(db::deletion_base_at(*db, "quotes", quote_id))));
                }
            }
        }
        ZTRY(db->execute(kDeleteQuoteSql, quote_id));
        ZTRY(tx.commit());
    }
    return {};
}

Result<std::pair<QuoteBundle, QuoteBundle>> load_compare_versions(const db::SharedDatabase& shared,
                                                                  std::int64_t left_id,
                                                                  std::int64_t right_id) {
    // Turns an absent quotation into an error naming its id, so the user learns which side is
    // missing; if both are, the left one is named, being loaded first.
    auto load = [&](std::int64_t id) -> Result<QuoteBundle> {
        auto bundle = ZTRY(db::load_quote_with_customer_and_items(shared, id));
        if (!bundle) return fail(fmt::format("Không tìm thấy báo giá (ID #{})", id));
        return std::move(*bundle);
    };
    QuoteBundle left = ZTRY(load(left_id));
    QuoteBundle right = ZTRY(load(right_id));
    return std::pair<QuoteBundle, QuoteBundle>(std::move(left), std::move(right));
}

}  // namespace zarem::b2b
