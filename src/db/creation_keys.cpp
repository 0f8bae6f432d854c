/*
 * Reads, makes and compares the keys that tie a local document to the cloud row its own creation
 * request produced. A stored column becomes a CreationKey in creation_key_in, judge_creation
 * weighs that against the key on a cloud row, and pulled_row_is_another turns the verdict into yes
 * or no. Only ensure_creation_key writes here. The functions that take a SharedDatabase lock the
 * connection themselves.
 */
#include "db/creation_keys.h"

#include <string_view>

#include <fmt/format.h>

#include "utils/text.h"

namespace zarem::db {

namespace {

// The name is formatted into the SQL text because a table name cannot be a bound parameter; it
// comes from this fixed set, not from input. A new kind needs its own case, since a value without
// one ends at sales_orders.
std::string_view table_of(KeyedDocument kind) {
    switch (kind) {
        case KeyedDocument::SalesOrder: return "sales_orders";
        case KeyedDocument::Quote: return "quotes";
        case KeyedDocument::PurchaseOrder: return "purchase_orders";
        case KeyedDocument::DeliveryNote: return "delivery_notes";
        case KeyedDocument::RmaTicket: return "rma_tickets";
        case KeyedDocument::GoodsReceipt: return "goods_receipts";
    }
    return "sales_orders";
}

}  // namespace

// NULL and the empty text are different answers: NULL leaves NeverSent, '' gives MadeBefore, and a
// text such as 'ab12' gives Given.
CreationKey creation_key_in(const Statement& st, int column) {
    CreationKey k;
    if (st.is_null(column)) return k;
    auto text = st.get_text(column);
    k.key = text ? *text : std::string();
    k.state = k.key.empty() ? CreationKey::State::MadeBefore : CreationKey::State::Given;
    return k;
}

// A missing, empty or blank row key counts as no key. With a local key "a1", a row key " a1 " is
// this document, while "b2" or no key is another one.
CreationVerdict judge_creation(const CreationKey& local, const std::optional<std::string>& row_key) {
    const std::string row = row_key ? trim_text(*row_key) : std::string();
    switch (local.state) {
        case CreationKey::State::Given:
            return !row.empty() && row == local.key ? CreationVerdict::ThisDocument : CreationVerdict::AnotherDocument;
        case CreationKey::State::MadeBefore:
            return row.empty() ? CreationVerdict::JudgeTheOldWay : CreationVerdict::AnotherDocument;
        case CreationKey::State::NeverSent: break;
    }
    // Nothing of it ever left this installation: the row is someone else's.
    return CreationVerdict::AnotherDocument;
}

bool pulled_row_is_another(const CreationKey& local, const std::optional<std::string>& row_key,
                           bool differs_the_old_way) {
    switch (judge_creation(local, row_key)) {
        case CreationVerdict::ThisDocument: return false;
        case CreationVerdict::AnotherDocument: return true;
        case CreationVerdict::JudgeTheOldWay: break;
    }
    return differs_the_old_way;
}

Result<std::unordered_map<std::int64_t, CreationKey>> unlinked_creation_keys_on(Connection& conn,
                                                                                KeyedDocument kind) {
    auto st = ZTRY(conn.prepare(
        fmt::format("SELECT id, creation_key FROM {} WHERE cloud_id IS NULL", table_of(kind))));
    std::unordered_map<std::int64_t, CreationKey> out;
    while (ZTRY(st.step())) out.emplace(ZTRY(st.get_i64(0)), creation_key_in(st, 1));
    return out;
}

// Takes the connection lock, which is not recursive: code already holding the guard calls
// unlinked_creation_keys_on instead.
Result<std::unordered_map<std::int64_t, CreationKey>> unlinked_creation_keys(const SharedDatabase& shared,
                                                                             KeyedDocument kind) {
    auto db = ZTRY(lock_database(shared));
    return unlinked_creation_keys_on(*db, kind);
}

Result<CreationKey> creation_key_of(const SharedDatabase& shared, KeyedDocument kind, std::int64_t local_id) {
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(fmt::format("SELECT creation_key FROM {} WHERE id = ?1", table_of(kind))));
    ZTRY(st.bind(1, local_id));
    if (!ZTRY(st.step())) return CreationKey{};
    return creation_key_in(st, 0);
}

// Repeated calls return the same key, because the UPDATE touches only a row whose key is NULL or
// empty.
Result<std::string> ensure_creation_key(const SharedDatabase& shared, KeyedDocument kind, std::int64_t local_id) {
    auto db = ZTRY(lock_database(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    // 128 random bits from SQLite's own generator, as 32 hex digits.
    ZTRY(db->execute(fmt::format("UPDATE {} SET creation_key = lower(hex(randomblob(16))) "
                                 "WHERE id = ?1 AND COALESCE(creation_key, '') = ''",
                                 table_of(kind)),
                     local_id));
    // The key is made inside SQLite, so it is read back; the same read serves a row that already
    // had one.
    const std::optional<std::string> key =
        ZTRY(db->query_text(fmt::format("SELECT creation_key FROM {} WHERE id = ?1", table_of(kind)), local_id));
    // An unknown id updates nothing and finds no key here, so the call leaves before the commit.
    if (!key || key->empty()) return fail(fmt::format("Không tìm thấy chứng từ cục bộ id={}.", local_id));
    ZTRY(tx.commit());
    return *key;
}

}  // namespace zarem::db
