// The master data of a merged file: pictures, tombstones, customers, catalog
// items, stock movements and suppliers. They fill the customer, catalog and
// supplier maps the document steps translate their references through.
#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "db/inventory_movements.h"
#include "db/b2b_ops/merge/merge_context.h"
#include "models/codes.h"
#include "utils/image_media.h"
#include "utils/text.h"

namespace zarem::db::merge {
namespace {

// ---- Pictures ----

constexpr std::string_view kLocalMediaHashesSql = "SELECT hash FROM media_assets";
// The blob is selected last, at index 4, and merge_file_media_assets reads these columns by
// position, so a change of order here must be made there too.
constexpr std::string_view kSourceMediaSql =
    "SELECT hash, mime, width, height, data FROM media_assets";
// Parameters 1 to 4 are bound together and the bytes separately as parameter 5. The caller already
// skips hashes it knows; OR IGNORE additionally lets a row that breaks a uniqueness rule drop out
// without failing the merge.
constexpr std::string_view kInsertMediaSql =
    "INSERT OR IGNORE INTO media_assets (hash, mime, width, height, data) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";

// Compares the type found in the bytes themselves with the declared one, after trimming and case
// folding. " IMAGE/JPG " becomes "image/jpg" and then "image/jpeg", so it matches JPEG bytes; PNG
// bytes under that label do not. Bytes of no recognised kind give an empty type and are refused
// even when the declared type is empty too.
bool is_program_picture(std::string_view mime, std::span<const unsigned char> bytes) {
    std::string declared = text_key(mime);
    if (declared == "image/jpg") declared = "image/jpeg";
    const std::string_view actual = sniff_image_mime(bytes);
    return !actual.empty() && actual == declared;
}

// ---- Tombstones ----

constexpr std::string_view kSourceTombstonesSql =
    "SELECT entity_type, entity_key, deleted_at FROM deleted_records";
// The later deletion time wins. A newer time from the file replaces the local one and sets synced
// back to 0; an equal or older one leaves both columns as they were. SQLite evaluates both CASE
// expressions against the row as it was before the update, so the order of the two assignments
// does not matter.
constexpr std::string_view kUpsertTombstoneSql =
    "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) "
    "VALUES (?1, ?2, ?3, 0) "
    "ON CONFLICT(entity_type, entity_key) DO UPDATE SET "
    "synced = CASE WHEN excluded.deleted_at > deleted_records.deleted_at "
    "THEN 0 ELSE deleted_records.synced END, "
    "deleted_at = CASE WHEN excluded.deleted_at > deleted_records.deleted_at "
    "THEN excluded.deleted_at ELSE deleted_records.deleted_at END";

// ---- Customers and suppliers ----

constexpr std::string_view kLocalCustomersSql =
    "SELECT id, tax_code, phone, name, company_name FROM customers ORDER BY id ASC";
// The columns stand in the same order as in the customer query because LocalPartyIndex::load reads
// either result by the same positions. The id order matters as well: the first row of a key is the
// one that is kept.
constexpr std::string_view kLocalSuppliersSql =
    "SELECT id, tax_code, phone, name, company_name FROM suppliers ORDER BY id ASC";

// For customers whose file row has a creation time. The parameter numbers follow the bind_all call
// in merge_file_customers; a new column has to be added there and in the variant below as well.
constexpr std::string_view kInsertCustomerSql =
    "INSERT INTO customers (name, company_name, tax_code, phone, email, address, note, "
    "owner_sales_id, owner_sales_name, credit_limit, payment_terms_days, extra_contacts, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";
// Without a creation time the table's default stamps the local time of the insert.
constexpr std::string_view kInsertCustomerNowSql =
    "INSERT INTO customers (name, company_name, tax_code, phone, email, address, note, "
    "owner_sales_id, owner_sales_name, credit_limit, payment_terms_days, extra_contacts, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

// default_vat_percent is parameter 8, between payment_terms and brands_note, which is not its
// place in the source query or in SourceSupplier. Unlike customers there is no second variant: a
// blank created_at is stored blank.
constexpr std::string_view kInsertSupplierSql =
    "INSERT INTO suppliers (name, company_name, tax_code, phone, email, address, payment_terms, "
    "default_vat_percent, brands_note, note, bank_bin, bank_account_no, bank_account_holder, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
    "?15)";
// The supplier comes first and the item second, the reverse of the pairs in
// pending_preferred_suppliers.
constexpr std::string_view kSetPreferredSupplierSql =
    "UPDATE catalog_items SET preferred_supplier_id = ?1 WHERE id = ?2";

// One customer row as the file has it. The id belongs to the file and is used only as the key of
// ctx.customers; it is never written to the local table.
struct SourceCustomer {
    std::int64_t id = 0;
    std::string name, company_name, tax_code, phone, email, address, note;
    std::string owner_sales_id, owner_sales_name;
    std::int64_t credit_limit = 0;
    std::int32_t payment_terms_days = 0;
    std::string extra_contacts, created_at, updated_at;
};

// One supplier row as the file has it; as with customers, the id serves only as a key, here of
// ctx.suppliers.
struct SourceSupplier {
    std::int64_t id = 0;
    std::string name, company_name, tax_code, phone, email, address, payment_terms, brands_note,
        note, created_at, updated_at, bank_bin, bank_account_no, bank_account_holder;
    // Agrees with the literal 10 that the query supplies when the file has no such column; change
    // the two together.
    std::int32_t default_vat_percent = 10;
};

// ---- Catalog items ----

constexpr std::string_view kLocalCatalogSql =
    "SELECT id, sku, name FROM catalog_items ORDER BY id ASC";
// Leaves out preferred_supplier_id on purpose: at this step only the file's supplier id is known,
// and that number could belong to a different supplier here. merge_file_suppliers sets it later
// through kSetPreferredSupplierSql.
constexpr std::string_view kInsertCatalogItemSql =
    "INSERT INTO catalog_items (sku, name, category, unit, cost_price, latest_sourcing_cost, "
    "sell_price, floor_price, cost_updated_at, stock_qty, reserved_qty, warranty_hold_qty, "
    "min_stock_qty, serial_tracked, bin_location, custom_fields, description, image_hash, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
    "?17, ?18, ?19)";

// One catalog row as the file has it. Both id and preferred_supplier_id are the file's ids and
// must be translated before they touch a local row.
struct SourceCatalogItem {
    std::int64_t id = 0;
    std::string sku, name, category, unit;
    std::int64_t cost_price = 0, sell_price = 0;
    double stock_qty = 0, min_stock_qty = 0;
    std::string custom_fields, description, image_hash;
    std::int64_t floor_price = 0;
    std::string cost_updated_at;
    double reserved_qty = 0, warranty_hold_qty = 0;
    std::int64_t serial_tracked = 0;
    std::string updated_at;
    std::int64_t latest_sourcing_cost = 0;
    // Empty when the item names no supplier or the file's table lacks the column, since the query
    // then selects NULL.
    std::optional<std::int64_t> preferred_supplier_id;
    std::string bin_location;
};

// Joins both names into one key: " An " with "ACME" gives "an", the separator, then "acme". Two
// blank names still give a key, the separator alone, so parties without any name match each other.
std::string party_names_key(std::string_view name, std::string_view company_name) {
    // The unit separator cannot occur in a trimmed name, so two pairs never
    // run together into one key.
    return text_key(name) + '\x1f' + text_key(company_name);
}

}  // namespace

// Builds the index from the rows stored at this moment. Rows inserted afterwards are unknown to it
// until the caller passes them to add.
Result<LocalPartyIndex> LocalPartyIndex::load(Connection& target, PartyTable table) {
    LocalPartyIndex index;
    auto st = ZTRY(target.prepare(table == PartyTable::Customers ? kLocalCustomersSql
                                                                 : kLocalSuppliersSql));
    while (ZTRY(st.step()))
        index.add(ZTRY(st.get_i64(0)), st.text_or(1), st.text_or(2), st.text_or(3), st.text_or(4));
    // An empty table gives an empty index, with which the first source row is always inserted.
    return index;
}

// Files one party under up to three keys. The merge steps call it after each insert, so a second
// row for the same party later in the file is linked to the new local row instead of being
// inserted again.
void LocalPartyIndex::add(std::int64_t id, std::string_view tax_code, std::string_view phone,
                          std::string_view name, std::string_view company_name) {
    // emplace keeps the first (lowest-id) party of a key, as a lookup in id
    // order would find it.
    if (std::string k = trim_text(tax_code); !k.empty()) by_tax_code_.emplace(std::move(k), id);
    // Only the outer blanks are removed, so "090 123" and "090123" are different phones. A blank
    // phone gets no key; otherwise all parties without a phone would count as one.
    if (std::string k = trim_text(phone); !k.empty()) by_phone_.emplace(std::move(k), id);
    // Unlike the two keys above, this one is stored even when blank, which is what lets nameless
    // parties be found.
    by_names_.emplace(party_names_key(name, company_name), id);
}

// Tries the keys from strongest to weakest and stops at the first hit. If the tax code belongs to
// party 7 and the phone to party 3, the answer is 7.
std::optional<std::int64_t> find_local_party_id(const LocalPartyIndex& index,
                                                std::string_view tax_code, std::string_view phone,
                                                std::string_view name,
                                                std::string_view company_name) {
    // A tax code that is not known here does not end the search; the phone and then the names are
    // still tried.
    if (std::string k = trim_text(tax_code); !k.empty())
        if (auto it = index.by_tax_code_.find(k); it != index.by_tax_code_.end()) return it->second;
    if (std::string k = trim_text(phone); !k.empty())
        if (auto it = index.by_phone_.find(k); it != index.by_phone_.end()) return it->second;
    // Must build the key with the same helper as add, or stored parties would no longer be found.
    if (auto it = index.by_names_.find(party_names_key(name, company_name));
        it != index.by_names_.end())
        return it->second;
    // No key matched: the caller inserts the row and then adds it to the index.
    return std::nullopt;
}

// Copies the pictures the local database lacks. A picture that fails the checks is counted and
// left out, while a column that cannot be read or an insert that fails ends the step with an
// error.
Status merge_file_media_assets(DataFileImportContext& ctx) {
    // Holds the hashes stored here and, as the loop goes on, those just inserted, so a hash
    // repeated in the file is passed over without being counted as skipped.
    std::unordered_set<std::string> local;
    {
        // The inner block ends this read before the inserts into the same table start.
        auto st = ZTRY(ctx.target.prepare(kLocalMediaHashesSql));
        while (ZTRY(st.step())) local.insert(ZTRY(st.get_text(0)));
    }
    auto insert = ZTRY(ctx.target.prepare(kInsertMediaSql));
    // Row by row: pictures are the bulk of a file, and one at a time is all
    // that needs to be in memory.
    auto rows = ZTRY(ctx.source.prepare(kSourceMediaSql));
    while (ZTRY(rows.step())) {
        std::string hash = ZTRY(rows.get_text(0));
        std::string mime = ZTRY(rows.get_text(1));
        // The sizes are read before the check for a known hash, so a width or height out of range
        // fails the step even for a picture already held here.
        const std::uint32_t width = ZTRY(get_u32(rows, 2));
        const std::uint32_t height = ZTRY(get_u32(rows, 3));
        if (local.contains(hash)) continue;  // the local picture stays as it is
        // The storage class has to be asked before the value is fetched, because SQLite may
        // convert a value on access and its type is then undefined. Text or NULL in this column
        // counts as a skipped picture.
        if (rows.column_type(4) != SQLITE_BLOB) {
            ++ctx.summary.media_assets_skipped;
            continue;
        }
        // The pointer belongs to the source statement and holds only until its next step or reset.
        // Everything done with the bytes, up to the insert, therefore has to finish within this
        // pass of the loop.
        const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(rows.raw(), 4));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(rows.raw(), 4));
        // SQLite returns a null pointer for a zero-length blob; it becomes an empty span, which is
        // hashed and checked like any other.
        std::span<const unsigned char> bytes(data, data ? size : 0);
        // The hash is the picture's name everywhere (lines, cache files): a
        // row whose bytes are not what the name says, or are no picture,
        // would show something else than was chosen, or nothing.
        if (sha256_hex(bytes) != hash || !is_program_picture(mime, bytes)) {
            ++ctx.summary.media_assets_skipped;
            continue;
        }
        // The one prepared insert serves every picture, and SQLite refuses new bindings on a
        // statement that has been stepped and not reset.
        insert.reset();
        ZTRY(insert.bind_all(hash, mime, static_cast<std::int64_t>(width),
                             static_cast<std::int64_t>(height)));
        ZTRY(insert.bind_blob(5, bytes.data(), bytes.size()));
        ZTRY(insert.run());
        // Moved only now, since the hash is still needed for the comparison and the binding above.
        local.insert(std::move(hash));
    }
    return {};
}

