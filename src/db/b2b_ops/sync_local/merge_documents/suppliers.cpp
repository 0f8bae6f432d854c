// Group 1 of the document merge: the pulled suppliers, each tied to a local
// supplier by cloud id or by its partner keys, so that a supplier entered on
// two machines before either synchronised becomes one row; then the
// catalog's preferred suppliers from the pulled catalog.
#include <algorithm>
#include <string>

#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_context.h"
#include "db/b2b_ops/sync_local/set_aside.h"
#include "utils/text.h"

namespace zarem::db {

namespace {

// build_supplier_index reads these columns by position, 0 to 7, so the list and its reads have to
// change together.
constexpr std::string_view kIndexSql =
    "SELECT id, cloud_id, name, company_name, tax_code, phone, email, updated_at FROM suppliers ORDER BY id ASC";
// Taken when the pulled supplier has a creation time: ?15 is created_at and ?16 updated_at,
// whereas in the shorter insert ?15 is already updated_at.
constexpr std::string_view kInsertWithCreatedSql =
    "INSERT INTO suppliers (cloud_id, name, company_name, tax_code, phone, email, address, payment_terms, "
    "brands_note, note, bank_bin, bank_account_no, bank_account_holder, default_vat_percent, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)";
// With created_at left out of the column list, a new row gets the column's default instead of an
// empty string.
constexpr std::string_view kInsertSql =
    "INSERT INTO suppliers (cloud_id, name, company_name, tax_code, phone, email, address, payment_terms, "
    "brands_note, note, bank_bin, bank_account_no, bank_account_holder, default_vat_percent, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
// A null ?1 keeps the link the row has; a pulled key replaces it.
constexpr std::string_view kUpdateSql =
    "UPDATE suppliers SET cloud_id = COALESCE(?1, cloud_id), name = ?2, company_name = ?3, tax_code = ?4, "
    "phone = ?5, email = ?6, address = ?7, payment_terms = ?8, brands_note = ?9, note = ?10, bank_bin = ?11, "
    "bank_account_no = ?12, bank_account_holder = ?13, default_vat_percent = ?14, updated_at = ?15 WHERE id = ?16";
// COALESCE has its arguments the other way round from the update: the row's own link wins and the
// pulled key only fills a null one.
constexpr std::string_view kFillCloudIdSql = "UPDATE suppliers SET cloud_id = COALESCE(cloud_id, ?1) WHERE id = ?2";
// The key is compared as bound, so it has to arrive trimmed and in lower case: " AB-1 " in the
// catalog is met by "ab-1", not by "AB-1".
constexpr std::string_view kPreferredSupplierSql =
    "UPDATE catalog_items SET preferred_supplier_id = ?1 WHERE LOWER(TRIM(sku)) = ?2";

// ?1..?14 of the insert and the update.
struct SupplierValues {
    std::optional<std::int64_t> cloud_key;
    std::string name, company_name, tax_code, phone, email, address, payment_terms, brands_note, note, bank_bin,
        bank_account_no, bank_account_holder;
    std::int64_t vat_percent = 0;
};

// Gives the values as they are stored: text trimmed, the VAT rate forced into 0 to 100, so 120
// becomes 100 and -5 becomes 0.
SupplierValues values_of(const Supplier& s) {
    SupplierValues v;
    v.cloud_key = pulled_cloud_key(s.cloud_id, s.id);
    v.name = trim_text(s.name);
    v.company_name = trim_text(s.company_name);
    v.tax_code = trim_text(s.tax_code);
    v.phone = trim_text(s.phone);
    v.email = trim_text(s.email);
    v.address = trim_text(s.address);
    v.payment_terms = trim_text(s.payment_terms);
    v.brands_note = trim_text(s.brands_note);
    v.note = trim_text(s.note);
    v.bank_bin = trim_text(s.bank_bin);
    v.bank_account_no = trim_text(s.bank_account_no);
    v.bank_account_holder = trim_text(s.bank_account_holder);
    v.vat_percent = std::clamp<std::int64_t>(s.default_vat_percent, 0, 100);
    return v;
}

// Binds by position, so the argument order must stay that of the column lists in both inserts and
// the update. The callers go on from ?15.
Status bind_values(Statement& st, const SupplierValues& v) {
    return st.bind_all(v.cloud_key, v.name, v.company_name, v.tax_code, v.phone, v.email, v.address,
                       v.payment_terms, v.brands_note, v.note, v.bank_bin, v.bank_account_no,
                       v.bank_account_holder, v.vat_percent);
}

// Enters the stored rows through the same function that the merge calls after its own writes, so
// both kinds of row are matched alike.
Result<PartnerMatchIndex> build_supplier_index(Connection& db) {
    PartnerMatchIndex index;
    auto st = ZTRY(db.prepare(kIndexSql));
    while (ZTRY(st.step())) {
        index_partner_row_for_matching(index, ZTRY(st.get_i64(0)), ZTRY(st.get_opt_i64(1)), ZTRY(st.get_text(2)),
                                       ZTRY(st.get_text(3)), ZTRY(st.get_text(4)), ZTRY(st.get_text(5)),
                                       ZTRY(st.get_text(6)), ZTRY(st.get_text(7)));
    }
    return index;
}

}  // namespace

Status merge_pulled_suppliers(DocumentMergeContext& ctx) {
    Connection& db = ctx.db;
    PartnerMatchIndex index = ZTRY(build_supplier_index(db));
    IdMap& supplier_by_cloud_id = ctx.tables.supplier_by_cloud_id;
    // Starts as a copy of the local links, so suppliers that are linked but absent from this pull
    // can still be translated. Later changes to the index do not reach it, which is why the loop
    // adds each placed supplier itself.
    supplier_by_cloud_id = index.by_cloud_id;

    auto insert_with_created = ZTRY(db.prepare(kInsertWithCreatedSql));
    auto insert = ZTRY(db.prepare(kInsertSql));
    auto update = ZTRY(db.prepare(kUpdateSql));
    auto fill_cloud_id = ZTRY(db.prepare(kFillCloudIdSql));

    for (const Supplier& s : ctx.pulled.suppliers) {
        const SupplierValues v = values_of(s);
        // A supplier with neither name is passed over without being counted, set aside or mapped.
        if (v.name.empty() && v.company_name.empty()) continue;
        const std::string pulled_updated_at = trim_text(s.updated_at);
        // The index already holds the suppliers written earlier in this loop, so a second pulled
        // row for the same partner can find the row the first one made.
        std::optional<std::int64_t> found =
            find_partner_match(index, v.cloud_key, s.name, s.company_name, s.tax_code, s.phone, s.email);
        std::int64_t local_id = 0;
        // A supplier this file cannot take is rolled back alone. The index
        // changes only after a write succeeded, so one set aside left it as
        // it was.
        const bool placed = ZTRY(write_or_set_aside(
            db, ctx.set_aside, pulled_table_label("suppliers"),
            set_aside_code(v.name.empty() ? v.company_name : v.name, v.cloud_key), [&]() -> Status {
                if (!found) {
                    const std::string created_at = trim_text(s.created_at);
                    Statement& st = created_at.empty() ? insert : insert_with_created;
                    // The statements are prepared once and shared by all turns of the loop. SQLite
                    // refuses new bindings on a statement that has been stepped and not reset.
                    st.reset();
                    ZTRY(bind_values(st, v));
                    if (created_at.empty()) {
                        ZTRY(st.bind(15, pulled_updated_at));
                    } else {
                        ZTRY(st.bind(15, created_at));
                        ZTRY(st.bind(16, pulled_updated_at));
                    }
                    ZTRY(st.run());
                    // Read straight after the insert, before another insert on this connection can
                    // change it.
                    local_id = db.last_insert_rowid();
                    index_partner_row_for_matching(index, local_id, v.cloud_key, s.name, s.company_name,
                                                   s.tax_code, s.phone, s.email, pulled_updated_at);
                } else {
                    local_id = *found;
                    // A copy, because the link and edit time from before the write are still
                    // needed after the row has been updated.
                    const PartnerMatch local = index.rows[local_id];
                    if (ZTRY(pulled_row_may_replace(db, "suppliers", local_id))) {
                        // A pulled row without an edit time leaves the local time standing instead
                        // of blanking it.
                        const std::string written = pulled_updated_at.empty() ? local.updated_at : pulled_updated_at;
                        update.reset();
                        ZTRY(bind_values(update, v));
                        ZTRY(update.bind(15, written));
                        ZTRY(update.bind(16, local_id));
                        ZTRY(update.run());
                        // A pulled key replaces the row's link; the link it had is
                        // no longer this row's.
                        if (v.cloud_key && local.cloud_id && *local.cloud_id != *v.cloud_key) {
                            const auto old = index.by_cloud_id.find(*local.cloud_id);
                            // The entry goes only if it still points at this row. With row 7
                            // moving from cloud id 40 to 52, 40 is removed if it leads to 7, but
                            // stays if another row has taken it over.
                            if (old != index.by_cloud_id.end() && old->second == local_id) index.by_cloud_id.erase(old);
                        }
                        index_partner_row_for_matching(index, local_id, v.cloud_key, s.name, s.company_name, s.tax_code,
                                                       s.phone, s.email, written);
                    } else if (v.cloud_key) {
                        // The local fields are kept, yet the row still gets its link, so that the
                        // next pull can find it by cloud id.
                        fill_cloud_id.reset();
                        ZTRY(fill_cloud_id.bind_all(*v.cloud_key, local_id));
                        ZTRY(fill_cloud_id.run());
                        PartnerMatch& row = index.rows[local_id];
                        if (!row.cloud_id) row.cloud_id = v.cloud_key;
                        // Mirrors the COALESCE in memory: an existing link stays, and a cloud id
                        // already indexed to another row is not redirected.
                        index.by_cloud_id.try_emplace(*v.cloud_key, local_id);
                    }
                }
                return {};
            }));
        if (!placed) continue;
        // References may use either number, so both lead to the same local row. With id 12, cloud
        // id 30 and local row 5, the map gets 12 to 5 and 30 to 5.
        if (s.id >= 1) supplier_by_cloud_id[s.id] = local_id;
        if (s.cloud_id) supplier_by_cloud_id[*s.cloud_id] = local_id;
        ++ctx.processed;
    }

    // For a restricted run the suppliers are merged, but the catalog's preferred suppliers stay as
    // they are.
    if (ctx.restrict_to_sales) return {};
    auto preferred = ZTRY(db.prepare(kPreferredSupplierSql));
    for (const auto& [sku_key, cloud_supplier_id] : ctx.pulled.preferred_supplier_by_sku) {
        const auto local = translate(supplier_by_cloud_id, cloud_supplier_id);
        // An unknown cloud supplier leaves the item's present preference alone instead of clearing
        // it.
        if (!local || sku_key.empty()) continue;
        preferred.reset();
        ZTRY(preferred.bind_all(*local, sku_key));
        ZTRY(preferred.run());
    }
    return {};
}

}  // namespace zarem::db
