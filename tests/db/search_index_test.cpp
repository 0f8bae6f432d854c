/*
 * Checks the customer, catalog and supplier searches, which use an index of folded text, against a
 * slow reference built from the full-text table and a plain scan. The fixtures fill a temporary
 * database, and their expect helpers run a fixed list of queries through both paths and compare
 * the ids, order included. That comparison is repeated after writes on the same connection and
 * after writes by a second one, and for customers and suppliers also after a rollback. Further
 * tests cover rows the search cannot read, a reader that keeps its index between leases, and the
 * byte-level WordFinder against the standard string search.
 */
#include "db/search_index.h"

#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "db/catalog.h"
#include "db/customers.h"
#include "db/fts.h"
#include "db/reader_pool.h"
#include "db/suppliers.h"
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
    // `out` holds the answer in order and `seen` the ids already in it. Both stages share the two,
    // so a row found by the full-text stage keeps its ranked place and is not repeated by the
    // scan.
    std::vector<std::int64_t> out;
    std::unordered_set<std::int64_t> seen;
    const std::string expression = build_fts_match_expression(text);
    // A text that gives no match expression skips the full-text stage, and the whole answer then
    // comes from the scan below. The lock lives only inside this block, since the scan works on
    // the list the caller already loaded.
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
        // The cap covers both stages together: 150 full-text hits leave room for 50 rows of the
        // scan, and 200 leave none.
        if (out.size() >= 200) break;
        if (seen.contains(row.id)) continue;
        // The fields need a named vector because the span passed on the next line only points into
        // it and does not own the strings.
        const std::vector<std::string> f = fields(row);
        if (!search_tokens_match_fields(std::span<const std::string>(f), words)) continue;
        seen.insert(row.id);
        out.push_back(row.id);
    }
    return out;
}

// The row builders below pick from these arrays with literal moduli (8, 5, 7 and 4), so a change
// in an array's length needs the same change there. A shorter array would be read past its end,
// and added entries would not be used.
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
// The queries aim at different columns: "VAN-00" at the sku, "dong ho" at the name, "dai loan" at
// a custom field value and "ke b" at the bin location. Pairs with and without accents must each
// agree with the reference.
const std::vector<std::string> kCatalogQueries = {
    "van bi",  "Van bi", "dong ho", "ĐỒNG HỒ", "Đồng hồ áp", "dai loan", "đài loan", "VAN-00",
    "van001",  "ke b",   "ong thep", "ống thép", "nhật", "nhat ban", "DN25", "zzz",
};

