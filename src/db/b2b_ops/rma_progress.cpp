/*
 * Moves an existing RMA ticket to another status, with the stock, warranty-hold and amount changes
 * that go with the move. advance_rma_ticket checks the request, takes the lock and an immediate
 * transaction, and passes control to advance_rma_ticket_in_tx, which a caller holding its own
 * transaction can enter directly. There the ticket is loaded and judged first, the closure text
 * and amounts are worked out in memory, stock and hold are written next, and one UPDATE of the
 * ticket row comes last. A failure after a stock write is undone by rollback alone, so one
 * transaction must span the whole sequence.
 */
#include "db/b2b_ops/rma_progress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/rma_cancel.h"
#include "db/b2b_ops/rma_tickets.h"
#include "db/business_records.h"
#include "db/row_reads.h"
#include "db/sql_text.h"
#include "models/permissions.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

using db::Connection;

constexpr std::string_view kFromItemsOfTicket = " FROM rma_ticket_items WHERE rma_id = ?1 ORDER BY id";
constexpr std::string_view kItemsOfTicketSql =
    db::joined_sql<db::sql::kSelect, db::kRmaTicketItemColumns, kFromItemsOfTicket>;
// These columns are rewritten on each move, so a value the move does not change has to be passed
// in again as it was read.
constexpr std::string_view kFinalUpdateSql =
    "UPDATE rma_tickets SET status = ?1, credit_note_amount = ?2, vendor_ap_credit_amount = ?3, "
    "note = ?4, hold_released = ?5, closure_outcome = ?6, updated_at = ?7 WHERE id = ?8";

constexpr std::string_view kStatuses[] = {"received", "inspecting", "sent_vendor",
                                          "resolved", "closed",     "cancelled"};
constexpr std::string_view kOutcomes[] = {kRmaReturnRepaired, kRmaVendorReplace, kRmaVendorApCredit,
                                          kRmaScrapWriteoff};

// Returns the trimmed, lower-cased text rather than the caller's own, so " Closed " gives "closed"
// and later comparisons can be exact. Blank text matches no code.
template <std::size_t N>
std::optional<std::string> one_of(std::string_view text, const std::string_view (&codes)[N]) {
    std::string t = ascii_lower(trim_text(text));
    for (std::string_view code : codes)
        if (t == code) return t;
    return std::nullopt;
}

// An empty result is not an error: it means the ticket carries its single item in its own fields,
// and both resolution steps branch on that.
Result<std::vector<RmaTicketItem>> read_ticket_items(Connection& conn, std::int64_t rma_id) {
    auto st = ZTRY(conn.prepare(kItemsOfTicketSql));
    ZTRY(st.bind(1, rma_id));
    return db::collect_rma_ticket_item_rows(st);
}

bool is_defective_row(const RmaTicketItem& row) {
    return equals_ignore_ascii_case(trim_text(row.condition), "defective");
}

// Resolution step A: the ticket's units leave the warranty hold, once.
// Returns the ticket's hold_released afterwards.
Result<std::int64_t> release_hold_at_resolution(Connection& conn, const RmaTicket& t,
                                                std::string_view type,
                                                const std::vector<RmaTicketItem>& items,
                                                std::optional<std::int64_t> catalog_id,
                                                std::string_view next, std::string_view in_force,
                                                const rma::MovementContext& ctx) {
    // The flag makes the release happen once: a ticket released when resolved comes back here with
    // 1 when it is closed and writes nothing more.
    if (t.hold_released != 0) return t.hold_released;
    const bool closing = next == "closed";
    if (items.empty()) {
        // A faulty return or a hot swap merely marked resolved may still be
        // waiting for the vendor; a repair is done when it is resolved.
        if (!rma::is_rma_claim_type(type) || !(t.qty > kZeroQtyEpsilon) || !catalog_id ||
            !(type == kRmaWarrantyRepair || closing || !in_force.empty()))
            return t.hold_released;
        auto item = ZTRY(rma::read_item_stock(conn, *catalog_id));
        // Without a catalog row the flag keeps its old value, so a later move tries the release
        // again.
        if (!item) return t.hold_released;
        ZTRY(rma::release_from_hold(
            conn, ctx, *item, t.qty,
            fmt::format("{} {} ({})", rma_outcome_release_label(in_force), t.rma_code, next)));
        // The flag becomes 1 even when the hold had fewer units than t.qty, since
        // release_from_hold takes what is there instead of refusing.
        return 1;
    }
    // With item rows the ticket type is not consulted. Being resolved without an outcome leaves
    // the hold alone; closing, or an outcome in force, releases it.
    if (!closing && in_force.empty()) return t.hold_released;
    for (const RmaTicketItem& row : items) {
        if (!is_defective_row(row) || !(row.qty > kZeroQtyEpsilon)) continue;
        auto id = ZTRY(resolve_catalog_item_id(conn, row.catalog_item_id, row.sku, row.item_name));
        if (!id) continue;
        // Stock is read afresh for each row because two rows may name the same item: with 5 held
        // and rows of 2 and 3, the second row must start from 3.
        auto item = ZTRY(rma::read_item_stock(conn, *id));
        if (!item) continue;
        ZTRY(rma::release_from_hold(conn, ctx, *item, row.qty,
                                    fmt::format("Đóng phiếu trả hàng lỗi nhiều mã {}", t.rma_code)));
    }
    return 1;
}

