/*
 * Checks how a local partner finds its cloud row by cloud id, tax code, phone, e-mail, then name
 * with company, where the earliest stage that finds a row decides. Customer cases run through a
 * scan over rows or keys and through a CloudPartnerIndex built from the same keys, and both must
 * give the same answer. Claims, which say which local id already holds a cloud row, are then given
 * to both. The last test compares the two on random data while the index grows and takes claims.
 */
#include "cloud/sync/partner_match.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarem::cloud {
namespace {

CloudCustomerRow row(std::int64_t id, std::string name, std::string company = "", std::string tax = "",
                     std::string phone = "", std::string email = "") {
    CloudCustomerRow r;
    r.id = id;
    r.name = std::move(name);
    r.company_name = std::move(company);
    r.tax_code = std::move(tax);
    r.phone = std::move(phone);
    r.email = std::move(email);
    return r;
}

Customer local(std::optional<std::int64_t> cloud_id, std::string name, std::string company = "",
               std::string tax = "", std::string phone = "", std::string email = "") {
    Customer c;
    // The claim cases rely on this id: a claim {2, 100} means row 2 is held by this very customer,
    // while an owner of 7 is somebody else.
    c.id = 100;
    c.cloud_id = cloud_id;
    c.name = std::move(name);
    c.company_name = std::move(company);
    c.tax_code = std::move(tax);
    c.phone = std::move(phone);
    c.email = std::move(email);
    return c;
}

// Fetched order: ids 1..7.
const std::vector<CloudCustomerRow> kRows = {
    row(1, "Anh Bình", "Công ty Hòa Bình", "0101", "0901", "binh@hoabinh.vn"),
    row(2, "Chị Lan", "", "0202", "0902 345", "lan@x.vn"),
    row(3, "Anh Tú", "Xưởng Tú", "0101", "0903", ""),
    row(4, "Đức", "CÔNG TY ĐỨC", "", "0904", "duc@x.vn"),
    row(5, "Chị Lan", "", "", "0905", ""),
    row(6, "Khách lẻ", "", "", "", "LE@X.VN"),
    row(7, "Đức", "công ty đức", "", "", ""),
};

TEST(PartnerMatch, FiveStagesFirstStageThatFindsDecides) {
    struct Case {
        const char* name;
        Customer local;
        std::optional<std::int64_t> expected;
    };
    // Several answers depend on the order of kRows: tax code 0101 is on rows 1 and 3, so 1 is
    // expected. With tax code 0202 and phone 0901 the phone belongs to the earlier row 1, yet 2 is
    // expected, because a stage goes over all rows before the next stage starts.
    const Case cases[] = {
        {"cloud id first, whatever the other keys say", local(5, "Anh Bình", "", "0101"), 5},
        {"a cloud id the list lacks falls to the tax code", local(99, "x", "", "0202"), 2},
        {"tax code, trimmed, ASCII case ignored", local(std::nullopt, "x", "", " 0202 "), 2},
        {"two rows with one tax code: the first", local(std::nullopt, "Anh Tú", "Xưởng Tú", "0101"), 1},
        {"tax code beats an earlier phone", local(std::nullopt, "x", "", "0202", "0901"), 2},
        {"an unknown tax code falls to the phone", local(std::nullopt, "x", "", "9999", "0903"), 3},
        {"phone trimmed but exact", local(std::nullopt, "x", "", "", " 0904 "), 4},
        {"a space inside the phone: no phone match, the name decides",
         local(std::nullopt, "chị lan", "", "", "0902345"), 2},
        {"e-mail, ASCII case ignored", local(std::nullopt, "x", "", "", "", "le@x.vn"), 6},
        {"name and company in Unicode lower case", local(std::nullopt, " ĐỨC ", "Công Ty Đức"), 4},
        {"an empty company matches only an empty one", local(std::nullopt, "Đức"), std::nullopt},
        {"name stage: first of two", local(std::nullopt, "Chị Lan", ""), 2},
        {"nothing", local(std::nullopt, "Người lạ", "", "7777", "0000", "a@b.c"), std::nullopt},
    };
    for (const Case& c : cases) {
        const CloudCustomerRow* got = find_cloud_customer_match(kRows, c.local);
        const std::optional<std::int64_t> id = got ? std::optional{got->id} : std::nullopt;
        EXPECT_EQ(id, c.expected) << c.name;

        std::vector<PartnerKeys> keys;
        for (const auto& r : kRows) keys.push_back(partner_keys(r));
        // The index answers with a position, not an id. It fits kRows because keys was filled in
        // the same order.
        const auto at = CloudPartnerIndex(keys).find(partner_keys(c.local));
        EXPECT_EQ(at ? std::optional{kRows[*at].id} : std::nullopt, c.expected) << c.name << " (index)";
    }
}

TEST(PartnerMatch, SuppliersUseTheSameStages) {
    CloudSupplierRow a;
    a.id = 8;
    a.name = "NCC";
    a.tax_code = "0303";
    CloudSupplierRow b;
    b.id = 9;
    b.name = "NCC";
    b.email = "Ban@ncc.vn";
    Supplier s;
    s.name = "khác";
    s.email = "ban@NCC.vn";
    const std::vector<CloudSupplierRow> rows = {a, b};
    ASSERT_NE(find_cloud_supplier_match(rows, s), nullptr);
    EXPECT_EQ(find_cloud_supplier_match(rows, s)->id, 9);
    // The e-mail still points at row 9, so getting 8 shows that the tax code stage runs before it.
    s.tax_code = "0303";
    EXPECT_EQ(find_cloud_supplier_match(rows, s)->id, 8);
}

TEST(PartnerMatch, RowsHeldByAnotherLocalRowArePassedOver) {
    struct Case {
        const char* name;
        Customer local;
        std::vector<std::pair<std::int64_t, std::int64_t>> claims;  // cloud id, local id
        std::optional<std::int64_t> expected;
    };
    // Rows 4 and 7 have the same name and company once lower-cased, so with row 4 held by local 7
    // the name stage goes on to row 7. A customer already linked to cloud id 4 keeps that row
    // despite the same claim.
    const Case cases[] = {
        {"a shared phone held by another: no match", local(std::nullopt, "x", "", "", "0904"), {{4, 7}},
         std::nullopt},
        {"a held first row gives way to the next of the key",
         local(std::nullopt, "Anh Tú", "Xưởng Tú", "0101"), {{1, 7}}, 3},
        {"held by the same local row still matches", local(std::nullopt, "x", "", "0202"), {{2, 100}}, 2},
        {"held at the tax stage falls to the phone", local(std::nullopt, "x", "", "0202", "0905"), {{2, 7}}, 5},
        {"the cloud id stage is not passed over", local(4, "x"), {{4, 7}}, 4},
        {"name stage passes over too", local(std::nullopt, "Đức", "Công ty Đức"), {{4, 7}}, 7},
    };
    for (const Case& c : cases) {
        std::vector<PartnerKeys> keys;
        for (const auto& r : kRows) keys.push_back(partner_keys(r));
        // The scan reads this map and the index keeps its own claims, so each pair has to be
        // entered in both.
        CloudRowClaims claims;
        CloudPartnerIndex index(keys);
        for (const auto& [cloud, owner] : c.claims) {
            claims[cloud] = owner;
            index.claim(cloud, owner);
        }
        const auto scanned = find_partner_match(keys, partner_keys(c.local), &claims);
        EXPECT_EQ(scanned ? std::optional{kRows[*scanned].id} : std::nullopt, c.expected) << c.name;
        const auto indexed = index.find(partner_keys(c.local));
        EXPECT_EQ(indexed ? std::optional{kRows[*indexed].id} : std::nullopt, c.expected) << c.name << " (index)";
    }
}

TEST(PartnerMatch, IndexAgreesWithTheScanAsRowsAreAddedAndClaimed) {
    // Few distinct values, so keys collide often and every stage is reached.
    std::mt19937 rng(104);
    const auto pick = [&](std::initializer_list<const char*> values) {
        // Both bounds are inclusive, so four values need the range 0 to 3.
        std::uniform_int_distribution<std::size_t> d(0, values.size() - 1);
        return std::string(*(values.begin() + d(rng)));
    };
    const auto random_row = [&](std::int64_t id) {
        // The order in which arguments are evaluated is unspecified, so compilers may hand the
        // draws to different fields. The test compares two searches and expects no fixed values,
        // so that does no harm.
        return row(id, pick({"An", "an ", "Bình", "BÌNH"}), pick({"", "Cty", "cty"}), pick({"", "01", "01 ", "02"}),
                   pick({"", "09", " 09", "0 9"}), pick({"", "a@x", "A@X", "b@x"}));
    };
    std::vector<CloudCustomerRow> rows;
    for (std::int64_t id = 1; id <= 40; ++id) rows.push_back(random_row(id));
    std::vector<PartnerKeys> keys;
    for (const auto& r : rows) keys.push_back(partner_keys(r));
    CloudPartnerIndex index(keys);
    std::uniform_int_distribution<int> coin(0, 3);
    for (std::int64_t local_id = 1; local_id <= 300; ++local_id) {
        CloudCustomerRow shape = random_row(0);
        // About one customer in four carries a cloud id from 0 to 49. Ids 1 to 40 exist, while 0
        // and 41 to 49 do not and must fall through to the later stages.
        Customer c = local(coin(rng) == 0 ? std::optional<std::int64_t>(local_id % 50) : std::nullopt, shape.name,
                           shape.company_name, shape.tax_code, shape.phone, shape.email);
        // Replaces the fixed 100, so that rows claimed by earlier customers count as held by
        // another.
        c.id = local_id;
        const PartnerKeys k = partner_keys(c);
        // The scan borrows the index's own claims, so a difference can only come from the
        // searching.
        const auto scanned = find_partner_match(keys, k, &index.claims());
        ASSERT_EQ(index.find(k), scanned) << "local " << local_id;
        if (scanned) {
            index.claim(keys[*scanned].id, local_id);
        } else if (coin(rng) < 2) {
            // Ids from 1001 up cannot meet the first forty. Rows, keys and index grow together,
            // which keeps their positions equal.
            rows.push_back(random_row(1000 + local_id));
            keys.push_back(partner_keys(rows.back()));
            index.add(keys.back());
        }
    }
}

}  // namespace
}  // namespace zarem::cloud
