#pragma once
// The local half of the master-data pull: the company settings and the
// customers pulled from the cloud written into this database in one
// transaction, each pulled customer tied to the local row that stands for
// it, so a customer entered on two machines before either synchronised ends
// up as one row. Last write wins: a matched local row is overwritten unless
// its own `updated_at` is the later one (an unreadable local time loses, an
// unreadable pulled time against a readable local one loses, equal times
// let the pulled row win).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "db/id_map.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"
#include "models/set_aside_row.h"

namespace zarem::db {

struct PulledMasterData {
    // Already normalised for the cloud; none when the run did not fetch it.
    std::optional<CompanySettings> settings;
    // `id` and `cloud_id` both hold the cloud id.
    std::vector<Customer> customers;

    // Catalog: each item's `id` holds its cloud id and its
    // `preferred_supplier_id` a cloud supplier id. For the Sales role no
    // cost or vendor data is written.
    std::vector<CatalogItem> catalog_items{};
    // Quotations: every id in a bundle a cloud id, the bundle's customer the
    // run's record of the quotation's customer when it has one.
    std::vector<QuoteBundle> quotes;
    // The signed-in role is Sales: no cost price is stored.
    bool restrict_to_sales = false;
};

struct MasterMergeCounts {
    std::uint64_t customers = 0;
    std::uint64_t catalog_items = 0;
    std::uint64_t quotes = 0;
    // Pulled rows this database cannot take, not written (set_aside.h).
    SetAsideRows set_aside{};
    bool operator==(const MasterMergeCounts&) const = default;
};

// The local customers by what a pulled one is matched on, for one merge.
// Tax codes and e-mails in Unicode lower case, phones trimmed with their
// case, names and companies as a pair of lower-case keys; empty keys are
// never entered. A key keeps every local row entered under it, first
// entered first, so that a row passed over (linked to another cloud
// customer) leaves the next one in reach.
struct CustomerMatchIndex {
    struct LocalRow {
        std::string updated_at;
        std::optional<std::int64_t> cloud_id;
    };
    using Keyed = std::unordered_map<std::string, std::vector<std::int64_t>>;

    std::unordered_map<std::int64_t, LocalRow> rows;  // local id -> what it holds now
    IdMap by_cloud_id;                                // cloud id -> local id, the later entry wins
    Keyed by_tax_code, by_phone, by_email, by_name_and_company;
    // Company name and name, each on its own -> local id, the first entry
    // staying (the quotations' customers are found by it).
    std::unordered_map<std::string, std::int64_t> by_name;
};

void index_customer_row_for_matching(CustomerMatchIndex& index, std::int64_t local_id,
                                     std::optional<std::int64_t> cloud_id, std::string_view name,
                                     std::string_view company_name, std::string_view tax_code,
                                     std::string_view phone, std::string_view email, std::string_view updated_at);

// Every local customer, ascending id; a row that cannot be read fails.
Result<CustomerMatchIndex> build_customer_match_index(Connection& db);

// Inside the merge's open transaction: the local id that now stands for the
// pulled customer (found and overwritten or kept, or inserted). Found by its
// cloud key, else by tax code, phone, e-mail, then name with company; those
// four find only local rows not yet linked to another cloud customer, so
// two distinct cloud customers never collapse into one local row.
Result<std::int64_t> upsert_pulled_customer(Connection& db, CustomerMatchIndex& index, const Customer& pulled);

// A pulled customer written here also records its cloud edit time as the
// version the local copy holds (`cloud_updated_at`), which the push
// compares with the cloud's before it sends a local edit.

// Local id -> the cloud edit time its copy holds, for every customer that
// has met the cloud.
Result<std::unordered_map<std::int64_t, std::string>> load_customer_cloud_bases(const SharedDatabase& shared);
// A save the cloud took, answered with `cloud_updated_at`: the copy holds
// that version, and its own edit time becomes it unless the row was edited
// again since it was read as `sent_updated_at`.
Status take_customer_cloud_edit_time(const SharedDatabase& shared, std::int64_t local_id,
                                     std::string_view sent_updated_at, std::string_view cloud_updated_at);
// Another user's save of the same version reached the cloud first: the
// cloud's copy `cloud` (with its edit time) replaces the local edit made at
// `edited_at`. False, and nothing written, when the row was edited again
// since: the next run compares anew.
Result<bool> yield_customer_edit_to_cloud(const SharedDatabase& shared, std::int64_t local_id,
                                          std::string_view edited_at, const Customer& cloud);

// One BEGIN IMMEDIATE transaction under the connection lock: the settings,
// then the customers, then the catalog with its stored SKU map. Any failure
// rolls everything back.
Result<MasterMergeCounts> merge_cloud_master_data_into_local(const SharedDatabase& shared,
                                                             const PulledMasterData& pulled);

}  // namespace zarem::db