// Carries over the record of deletions only. It removes no local customer, item or document itself
// and adds nothing to the summary.
Status merge_file_tombstones(DataFileImportContext& ctx) {
    struct Tombstone {
        std::string entity_type, entity_key, deleted_at;
    };
    auto rows = ZTRY(ctx.source.prepare(kSourceTombstonesSql));
    // The file's rows are collected first, so the source statement has been read to its end before
    // the first write.
    std::vector<Tombstone> list;
    while (ZTRY(rows.step()))
        list.push_back({ZTRY(rows.get_text(0)), ZTRY(rows.get_text(1)), ZTRY(rows.get_text(2))});
    auto upsert = ZTRY(ctx.target.prepare(kUpsertTombstoneSql));
    for (const auto& t : list) {
        upsert.reset();
        ZTRY(upsert.bind_all(t.entity_type, t.entity_key, t.deleted_at));
        ZTRY(upsert.run());
    }
    return {};
}

// Links each customer of the file to a local one or inserts it, and records the result in
// ctx.customers either way. A match leaves the local row untouched, even where the file has other
// or newer details.
Status merge_file_customers(DataFileImportContext& ctx) {
    const auto& s = ctx.shape;
    // The seven placeholders land on result columns 8 to 14. A column the file lacks is replaced
    // by a literal, so the positions below hold for every schema. Rows come in id order, which
    // makes the earliest of several duplicates the one inserted.
    const std::string sql = fmt::format(
        "SELECT id, name, company_name, tax_code, phone, email, address, note, {}, {}, {}, {}, {}, "
        "{}, {} FROM customers ORDER BY id ASC",
        column_or(s, "customers", "owner_sales_id", "''"),
        column_or(s, "customers", "owner_sales_name", "''"),
        column_or(s, "customers", "credit_limit", "0"),
        column_or(s, "customers", "payment_terms_days", "0"),
        column_or(s, "customers", "extra_contacts", "'[]'"),
        column_or(s, "customers", "created_at", "''"),
        column_or(s, "customers", "updated_at", "''"));
    std::vector<SourceCustomer> list;
    {
        auto rows = ZTRY(ctx.source.prepare(sql));
        while (ZTRY(rows.step())) {
            SourceCustomer c;
            c.id = ZTRY(rows.get_i64(0));
            c.name = ZTRY(rows.get_text(1));
            c.company_name = ZTRY(rows.get_text(2));
            c.tax_code = ZTRY(rows.get_text(3));
            c.phone = ZTRY(rows.get_text(4));
            c.email = ZTRY(rows.get_text(5));
            c.address = ZTRY(rows.get_text(6));
            c.note = ZTRY(rows.get_text(7));
            c.owner_sales_id = ZTRY(rows.get_text(8));
            c.owner_sales_name = ZTRY(rows.get_text(9));
            c.credit_limit = ZTRY(rows.get_i64(10));
            // Goes through get_i32 because the field is 32 bits wide; a larger number in the file
            // fails the step instead of being cut off.
            c.payment_terms_days = ZTRY(get_i32(rows, 11));
            c.extra_contacts = ZTRY(rows.get_text(12));
            c.created_at = ZTRY(rows.get_text(13));
            c.updated_at = ZTRY(rows.get_text(14));
            list.push_back(std::move(c));
        }
    }

    // Loaded once and kept current by add below, which saves a query for each customer.
    auto index = ZTRY(LocalPartyIndex::load(ctx.target, PartyTable::Customers));
    auto insert = ZTRY(ctx.target.prepare(kInsertCustomerSql));
    auto insert_now = ZTRY(ctx.target.prepare(kInsertCustomerNowSql));
    for (const auto& c : list) {
        // The match may also be a customer inserted earlier in this loop, so two rows of one new
        // customer count as one added and one matched.
        if (auto local = find_local_party_id(index, c.tax_code, c.phone, c.name, c.company_name)) {
            ctx.customers[c.id] = *local;
            ++ctx.summary.customers_matched;
            continue;
        }
        // Also decides for files whose table has no created_at, where the query supplied an empty
        // text. Binding that text would store it and keep the table's default from applying.
        if (!is_blank(c.created_at)) {
            insert.reset();
            ZTRY(insert.bind_all(c.name, c.company_name, c.tax_code, c.phone, c.email, c.address,
                                 c.note, c.owner_sales_id, c.owner_sales_name, c.credit_limit,
                                 c.payment_terms_days, c.extra_contacts, c.created_at,
                                 c.updated_at));
            ZTRY(insert.run());
        } else {
            insert_now.reset();
            ZTRY(insert_now.bind_all(c.name, c.company_name, c.tax_code, c.phone, c.email,
                                     c.address, c.note, c.owner_sales_id, c.owner_sales_name,
                                     c.credit_limit, c.payment_terms_days, c.extra_contacts,
                                     c.updated_at));
            ZTRY(insert_now.run());
        }
        // Has to be read before the next insert on this connection, which would replace the value.
        // Both insert variants lead here.
        const std::int64_t id = ctx.target.last_insert_rowid();
        ctx.customers[c.id] = id;
        index.add(id, c.tax_code, c.phone, c.name, c.company_name);
        ++ctx.summary.customers_added;
    }
    return {};
}

