/*
 * Builds the lookups that tie pulled documents to local rows, and holds the key forms they share.
 * Rows are read once from customers, catalog items, quotations and quotation lines, and entered
 * under normalised keys; callers must form their keys through the same functions or nothing
 * matches. Cloud ids are tried before codes, SKUs and names, and an empty key is neither entered
 * nor found. Partners have an index of their own, which can hold several rows under one key and
 * passes over those linked to another cloud id.
 */
#include "db/b2b_ops/sync_local/merge_documents/match_tables.h"

#include <algorithm>

#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {

namespace {

// The unit separator is never typed into a code or a name, so two composite
// keys never join alike.
constexpr char kSeparator = '\x1f';

// Empty only when both parts are. A name key "an" without a company gives "an" plus the separator,
// which differs from a company "an" without a name, where the separator comes first.
std::string pair_key(std::string_view name, std::string_view company_name) {
    std::string name_key = document_key(name);
    std::string company_key = document_key(company_name);
    if (name_key.empty() && company_key.empty()) return {};
    return name_key + kSeparator + company_key;
}

// Keeps all rows that share a key, in the order they were entered, so first_free can go on to the
// next when one is linked elsewhere. Entering a row again under the same key changes nothing.
void enter(PartnerMatchIndex::Keyed& table, std::string key, std::int64_t local_id) {
    if (key.empty()) return;
    std::vector<std::int64_t>& ids = table[std::move(key)];
    if (std::find(ids.begin(), ids.end(), local_id) == ids.end()) ids.push_back(local_id);
}

// A row is free if it has no link, if its link is the pulled key, or if the pulled row has no key
// at all. With row 3 linked to 50 and row 8 unlinked under one phone, cloud key 70 gets row 8,
// while a pulled row without a key gets row 3.
std::optional<std::int64_t> first_free(const PartnerMatchIndex& index, const PartnerMatchIndex::Keyed& table,
                                       const std::string& key, std::optional<std::int64_t> cloud_key) {
    if (key.empty()) return std::nullopt;
    const auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    for (const std::int64_t id : it->second) {
        const auto row = index.rows.find(id);
        const std::optional<std::int64_t> linked = row == index.rows.end() ? std::nullopt : row->second.cloud_id;
        if (!cloud_key || !linked || *linked == *cloud_key) return id;
    }
    return std::nullopt;
}

void keep_first(KeyedIds& table, std::string key, std::int64_t id) {
    if (!key.empty()) table.try_emplace(std::move(key), id);
}

// The sort order of these queries decides matches: keep_first lets the first row read stand for a
// key, and for quotations the last one read wins. Quotation lines follow sort_order, so the
// topmost line of a SKU is the one found.
constexpr std::string_view kCustomersSql = "SELECT id, cloud_id, name, company_name FROM customers ORDER BY id ASC";
constexpr std::string_view kCatalogSql = "SELECT id, sku, name FROM catalog_items ORDER BY id ASC";
constexpr std::string_view kQuotesSql = "SELECT id, quote_code, version, cloud_id FROM quotes ORDER BY id ASC";
constexpr std::string_view kQuoteItemsSql =
    "SELECT id, quote_id, sku, item_name FROM quote_items ORDER BY quote_id ASC, sort_order ASC, id ASC";

}  // namespace

std::string document_key(std::string_view text) { return imports::lower_trimmed_key(text); }

// Versions below 1 count as 1 and those above INT32_MAX as INT32_MAX, so the cast cannot overflow.
// Versions 0 and 1 of a code therefore share one key.
std::int32_t quote_version_key(std::int64_t version) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(version, 1, INT32_MAX));
}

// The code is trimmed but keeps its case, unlike names and SKUs, which go through document_key.
std::string quote_code_version_key(std::string_view quote_code, std::int64_t version) {
    std::string code = trim_text(quote_code);
    if (code.empty()) return {};
    return code + kSeparator + std::to_string(quote_version_key(version));
}

// `key` must already be in document_key form, as it is joined unchanged. The quotation id in front
// keeps equal SKUs of two quotations apart.
std::string quote_line_key(std::int64_t quote_id, std::string_view key) {
    if (key.empty()) return {};
    return std::to_string(quote_id) + kSeparator + std::string(key);
}

