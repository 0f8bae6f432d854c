/*
 * Checks, on rows built by hand, how pulled catalog items and quote status rows become the lookup
 * tables for documents. Texts are trimmed, and rows with a blank text or without a positive id are
 * dropped; the last test covers what depends on the user's role.
 */
#include "cloud/sync/document_pull.h"

#include <string>

#include <gtest/gtest.h>

namespace zarem::cloud {
namespace {

// Without `preferred` the item has no supplier at all, which is a different input from a supplier
// id of 0.
CatalogItem pulled_item(std::int64_t cloud_id, std::string sku, std::optional<std::int64_t> preferred = {}) {
    CatalogItem c;
    c.id = cloud_id;
    c.sku = std::move(sku);
    c.preferred_supplier_id = preferred;
    return c;
}

TEST(DocumentPullInputs, CatalogSkusByCloudId) {
    const std::vector<CatalogItem> pulled = {pulled_item(1, " Van-1 "), pulled_item(2, "  "),
                                             pulled_item(0, "KHONG-ID"), pulled_item(-3, "AM")};
    // Id 1 is already named by a pulled row, so "van-cu" loses. Id 5 comes from the map alone,
    // while the blank SKU and the ids -1 and 0 are dropped.
    const CloudCatalogSkuMap map = {{"van-cu", 1}, {"bom-2", 5}, {"", 6}, {"am", -1}, {"bo-0", 0}, {"trong", 2}};
    const auto got = catalog_sku_by_cloud_id(pulled, map);
    const std::unordered_map<std::int64_t, std::string> expected = {
        {1, "Van-1"},   // the pulled row wins over the map
        {2, "trong"},   // a blank pulled SKU is left out, the map fills the id
        {5, "bom-2"},
    };
    EXPECT_EQ(got, expected);
}

TEST(DocumentPullInputs, PreferredSuppliersAndQuoteRefs) {
    const std::vector<CatalogItem> pulled = {pulled_item(1, " VAN-1 ", 50), pulled_item(2, "BOM", 0),
                                             pulled_item(3, "", 51), pulled_item(4, "ONG")};
    // The key is trimmed and lower-cased, unlike the SKUs by cloud id, which keep their case.
    // Supplier 0, a blank SKU and a missing supplier each leave the item out.
    const std::unordered_map<std::string, std::int64_t> expected = {{"van-1", 50}};
    EXPECT_EQ(preferred_supplier_by_sku(pulled), expected);

    const auto row = [](std::int64_t id, std::string code, std::int32_t version) {
        CloudQuoteStatusRow r;
        r.id = id;
        r.quote_code = std::move(code);
        r.version = version;
        return r;
    };
    const std::vector<CloudQuoteStatusRow> rows = {row(10, " BG-1 ", 0), row(11, "BG-2", 3), row(12, "  ", 1),
                                                   row(0, "BG-3", 1)};
    const KnownQuoteRefs refs = quote_refs_of(rows);
    // Version 0 is read as 1, while 3 stays as it is.
    const KnownQuoteRefs expected_refs = {{10, {"BG-1", 1}}, {11, {"BG-2", 3}}};
    EXPECT_EQ(refs, expected_refs);
}

TEST(DocumentPullInputs, SalesGetsNoPreferredSuppliers) {
    const std::vector<CatalogItem> pulled = {pulled_item(1, "VAN-1", 50)};
    for (const UserRole role : {UserRole::Admin, UserRole::Manager, UserRole::Purchasing, UserRole::Accountant,
                                UserRole::Sales}) {
        CloudDocumentTables tables;
        // The stale entry shows that the table is replaced, not added to: the other roles would
        // otherwise end with two entries, and Sales with one instead of none.
        tables.preferred_supplier_by_sku = {{"stale", 1}};
        add_catalog_lookups(role, pulled, {}, tables);
        const std::string name(user_role_code(role));
        EXPECT_EQ(tables.catalog_sku_by_cloud_id.size(), 1u) << name;
        EXPECT_EQ(tables.preferred_supplier_by_sku.size(), role == UserRole::Sales ? 0u : 1u) << name;
    }
}

}  // namespace
}  // namespace zarem::cloud
