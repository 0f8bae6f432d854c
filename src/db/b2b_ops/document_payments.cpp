#include "db/b2b_ops/document_payments.h"

#include "db/b2b_ops/note_markers.h"

#include "db/b2b_ops/ap_transaction_writes.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/paid_amounts.h"
#include "db/b2b_ops/settlement.h"
#include "db/business_records.h"
#include "db/row_reads.h"
#include "models/codes.h"
#include "models/money.h"
#include "models/permissions.h"
#include "utils/clock.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/timestamps.h"
#include "utils/voucher_number.h"

namespace zarem::b2b {
namespace {

using db::Connection;

constexpr std::string_view kSalesOrderForPaymentSql =
    "SELECT so_code, customer_id, customer_name, status, total_amount, paid_amount "
    "FROM sales_orders WHERE id = ?1";
constexpr std::string_view kPurchaseOrderForPaymentSql =
    "SELECT po_code, supplier_id, supplier_name, status, total_amount, ap_paid_amount "
    "FROM purchase_orders WHERE id = ?1";
constexpr std::string_view kSoCreditNotesSql =
    "SELECT COALESCE(SUM(credit_note_amount), 0) FROM rma_tickets WHERE so_id = ?1 "
    "AND status <> 'cancelled' AND ticket_type IN ('sales_return_good', 'sales_return_defective')";
constexpr std::string_view kInsertPaymentSql =
    "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, "
    "partner_name, amount, payment_date, method, bank_ref, note, confirmed_by, event_id, "
    "created_at, updated_at, status, void_reason, voided_by, voided_at, synced) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 'posted', '', '', "
    "'', 0)";
constexpr std::string_view kWritePoPaidSql =
    "UPDATE purchase_orders SET ap_paid_amount = ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kVoidPaymentSql =
    "UPDATE payment_records SET status = 'voided', void_reason = ?1, voided_by = ?2, "
    "voided_at = ?3, updated_at = ?3, synced = 0 WHERE id = ?4";
constexpr std::string_view kAllocationRefsOfPaymentSql =
    "SELECT ref_type, ref_id FROM payment_allocations WHERE payment_id = ?1 ORDER BY id ASC";
constexpr std::string_view kPurchaseOrderNoteSql = "SELECT note FROM purchase_orders WHERE id = ?1";
constexpr std::string_view kWritePoAfterVoidSql =
    "UPDATE purchase_orders SET ap_paid_amount = ?1, note = ?2, updated_at = ?3 WHERE id = ?4";

const std::string& payment_by_id_sql() {
    static const std::string s = std::string("SELECT ") + std::string(db::kPaymentRecordColumns) +
                                 " FROM payment_records WHERE id = ?1";
    return s;
}

const std::string& allocations_of_payment_sql() {
    static const std::string s = std::string("SELECT ") +
                                 std::string(db::kPaymentAllocationColumns) +
                                 " FROM payment_allocations WHERE payment_id = ?1 ORDER BY id ASC";
    return s;
}

// The vouchers of one order: its own reference or an allocation on it; a
// voucher reaching it through allocations shows the order's code and only
// its share. ?1 is the reference type, ?2 the order id. `code_sql` reads the
// order's code.
std::string payments_for_document_sql(std::string_view code_sql) {
    const std::string on_this =
        "FROM payment_allocations pa WHERE pa.payment_id = pr.id AND pa.ref_type = ?1 "
        "AND pa.ref_id = ?2";
    return "SELECT pr.id, pr.cloud_id, pr.direction, pr.ref_type, pr.ref_id, "
           "CASE WHEN EXISTS (SELECT 1 " + on_this + ") THEN COALESCE((" + std::string(code_sql) +
           "), pr.ref_code) ELSE pr.ref_code END, "
           "pr.partner_id, pr.partner_name, "
           "COALESCE((SELECT SUM(pa.allocated_amount) " + on_this + "), pr.amount), "
           "pr.payment_date, pr.method, pr.bank_ref, pr.note, pr.confirmed_by, pr.event_id, "
           "pr.created_at, pr.updated_at, pr.status, pr.void_reason, pr.voided_by, pr.voided_at, "
           "pr.expense_category "
           "FROM payment_records pr "
           // One indexed look-up per side: an OR with the EXISTS would read every payment.
           "WHERE pr.id IN (SELECT id FROM payment_records WHERE ref_type = ?1 AND ref_id = ?2 "
           "UNION SELECT payment_id FROM payment_allocations WHERE ref_type = ?1 AND ref_id = ?2) "
           "ORDER BY pr.id DESC";
}

const std::string& payments_for_sales_order_sql() {
    static const std::string s =
        payments_for_document_sql("SELECT so.so_code FROM sales_orders so WHERE so.id = ?2");
    return s;
}
const std::string& payments_for_purchase_order_sql() {
    static const std::string s =
        payments_for_document_sql("SELECT po.po_code FROM purchase_orders po WHERE po.id = ?2");
    return s;
}

std::string normalized(std::string_view text) { return ascii_lower(trim_text(text)); }

bool is_known_method(std::string_view method) {
    return method == "bank_transfer" || method == "cash" || method == "offset" ||
           method == "cn_offset";
}

// Recording money needs the finance "record" right, or the area's own
// receipt (sales order, customer) or AP-payment right; today all of them
// grant the same roles.
Status require_document_payment_permission(const Actor& actor, std::string_view direction) {
    bool allowed = finance_permissions_for_role(actor.role).can_record;
    if (direction == "ap")
        allowed = allowed || procurement_permissions_for_role(actor.role).can_record_ap;
    else
        allowed = allowed || quote_builder_permissions_for_role(actor.role).can_record_receipt ||
                  customer_permissions_for_role(actor.role).can_record_receipts;
    if (!allowed) return fail(kRecordVoucherNotAllowedMessage);
    return {};
}

// What is known before the lock is taken.
struct CheckedPayment {
    std::string direction;
    std::string ref_type;
    std::string payment_date;
    std::string method;
};

Result<CheckedPayment> check_payment_input(const DocumentPaymentInput& input) {
    if (input.amount < 1) return fail("Số tiền thanh toán phải lớn hơn 0");
    CheckedPayment c;
    c.direction = normalized(input.direction);
    c.ref_type = normalized(input.ref_type);
    const bool pair_ok =
        (c.direction == "ar" && c.ref_type == "so") || (c.direction == "ap" && c.ref_type == "po");
    if (!pair_ok)
        return fail("Loại chứng từ thanh toán không hợp lệ (chỉ hỗ trợ AR/SO hoặc AP/PO)");
    c.method = is_blank(input.method) ? std::string("bank_transfer") : normalized(input.method);
    if (!is_known_method(c.method))
        return fail(fmt::format(
            "Phương thức thanh toán không hợp lệ: {} (chỉ hỗ trợ bank_transfer, cash, offset, "
            "cn_offset)",
            c.method));
    c.payment_date = trim_text(input.payment_date);
    if (c.payment_date.empty()) {
        c.payment_date = today_date_text();
    } else if (!is_calendar_date_text(c.payment_date)) {
        // The cash book, the aging and the statements all read this day as
        // YYYY-MM-DD text; anything else would sort into the wrong period.
        return fail(fmt::format("Ngày chứng từ không hợp lệ: {}", c.payment_date));
    }
    return c;
}

// The document a payment is recorded against, as read inside the transaction.
struct PaidDocument {
    std::string code;
    std::optional<std::int64_t> partner_id;
    std::string partner_name;
};

Result<PaidDocument> check_sales_order(Connection& conn, std::int64_t so_id, std::int64_t amount) {
    auto st = ZTRY(conn.prepare(kSalesOrderForPaymentSql));
    ZTRY(st.bind(1, so_id));
    if (!ZTRY(st.step())) return fail(fmt::format("Không tìm thấy đơn hàng (SO ID #{})", so_id));
    PaidDocument doc{ZTRY(st.get_text(0)), ZTRY(st.get_opt_i64(1)), ZTRY(st.get_text(2))};
    const std::string status = ZTRY(st.get_text(3));
    const std::int64_t total = ZTRY(st.get_i64(4));
    st = db::Statement{};
    if (status == "cancelled")
        return fail(
            fmt::format("Không thể ghi nhận thu tiền cho đơn hàng {} đã hủy", doc.code));
    // The open balance comes from the vouchers themselves, by the same rule
    // the recomputation below writes, not from the stored paid_amount, which
    // a merged or pulled row may have left stale.
    const std::int64_t received = ZTRY(sum_so_ar_receipts(conn, so_id));
    const std::int64_t credits = ZTRY(conn.query_i64(kSoCreditNotesSql, so_id)).value_or(0);
    const std::int64_t remaining =
        sub_money_saturating(total, add_money_saturating(received, credits));
    if (amount > remaining)
        return fail(fmt::format(
            "Số tiền thu ({} đ) vượt quá số dư còn phải thu của đơn hàng {} ({} đ)", money_message_text(amount),
            doc.code, money_message_text(std::max<std::int64_t>(remaining, 0))));
    return doc;
}

Result<PaidDocument> check_purchase_order(Connection& conn, std::int64_t po_id,
                                          std::int64_t amount) {
    auto st = ZTRY(conn.prepare(kPurchaseOrderForPaymentSql));
    ZTRY(st.bind(1, po_id));
    if (!ZTRY(st.step()))
        return fail(fmt::format("Không tìm thấy đơn mua hàng (PO ID #{})", po_id));
    PaidDocument doc{ZTRY(st.get_text(0)), ZTRY(st.get_opt_i64(1)), ZTRY(st.get_text(2))};
    const std::string status = ZTRY(st.get_text(3));
    const std::int64_t total = ZTRY(st.get_i64(4));
    st = db::Statement{};
    if (status == "draft" || status == "cancelled")
        return fail(fmt::format(
            "Không thể ghi nhận thanh toán AP cho đơn mua hàng {} ở trạng thái '{}' (cần xác nhận "
            "đặt hàng trước)",
            doc.code, status));
    const std::int64_t paid = ZTRY(sum_po_ap_payments(conn, po_id));
    const std::int64_t remaining = sub_money_saturating(total, paid);
    if (amount > remaining)
        return fail(fmt::format(
            "Số tiền chi ({} đ) vượt quá công nợ còn lại của đơn mua hàng {} ({} đ)", money_message_text(amount),
            doc.code, money_message_text(std::max<std::int64_t>(remaining, 0))));
    return doc;
}

Result<PaymentRecord> read_payment(Connection& conn, std::int64_t id) {
    return db::query_row_payment_record(conn, payment_by_id_sql(), id);
}

// The trimmed old note and the line on a line of its own, or the line alone.
std::string note_with_line(std::string_view old_note, const std::string& line) {
    std::string old = trim_text(old_note);
    return old.empty() ? line : old + "\n" + line;
}

// Adds an order id to `ids` unless it is there already or is no order id.
void remember(std::vector<std::int64_t>& ids, std::int64_t id) {
    if (id >= 1 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// Positions in kPaymentRecordColumns of the texts the cash-book search reads.
constexpr int kRefCodeColumn = 5;
constexpr int kPartnerNameColumn = 7;
constexpr int kBankRefColumn = 11;
constexpr int kNoteColumn = 12;
constexpr int kConfirmedByColumn = 13;
constexpr int kVoidReasonColumn = 18;
constexpr int kVoidedByColumn = 19;

// A column's text as SQLite holds it for the current row (empty for NULL);
// valid until the statement steps again.
std::string_view column_text(const db::Statement& st, int column) {
    const unsigned char* text = sqlite3_column_text(st.raw(), column);
    if (!text) return {};
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(st.raw(), column))};
}

// The date bound of the cash book: its first ten characters, or all of it.
std::string date_bound(std::string_view text) {
    std::string t = trim_text(text);
    if (t.size() > 10) t.resize(10);
    return t;
}

// Big-endian so that comparing the numbers compares the bytes as memcmp does.
std::uint64_t prefix_word(std::string_view text, std::size_t from) {
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t at = from + k;
        w = (w << 8) | (at < text.size() ? static_cast<unsigned char>(text[at]) : 0u);
    }
    return w;
}

// Newest first: payment_date descending in SQLite's binary text order, then
// id descending, exactly what ORDER BY payment_date DESC, id DESC gives.
// SQLite sorting 100,000 whole rows cost more than reading them; here only
// small keys are sorted and each record is then moved once into its place.
void order_newest_first(std::vector<PaymentRecord>& rows) {
    struct Key {
        std::uint64_t head;  // the date's first 16 bytes, zero-padded
        std::uint64_t tail;
        std::string_view date;
        std::int64_t id;
        std::uint32_t at;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string_view date = rows[i].payment_date;
        keys.push_back({prefix_word(date, 0), prefix_word(date, 8), date, rows[i].id, static_cast<std::uint32_t>(i)});
    }
    auto before = [](const Key& a, const Key& b) {
        if (a.head != b.head) return a.head > b.head;
        if (a.tail != b.tail) return a.tail > b.tail;
        if (a.date.size() <= 16 && b.date.size() <= 16) {
            // Equal padded prefixes: the longer text only adds zero bytes,
            // and a text sorts after its own prefix.
            if (a.date.size() != b.date.size()) return a.date.size() > b.date.size();
        } else if (const int c = a.date.compare(b.date); c != 0) {
            return c > 0;
        }
        return a.id > b.id;
    };
    if (std::is_sorted(keys.begin(), keys.end(), before)) return;
    std::sort(keys.begin(), keys.end(), before);
    // from[k]: where the record that belongs at k is now. Each cycle of the
    // permutation is walked once, moving every record a single time.
    constexpr std::uint32_t kPlaced = UINT32_MAX;
    std::vector<std::uint32_t> from(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) from[k] = keys[k].at;
    keys = {};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (from[i] == kPlaced) continue;
        if (from[i] == i) {
            from[i] = kPlaced;
            continue;
        }
        PaymentRecord held = std::move(rows[i]);
        std::size_t j = i;
        while (from[j] != i) {
            const std::size_t k = from[j];
            rows[j] = std::move(rows[k]);
            from[j] = kPlaced;
            j = k;
        }
        rows[j] = std::move(held);
        from[j] = kPlaced;
    }
}

}  // namespace

