#pragma once
// The in-memory lookup tables that tie pulled documents to the local rows
// standing for them during one document merge. Built from the local tables
// by one ordered query each, grown as the groups insert rows, dropped when
// the merge ends; nothing here is written to the database.
//
// Key forms: SKUs, names, tax codes and e-mails trimmed and lower-cased
// with Unicode rules; quotation and document codes and phone numbers
// trimmed with their case kept; a quotation version below 1 is version 1.
// An empty key is never entered and never finds anything.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/id_map.h"
#include "db/sqlite.h"
#include "models/cloud_documents.h"
#include "models/result.h"

namespace zarem::db {

using KeyedIds = std::unordered_map<std::string, std::int64_t>;

// The suppliers a pulled supplier may stand for, by what it is matched on.
// Every key keeps the local rows entered under it in entry order (ascending
// id, then rows the merge inserted), so the "first entry" of a key is the
// lowest id; a row linked to another cloud supplier is passed over for the
// next one, so two distinct cloud suppliers never collapse into one row.
struct PartnerMatch {
    std::int64_t local_id = 0;
    std::string updated_at;                // as the local row holds it now
    std::optional<std::int64_t> cloud_id;  // the row's link, none while unlinked
};

struct PartnerMatchIndex {
    using Keyed = std::unordered_map<std::string, std::vector<std::int64_t>>;
    std::unordered_map<std::int64_t, PartnerMatch> rows;  // local id -> the row now
    IdMap by_cloud_id;                                    // the later entry wins
    Keyed by_tax_code;                                    // key form
    Keyed by_phone;                                       // trimmed, case kept
    Keyed by_email;                                       // key form
    Keyed by_name_and_company;                            // pair of key forms, one of them not empty
};

void index_partner_row_for_matching(PartnerMatchIndex& index, std::int64_t local_id,
                                    std::optional<std::int64_t> cloud_id, std::string_view name,
                                    std::string_view company_name, std::string_view tax_code,
                                    std::string_view phone, std::string_view email, std::string_view updated_at);

// The local supplier for a pulled one: by cloud key, else the first free
// row by tax code, phone, e-mail, then name with company. Free: unlinked,
// or linked to this very cloud key; without a cloud key any row is free.
std::optional<std::int64_t> find_partner_match(const PartnerMatchIndex& index, std::optional<std::int64_t> cloud_key,
                                               std::string_view name, std::string_view company_name,
                                               std::string_view tax_code, std::string_view phone,
                                               std::string_view email);

struct LatestQuote {
    std::int32_t version = 1;
    std::int64_t local_id = 0;
};

// Repeated keys: "later" tables take the row read last, "first" tables
// keep the row read first (queries ascend by id).
struct DocumentMatchTables {
    IdMap customer_by_cloud_id;      // later
    KeyedIds customer_by_name;       // name and company name keys in one table; first
    KeyedIds catalog_by_sku;         // first
    KeyedIds catalog_by_name;        // first
    IdMap catalog_by_cloud_id;       // from the run's SKUs of cloud ids
    KeyedIds quote_by_code_version;  // quote_code_version_key; later
    std::unordered_map<std::string, LatestQuote> latest_quote_by_code;  // equal or higher version replaces
    IdMap quote_by_cloud_id;         // from the run's quotation refs
    KeyedIds quote_item_by_sku;      // quote_line_key; first
    KeyedIds quote_item_by_name;     // quote_line_key; first
    // Filled by the supplier group; empty for Sales. The later write wins.
    IdMap supplier_by_cloud_id;
};

// The key forms.
std::string document_key(std::string_view text);  // trimmed, Unicode lower case
std::int32_t quote_version_key(std::int64_t version);
std::string quote_code_version_key(std::string_view quote_code, std::int64_t version);
std::string quote_line_key(std::int64_t quote_id, std::string_view key);

// The lookup of a table; none for an empty key or no entry.
std::optional<std::int64_t> lookup(const KeyedIds& table, const std::string& key);

// Inside the merge's transaction: the customer, catalog and quotation
// tables, in that order; a row that cannot be read fails.
Result<DocumentMatchTables> build_document_match_tables(Connection& db, const CloudDocumentTables& pulled);

// A pulled line's catalog item: by its cloud id, else SKU, else item name.
std::optional<std::int64_t> resolve_local_catalog_item_id(const DocumentMatchTables& tables,
                                                          std::optional<std::int64_t> cloud_catalog_item_id,
                                                          std::string_view sku, std::string_view item_name);

// The pulled row wins unless the local one is the later (an unreadable
// local time loses; an unreadable pulled time against a readable local one
// loses; equal times go to the pulled row).
bool pulled_row_wins(std::string_view local_updated_at, std::string_view pulled_updated_at);

// A pulled header's cloud key: its cloud id, else its id when 1 or more.
std::optional<std::int64_t> pulled_cloud_key(std::optional<std::int64_t> cloud_id, std::int64_t id);

}  // namespace zarem::db
