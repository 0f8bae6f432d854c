/*
 * Decides which cloud customer or supplier row stands for the same partner as a local record. Both
 * sides are reduced to one set of normalised keys, so the same search serves customers and
 * suppliers. A linked cloud id is tried first, then tax code, phone, email, and last the name with
 * the company. The search exists twice, as a scan over a vector and as an index with a map per
 * key; a change to the order or the claim rule in one must be made in the other, or their answers
 * part.
 */
#include "cloud/sync/partner_match.h"

#include <utility>

#include "utils/import_files.h"
#include "utils/text.h"

namespace zarem::cloud {

namespace {

template <class Row>
PartnerKeys keys_of(const Row& row) {
    PartnerKeys k;
    // A cloud row puts its cloud id here and a local record its local id; the claim check relies
    // on that difference.
    k.id = row.id;
    k.tax_code = ascii_lower(trim_text(row.tax_code));
    // Only the ends are trimmed, so "090 1" and "0901" remain different phones.
    k.phone = trim_text(row.phone);
    k.email = ascii_lower(trim_text(row.email));
    // The unit separator cannot be typed into either field, so two different
    // pairs never join to one key.
    k.name_company = imports::lower_trimmed_key(row.name);
    k.name_company += '\x1f';
    k.name_company += imports::lower_trimmed_key(row.company_name);
    return k;
}

// Claims map a cloud id to the local id that took it. With 40 claimed by 7, row 40 is held for
// local 8 but still free for 7; without a claims map no row is held.
bool held_by_other(const CloudRowClaims* claims, std::int64_t cloud_id, std::int64_t local_id) {
    if (!claims) return false;
    const auto it = claims->find(cloud_id);
    return it != claims->end() && it->second != local_id;
}

// Keys are built in row order, so the position found also indexes `rows`. The pointer returned
// leads into the caller's vector and lasts only as long as its elements stay in place.
template <class Row>
const Row* first_match(const std::vector<Row>& rows, const PartnerKeys& local) {
    std::vector<PartnerKeys> keys;
    keys.reserve(rows.size());
    for (const Row& r : rows) keys.push_back(partner_keys(r));
    const auto at = find_partner_match(keys, local);
    return at ? &rows[*at] : nullptr;
}

}  // namespace

PartnerKeys partner_keys(const CloudCustomerRow& row) { return keys_of(row); }
PartnerKeys partner_keys(const CloudSupplierRow& row) { return keys_of(row); }

PartnerKeys partner_keys(const Customer& local) {
    PartnerKeys k = keys_of(local);
    k.cloud_id = local.cloud_id;
    return k;
}

PartnerKeys partner_keys(const Supplier& local) {
    PartnerKeys k = keys_of(local);
    k.cloud_id = local.cloud_id;
    return k;
}

std::optional<std::size_t> find_partner_match(const std::vector<PartnerKeys>& rows, const PartnerKeys& local,
                                              const CloudRowClaims* claims) {
    // An existing link is followed even when another record claims the row; an id not among the
    // rows falls through to the keys.
    if (local.cloud_id) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == *local.cloud_id) return i;
    }
    const auto scan = [&](std::string PartnerKeys::*key) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].*key == local.*key && !held_by_other(claims, rows[i].id, local.id)) return i;
        return std::nullopt;
    };
    // Blank keys are skipped, otherwise two partners without a tax code would match on that alone.
    // A key whose matching rows are all held gives way to the next key.
    if (!local.tax_code.empty())
        if (auto at = scan(&PartnerKeys::tax_code)) return at;
    if (!local.phone.empty())
        if (auto at = scan(&PartnerKeys::phone)) return at;
    if (!local.email.empty())
        if (auto at = scan(&PartnerKeys::email)) return at;
    return scan(&PartnerKeys::name_company);
}

const CloudCustomerRow* find_cloud_customer_match(const std::vector<CloudCustomerRow>& rows,
                                                  const Customer& local) {
    return first_match(rows, partner_keys(local));
}

const CloudSupplierRow* find_cloud_supplier_match(const std::vector<CloudSupplierRow>& rows,
                                                  const Supplier& local) {
    return first_match(rows, partner_keys(local));
}

CloudPartnerIndex::CloudPartnerIndex(std::vector<PartnerKeys> rows) {
    rows_.reserve(rows.size());
    for (PartnerKeys& r : rows) add(std::move(r));
}

void CloudPartnerIndex::add(PartnerKeys row) {
    // The position is taken before the row is appended, and the row is moved in last because the
    // maps still copy their keys from it.
    const std::size_t at = rows_.size();
    by_id_.try_emplace(row.id, at);  // the first row of an id answers, as the scan does
    if (!row.tax_code.empty()) by_tax_code_[row.tax_code].push_back(at);
    if (!row.phone.empty()) by_phone_[row.phone].push_back(at);
    if (!row.email.empty()) by_email_[row.email].push_back(at);
    by_name_[row.name_company].push_back(at);
    rows_.push_back(std::move(row));
}

void CloudPartnerIndex::claim(std::int64_t cloud_id, std::int64_t local_id) { claims_[cloud_id] = local_id; }

std::optional<std::size_t> CloudPartnerIndex::first_free(const Positions& map, const std::string& key,
                                                         std::int64_t local_id) const {
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    // Positions were appended in ascending order, so the first free one is the row the scan would
    // reach first.
    for (const std::size_t at : it->second)
        if (!held_by_other(&claims_, rows_[at].id, local_id)) return at;
    return std::nullopt;
}

std::optional<std::size_t> CloudPartnerIndex::find(const PartnerKeys& local) const {
    if (local.cloud_id) {
        if (const auto it = by_id_.find(*local.cloud_id); it != by_id_.end()) return it->second;
    }
    if (!local.tax_code.empty())
        if (auto at = first_free(by_tax_code_, local.tax_code, local.id)) return at;
    if (!local.phone.empty())
        if (auto at = first_free(by_phone_, local.phone, local.id)) return at;
    if (!local.email.empty())
        if (auto at = first_free(by_email_, local.email, local.id)) return at;
    return first_free(by_name_, local.name_company, local.id);
}

}  // namespace zarem::cloud