// Each test gets its own fixture object and so its own database. The helpers that return void use
// ASSERT, which leaves only the helper and not the test that called it; helpers that return a
// value have to use EXPECT.
class FoldedSearchIndexTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so `shared` goes before the directory its database
    // was opened in. Keep `dir` declared first.
    test::TempDataDir dir;
    test::TestClock clock;
    SharedDatabase shared = test::open_test_database(dir);

    void SetUp() override {
        // Both tables get more rows than the 200 a search may return, so a broad query can reach
        // the limit.
        for (int i = 0; i < 260; ++i) add_customer(i);
        for (int i = 0; i < 240; ++i) add_item(i);
    }

    // Builds a customer that depends only on `i`, so calling it again with the same `i` stores the
    // same name and phone under another id. Returns the stored id, or 0 when the save fails, after
    // recording the failure.
    std::int64_t add_customer(int i, std::int64_t id = 0) {
        Customer c = new_empty_customer();
        c.id = id;
        // The multiplier spreads neighbouring rows over the name parts. For i = 2, k is 62: 62 % 8
        // = 6 gives "Hoàng", 62 / 8 = 7 and 7 % 5 = 2 gives "Đức", 62 / 3 = 20 and 20 % 7 = 6
        // gives "Tuấn".
        const std::size_t k = static_cast<std::size_t>(i) * 31u;
        c.name = fmt::format("{} {} {}", kFamily[k % 8], kMiddle[(k / 8) % 5], kGiven[(k / 3) % 7]);
        c.company_name = kFirm[i % 4];
        c.phone = fmt::format("09{:02} {:03} {:03}", i % 7, i, i * 3 % 1000);
        // Only every fortieth row has the note, which makes 7 of the 260 customers. They are the
        // set-up rows that "khach quen" is meant to find.
        c.note = i % 40 == 0 ? "Khách quen" : "";
        auto saved = save_customer(shared, c);
        EXPECT_TRUE(saved) << saved.error().message;
        return saved.value_or(0);
    }
    void add_item(int i) {
        const char* names[] = {"Van bi", "Đồng hồ áp suất", "Ống thép mạ kẽm", "Van cổng"};
        const char* origins[] = {"Đài Loan", "Nhật Bản", "Việt Nam"};
        // The values are pasted into the SQL text, so none of the arrays may hold a single quote.
        // Doubled braces come out of fmt as single ones, which makes the JSON object. Item 7
        // becomes sku VAN-007, name "Van cổng DN25", origin "Nhật Bản" and bin "Kệ B7".
        exec(fmt::format("INSERT INTO catalog_items (sku, name, category, custom_fields, description, "
                         "bin_location) VALUES ('VAN-{:03}', '{} DN{}', 'Van', '{{\"origin\":\"{}\"}}', "
                         "'Hàng chính hãng', 'Kệ {}{}')",
                         i, names[i % 4], 15 + (i % 5) * 5, origins[i % 3], char('A' + i % 3), i % 9));
    }
    // Takes the lock for one call and lets it go. Blocks that already hold the connection, such as
    // those with an open transaction, call exec on it directly instead.
    void exec(const std::string& sql) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message << "\n" << sql;
    }

    // The columns the reference scan looks through. They have to be the ones the search itself
    // covers: with a column missing here, the reference would lack rows that the search rightly
    // returns.
    static std::vector<std::string> customer_fields(const Customer& c) {
        return {c.name, c.company_name, c.tax_code, c.phone, c.email, c.address, c.note};
    }
    static std::vector<std::string> item_fields(const CatalogItem& c) {
        std::string custom;
        for (const auto& [key, value] : c.custom_fields) {
            // Only the values of the custom fields are searched, not their keys. The space keeps
            // the end of one value and the start of the next from forming a word that neither
            // holds.
            if (!custom.empty()) custom += ' ';
            custom += value;
        }
        return {c.sku, c.name, c.category, c.bin_location, c.description, custom};
    }

    void expect_customers_match(const std::string& when) {
        auto list = list_customers(shared);
        ASSERT_TRUE(list);
        // The reference for the first stage. The join drops full-text entries with no row in the
        // table, and the order by rank matters because the ids are compared as sequences.
        const std::string fts =
            "SELECT c.id FROM customers_fts f JOIN customers c ON c.id = f.rowid "
            "WHERE customers_fts MATCH ?1 ORDER BY rank LIMIT 200";
        // One list serves all queries, which is right only because nothing writes to the table
        // during the loop.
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
        // Equal ids alone would not show that an index exists, since a plain scan gives the same
        // ones. So the pointer must be set, and the size check then shows that inserts and deletes
        // have both reached the index.
        ASSERT_NE(*index, nullptr) << when;
        EXPECT_EQ((*index)->size(), list->size()) << when;
    }
    // The catalog counterpart of the customer check, with item_fields supplying the text, so
    // custom field values count as one more searched column.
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
        // Opens its own connection instead of using `shared`, so the fixture's connection does not
        // make these changes itself and has to notice them in the file. The connection is local,
        // so it is gone when the helper returns and the searches that follow run without it.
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
    // The list runs newest first, so its last row is an old one from the set-up. The edit
    // therefore changes an entry that was indexed before and does not append one.
    Customer edited = list->back();
    edited.name = "Đặng Thị Thảo";
    edited.note = "khách quen lâu năm";
    ASSERT_TRUE(save_customer(shared, edited));
    exec(fmt::format("DELETE FROM customers WHERE id = {}", (*list)[5].id));
    expect_customers_match("after own writes");
    // The count must be exactly one: zero would mean the edit was not seen, two that both stages
    // returned the row.
    EXPECT_TRUE(std::ranges::count(*search_customers(shared, "dang thi thao"), edited.id,
                                   [](const Customer& c) { return c.id; }) == 1);
    EXPECT_GE(fresh, 1);

    // A write rolled back leaves the index as the file is.
    {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        // Nothing commits this transaction, so it is rolled back at the end of the block. `tx` is
        // declared after `db` and is therefore destroyed first, while the connection is still
        // locked.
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
    // No set-up row has these three words together: the customers named "Dương Văn" have "Hùng",
    // "Dũng" or "Thảo" as their last word. A hit can only be the row the other connection
    // inserted.
    EXPECT_FALSE(search_customers(shared, "duong van dat")->empty());
}