Result<PaymentRecord> record_document_payment(const db::SharedDatabase& shared, const Actor& actor,
                                              const DocumentPaymentInput& input) {
    ZTRY(require_document_payment_permission(actor, normalized(input.direction)));
    ZTRY(check_payment_input(input));

    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    PaymentRecord record = ZTRY(record_document_payment_in_transaction(*db, actor, input));
    ZTRY(tx.commit());
    return record;
}

Result<PaymentRecord> record_document_payment_in_transaction(db::Connection& conn, const Actor& actor,
                                                             const DocumentPaymentInput& input) {
    ZTRY(require_document_payment_permission(actor, normalized(input.direction)));
    const CheckedPayment c = ZTRY(check_payment_input(input));

    const std::string updated_at = utc_now_rfc3339();
    const std::string created_at = now_local_datetime_text();
    const std::string event_id = new_event_id();

    const bool is_so = c.ref_type == "so";
    PaidDocument doc = is_so ? ZTRY(check_sales_order(conn, input.ref_id, input.amount))
                             : ZTRY(check_purchase_order(conn, input.ref_id, input.amount));

    ZTRY(conn.execute(kInsertPaymentSql, c.direction, c.ref_type, input.ref_id, doc.code,
                      doc.partner_id, doc.partner_name, input.amount, c.payment_date, c.method,
                      trim_text(input.bank_ref), trim_text(input.note),
                      trim_text(input.confirmed_by), event_id, created_at, updated_at));
    const std::int64_t payment_id = conn.last_insert_rowid();

    if (is_so) {
        ZTRY(recompute_sales_order_settlement(conn, input.ref_id, std::nullopt, updated_at));
    } else {
        const std::int64_t paid = ZTRY(sum_po_ap_payments(conn, input.ref_id));
        ZTRY(conn.execute(kWritePoPaidSql, paid, updated_at, input.ref_id));
    }

    return read_payment(conn, payment_id);
}

