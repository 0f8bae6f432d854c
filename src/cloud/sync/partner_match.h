#pragma once
// Which cloud row stands for a local customer or supplier. Five stages, each
// tried only when the local key is present, the first that finds a row
// deciding: the local cloud id; the tax code (trimmed, ASCII case ignored);
// the phone (trimmed, exact); the e-mail (trimmed, ASCII case ignored); the
// name and company name together (trimmed, Unicode lower case, an empty
// one matching an empty one). Within a stage the first row in fetched
// order wins.
//
// Stages 2 to 5 pass over a row that another local partner already holds
// (by its own cloud id, or by an earlier match of the same step): linking a
// second local row to it would break the unique cloud id here and end every
// run. The partner then matches nothing and is inserted by the roles that
// insert, or stays unlinked.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cloud/records_pull.h"
#include "db/id_map.h"
#include "models/records.h"

namespace zarem::cloud {

// The keys of one row as the stages compare them.
struct PartnerKeys {
    std::int64_t id = 0;                   // the row's own id (cloud id for cloud rows)
    std::optional<std::int64_t> cloud_id;  // local rows only
    std::string tax_code;
    std::string phone;
    std::string email;
    std::string name_company;
};

PartnerKeys partner_keys(const CloudCustomerRow& row);
PartnerKeys partner_keys(const CloudSupplierRow& row);
PartnerKeys partner_keys(const Customer& local);
PartnerKeys partner_keys(const Supplier& local);

// Cloud id -> the local id that holds it.
using CloudRowClaims = db::IdMap;

// The five stages as a scan of `rows` from the start; `claims` (optional)
// makes stages 2 to 5 pass over rows held by another local id. For a single
// match (a quotation's customer); a step matching every partner uses the
// index below.
std::optional<std::size_t> find_partner_match(const std::vector<PartnerKeys>& rows, const PartnerKeys& local,
                                              const CloudRowClaims* claims = nullptr);
const CloudCustomerRow* find_cloud_customer_match(const std::vector<CloudCustomerRow>& rows,
                                                  const Customer& local);
const CloudSupplierRow* find_cloud_supplier_match(const std::vector<CloudSupplierRow>& rows,
                                                  const Supplier& local);

// The same answers through key maps built once per step, so matching every
// local partner stays linear in the partners. Rows the step inserts are
// added at the end, in the order of the caller's list, so positions stay the
// caller's indexes.
class CloudPartnerIndex {
public:
    explicit CloudPartnerIndex(std::vector<PartnerKeys> rows);
    void add(PartnerKeys row);
    // The cloud row is held by that local row from now on (a later claim of
    // the same cloud id replaces the earlier one).
    void claim(std::int64_t cloud_id, std::int64_t local_id);
    const CloudRowClaims& claims() const { return claims_; }
    std::optional<std::size_t> find(const PartnerKeys& local) const;

private:
    using Positions = std::unordered_map<std::string, std::vector<std::size_t>>;
    std::optional<std::size_t> first_free(const Positions& map, const std::string& key,
                                          std::int64_t local_id) const;

    std::vector<PartnerKeys> rows_;
    std::unordered_map<std::int64_t, std::size_t> by_id_;
    Positions by_tax_code_, by_phone_, by_email_, by_name_;
    CloudRowClaims claims_;
};

}  // namespace zarem::cloud