// Links each item to a local one by SKU, or by name when it has no SKU, and inserts the rest.
// Linked items keep the local prices and stock; the file's quantities are not added to them.
Status merge_file_catalog_items(DataFileImportContext& ctx) {
    const auto& s = ctx.shape;
    auto opt = [&](const char* column, const char* fallback) {
        return column_or(s, "catalog_items", column, fallback);
    };
    // The twelve placeholders are split: two land on columns 7 and 8, then come custom_fields and
    // description at 9 and 10, and the other ten fill 11 to 20. The arguments below must keep this
    // order.
    const std::string sql = fmt::format(
        "SELECT id, sku, name, category, unit, cost_price, sell_price, {}, {}, custom_fields, "
        "description, {}, {}, {}, {}, {}, {}, {}, {}, {}, {} FROM catalog_items ORDER BY id ASC",
        opt("stock_qty", "0.0"), opt("min_stock_qty", "0.0"), opt("image_hash", "''"),
        opt("floor_price", "0"), opt("cost_updated_at", "''"), opt("reserved_qty", "0.0"),
        opt("warranty_hold_qty", "0.0"), opt("serial_tracked", "0"), opt("updated_at", "''"),
        opt("latest_sourcing_cost", "0"), opt("preferred_supplier_id", "NULL"),
        opt("bin_location", "''"));
    std::vector<SourceCatalogItem> list;
    {
        auto rows = ZTRY(ctx.source.prepare(sql));
        while (ZTRY(rows.step())) {
            SourceCatalogItem c;
            c.id = ZTRY(rows.get_i64(0));
            c.sku = ZTRY(rows.get_text(1));
            c.name = ZTRY(rows.get_text(2));
            c.category = ZTRY(rows.get_text(3));
            c.unit = ZTRY(rows.get_text(4));
            c.cost_price = ZTRY(rows.get_i64(5));
            c.sell_price = ZTRY(rows.get_i64(6));
            c.stock_qty = ZTRY(rows.get_f64(7));
            c.min_stock_qty = ZTRY(rows.get_f64(8));
            c.custom_fields = ZTRY(rows.get_text(9));
            c.description = ZTRY(rows.get_text(10));
            c.image_hash = ZTRY(rows.get_text(11));
            c.floor_price = ZTRY(rows.get_i64(12));
            c.cost_updated_at = ZTRY(rows.get_text(13));
            // Read but not stored: the insert binds 0.0 in its place. A value that cannot be read
            // still fails the step.
            c.reserved_qty = ZTRY(rows.get_f64(14));
            c.warranty_hold_qty = ZTRY(rows.get_f64(15));
            c.serial_tracked = ZTRY(rows.get_i64(16));
            c.updated_at = ZTRY(rows.get_text(17));
            c.latest_sourcing_cost = ZTRY(rows.get_i64(18));
            c.preferred_supplier_id = ZTRY(rows.get_opt_i64(19));
            c.bin_location = ZTRY(rows.get_text(20));
            list.push_back(std::move(c));
        }
    }

    // by_name holds items with a SKU too, so a source item without SKU can be linked to a local
    // item that has one. In both maps the lowest id of a key stays.
    std::unordered_map<std::string, std::int64_t> by_sku, by_name;
    {
        auto st = ZTRY(ctx.target.prepare(kLocalCatalogSql));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            // Items without SKU get no entry here; a blank key would make them all look like one
            // item.
            if (std::string k = text_key(st.text_or(1)); !k.empty()) by_sku.emplace(std::move(k), id);
            by_name.emplace(text_key(st.text_or(2)), id);
        }
    }

    auto insert = ZTRY(ctx.target.prepare(kInsertCatalogItemSql));
    for (const auto& c : list) {
        const std::string sku_key = text_key(c.sku);
        const std::string name_key = text_key(c.name);
        // An item with a SKU is that SKU: two items of one name and two SKUs
        // stay two items. Only an item without SKU is known by its name.
        std::optional<std::int64_t> local;
        // With a local item "AB-1" named "Cable", a source SKU " ab-1 " is linked to it whatever
        // its name, while a source SKU "X2" named "Cable" becomes a new item.
        if (!sku_key.empty()) {
            if (auto it = by_sku.find(sku_key); it != by_sku.end()) local = it->second;
        } else if (auto it = by_name.find(name_key); it != by_name.end()) {
            local = it->second;
        }
        // The map entry is needed for linked items as well, because the document lines translate
        // their item ids through it.
        if (local) {
            ctx.catalog_items[c.id] = *local;
            ++ctx.summary.catalog_items_skipped;
            continue;
        }
        // Held stock arrives as nothing held: the file's reservations belong
        // to its orders, whose open lines come in holding nothing too and
        // take stock again in the repair after the merge.
        insert.reset();
        // The 0.0 is parameter 11, reserved_qty. Stock on hand and the warranty hold are taken
        // over as the file has them.
        ZTRY(insert.bind_all(c.sku, c.name, c.category, c.unit, c.cost_price,
                             c.latest_sourcing_cost, c.sell_price, c.floor_price,
                             c.cost_updated_at, c.stock_qty, 0.0, c.warranty_hold_qty,
                             c.min_stock_qty, c.serial_tracked, c.bin_location, c.custom_fields,
                             c.description, c.image_hash, c.updated_at));
        ZTRY(insert.run());
        const std::int64_t id = ctx.target.last_insert_rowid();
        ctx.catalog_items[c.id] = id;
        // Makes the new item known to the rest of the loop: a later row with the same SKU, or one
        // without SKU but with this name, is linked to it and counted as skipped.
        if (!sku_key.empty()) by_sku.emplace(sku_key, id);
        by_name.emplace(name_key, id);
        ++ctx.summary.catalog_items_added;
        if (c.preferred_supplier_id)
            ctx.pending_preferred_suppliers.emplace_back(id, *c.preferred_supplier_id);
    }
    return {};
}