TEST_F(FoldedSearchIndexTest, CatalogSearchFindsWhatTheFoldedScanFinds) {
    expect_items_match("built");

    add_item(500);
    // The edit changes the name and the JSON value together. "quoc" then occurs only in this row's
    // origin, so the "han quoc" search below succeeds only if the index took up the new custom
    // field.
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
    // The words are spread over two columns, "ong nhua" in the name and "duc" in the origin, so
    // this row is found only when a match may draw on several fields.
    EXPECT_FALSE(search_catalog_items(shared, "ong nhua duc")->empty());
}

TEST_F(FoldedSearchIndexTest, AnUnreadableRowFailsTheSearchAsTheScanDoes) {
    // A required column of another storage class fails the scan; the index does not hide it.
    exec("UPDATE customers SET note = X'3031' WHERE id = 1");
    // "zzz" occurs in no row, so the full-text stage cannot fill the answer and the search has to
    // go on to the stage that reads every row, the damaged one included.
    EXPECT_FALSE(search_customers(shared, "nguyen zzz"));
    exec("UPDATE customers SET note = '' WHERE id = 1");
    // The failure must not stick: once the column holds text again, the same connection has to
    // answer in full and its index must hold all the rows.
    expect_customers_match("repaired");
}

TEST(WordFinder, AnswersAsStringFindOnRandomTexts) {
    // A small alphabet makes near misses (first and last byte agreeing, a
    // middle byte not) common; lengths cross the 16-byte blocks and their ends.
    std::mt19937 rng(20250307);
    const std::string alphabet = "ab \xC4\x91";
    // Draws single bytes, so the two bytes of đ can turn up apart or in the wrong order. The
    // finder is compared on plain bytes, not on whole characters.
    const auto random_text = [&](std::size_t n) {
        std::string t;
        for (std::size_t i = 0; i < n; ++i) t += alphabet[rng() % alphabet.size()];
        return t;
    };
    for (int round = 0; round < 20000; ++round) {
        // Text lengths run from 0 to 69 and word lengths from 1 to 6, so some words are longer
        // than their text and must not be found.
        const std::string text = random_text(rng() % 70);
        std::string word = random_text(1 + rng() % 6);
        // Often a piece of the text itself, at any place, the very end included.
        if (round % 3 == 0 && text.size() >= word.size())
            word = text.substr(rng() % (text.size() - word.size() + 1), word.size());
        const bool expected = std::string_view(text).find(word) != std::string_view::npos;
        ASSERT_EQ(WordFinder(word).in(text), expected) << "text '" << text << "' word '" << word << "'";
    }
    // An empty word counts as found even in an empty text, as with the standard find. The random
    // rounds never try this, because their words have at least one byte.
    EXPECT_TRUE(WordFinder("").in(""));
    EXPECT_FALSE(WordFinder("a").in(""));
}

// The supplier search: the same contract, a full-text failure failing the
// call, and brands and notes searched by the folded scan.
const char* const kSupplierFirm[] = {"Công ty Thiết bị Điện Đông Á", "Thép Việt Đức", "Cơ khí Hòa Phát",
                                     "Công ty Vật tư Ngọc Diệp", ""};