Status void_payment_record_local(const db::SharedDatabase& shared, const Actor& actor,
                                 std::int64_t payment_id, std::string_view reason) {
    if (!finance_permissions_for_role(actor.role).can_void_vouchers)
        return fail(kVoidVoucherNotAllowedMessage);
    if (trim_text(reason).empty()) return fail(kVoidReasonMissingMessage);

    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    Connection& conn = *db;

    auto found = read_payment(conn, payment_id);
    if (!found) {
        if (db::is_no_rows_error(found.error()))
            return fail(fmt::format("Không tìm thấy chứng từ thanh toán #{}", payment_id));
        return std::unexpected(std::move(found).error());
    }
    const PaymentRecord& payment = *found;
    if (is_voided_status(payment.status))
        return fail(fmt::format("Chứng từ thanh toán #{} đã được hủy (void) trước đó",
                                payment_voucher_number(payment_id, payment.cloud_id)));

    const std::string now = utc_now_rfc3339();
    const std::string actor_name = trimmed_or_default(actor.name, "system");
    const std::string reason_text = trim_text(reason);
    ZTRY(conn.execute(kVoidPaymentSql, reason_text, actor_name, now, payment_id));

    // Named as every installation and the server's own void line name it.
    const std::string note_line = voided_voucher_note_line(
        payment.direction, payment_voucher_number(payment_id, payment.cloud_id), payment.amount, actor_name, reason_text);

    // Every order the voucher paid: through its allocations, then its own
    // reference, each once and in the order first seen.
    std::vector<std::int64_t> sales_orders;
    std::vector<std::int64_t> purchase_orders;
    {
        auto st = ZTRY(conn.prepare(kAllocationRefsOfPaymentSql));
        ZTRY(st.bind(1, payment_id));
        while (ZTRY(st.step())) {
            const std::string type = ZTRY(st.get_text(0));
            const std::int64_t id = ZTRY(st.get_i64(1));
            if (type == "so") remember(sales_orders, id);
            if (type == "po") remember(purchase_orders, id);
        }
    }
    if (payment.ref_type == "so") remember(sales_orders, payment.ref_id);
    if (payment.ref_type == "po") remember(purchase_orders, payment.ref_id);

    // A sales order's note is read by Sales, who may read only the receipts
    // and refunds of their orders: the line of any other voucher (an expense
    // or a payment naming the order) stays out of it, as the server keeps it
    // out. A purchase order's readers read every voucher.
    const std::string direction = ascii_lower(trim_text(payment.direction));
    const bool sales_read_it = direction == "ar" || direction == "ar_refund";
    for (std::int64_t so_id : sales_orders)
        ZTRY(recompute_sales_order_settlement(
            conn, so_id, sales_read_it ? std::optional<std::string_view>(note_line) : std::nullopt, now));

    for (std::int64_t po_id : purchase_orders) {
        const std::int64_t paid = ZTRY(sum_po_ap_payments(conn, po_id));
        auto st = ZTRY(conn.prepare(kPurchaseOrderNoteSql));
        ZTRY(st.bind(1, po_id));
        if (!ZTRY(st.step())) continue;  // the order is gone: nothing to recompute
        const std::string note = st.text_or(0);
        st = db::Statement{};
        ZTRY(conn.execute(kWritePoAfterVoidSql, paid, note_with_line(note, note_line), now, po_id));
    }

    ZTRY(tx.commit());
    return {};
}