// Brings in the stock history. Movements name their item by SKU and name, not by id, so no id map
// is involved, and the step adds nothing to the summary.
Status merge_file_inventory_movements(DataFileImportContext& ctx) {
    // Id order hands the movements on in the sequence in which the file numbered them. The two
    // optional columns are the last ones, 9 and 10.
    const std::string sql = fmt::format(
        "SELECT sku, item_name, movement_type, qty_delta, stock_after, reference_code, note, "
        "actor_email, created_at, {}, {} FROM inventory_movements ORDER BY id ASC",
        column_or(ctx.shape, "inventory_movements", "event_id", "''"),
        column_or(ctx.shape, "inventory_movements", "unit_cost", "0"));
    std::vector<InventoryMovement> list;
    {
        auto rows = ZTRY(ctx.source.prepare(sql));
        while (ZTRY(rows.step())) {
            InventoryMovement m;
            m.id = 0;  // a movement from a file has no cloud id
            m.sku = ZTRY(rows.get_text(0));
            m.item_name = ZTRY(rows.get_text(1));
            m.movement_type = parse_movement_kind(ZTRY(rows.get_text(2)));
            m.qty_delta = ZTRY(rows.get_f64(3));
            m.stock_after = ZTRY(rows.get_f64(4));
            m.reference_code = ZTRY(rows.get_text(5));
            m.note = ZTRY(rows.get_text(6));
            m.actor_email = ZTRY(rows.get_text(7));
            m.created_at = ZTRY(rows.get_text(8));
            m.event_id = ZTRY(rows.get_text(9));
            m.unit_cost = ZTRY(rows.get_i64(10));
            list.push_back(std::move(m));
        }
    }
    // One read of the local ledger for the whole file, not one per movement.
    MovementContentIndex ledger;
    // The same index is passed for every movement; a fresh one inside the loop would lose what was
    // read for the movements before.
    for (const auto& m : list) ZTRY(import_inventory_movement_deduplicated(ctx.target, m, ledger));
    return {};
}

