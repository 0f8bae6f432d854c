#pragma once
// The keys each pulled row is read from, as data: records_pull.cpp reads
// every row from these lists. Each key is a field of the record the row
// becomes; the rows read all their keys as optional but the server's id.
#include <tuple>

#include "cloud/records_pull.h"
#include "cloud/pulled_json_lists.h"
#include "models/record_fields.h"

namespace zarem::cloud {

inline constexpr auto kCloudCustomerRowPulled = std::tuple{
    pulled("id", &CloudCustomerRow::id).must_be_given(),
    pulled("name", &CloudCustomerRow::name),
    pulled("company_name", &CloudCustomerRow::company_name),
    pulled("tax_code", &CloudCustomerRow::tax_code),
    pulled("phone", &CloudCustomerRow::phone),
    pulled("email", &CloudCustomerRow::email),
    pulled("address", &CloudCustomerRow::address),
    pulled("note", &CloudCustomerRow::note),
    pulled("owner_sales_id", &CloudCustomerRow::owner_sales_id),
    pulled("owner_sales_name", &CloudCustomerRow::owner_sales_name),
    pulled("credit_limit", &CloudCustomerRow::credit_limit),
    pulled("payment_terms_days", &CloudCustomerRow::payment_terms_days),
    pulled("extra_contacts", &CloudCustomerRow::extra_contacts).json_list(check_customer_contacts_text),
    pulled("created_at", &CloudCustomerRow::created_at),
    pulled("updated_at", &CloudCustomerRow::updated_at),
};

inline constexpr auto kCloudSupplierRowPulled = std::tuple{
    pulled("id", &CloudSupplierRow::id).must_be_given(),
    pulled("name", &CloudSupplierRow::name),
    pulled("company_name", &CloudSupplierRow::company_name),
    pulled("tax_code", &CloudSupplierRow::tax_code),
    pulled("phone", &CloudSupplierRow::phone),
    pulled("email", &CloudSupplierRow::email),
    pulled("address", &CloudSupplierRow::address),
    pulled("payment_terms", &CloudSupplierRow::payment_terms),
    pulled("brands_note", &CloudSupplierRow::brands_note),
    pulled("note", &CloudSupplierRow::note),
    pulled("bank_bin", &CloudSupplierRow::bank_bin),
    pulled("bank_account_no", &CloudSupplierRow::bank_account_no),
    pulled("bank_account_holder", &CloudSupplierRow::bank_account_holder),
    pulled("default_vat_percent", &CloudSupplierRow::default_vat_percent),
    pulled("created_at", &CloudSupplierRow::created_at),
    pulled("updated_at", &CloudSupplierRow::updated_at),
};

}  // namespace zarem::cloud