Result<std::optional<PaymentRecord>> find_payment_record(const db::SharedDatabase& shared, std::int64_t payment_id) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(payment_by_id_sql()));
    ZTRY(st.bind_all(payment_id));
    auto rows = ZTRY(db::collect_payment_record_rows(st, 1));
    if (rows.empty()) return std::optional<PaymentRecord>{};
    return std::optional<PaymentRecord>{std::move(rows.front())};
}

Result<std::vector<PaymentRecord>> list_payments_for_document(const db::SharedDatabase& shared,
                                                              std::string_view ref_type,
                                                              std::int64_t ref_id) {
    const std::string type = normalized(ref_type);
    const std::string* sql = nullptr;
    if (type == "so") sql = &payments_for_sales_order_sql();
    if (type == "po") sql = &payments_for_purchase_order_sql();

    auto db = ZTRY(db::lock_database(shared));
    if (!sql) return std::vector<PaymentRecord>{};
    auto st = ZTRY(db->prepare(*sql));
    ZTRY(st.bind_all(type, ref_id));
    return db::collect_payment_record_rows(st);
}

namespace {
// The filter's conditions as fixed fragments with their values bound, each
// numbered by its place among the values added so far; the search is not
// among them.
struct PaymentRecordWhere {
    std::string where;
    std::vector<std::string> values;
    Status bind(db::Statement& st) const {
        for (std::size_t i = 0; i < values.size(); ++i) ZTRY(st.bind(static_cast<int>(i + 1), values[i]));
        return {};
    }
};

PaymentRecordWhere payment_record_where(const PaymentRecordFilter& filter) {
    std::vector<std::string> conditions;
    PaymentRecordWhere out;
    std::vector<std::string>& values = out.values;
    auto next_param = [&](std::string value) {
        values.push_back(std::move(value));
        return fmt::format("?{}", values.size());
    };
    if (filter.direction && !is_blank(*filter.direction)) {
        const std::string p = next_param(trim_text(*filter.direction));
        conditions.push_back("LOWER(direction) = LOWER(" + p + ")");
    }
    if (filter.method && !is_blank(*filter.method)) {
        const std::string method = trim_text(*filter.method);
        if (equals_ignore_ascii_case(method, "offset")) {
            conditions.emplace_back("LOWER(COALESCE(method, '')) IN ('offset', 'cn_offset')");
        } else {
            const std::string p = next_param(method);
            conditions.push_back("LOWER(method) = LOWER(" + p + ")");
        }
    }
    if (!is_blank(filter.date_from)) {
        const std::string p = next_param(date_bound(filter.date_from));
        conditions.push_back("substr(payment_date, 1, 10) >= " + p);
    }
    if (!is_blank(filter.date_to)) {
        const std::string p = next_param(date_bound(filter.date_to));
        conditions.push_back("substr(payment_date, 1, 10) <= " + p);
    }
    for (std::size_t i = 0; i < conditions.size(); ++i)
        out.where += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    return out;
}
}  // namespace

