#include "db/search_index.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/catalog.h"
#include "db/customers.h"
#include "db/fts.h"
#include "support/test_support.h"
#include "utils/search.h"

namespace zarem::db {
namespace {

// What the two-stage search gives by its contract, computed the slow way:
// full-text hits in rank order, then every row of the plain list (newest
// first) whose folded fields hold every word, each id once, at most 200.
template <class T, class Fields>
std::vector<std::int64_t> expected_ids(const SharedDatabase& shared, std::string_view fts_sql,
                                       const std::vector<T>& list, std::string_view text, Fields&& fields) {
    std::vector<std::int64_t> out;
    std::unordered_set<std::int64_t> seen;
    const std::string expression = build_fts_match_expression(text);
    if (!expression.empty()) {
        auto db = lock_database(shared);
        EXPECT_TRUE(db);
        auto st = (*db)->prepare(fts_sql);
        EXPECT_TRUE(st);
        if (st && st->bind(1, expression)) {
            while (out.size() < 200) {
                auto more = st->step();
                if (!more || !*more) break;
                const std::int64_t id = *st->get_i64(0);
                if (seen.insert(id).second) out.push_back(id);
            }
        }
    }
    const std::vector<std::string> words = search_query_words(text);
    for (const T& row : list) {
        if (out.size() >= 200) break;
        if (seen.contains(row.id)) continue;
        const std::vector<std::string> f = fields(row);
        if (!search_tokens_match_fields(std::span<const std::string>(f), words)) continue;
        seen.insert(row.id);
        out.push_back(row.id);
    }
    return out;
}

const char* const kFamily[] = {"Nguyễn", "Trần", "Đặng", "Đỗ", "Lê", "Phạm", "Hoàng", "Dương"};
const char* const kMiddle[] = {"Văn", "Thị", "Đức", "Minh", "Quốc"};
const char* const kGiven[] = {"Hùng", "Dũng", "Thảo", "Ánh", "Hương", "Đạt", "Tuấn"};
const char* const kFirm[] = {"Điện Lực Miền Nam", "Thép Việt Đức", "Nước Sạch Hòa Bình", ""};

// Accented, accent-free, đ written as d, upper and lower case, two words,
// words only the folded scan finds (a note), digits, punctuation, no hit.
const std::vector<std::string> kCustomerQueries = {
    "nguyen van", "Nguyễn Văn", "NGUYEN", "dang", "Đặng", "đặng đức", "dang duc", "do hung",
    "ĐỖ HÙNG",    "duong",      "dương",  "huong", "dien luc", "ĐIỆN LỰC", "viet duc",
    "0903",       "quen",       "khach quen", "tuan 7", "dat\"", "xyz không có",
};
const std::vector<std::string> kCatalogQueries = {
    "van bi",  "Van bi", "dong ho", "ĐỒNG HỒ", "Đồng hồ áp", "dai loan", "đài loan", "VAN-00",
    "van001",  "ke b",   "ong thep", "ống thép", "nhật", "nhat ban", "DN25", "zzz",
};

class FoldedSearchIndexTest : public ::testing::Test {
protected:
    test::TempDataDir dir;
    test::TestClock clock;
    SharedDatabase shared = test::open_test_database(dir);

    void SetUp() override {
        for (int i = 0; i < 260; ++i) add_customer(i);
        for (int i = 0; i < 240; ++i) add_item(i);
    }

    std::int64_t add_customer(int i, std::int64_t id = 0) {
        Customer c = new_empty_customer();
        c.id = id;
        const std::size_t k = static_cast<std::size_t>(i) * 31u;
        c.name = fmt::format("{} {} {}", kFamily[k % 8], kMiddle[(k / 8) % 5], kGiven[(k / 3) % 7]);
        c.company_name = kFirm[i % 4];
        c.phone = fmt::format("09{:02} {:03} {:03}", i % 7, i, i * 3 % 1000);
        c.note = i % 40 == 0 ? "Khách quen" : "";
        auto saved = save_customer(shared, c);
        EXPECT_TRUE(saved) << saved.error().message;
        return saved.value_or(0);
    }
    void add_item(int i) {
        const char* names[] = {"Van bi", "Đồng hồ áp suất", "Ống thép mạ kẽm", "Van cổng"};
        const char* origins[] = {"Đài Loan", "Nhật Bản", "Việt Nam"};
        exec(fmt::format("INSERT INTO catalog_items (sku, name, category, custom_fields, description, "
                         "bin_location) VALUES ('VAN-{:03}', '{} DN{}', 'Van', '{{\"origin\":\"{}\"}}', "
                         "'Hàng chính hãng', 'Kệ {}{}')",
                         i, names[i % 4], 15 + (i % 5) * 5, origins[i % 3], char('A' + i % 3), i % 9));
    }
    void exec(const std::string& sql) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message << "\n" << sql;
    }

    static std::vector<std::string> customer_fields(const Customer& c) {
        return {c.name, c.company_name, c.tax_code, c.phone, c.email, c.address, c.note};
    }
    static std::vector<std::string> item_fields(const CatalogItem& c) {
        std::string custom;
        for (const auto& [key, value] : c.custom_fields) {
            if (!custom.empty()) custom += ' ';
            custom += value;
        }
        return {c.sku, c.name, c.category, c.bin_location, c.description, custom};
    }