// Works in two parts: it first maps or inserts the suppliers, then sets the preferred suppliers of
// the items merge_file_catalog_items inserted. That step must have run before, or there are no
// pending links to set.
Status merge_file_suppliers(DataFileImportContext& ctx) {
    const auto& s = ctx.shape;
    // The four optional columns come last, at 12 to 15, so the fixed ones keep their positions in
    // every schema.
    const std::string sql = fmt::format(
        "SELECT id, name, company_name, tax_code, phone, email, address, payment_terms, "
        "brands_note, note, created_at, updated_at, {}, {}, {}, {} FROM suppliers ORDER BY id ASC",
        column_or(s, "suppliers", "bank_bin", "''"),
        column_or(s, "suppliers", "bank_account_no", "''"),
        column_or(s, "suppliers", "bank_account_holder", "''"),
        column_or(s, "suppliers", "default_vat_percent", "10"));
    std::vector<SourceSupplier> list;
    {
        auto rows = ZTRY(ctx.source.prepare(sql));
        while (ZTRY(rows.step())) {
            SourceSupplier p;
            p.id = ZTRY(rows.get_i64(0));
            p.name = ZTRY(rows.get_text(1));
            p.company_name = ZTRY(rows.get_text(2));
            p.tax_code = ZTRY(rows.get_text(3));
            p.phone = ZTRY(rows.get_text(4));
            p.email = ZTRY(rows.get_text(5));
            p.address = ZTRY(rows.get_text(6));
            p.payment_terms = ZTRY(rows.get_text(7));
            p.brands_note = ZTRY(rows.get_text(8));
            p.note = ZTRY(rows.get_text(9));
            p.created_at = ZTRY(rows.get_text(10));
            p.updated_at = ZTRY(rows.get_text(11));
            p.bank_bin = ZTRY(rows.get_text(12));
            p.bank_account_no = ZTRY(rows.get_text(13));
            p.bank_account_holder = ZTRY(rows.get_text(14));
            p.default_vat_percent = ZTRY(get_i32(rows, 15));
            list.push_back(std::move(p));
        }
    }

    auto index = ZTRY(LocalPartyIndex::load(ctx.target, PartyTable::Suppliers));
    auto insert = ZTRY(ctx.target.prepare(kInsertSupplierSql));
    for (const auto& p : list) {
        // A matched supplier is only mapped. The summary has no count for it, unlike for
        // customers.
        if (auto local = find_local_party_id(index, p.tax_code, p.phone, p.name, p.company_name)) {
            ctx.suppliers[p.id] = *local;
            continue;
        }
        insert.reset();
        // The VAT rate is kept within 0 to 100: 150 is stored as 100 and -5 as 0. A value that
        // does not fit 32 bits has already failed in get_i32.
        ZTRY(insert.bind_all(p.name, p.company_name, p.tax_code, p.phone, p.email, p.address,
                             p.payment_terms, std::clamp(p.default_vat_percent, 0, 100),
                             p.brands_note, p.note, p.bank_bin, p.bank_account_no,
                             p.bank_account_holder, p.created_at, p.updated_at));
        ZTRY(insert.run());
        const std::int64_t id = ctx.target.last_insert_rowid();
        ctx.suppliers[p.id] = id;
        // Lets a repeated supplier further down the file find this row, as in the customer step.
        index.add(id, p.tax_code, p.phone, p.name, p.company_name);
        ++ctx.summary.suppliers_added;
    }

    // Comes after the loop because only now does ctx.suppliers hold every supplier of the file,
    // matched or inserted.
    auto link = ZTRY(ctx.target.prepare(kSetPreferredSupplierSql));
    // The item id in each pair is already local, while the supplier id is still the file's. Only
    // newly inserted items are listed, so the preferred supplier of an existing local item is
    // never changed.
    for (const auto& [item_id, source_supplier] : ctx.pending_preferred_suppliers) {
        // An id without a mapping, such as one whose supplier row is not in the file, leaves the
        // item without a preferred supplier instead of failing the merge.
        auto supplier = translate(ctx.suppliers, source_supplier);
        if (!supplier) continue;
        link.reset();
        ZTRY(link.bind_all(*supplier, item_id));
        ZTRY(link.run());
    }
    // The links are used up; an entry left here would be applied again if the step ran once more
    // on this context.
    ctx.pending_preferred_suppliers.clear();
    return {};
}

}  // namespace zarem::db::merge