Result<std::optional<PaymentRecordsGlance>> glance_payment_records_filtered(const db::SharedDatabase& shared,
                                                                            const PaymentRecordFilter& filter,
                                                                            std::size_t limit) {
    if (!is_blank(filter.search)) return std::optional<PaymentRecordsGlance>();
    const PaymentRecordWhere w = payment_record_where(filter);
    // The order of order_newest_first: the date's bytes, newest first, then
    // the id.
    const std::string sql = std::string("SELECT ") + std::string(db::kPaymentRecordColumns) + " FROM payment_records" +
                            w.where + " ORDER BY payment_date DESC, id DESC LIMIT ?" +
                            std::to_string(w.values.size() + 1);
    auto db = ZTRY(db::lock_database(shared));
    auto count_st = ZTRY(db->prepare("SELECT COUNT(*) FROM payment_records" + w.where));
    ZTRY(w.bind(count_st));
    const std::int64_t count = ZTRY(count_st.step()) ? count_st.i64_or(0, 0) : 0;
    auto st = ZTRY(db->prepare(sql));
    ZTRY(w.bind(st));
    ZTRY(st.bind(static_cast<int>(w.values.size() + 1), static_cast<std::int64_t>(limit)));
    PaymentRecordsGlance out;
    out.first = ZTRY(db::collect_payment_record_rows(st, limit));
    out.total = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
    return std::optional<PaymentRecordsGlance>(std::move(out));
}