// Four brand notes against five firms: the pairs repeat only after 20 suppliers, so each firm
// meets each brand note, the empty ones included.
const char* const kSupplierBrand[] = {"Schneider, Omron", "Biến tần LS", "Rơ-le Đài Loan", ""};
// Several entries are near misses or odd spellings of stored text: "lsx" goes one letter past the
// brand "LS", and "0912012" runs together the digits of the phone "0912 012 084".
const std::vector<std::string> kSupplierQueries = {
    "nguyen",    "Nguyễn",    "NGUYỄN VĂN", "dang duc",  "Đặng Đức", "đặng đức",  "DANG DUC",
    "dong a",    "Đông Á",    "ĐÔNG Á",     "dien",      "điện",     "hoa phat",  "Hòa Phát",
    "ngoc diep", "viet duc",  "thep viet",  "bien tan",  "Biến tần", "ro-le",     "rơ le",
    "dai loan",  "dai ly",    "đại lý",     "0912",      "0912 03",  "tuan 7",    "huong duong",
    "cong ty",   "09",        "0912012",    "lsx",       "xyz không có",
};

// Reuses the database and the exec helpers of the base fixture for suppliers.
class SupplierFoldedSearchTest : public FoldedSearchIndexTest {
protected:
    // Does not call the base SetUp, so the customer and catalog tables get no rows here.
    void SetUp() override {
        for (int i = 0; i < 230; ++i) add_supplier(i);
    }

    std::int64_t add_supplier(int i) {
        Supplier s;
        const std::size_t k = static_cast<std::size_t>(i) * 31u;
        s.name = fmt::format("{} {} {}", kFamily[k % 8], kMiddle[(k / 8) % 5], kGiven[(k / 3) % 7]);
        s.company_name = kSupplierFirm[i % 5];
        // The remainder keeps the last group at three digits. For i = 143, 143 % 13 = 0 and 143 *
        // 7 = 1001 leaves 1, so the phone is "0900 143 001".
        s.phone = fmt::format("09{:02} {:03} {:03}", i % 13, i, i * 7 % 1000);
        s.brands_note = kSupplierBrand[i % 4];
        s.note = i % 30 == 0 ? "Đại lý cấp 1" : "";
        s.address = i % 9 == 0 ? "Đường Hương Dương, Đà Nẵng" : "";
        auto saved = save_supplier(shared, s);
        EXPECT_TRUE(saved) << saved.error().message;
        return saved.value_or(0);
    }
    static std::vector<std::string> supplier_fields(const Supplier& s) {
        return {s.name, s.company_name, s.tax_code, s.phone, s.email, s.address, s.brands_note, s.note};
    }

    void expect_suppliers_match(const std::string& when) {
        auto list = list_suppliers(shared);
        ASSERT_TRUE(list);
        const std::string fts =
            "SELECT s.id FROM suppliers_fts f JOIN suppliers s ON s.id = f.rowid "
            "WHERE suppliers_fts MATCH ?1 ORDER BY rank LIMIT 200";
        for (const std::string& q : kSupplierQueries) {
            auto found = search_suppliers(shared, q);
            ASSERT_TRUE(found) << found.error().message;
            std::vector<std::int64_t> ids;
            for (const Supplier& s : *found) ids.push_back(s.id);
            const std::vector<std::int64_t> expected = expected_ids(shared, fts, *list, q, supplier_fields);
            EXPECT_EQ(ids, expected) << when << ": " << q;
            // The rows are the stored ones, not just their ids.
            for (const Supplier& s : *found) {
                // Reads each hit again by its id, so a search that returned the right id with
                // outdated or default column values would fail here.
                auto stored = get_supplier_by_id(shared, s.id);
                ASSERT_TRUE(stored && stored->has_value()) << when << ": " << q;
                EXPECT_EQ(s.name, (*stored)->name);
                EXPECT_EQ(s.note, (*stored)->note);
                EXPECT_EQ(s.default_vat_percent, (*stored)->default_vat_percent);
            }
        }
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto index = supplier_search_index(**db);
        ASSERT_TRUE(index);
        ASSERT_NE(*index, nullptr) << when;
        EXPECT_EQ((*index)->size(), list->size()) << when;
    }
    // Tells how often one id occurs in an answer: 1 shows it was found without repetition. A
    // failed search also gives 0, but the EXPECT before it has then already failed the test, so a
    // caller that expects 0 cannot pass by mistake.
    std::size_t count_of(const std::string& query, std::int64_t id) {
        auto found = search_suppliers(shared, query);
        EXPECT_TRUE(found) << found.error().message;
        if (!found) return 0;
        return static_cast<std::size_t>(
            std::ranges::count(*found, id, [](const Supplier& s) { return s.id; }));
    }
};