// Resolution step B: the vendor's replacement enters sellable stock. Once
// per ticket, told by the ticket's own replacement movement: the stored
// outcome can be changed by a later move and would let the same
// replacement in again.
Status take_in_vendor_replacement(Connection& conn, const RmaTicket& t,
                                  const std::vector<RmaTicketItem>& items,
                                  std::optional<std::int64_t> catalog_id,
                                  const rma::MovementContext& ctx) {
    if (ZTRY(rma::vendor_replacement_applied(conn, t.rma_code))) return {};
    if (items.empty()) {
        if (!catalog_id || !(t.qty > kZeroQtyEpsilon)) return {};
        auto item = ZTRY(rma::read_item_stock(conn, *catalog_id));
        if (!item) return {};
        // The note is more than a label: vendor_replacement_applied finds the movement by this
        // exact text.
        return rma::put_into_stock(conn, ctx, *item, t.qty, rma::vendor_replacement_note(t.rma_code));
    }
    // The applied check stands before the loop and not inside it, because the first row's movement
    // already makes it true and would shut out the remaining rows.
    for (const RmaTicketItem& row : items) {
        if (!is_defective_row(row) || !(row.qty > kZeroQtyEpsilon)) continue;
        auto id = ZTRY(resolve_catalog_item_id(conn, row.catalog_item_id, row.sku, row.item_name));
        if (!id) continue;
        auto item = ZTRY(rma::read_item_stock(conn, *id));
        if (!item) continue;
        ZTRY(rma::put_into_stock(conn, ctx, *item, row.qty,
                                 rma::vendor_replacement_rows_note(t.rma_code)));
    }
    return {};
}

// A blank addition gives back the old note untouched, outer blanks included. Otherwise both parts
// are trimmed and joined by a line break: "a" and " b " become "a", then "b" on the next line.
std::string merged_note(std::string_view old_note, std::string_view addition) {
    std::string add = trim_text(addition);
    std::string old = trim_text(old_note);
    if (add.empty()) return std::string(old_note);
    if (old.empty()) return add;
    return fmt::format("{}\n{}", old, add);
}

}  // namespace

std::optional<std::string> normalized_rma_status(std::string_view text) {
    return one_of(text, kStatuses);
}

std::optional<std::string> normalized_rma_outcome(std::string_view text) {
    return one_of(text, kOutcomes);
}

std::string_view rma_outcome_release_label(std::string_view outcome) {
    if (outcome == kRmaVendorReplace) return "Đổi mới từ NCC — hoàn tất kho cách ly BH";
    if (outcome == kRmaVendorApCredit) return "Ghi nhận bù trừ công nợ NCC (AP Credit)";
    if (outcome == kRmaScrapWriteoff) return "Xuất hủy phế phẩm / thanh lý không sửa được";
    return "Trả máy bảo hành sau sửa chữa / hoàn tất phiếu";
}

namespace {

// The refusals that need no database: the role, the status and the outcome.
struct AdvanceChecks {
    bool technical = false;
    bool accounting = false;
    std::string next;
    // Empty when the request named no outcome or a blank one; the outcome stored on the ticket
    // then stays in force.
    std::optional<std::string> given_outcome;
};

// Runs in both entry points: before the lock, so that a bad request never waits for the database,
// and again inside the transaction for callers that enter there.
Result<AdvanceChecks> check_advance_request(const Actor& actor, const RmaAdvanceRequest& request) {
    AdvanceChecks c;
    const InventoryPermissions perms = inventory_permissions_for_role(actor.role);
    c.technical = perms.can_create_rma;
    c.accounting = perms.can_record_einvoices;
    // Either right is enough at this point. What the accounting right alone may do depends on the
    // ticket's type and status, which are known only after loading.
    if (!c.technical && !c.accounting) return fail(kAdvanceRmaNotAllowedMessage);

    auto next_status = normalized_rma_status(request.next_status);
    if (!next_status)
        return fail(fmt::format("Trạng thái RMA không hợp lệ: {}",
                                ascii_lower(trim_text(request.next_status))));
    c.next = *next_status;
    if (request.closure_outcome) {
        std::string text = ascii_lower(trim_text(*request.closure_outcome));
        if (!text.empty()) {
            if (!normalized_rma_outcome(text))
                return fail(fmt::format("Kết quả đóng phiếu RMA không hợp lệ: {}", text));
            c.given_outcome = std::move(text);
        }
    }
    return c;
}

}  // namespace