std::optional<std::int64_t> lookup(const KeyedIds& table, const std::string& key) {
    if (key.empty()) return std::nullopt;
    const auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// May be called again for a row that changed: the time is replaced and new keys are added, while
// keys entered earlier stay. Without a cloud id the link known so far is kept.
void index_partner_row_for_matching(PartnerMatchIndex& index, std::int64_t local_id,
                                    std::optional<std::int64_t> cloud_id, std::string_view name,
                                    std::string_view company_name, std::string_view tax_code,
                                    std::string_view phone, std::string_view email, std::string_view updated_at) {
    PartnerMatch& row = index.rows[local_id];
    row.local_id = local_id;
    row.updated_at = std::string(updated_at);
    if (cloud_id) {
        row.cloud_id = cloud_id;
        index.by_cloud_id[*cloud_id] = local_id;
    }
    enter(index.by_tax_code, document_key(tax_code), local_id);
    enter(index.by_phone, trim_text(phone), local_id);
    enter(index.by_email, document_key(email), local_id);
    enter(index.by_name_and_company, pair_key(name, company_name), local_id);
}

// Goes from cloud id through tax code, phone and email to name with company, and the first free
// hit ends it. If the rows under the tax code are all linked to other cloud ids, the search goes
// on with the phone.
std::optional<std::int64_t> find_partner_match(const PartnerMatchIndex& index, std::optional<std::int64_t> cloud_key,
                                               std::string_view name, std::string_view company_name,
                                               std::string_view tax_code, std::string_view phone,
                                               std::string_view email) {
    if (cloud_key) {
        if (auto hit = translate(index.by_cloud_id, cloud_key)) return hit;
    }
    if (auto hit = first_free(index, index.by_tax_code, document_key(tax_code), cloud_key)) return hit;
    if (auto hit = first_free(index, index.by_phone, trim_text(phone), cloud_key)) return hit;
    if (auto hit = first_free(index, index.by_email, document_key(email), cloud_key)) return hit;
    return first_free(index, index.by_name_and_company, pair_key(name, company_name), cloud_key);
}

Result<DocumentMatchTables> build_document_match_tables(Connection& db, const CloudDocumentTables& pulled) {
    DocumentMatchTables t;
    {
        auto st = ZTRY(db.prepare(kCustomersSql));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            if (const auto cloud_id = ZTRY(st.get_opt_i64(1))) t.customer_by_cloud_id[*cloud_id] = id;
            // Name and company name share one table, so a document's customer name can match
            // either. If customer 4 has it as company name and customer 9 as name, 4 wins, being
            // read first.
            keep_first(t.customer_by_name, document_key(ZTRY(st.get_text(2))), id);
            keep_first(t.customer_by_name, document_key(ZTRY(st.get_text(3))), id);
        }
    }
    {
        auto st = ZTRY(db.prepare(kCatalogSql));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            keep_first(t.catalog_by_sku, document_key(ZTRY(st.get_text(1))), id);
            keep_first(t.catalog_by_name, document_key(ZTRY(st.get_text(2))), id);
        }
    }
    // Joins cloud id to local id through the SKU. An item whose SKU is not held here gets no
    // entry, and resolve_local_catalog_item_id then goes by the line's own SKU and name.
    for (const auto& [cloud_id, sku] : pulled.catalog_sku_by_cloud_id) {
        if (auto local = lookup(t.catalog_by_sku, document_key(sku))) t.catalog_by_cloud_id[cloud_id] = *local;
    }
    // A cloud quotation is the local row linked to its id. Only a row
    // linked to none takes it by the code and version the cloud reads now:
    // a row linked to another id is another document under the same code.
    std::unordered_map<std::int64_t, std::int64_t> linked_cloud_id;  // local id -> its cloud id
    {
        auto st = ZTRY(db.prepare(kQuotesSql));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            const std::string code = trim_text(ZTRY(st.get_text(1)));
            const std::int32_t version = quote_version_key(ZTRY(st.get_i64(2)));
            // A stored cloud id below 1 counts as no link, so such a row can still be taken by
            // code and version below.
            if (const auto cloud_id = ZTRY(st.get_opt_i64(3)); cloud_id && *cloud_id >= 1) {
                t.quote_by_cloud_id[*cloud_id] = id;
                linked_cloud_id[id] = *cloud_id;
            }
            if (code.empty()) continue;
            t.quote_by_code_version[quote_code_version_key(code, version)] = id;
            auto [it, fresh] = t.latest_quote_by_code.try_emplace(code, LatestQuote{version, id});
            // The highest version wins, and on a tie the later id. Rows 5, 6, 9 and 10 with
            // versions 1, 3, 3 and 2 end with version 3 of row 9.
            if (!fresh && version >= it->second.version) it->second = LatestQuote{version, id};
        }
    }
    for (const auto& [cloud_id, ref] : pulled.quote_refs) {
        if (t.quote_by_cloud_id.contains(cloud_id)) continue;
        const auto local = lookup(t.quote_by_code_version, quote_code_version_key(ref.quote_code, ref.version));
        // If local quotation 12 is linked to cloud id 300, a pulled 301 with the same code and
        // version gets no entry. The test needs linked_cloud_id complete, so this loop runs after
        // all quotations are read.
        if (local && !linked_cloud_id.contains(*local)) t.quote_by_cloud_id[cloud_id] = *local;
    }
    {
        auto st = ZTRY(db.prepare(kQuoteItemsSql));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            const std::int64_t quote_id = ZTRY(st.get_i64(1));
            keep_first(t.quote_item_by_sku, quote_line_key(quote_id, document_key(ZTRY(st.get_text(2)))), id);
            keep_first(t.quote_item_by_name, quote_line_key(quote_id, document_key(ZTRY(st.get_text(3)))), id);
        }
    }
    return t;
}

// Each step is tried only when the one before found nothing, so a line whose SKU is unknown here
// can still be tied by its name.
std::optional<std::int64_t> resolve_local_catalog_item_id(const DocumentMatchTables& tables,
                                                          std::optional<std::int64_t> cloud_catalog_item_id,
                                                          std::string_view sku, std::string_view item_name) {
    if (auto hit = translate(tables.catalog_by_cloud_id, cloud_catalog_item_id)) return hit;
    if (auto hit = lookup(tables.catalog_by_sku, document_key(sku))) return hit;
    return lookup(tables.catalog_by_name, document_key(item_name));
}

bool pulled_row_wins(std::string_view local_updated_at, std::string_view pulled_updated_at) {
    return is_timestamp_not_newer(local_updated_at, pulled_updated_at);
}

// A given cloud_id is returned as it is; the row's own id stands in only from 1 up. No cloud_id
// with id 42 gives 42, and with id 0 gives no key.
std::optional<std::int64_t> pulled_cloud_key(std::optional<std::int64_t> cloud_id, std::int64_t id) {
    if (cloud_id) return cloud_id;
    if (id >= 1) return id;
    return std::nullopt;
}

}  // namespace zarem::db