    void expect_customers_match(const std::string& when) {
        auto list = list_customers(shared);
        ASSERT_TRUE(list);
        const std::string fts =
            "SELECT c.id FROM customers_fts f JOIN customers c ON c.id = f.rowid "
            "WHERE customers_fts MATCH ?1 ORDER BY rank LIMIT 200";
        for (const std::string& q : kCustomerQueries) {
            auto found = search_customers(shared, q);
            ASSERT_TRUE(found) << found.error().message;
            std::vector<std::int64_t> ids;
            for (const Customer& c : *found) ids.push_back(c.id);
            EXPECT_EQ(ids, expected_ids(shared, fts, *list, q, customer_fields)) << when << ": " << q;
        }
        // The searches ran through the index, and it holds every row.
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto index = customer_search_index(**db);
        ASSERT_TRUE(index);
        ASSERT_NE(*index, nullptr) << when;
        EXPECT_EQ((*index)->size(), list->size()) << when;
    }
    void expect_items_match(const std::string& when) {
        auto list = list_catalog_items(shared);
        ASSERT_TRUE(list);
        const std::string fts =
            "SELECT c.id FROM catalog_fts f JOIN catalog_items c ON c.id = f.rowid "
            "WHERE catalog_fts MATCH ?1 ORDER BY rank LIMIT 200";
        for (const std::string& q : kCatalogQueries) {
            auto found = search_catalog_items(shared, q);
            ASSERT_TRUE(found) << found.error().message;
            std::vector<std::int64_t> ids;
            for (const CatalogItem& c : *found) ids.push_back(c.id);
            EXPECT_EQ(ids, expected_ids(shared, fts, *list, q, item_fields)) << when << ": " << q;
        }
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto index = catalog_search_index(**db);
        ASSERT_TRUE(index);
        ASSERT_NE(*index, nullptr) << when;
        EXPECT_EQ((*index)->size(), list->size()) << when;
    }
    // A second connection to the same file, as another program would hold.
    void exec_elsewhere(const std::string& sql) {
        auto path = current_database_path(shared.path);
        ASSERT_TRUE(path);
        auto other = Connection::open(path->string());
        ASSERT_TRUE(other) << other.error().message;
        auto st = other->exec(sql);
        ASSERT_TRUE(st) << st.error().message;
    }
};

TEST_F(FoldedSearchIndexTest, CustomerSearchFindsWhatTheFoldedScanFinds) {
    expect_customers_match("built");

    // This connection's own writes: a new row, an edit, a delete.
    const std::int64_t fresh = add_customer(7);
    auto list = list_customers(shared);
    ASSERT_TRUE(list);
    Customer edited = list->back();
    edited.name = "Đặng Thị Thảo";
    edited.note = "khách quen lâu năm";
    ASSERT_TRUE(save_customer(shared, edited));
    exec(fmt::format("DELETE FROM customers WHERE id = {}", (*list)[5].id));
    expect_customers_match("after own writes");
    EXPECT_TRUE(std::ranges::count(*search_customers(shared, "dang thi thao"), edited.id,
                                   [](const Customer& c) { return c.id; }) == 1);
    EXPECT_GE(fresh, 1);

    // A write rolled back leaves the index as the file is.
    {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto tx = Transaction::immediate(**db);
        ASSERT_TRUE(tx);
        ASSERT_TRUE((*db)->exec("INSERT INTO customers (name) VALUES ('Người Tạm Thời')"));
        ASSERT_TRUE((*db)->exec("UPDATE customers SET name = 'Tên Tạm' WHERE id = 1"));
    }
    expect_customers_match("after a rollback");
    EXPECT_TRUE(search_customers(shared, "nguoi tam thoi")->empty());

    // Another connection's writes.
    exec_elsewhere(
        "INSERT INTO customers (name, company_name, tax_code, phone, email, address, note) "
        "VALUES ('Dương Văn Đạt', 'Điện Lực Miền Nam', '', '0903 111 222', '', '', 'khách quen');"
        "UPDATE customers SET name = 'Nguyễn Văn Đạt' WHERE id = 2;"
        "DELETE FROM customers WHERE id = 3;");
    expect_customers_match("after another connection's writes");
    EXPECT_FALSE(search_customers(shared, "duong van dat")->empty());
}

TEST_F(FoldedSearchIndexTest, CatalogSearchFindsWhatTheFoldedScanFinds) {
    expect_items_match("built");

    add_item(500);
    exec("UPDATE catalog_items SET name = 'Đồng hồ nhiệt độ', custom_fields = '{\"origin\":\"Hàn Quốc\"}' "
         "WHERE id = 4");
    exec("DELETE FROM catalog_items WHERE id = 9");
    expect_items_match("after own writes");
    EXPECT_FALSE(search_catalog_items(shared, "han quoc")->empty());

    exec_elsewhere(
        "INSERT INTO catalog_items (sku, name, category, custom_fields, description) "
        "VALUES ('ONG-900', 'Ống nhựa PVC', 'Ống', '{\"origin\":\"Đức\"}', '');"
        "UPDATE catalog_items SET description = 'Hàng đặt riêng' WHERE id = 10;"
        "DELETE FROM catalog_items WHERE id = 11;");
    expect_items_match("after another connection's writes");
    EXPECT_FALSE(search_catalog_items(shared, "ong nhua duc")->empty());
}

TEST_F(FoldedSearchIndexTest, AnUnreadableRowFailsTheSearchAsTheScanDoes) {
    // A required column of another storage class fails the scan; the index does not hide it.
    exec("UPDATE customers SET note = X'3031' WHERE id = 1");
    EXPECT_FALSE(search_customers(shared, "nguyen zzz"));
    exec("UPDATE customers SET note = '' WHERE id = 1");
    expect_customers_match("repaired");
}

}  // namespace
}  // namespace zarem::db