Result<RmaTicket> advance_rma_ticket(const db::SharedDatabase& shared, const Actor& actor,
                                     const RmaAdvanceRequest& request) {
    // Only a refusal matters here; the checked values are worked out again inside the transaction.
    ZTRY(check_advance_request(actor, request));
    auto db = ZTRY(db::lock_database(shared));
    Connection& conn = *db;
    // An immediate transaction takes SQLite's write lock before the ticket is read, so no other
    // writer can change the ticket or the stock between the read and the update.
    auto tx = ZTRY(db::Transaction::immediate(conn));
    RmaTicket stored = ZTRY(advance_rma_ticket_in_tx(conn, actor, request));
    ZTRY(tx.commit());
    return stored;
}

Result<RmaTicket> advance_rma_ticket_in_tx(Connection& conn, const Actor& actor,
                                           const RmaAdvanceRequest& request) {
    const AdvanceChecks checks = ZTRY(check_advance_request(actor, request));
    const bool technical = checks.technical;
    const bool accounting = checks.accounting;
    const std::string& next = checks.next;
    const std::optional<std::string>& given_outcome = checks.given_outcome;
    // Stock, hold and ticket are written in steps that rely on the caller's
    // rollback when a later one is refused.
    if (!conn.in_transaction())
        return fail("Lỗi nội bộ: cập nhật tiến độ phiếu RMA phải chạy trong một giao dịch ghi");

    auto loaded = rma::load_ticket(conn, request.rma_id);
    if (!loaded) {
        // A missing row arrives as an error and gets its own message; other database errors are
        // passed on as they are.
        if (db::is_no_rows_error(loaded.error()))
            return fail(fmt::format("Không tìm thấy phiếu RMA (ID #{})", request.rma_id));
        return std::unexpected(std::move(loaded).error());
    }
    // Kept constant as the picture before the move: the guards, the amount comparison and the
    // reversal all need the stored values.
    const RmaTicket t = std::move(*loaded);
    const std::string type = ascii_lower(trim_text(t.ticket_type));
    const std::string current = ascii_lower(trim_text(t.status));
    const std::string stored_outcome = ascii_lower(trim_text(t.closure_outcome));

    // The accounting right alone adjusts amounts and notes on the tickets
    // that carry a credit note; stage and outcome belong to the warehouse.
    if (!technical) {
        if (type != kRmaSalesReturnGood && type != kRmaSalesReturnDefective &&
            type != kRmaReturnToVendor)
            return fail(kAdvanceRmaNotAllowedMessage);
        // Sending the current status back is how an accountant edits: on a "received" return,
        // "received" with a new amount passes, while "closed" is refused.
        if (next != current || (given_outcome && *given_outcome != stored_outcome))
            return fail(kRmaTechnicalStatusOnlyMessage);
    }

    // Staying in a final status is refused too, so even a note can no longer be added to a closed
    // ticket.
    if (current == "closed" || current == "cancelled")
        return fail(fmt::format(
            "Phiếu RMA {} đã kết thúc ({}) — không thể mở lại hoặc thay đổi trạng thái.", t.rma_code,
            t.status));
    const std::string in_force = given_outcome.value_or(stored_outcome);
    const bool has_supplier = t.supplier_id.has_value() || t.vendor_supplier_id.has_value();
    // A ticket already at the vendor may name sent_vendor again, which lets its amount or note
    // change without a new hand-over.
    if (next == "sent_vendor" && current != "sent_vendor")
        return fail(fmt::format(
            "Phiếu RMA {} phải chuyển sang 'sent_vendor' qua luồng Gửi hãng bảo hành để giải phóng "
            "kho cách ly BH đúng quy trình.",
            t.rma_code));
    // An RTV is not a claim type, so it can still be cancelled from sent_vendor, the status it is
    // created with.
    if (next == "cancelled" && current == "sent_vendor" && rma::is_rma_claim_type(type))
        return fail(fmt::format(
            "Phiếu RMA {} đã gửi hãng bảo hành (sent_vendor) — không thể hủy trực tiếp; vui lòng "
            "chốt bằng 1 trong 4 kết quả xử lý từ hãng.",
            t.rma_code));
    // A cancellation empties the outcome, so a supplier removed since the
    // outcome was recorded must not keep the ticket from being cancelled.
    if (next != "cancelled" && in_force == kRmaVendorApCredit && !has_supplier)
        return fail(fmt::format(
            "Không thể ghi nhận cấn trừ công nợ NCC (vendor_ap_credit) cho RMA {} vì chưa gắn Nhà "
            "cung cấp.",
            t.rma_code));
    if (request.amount && next != "cancelled" && !accounting &&
        !(technical && in_force == kRmaVendorApCredit))
        return fail(kRmaAmountNotAllowedMessage);

    const std::vector<RmaTicketItem> items = ZTRY(read_ticket_items(conn, t.id));
    const rma::Stamps stamps = rma::take_stamps();
    const auto catalog_id = ZTRY(resolve_catalog_item_id(conn, t.catalog_item_id, t.sku, t.item_name));
    const rma::MovementContext ctx{t.rma_code, actor.email, stamps};

    const bool resolving = next == "resolved" || next == "closed";
    // Starts from the stored text, so a move to received or inspecting keeps the recorded outcome
    // and does not store one given with that request.
    std::string closure = t.closure_outcome;
    if (resolving) {
        if (!in_force.empty()) closure = in_force;
    } else if (next == "cancelled") {
        closure.clear();
    } else if (next == "sent_vendor" && in_force == kRmaVendorApCredit) {
        closure = in_force;  // the vendor's credit is known before the ticket closes
    }

    std::int64_t credit = t.credit_note_amount;
    std::int64_t ap_credit = t.vendor_ap_credit_amount;
    const bool has_amount = request.amount.has_value();
    // A negative amount becomes 0, while a missing one leaves the stored figures; has_amount keeps
    // these two cases apart.
    const std::int64_t amount = has_amount ? std::max<std::int64_t>(*request.amount, 0) : 0;
    const bool credit_type = type == kRmaSalesReturnGood || type == kRmaSalesReturnDefective ||
                             type == kRmaReturnToVendor;
    if (next == "cancelled") {
        // Amounts stay as they were: the cancelled ticket still shows them.
    } else if (ascii_lower(trim_text(closure)) == kRmaVendorApCredit) {
        // For an RTV the credit note and the vendor's credit are one figure: an amount of 500 sets
        // both, and without an amount the AP credit takes over the stored credit note. Other types
        // change the AP credit alone.
        if (type == kRmaReturnToVendor) {
            if (has_amount) credit = amount;
            ap_credit = credit;
        } else if (has_amount) {
            ap_credit = amount;
        }
    } else if (next == "sent_vendor" && has_supplier &&
               (type == kRmaWarrantyRepair || type == kRmaHotSwap)) {
        // A repair or hot swap at the vendor can have its AP credit set before any outcome is
        // known, provided a supplier is linked.
        if (has_amount) ap_credit = amount;
    } else if (has_amount && credit_type) {
        credit = amount;
        if (type == kRmaReturnToVendor) ap_credit = credit;
    }
    // Only a new amount is judged: a ticket stored before the bound still
    // moves on with the amount it has.
    if (has_amount && ap_credit > 0 && ap_credit != t.vendor_ap_credit_amount)
        ZTRY(rma::bound_vendor_credit(conn, ap_credit, t.rma_code, catalog_id, t.qty, items));

    // Moves that neither resolve nor cancel write this value back unchanged.
    std::int64_t hold_released = t.hold_released;
    if (resolving) {
        // Both steps may run again when a resolved ticket is closed. The flag guards the release,
        // and the replacement's own movement guards the intake.
        hold_released = ZTRY(
            release_hold_at_resolution(conn, t, type, items, catalog_id, next, in_force, ctx));
        if (in_force == kRmaVendorReplace)
            ZTRY(take_in_vendor_replacement(conn, t, items, catalog_id, ctx));
    } else if (next == "cancelled") {
        // Runs before the ticket row is updated; if it refuses, the ticket keeps its old status.
        hold_released = ZTRY(reverse_rma_ticket_for_cancel(conn, t, items, catalog_id, ctx));
    }

    const std::string note = merged_note(t.note, request.note);
    ZTRY(conn.execute(kFinalUpdateSql, next, credit, ap_credit, note, hold_released, closure,
                      stamps.utc, t.id));
    return rma::load_ticket(conn, t.id);
}

}  // namespace zarem::b2b