Result<std::vector<PaymentRecord>> list_payment_records_filtered(const db::SharedDatabase& shared,
                                                                 const PaymentRecordFilter& filter) {
    const PaymentRecordWhere w = payment_record_where(filter);
    const std::string& where = w.where;
    const std::vector<std::string>& values = w.values;
    // Read newest id first, which SQLite gives by walking the table backwards
    // with no sort, and ordered by date here (order_newest_first): vouchers
    // mostly arrive in date order, so that order is then nearly always kept.
    const std::string sql = std::string("SELECT ") + std::string(db::kPaymentRecordColumns) +
                            " FROM payment_records" + where + " ORDER BY id DESC";

    auto db = ZTRY(db::lock_database(shared));
    auto bind_values = [&](db::Statement& st) -> Status {
        for (std::size_t i = 0; i < values.size(); ++i) ZTRY(st.bind(static_cast<int>(i + 1), values[i]));
        return {};
    };
    if (is_blank(filter.search)) {
        // Counting first sizes the list once: growing a list of 100,000
        // vouchers moved every record many times and cost more than the rows.
        auto count_st = ZTRY(db->prepare("SELECT COUNT(*) FROM payment_records" + where));
        ZTRY(bind_values(count_st));
        const std::int64_t count = ZTRY(count_st.step()) ? count_st.i64_or(0, 0) : 0;
        auto st = ZTRY(db->prepare(sql));
        ZTRY(bind_values(st));
        auto rows = ZTRY(db::collect_payment_record_rows(st, static_cast<std::size_t>(std::max<std::int64_t>(count, 0))));
        order_newest_first(rows);
        return rows;
    }
    auto st = ZTRY(db->prepare(sql));
    ZTRY(bind_values(st));

    // The search reads the seven texts straight from the row and builds the
    // record only for the rows it keeps: most rows of a large cash book fail
    // the search, and building all 22 fields of each was most of the cost.
    const PreparedSearchQuery query = prepare_search_query(filter.search);
    std::vector<PaymentRecord> rows;
    while (ZTRY(st.step())) {
        const std::string_view fields[] = {
            column_text(st, kRefCodeColumn),    column_text(st, kPartnerNameColumn),
            column_text(st, kBankRefColumn),    column_text(st, kNoteColumn),
            column_text(st, kConfirmedByColumn), column_text(st, kVoidReasonColumn),
            column_text(st, kVoidedByColumn)};
        if (!prepared_row_matches(prepare_search_row(fields), query)) continue;
        rows.push_back(ZTRY(db::map_payment_record_row(st)));
    }
    order_newest_first(rows);
    return rows;
}

Result<std::vector<PaymentAllocation>> list_payment_allocations_for_payment(
    const db::SharedDatabase& shared, std::int64_t payment_id) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(allocations_of_payment_sql()));
    ZTRY(st.bind(1, payment_id));
    return db::collect_payment_allocation_rows(st);
}

}  // namespace zarem::b2b