TEST_F(SupplierFoldedSearchTest, SupplierSearchFindsWhatTheFoldedScanFinds) {
    // Some queries fill the 200 rows from the full-text index, others need the second stage.
    ASSERT_EQ(search_suppliers(shared, "09")->size(), 200u);
    expect_suppliers_match("built");

    // This connection's own writes: a new row, an edit, a delete, a run of
    // imported rows in one transaction.
    const std::int64_t fresh = add_supplier(7);
    // This copy is loaded after the new row and before the delete, so the id of the deleted row
    // can still be read from it in the checks further down.
    auto list = list_suppliers(shared);
    ASSERT_TRUE(list);
    Supplier edited = list->back();
    edited.name = "Đặng Thị Thảo";
    edited.note = "đại lý độc quyền";
    ASSERT_TRUE(save_supplier(shared, edited));
    exec(fmt::format("DELETE FROM suppliers WHERE id = {}", (*list)[5].id));
    {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto tx = Transaction::immediate(**db);
        ASSERT_TRUE(tx);
        // Works on the connection locked above and inside its transaction, so the three rows are
        // stored together. Without the commit below they would be rolled back at the end of the
        // block, as in the next case.
        SupplierSaver saver(**db);
        for (const char* name : {"Lâm Quốc Đạt", "Dương Minh Tuấn", "ĐỖ THỊ ÁNH"}) {
            Supplier s;
            s.name = name;
            s.brands_note = "Siemens";
            ASSERT_TRUE(saver.save(s, "2025-03-07T03:00:00Z"));
        }
        ASSERT_TRUE(tx->commit());
    }
    expect_suppliers_match("after own writes");
    EXPECT_EQ(count_of("dang thi thao", edited.id), 1u);
    // "độc quyền" is only in the edited note, so this checks that the index follows notes as well
    // as names.
    EXPECT_EQ(count_of("doc quyen", edited.id), 1u);
    EXPECT_FALSE(search_suppliers(shared, "lam quoc dat")->empty());
    EXPECT_FALSE(search_suppliers(shared, "do thi anh")->empty());
    EXPECT_EQ(count_of("nguyen", (*list)[5].id), 0u);
    EXPECT_GE(fresh, 1);

    // A write rolled back leaves the index as the file is.
    {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        // Left without a commit on purpose. The insert would change the number of rows and the
        // update only a text, so the checks afterwards cover both kinds of leftover.
        auto tx = Transaction::immediate(**db);
        ASSERT_TRUE(tx);
        ASSERT_TRUE((*db)->exec("INSERT INTO suppliers (name) VALUES ('Nhà Cung Cấp Tạm')"));
        ASSERT_TRUE((*db)->exec("UPDATE suppliers SET note = 'ghi chú tạm' WHERE id = 1"));
    }
    expect_suppliers_match("after a rollback");
    EXPECT_TRUE(search_suppliers(shared, "nha cung cap tam")->empty());
    EXPECT_TRUE(search_suppliers(shared, "ghi chu tam")->empty());

    // Another connection's writes.
    exec_elsewhere(
        "INSERT INTO suppliers (name, company_name, brands_note, note) "
        "VALUES ('Hồ Văn Đức', 'Thiết bị Điện Đông Á', 'Mitsubishi', 'đại lý miền Tây');"
        "UPDATE suppliers SET name = 'Nguyễn Văn Đạt', note = 'đối tác lâu năm' WHERE id = 2;"
        "DELETE FROM suppliers WHERE id = 3;");
    expect_suppliers_match("after another connection's writes");
    EXPECT_FALSE(search_suppliers(shared, "ho van duc")->empty());
    EXPECT_EQ(count_of("doi tac lau nam", 2), 1u);
    EXPECT_EQ(count_of("nguyen", 3), 0u);
}

