/*
 * Reads the company settings, the SKU-to-id map, customers and suppliers from the cloud. The
 * settings are a single row fetched with one plain request, so their set-aside handling is spelled
 * out here; the other reads go through the paged fetch, which does the same work itself. An open
 * PulledRowsSetAside scope on the calling thread therefore changes how a bad settings row is
 * treated, without appearing in the signature.
 */
#include "cloud/pull/master_data.h"

#include <algorithm>

#include "cloud/pull/paged_fetch.h"
#include "cloud/records_pull_fields.h"
#include "cloud/rest_transport.h"
#include "utils/import_files.h"

namespace zarem::cloud {
namespace {

constexpr std::string_view kCustomersPath =
    "/rest/v1/customers?select=id,name,company_name,tax_code,phone,email,address,note,owner_sales_id,"
    "owner_sales_name,credit_limit,payment_terms_days,extra_contacts,created_at,updated_at&order=id.asc";
constexpr std::string_view kSuppliersPath = "/rest/v1/suppliers?select=*&order=id.asc";

}  // namespace

Result<std::optional<CompanySettings>> fetch_cloud_company_settings(CloudSession& session) {
    auto reply = cloud_rest_request(session, "GET", "/rest/v1/company_settings?id=eq.1&select=*&limit=1",
                                    {{"Accept", "application/json"}});
    if (!reply) return fail(reply.error());
    if (reply->status < 200 || reply->status > 299)
        return fail(describe_cloud_http_error("Không thể tải cấu hình doanh nghiệp từ Cloud", reply->status,
                                              reply->body));
    // In a pull, a row whose field does not read keeps the local settings
    // whole (none is taken from it) and is named with its field.
    if (SetAsideRows* into = PulledRowsSetAside::current()) {
        auto read = read_rows<CloudCompanySettingsRow>(reply->body, PulledTableKey{"company_settings"},
                                                       read_cloud_company_settings_row);
        if (!read) return fail(cloud_json_reply_error(reply->status, read.error()));
        // The same row may already be listed by an earlier read in this scope, so it is added only
        // when no equal entry exists.
        for (SetAsideRow& row : read->set_aside)
            if (std::find(into->begin(), into->end(), row) == into->end()) into->push_back(std::move(row));
        // Empty both when the cloud has no row and when its row was just set aside; only the
        // scope's list tells the two apart.
        if (read->rows.empty()) return std::optional<CompanySettings>{};
        return normalize_cloud_company_settings(std::optional<CloudCompanySettingsRow>{std::move(read->rows.front())});
    }
    // With no scope open, a body that does not read fails the whole call.
    auto rows = parse_cloud_company_settings_rows_json(reply->body);
    if (!rows) return fail(cloud_json_reply_error(reply->status, rows.error()));
    if (rows->empty()) return std::optional<CompanySettings>{};
    return normalize_cloud_company_settings(std::optional<CloudCompanySettingsRow>{std::move(rows->front())});
}

Result<CloudCatalogSkuMap> fetch_cloud_catalog_sku_map(CloudSession& session) {
    auto rows = fetch_cloud_pulled_rows<kCloudCatalogIdSkuRowPulled>(
        session, "/rest/v1/catalog_items_safe?select=id,sku&order=id.asc", "Không thể tải bản đồ SKU vật tư từ Cloud");
    if (!rows) return fail(rows.error());
    CloudCatalogSkuMap map;
    map.reserve(rows->size());
    for (const CloudCatalogIdSkuRow& row : *rows) {
        std::string key = imports::lower_trimmed_key(row.sku);
        if (key.empty()) continue;
        // try_emplace leaves an existing entry alone and reports it, so the ids can be compared:
        // "AB-1" with id 4 and " ab-1" with id 9 end as one entry holding 9, in whichever order
        // they come.
        auto [it, inserted] = map.try_emplace(std::move(key), row.id);
        if (!inserted && row.id > it->second) it->second = row.id;
    }
    return map;
}

Result<std::vector<CloudCustomerRow>> fetch_cloud_customers(CloudSession& session,
                                                            const std::optional<std::string>& cursor) {
    // An absent or blank cursor leaves the path unchanged, which makes this a read of the whole
    // table; fetch_all_cloud_customers relies on that.
    return fetch_cloud_pulled_rows<kCloudCustomerRowPulled>(session,
                                                            append_query_param(kCustomersPath, "updated_at", cursor),
                                                            "Không thể tải danh sách khách hàng từ Cloud");
}

Result<std::vector<CloudCustomerRow>> fetch_all_cloud_customers(CloudSession& session) {
    return fetch_cloud_customers(session, std::nullopt);
}

Result<std::vector<CloudSupplierRow>> fetch_cloud_suppliers(CloudSession& session,
                                                            const std::optional<std::string>& cursor,
                                                            std::string_view column) {
    // Only the cursor's value is percent-encoded; `column` goes into the path as given, so it must
    // be a plain column name.
    return fetch_cloud_pulled_rows<kCloudSupplierRowPulled>(session, append_query_param(kSuppliersPath, column, cursor),
                                                            "Không thể tải danh sách nhà cung cấp từ Cloud");
}

}  // namespace zarem::cloud