// The procurement view searches on a lent reader: the reader keeps its
// index from one lease to the next (a keystroke must not rebuild it), yet
// every search sees what the writer committed meanwhile.
TEST_F(SupplierFoldedSearchTest, AReaderKeepsItsIndexAndSeesTheWritersCommits) {
    // `kept` holds the reader's indexes after its search, so that a fresh
    // set made by the next lease cannot take the same address.
    const auto on_reader = [&](const std::string& query, std::shared_ptr<SearchIndexes>* kept = nullptr) {
        // The lease is local to the lambda, so the reader goes back at the end of each call, and
        // the next call has to lease again.
        auto lease = lease_reader(shared);
        EXPECT_TRUE(lease.has_value()) << "no reader lent";
        if (!lease) return std::vector<std::int64_t>{};
        auto found = search_suppliers(lease->database(), query);
        EXPECT_TRUE(found) << found.error().message;
        std::vector<std::int64_t> ids;
        if (found)
            for (const Supplier& s : *found) ids.push_back(s.id);
        if (kept) {
            auto db = lock_database(lease->database());
            // Shows that the search ran on a read-only connection and not on the writer's.
            EXPECT_TRUE(db && (*db)->read_only());
            if (db) *kept = (*db)->search_indexes();
        }
        return ids;
    };
    const auto on_writer = [&](const std::string& query) {
        auto found = search_suppliers(shared, query);
        EXPECT_TRUE(found) << found.error().message;
        std::vector<std::int64_t> ids;
        if (found)
            for (const Supplier& s : *found) ids.push_back(s.id);
        return ids;
    };

    std::shared_ptr<SearchIndexes> first, again;
    EXPECT_EQ(on_reader("dang duc", &first), on_writer("dang duc"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(on_reader("tuan 7", &again), on_writer("tuan 7"));
    // Compares addresses, not contents: an index rebuilt with the same rows would fail. This
    // relies on the pool lending the same reader again when leases follow one another.
    EXPECT_EQ(again.get(), first.get()) << "the reader's indexes were not kept between leases";

    // The writer's own write and another connection's reach the reader.
    Supplier s;
    s.name = "Lâm Quốc Đạt";
    s.note = "đại lý độc quyền";
    // Neither this save nor the update after it runs on the reader's connection, so the index it
    // kept is out of date by both until its next search.
    auto saved = save_supplier(shared, s);
    ASSERT_TRUE(saved) << saved.error().message;
    exec_elsewhere("UPDATE suppliers SET name = 'Trịnh Hữu Nghĩa' WHERE id = 2;");
    for (const std::string query : {"lam quoc dat", "doc quyen", "trinh huu nghia", "nguyen", "dang duc"})
        EXPECT_EQ(on_reader(query), on_writer(query)) << query;
    // The whole answer must be this one id, so the comparison with the writer cannot pass merely
    // because both sides are empty.
    EXPECT_EQ(on_reader("lam quoc dat"), std::vector<std::int64_t>{*saved});
    EXPECT_EQ(on_reader("trinh huu nghia"), std::vector<std::int64_t>{2});
}

// Covers two failures: a row that cannot be read, and a query the full-text table refuses. The
// explicit length in the last search keeps the zero byte in the string; built from the bare
// literal, it would end after "a".
TEST_F(SupplierFoldedSearchTest, SupplierSearchFailuresStayAsTheScanMadeThem) {
    expect_suppliers_match("built");
    // A required column of another storage class fails the scan; the index does not hide it.
    exec("UPDATE suppliers SET note = X'3031' WHERE id = 1");
    EXPECT_FALSE(search_suppliers(shared, "nguyen zzz"));
    exec("UPDATE suppliers SET note = '' WHERE id = 1");
    expect_suppliers_match("repaired");
    // An expression the full-text index rejects fails the call before any scan.
    EXPECT_FALSE(search_suppliers(shared, std::string("a\0b", 3)));
}

}  // namespace
}  // namespace zarem::db
