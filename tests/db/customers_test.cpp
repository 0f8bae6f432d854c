/*
 * Checks saving, listing, searching, deleting and duplicate warnings for customers against a
 * database opened in a temporary folder. One fixture drives the plain calls and the row mapper;
 * the other drives the save that also takes an actor and the online state, with the delete and the
 * warning. Each test gets a fresh fixture and so its own database, which is why tests can insert
 * fixed ids. Rows go in through the save when its rules matter, and through raw SQL when a test
 * needs values or links the save would not write. Results are then read back from the database,
 * since a refused call must also leave the rows as they were.
 */
#include "db/customers.h"

#include <set>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::db {
namespace {

class Customers : public ::testing::Test {
protected:
    // Must stay above `shared`, which is opened from it. Members are destroyed in reverse order,
    // so the database handle is let go before the folder object.
    test::TempDataDir dir;
    // No test names this member, yet the exact `updated_at` expected after a save depends on it.
    test::TestClock clock;
    SharedDatabase shared = test::open_test_database(dir);

    // Saves through the plain `save_customer`, so the row passes its trimming and clamping. A
    // failed save is recorded as a test failure and gives 0, and the calling test goes on.
    std::int64_t add(const std::string& name, const std::string& company = "",
                     const std::string& note = "") {
        Customer c = new_empty_customer();
        c.name = name;
        c.company_name = company;
        c.note = note;
        auto id = save_customer(shared, c);
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    // The lock lives only as long as this call, so the next database function can take it. A
    // failed ASSERT leaves this helper but not the test that called it.
    void exec(const std::string& sql) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message;
    }
    // Keeps the order in which the search gave its hits, because several tests check ranking and
    // not just membership. A failed search is recorded and gives an empty list.
    std::vector<std::int64_t> search_ids(std::string_view text) {
        auto found = search_customers(shared, text);
        EXPECT_TRUE(found) << found.error().message;
        std::vector<std::int64_t> ids;
        for (const auto& c : found.value_or(std::vector<Customer>{})) ids.push_back(c.id);
        return ids;
    }
};

TEST_F(Customers, SaveClampsAndTrimsAndUpdatesInPlace) {
    Customer c = new_empty_customer();
    c.name = "Anh Tuấn";
    c.owner_sales_id = "  u-1 ";
    c.owner_sales_name = " Lan ";
    // Negative amounts are raised to zero rather than refused: -5 is stored as 0, and so are the
    // -3 days. The blank contacts text becomes an empty JSON list, so a reader finds `[]` and not
    // spaces.
    c.credit_limit = -5;
    c.payment_terms_days = -3;
    c.extra_contacts = "   ";
    auto id = save_customer(shared, c);
    ASSERT_TRUE(id);

    auto all = list_customers(shared);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    const Customer& s = all->front();
    EXPECT_EQ(s.id, *id);
    EXPECT_EQ(s.owner_sales_id, "u-1");
    EXPECT_EQ(s.owner_sales_name, "Lan");
    EXPECT_EQ(s.credit_limit, 0);
    EXPECT_EQ(s.payment_terms_days, 0);
    EXPECT_EQ(s.extra_contacts, "[]");
    EXPECT_FALSE(s.created_at.empty());
    EXPECT_EQ(s.updated_at, "2025-03-07T03:00:00Z") << "updated_at comes from the clock";

    // The copy carries the stored id, and that makes this save an update: the same id comes back
    // and the list still holds one row.
    Customer edit = s;
    edit.credit_limit = 5'000'000;
    edit.name = "Anh Tuấn 2";
    auto again = save_customer(shared, edit);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *id);
    auto reread = list_customers(shared);
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->size(), 1u);
    EXPECT_EQ(reread->front().credit_limit, 5'000'000);
    EXPECT_EQ(reread->front().name, "Anh Tuấn 2");
}

TEST_F(Customers, SavingARowThatVanishedFailsAndWritesNothing) {
    Customer c = new_empty_customer();
    // A non-zero id means an existing row. When no row has it, the save must report that and not
    // insert a customer under the id, so the list stays empty.
    c.id = 77;
    c.name = "Ghost";
    auto r = save_customer(shared, c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Không tìm thấy khách hàng (ID #77)");
    auto all = list_customers(shared);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->empty());
}

TEST_F(Customers, RequiredColumnOfAnotherClassFailsTheListLenientOnesDefault) {
    // The damaged values below go in by SQL, since the typed `Customer` fields cannot carry a blob
    // or a word as a number. 9999999999 is beyond the 32-bit maximum of 2147483647; it has to read
    // as 0, where cutting it to 32 bits would give 1410065407.
    std::int64_t id = add("Bình");
    // Lenient columns: unreadable values give their defaults.
    exec("UPDATE customers SET owner_sales_id = X'01', credit_limit = 'many', "
         "payment_terms_days = 9999999999, extra_contacts = X'00' WHERE id = " +
         std::to_string(id));
    auto all = list_customers(shared);
    ASSERT_TRUE(all) << all.error().message;
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->front().owner_sales_id, "");
    EXPECT_EQ(all->front().credit_limit, 0);
    EXPECT_EQ(all->front().payment_terms_days, 0);
    EXPECT_EQ(all->front().extra_contacts, "[]");

    // A required column that is not text fails the whole list.
    add("Chi");
    // The blob is refused for its storage class, whatever its bytes are. The row added just before
    // is readable, but the list gives an error and not a partial result.
    exec("UPDATE customers SET phone = X'3031' WHERE id = " + std::to_string(id));
    auto broken = list_customers(shared);
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().message.find("Dữ liệu không đúng kiểu ở cột `phone`"), std::string::npos);
    EXPECT_NE(broken.error().cause.find("Invalid column type"), std::string::npos);
}

TEST_F(Customers, MapperReadsNullsByTheColumnRules) {
    auto db = lock_database(shared);
    ASSERT_TRUE(db);
    // The mapper reads by position, so these sixteen literals stand in for a table row and must
    // follow the order of the customer columns. A column added to or moved in that list has to be
    // changed here and in the second SELECT as well.
    auto st = (*db)->prepare(
        "SELECT 5, NULL, 'n', '', '', '', '', '', '', 'c', 'u', NULL, NULL, NULL, NULL, NULL");
    ASSERT_TRUE(st);
    auto c = next_customer_row(*st);
    ASSERT_TRUE(c) << c.error().message;
    ASSERT_TRUE(c->has_value());
    EXPECT_FALSE((*c)->cloud_id);
    EXPECT_EQ((*c)->extra_contacts, "[]");
    EXPECT_EQ((*c)->credit_limit, 0);
    // A finished statement is a success holding no customer, which a caller's loop can tell apart
    // from a row that failed to read.
    auto end = next_customer_row(*st);
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->has_value());

    // NULL is accepted in the second column, the cloud id, but not in the third, the name. Here
    // the call itself fails instead of giving an empty name.
    auto null_name = (*db)->prepare(
        "SELECT 5, NULL, NULL, '', '', '', '', '', '', 'c', 'u', '', '', 0, 0, '[]'");
    ASSERT_TRUE(null_name);
    auto failed = next_customer_row(*null_name);
    EXPECT_FALSE(failed);
}

TEST_F(Customers, SearchGivesFullTextHitsFirstThenScanHitsWithoutDuplicates) {
    std::int64_t note_only = add("Lan", "", "khách quen của Minh");
    std::int64_t fts_hit = add("Minh Châu", "", "Minh");  // matches both stages
    std::int64_t company = add("Hùng", "Công ty Minh Phát");
    add("Không liên quan");
    // Three ids and not four: "Minh Châu" is found by the index through its name and again by the
    // scan through its note, yet is listed once. The lower-case query also shows that case does
    // not matter.
    auto ids = search_ids("minh");
    ASSERT_EQ(ids.size(), 3u);
    // The two full-text hits (any rank order) come before the note-only hit.
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.begin() + 2),
              (std::set<std::int64_t>{fts_hit, company}));
    EXPECT_EQ(ids[2], note_only);
}

TEST_F(Customers, AccentFreeQueriesFindAccentedRows) {
    std::int64_t a = add("Nguyễn Văn An");
    std::int64_t b = add("Trần Thị Bích", "Điện máy Đông Á");
    add("Nguyen Khac");
    // "Nguyen Khac" shares the first word but lacks the second, so one matching word is not
    // enough.
    EXPECT_EQ(search_ids("nguyen van"), (std::vector<std::int64_t>{a}));
    // Đ has no Unicode decomposition, so stripping combining marks would leave it as it is. It
    // needs its own mapping to d for this query to match "Điện máy Đông Á".
    EXPECT_EQ(search_ids("dien may dong"), (std::vector<std::int64_t>{b}));
    // Accents typed in the query are folded like those in the rows, together with the case.
    EXPECT_EQ(search_ids("BÍCH"), (std::vector<std::int64_t>{b}));
}

TEST_F(Customers, SearchStopsAtTwoHundredAndBlankListsEverything) {
    // The recursive query counts i from 1 to 250 in an empty table, so the ids are 1 to 250 too.
    // Each row matches "khach" by name and "vip" by note, which lets each search stage be filled
    // by itself.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
         "INSERT INTO customers (name, note) SELECT 'Khách ' || i, 'vip' FROM n");
    // Stage 1 alone fills the list.
    auto by_name = search_ids("khach");
    EXPECT_EQ(by_name.size(), 200u);
    // A set drops repeats, so its size of 200 shows that no customer was listed twice.
    EXPECT_EQ(std::set<std::int64_t>(by_name.begin(), by_name.end()).size(), 200u);
    // Stage 2 alone (notes are not indexed) stops at 200 too, newest first.
    auto by_note = search_ids("vip");
    ASSERT_EQ(by_note.size(), 200u);
    EXPECT_EQ(by_note.front(), 250);
    // Newest first from 250, the 200th hit is 250 - 199 = 51.
    EXPECT_EQ(by_note.back(), 51);
    // A text that folds to nothing lists every customer, without the limit.
    EXPECT_EQ(search_ids(" \t ").size(), 250u);
    EXPECT_EQ(search_ids("").front(), 250);
}

TEST_F(Customers, TextOfRemovedCharactersSkipsTheIndex) {
    std::int64_t id = add("O\"'Brien");
    add("Other");
    // Nothing is left of this query for a full-text expression, but it is not a blank query
    // either. The scan looks for the characters themselves and finds one row; treating the text as
    // blank would list "Other" as well.
    EXPECT_EQ(search_ids("\"'"), (std::vector<std::int64_t>{id}));
}

TEST_F(Customers, ExpressionRejectedByFullTextFallsBackToTheScan) {
    // An embedded NUL makes FTS5 report an unterminated string at run time;
    // the scan still answers.
    const std::string text("a\0b", 3);
    std::int64_t id = add("x" + text + "y");
    // This row would match if the NUL were dropped before comparing, so the single expected id
    // shows that it is kept.
    add("ab");
    EXPECT_EQ(search_ids(text), (std::vector<std::int64_t>{id}));
}

TEST(CustomerSql, StatementsAreBuiltFromTheOneColumnList) {
    EXPECT_EQ(kCustomerByIdSql,
              "SELECT " + std::string(kCustomerColumns) + " FROM customers WHERE id = ?1");
    EXPECT_EQ(kCustomerListSql,
              "SELECT " + std::string(kCustomerColumns) + " FROM customers ORDER BY id DESC");
    // Reads the byte just past the text. It has to be NUL so that `data()` can also be used where
    // a C string is expected.
    EXPECT_EQ(kCustomerListSql.data()[kCustomerListSql.size()], '\0');
}

TEST_F(Customers, PickerRowsInIdOrder) {
    std::int64_t a = add("A");
    std::int64_t b = add("B", "Cty B");
    // Picker rows come in ascending id order, the reverse of the customer list, which sorts by `id
    // DESC`.
    auto rows = list_customer_picker_rows(shared);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].id, a);
    EXPECT_EQ((*rows)[1].company_name, "Cty B");
    EXPECT_EQ((*rows)[1].id, b);
}

}  // namespace
}  // namespace zarem::db

namespace zarem::db {
namespace {

// The form's save, the delete and the duplicate warning, as the customers
// view calls them.
class CustomerWrites : public ::testing::Test {
protected:
    test::TempDataDir dir;
    test::TestClock clock;
    SharedDatabase shared = test::open_test_database(dir);

    // With no id given, the actor has an empty `user_id`, which the ownership check must not take
    // for a match.
    static Actor as(UserRole role, std::string id = {}) {
        Actor a;
        a.role = role;
        a.user_id = std::move(id);
        return a;
    }
    void exec(const std::string& sql) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message;
    }
    // An error and a NULL or absent value both end as -1, which no COUNT can give, so a broken
    // query cannot pass for an expected zero.
    std::int64_t count(const std::string& sql) {
        auto db = lock_database(shared);
        EXPECT_TRUE(db);
        return (*db)->query_i64(sql).value_or(std::nullopt).value_or(-1);
    }
    // Reads one row again from the database, so tests compare what was stored and not what they
    // passed in. A failed read is recorded and gives a default customer.
    Customer stored(std::int64_t id) {
        auto db = lock_database(shared);
        EXPECT_TRUE(db);
        auto c = query_row_customer(**db, kCustomerByIdSql, id);
        EXPECT_TRUE(c) << (c ? "" : c.error().message);
        return c.value_or(Customer{});
    }
};

// The steps share one database and build on each other: the refusals come first while row 1 is
// untouched, then the owner's save sets the name that the accountant's step expects to find.
TEST_F(CustomerWrites, SaveChecksRoleOwnerAndOnlineSignIn) {
    exec("INSERT INTO customers (id, name, company_name, tax_code, owner_sales_id, owner_sales_name, credit_limit, "
         "payment_terms_days, note) VALUES (1, 'Anh Tuấn', 'Minh Long', '0312', 'u-1', 'Lan', 9000, 15, 'ghi chú'), "
         "(2, 'Chị Hoa', '', '', '', '', 0, 0, '')");
    const OnlineAccess offline;
    // Changes the name, credit limit and owner name together, so a single save shows which fields
    // a role may write and which keep their stored values.
    Customer edit = stored(1);
    edit.name = "Anh Tuấn B";
    edit.credit_limit = 1;
    edit.owner_sales_name = "Khác";

    // Purchasing may not save at all; Sales may not touch another seller's customer.
    auto refused = save_customer(shared, as(UserRole::Purchasing), offline, edit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kCustomerSaveNotAllowedMessage);
    refused = save_customer(shared, as(UserRole::Sales, "u-2"), offline, edit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kCustomerOfOtherSalesMessage);
    refused = save_customer(shared, as(UserRole::Sales), offline, edit);  // no id: locked too
    ASSERT_FALSE(refused);
    // Online without a sign-in writes nothing.
    refused = save_customer(shared, as(UserRole::Admin), OnlineAccess{true, false}, edit);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("lưu khách hàng"), std::string::npos);
    // Read after all the refusals above, this shows that none of them wrote part of the edit.
    EXPECT_EQ(stored(1).name, "Anh Tuấn");

    // The owner (ids compared ignoring case) saves, but keeps owner and credit terms.
    ASSERT_TRUE(save_customer(shared, as(UserRole::Sales, "U-1"), offline, edit));
    Customer s = stored(1);
    EXPECT_EQ(s.name, "Anh Tuấn B");
    EXPECT_EQ(s.owner_sales_name, "Lan");
    EXPECT_EQ(s.credit_limit, 9000);
    EXPECT_EQ(s.payment_terms_days, 15);

    // The accountant changes the credit terms only.
    Customer credit = stored(1);
    credit.name = "Bị bỏ qua";
    credit.note = "";
    credit.credit_limit = 50000000;
    credit.payment_terms_days = 30;
    ASSERT_TRUE(save_customer(shared, as(UserRole::Accountant), offline, credit));
    s = stored(1);
    EXPECT_EQ(s.name, "Anh Tuấn B");
    EXPECT_EQ(s.note, "ghi chú");
    EXPECT_EQ(s.credit_limit, 50000000);
    EXPECT_EQ(s.payment_terms_days, 30);
    // ... but adds nobody.
    Customer fresh = new_empty_customer();
    fresh.name = "Mới";
    EXPECT_FALSE(save_customer(shared, as(UserRole::Accountant), offline, fresh));

    // A customer without an owner id is open to any Sales user; a vanished row is refused.
    Customer hoa = stored(2);
    hoa.phone = "0901 234 567";
    EXPECT_TRUE(save_customer(shared, as(UserRole::Sales, "u-9"), offline, hoa));
    exec("DELETE FROM customers WHERE id = 2");
    // `hoa` was read before the DELETE and still carries id 2, as a form left open would.
    auto gone = save_customer(shared, as(UserRole::Admin), offline, hoa);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "Không tìm thấy khách hàng (ID #2)");
    // One row is left, so neither the accountant's new customer nor the vanished one was inserted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 1);
}

TEST_F(CustomerWrites, DeleteRefusesWhileDocumentsReferToTheCustomer) {
    exec("INSERT INTO customers (id, name) VALUES (1, 'Anh Tuấn');"
         "INSERT INTO quotes (id, quote_code, version, customer_id, issue_date, status) VALUES "
         "(1, 'BG-1', 1, 1, '2025-01-01', 'sent');"
         "INSERT INTO sales_orders (id, so_code, customer_id, status) VALUES (1, 'SO-1', 1, 'confirmed'), "
         "(2, 'SO-2', 1, 'cancelled');"
         "INSERT INTO delivery_notes (id, dn_code, so_id, customer_id, status) VALUES (1, 'DN-1', 1, 1, 'delivered');"
         "INSERT INTO payment_records (direction, ref_type, ref_id, partner_id, amount, status) VALUES "
         "('ar', 'so', 1, 1, 100, 'posted'), ('ar_refund', 'so', 1, 1, 10, 'posted'), ('ar', 'so', 1, 1, 5, 'voided');"
         "INSERT INTO rma_tickets (rma_code, ticket_type, customer_id, status) VALUES ('RMA-1', 'warranty', 1, 'received');");
    const OnlineAccess offline;
    auto refused = delete_customer(shared, as(UserRole::Admin), offline, 1);
    ASSERT_FALSE(refused);
    // Traced from the rows above: SO-2 is cancelled, leaving 1 order; the posted receipt and the
    // posted refund count together as 2 while the voided one is left out; the delivery note and
    // the RMA ticket give 1 each. The sent quotation is not mentioned.
    EXPECT_EQ(refused.error().message,
              "Không thể xóa khách hàng vì còn chứng từ phát sinh: 1 Đơn hàng (SO), 1 Phiếu giao hàng, "
              "2 Phiếu thu / hoàn tiền, 1 Phiếu RMA.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 1);

    // Cancelled and voided documents do not block, nor do quotations.
    exec("UPDATE sales_orders SET status = 'cancelled'; UPDATE delivery_notes SET status = 'cancelled';"
         "UPDATE payment_records SET status = 'voided'; UPDATE rma_tickets SET status = 'cancelled';");
    EXPECT_FALSE(delete_customer(shared, as(UserRole::Sales, "u-1"), offline, 1));  // Sales never deletes
    EXPECT_FALSE(delete_customer(shared, as(UserRole::Manager), OnlineAccess{true, false}, 1));
    ASSERT_TRUE(delete_customer(shared, as(UserRole::Manager), offline, 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records"), 0);  // never synced: no tombstone
    // Deleting an absent customer succeeds, so repeating a delete does no harm.
    EXPECT_TRUE(delete_customer(shared, as(UserRole::Admin), offline, 1));  // already gone
}

TEST_F(CustomerWrites, DeleteLeavesOneCloudTombstoneRefreshedOnRepeat) {
    // The tombstone key is built from the cloud id 77, not from the local id 1. The row placed
    // here is an earlier tombstone under the same key, already marked as synced.
    exec("INSERT INTO customers (id, cloud_id, name) VALUES (1, 77, 'A');"
         "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES "
         "('customer', 'cloud:77', '2020-01-01T00:00:00Z', 1)");
    ASSERT_TRUE(delete_customer(shared, as(UserRole::Admin), OnlineAccess{true, true}, 1));
    // The old tombstone is reused: `synced` goes back to 0 and the time is renewed. Left at 1, the
    // new deletion would look as if it had already been sent.
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records WHERE entity_type = 'customer' AND entity_key = 'cloud:77' "
                    "AND synced = 0 AND deleted_at <> '2020-01-01T00:00:00Z'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records"), 1);
}

TEST_F(CustomerWrites, DuplicateWarningByTaxCodeOrPhone) {
    // Rows 1 and 3 share a tax code apart from case, and row 1 is the one named when both match.
    // Row 2 has a blank company name, so its warning falls back to the person's name. Of the three
    // quotations, the draft and the negotiating one count as open and the won one does not, hence
    // 2.
    exec("INSERT INTO customers (id, name, company_name, tax_code, phone, owner_sales_name) VALUES "
         "(1, 'Anh Tuấn', 'Minh Long', '0312abc', '0901 234 567', ''), "
         "(2, 'Chị Lan', '  ', '', '0988.111.222', 'Hùng'), (3, 'C', 'Sau', '0312ABC', '', '');"
         "INSERT INTO quotes (quote_code, version, customer_id, issue_date, status) VALUES "
         "('BG-1', 1, 1, '2025-01-01', 'draft'), ('BG-2', 1, 1, '2025-01-01', 'negotiating'), "
         "('BG-3', 1, 1, '2025-01-01', 'won')");
    struct Case {
        // While editing, the row whose id is `own` is skipped. In the fifth case, row 1 would
        // match by both fields; skipping it leaves row 3, which shares the tax code alone.
        bool edit;
        std::int64_t own;
        const char* tax;
        const char* phone;
        // No value means that no warning is due.
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {false, 0, " 0312ABC ", "", "Cảnh báo trùng MST với khách hàng \"Minh Long\" (Chưa gán Sales; đang có 2 báo giá mở)"},
        {false, 0, "", "0901.234.567", "Cảnh báo trùng SĐT với khách hàng \"Minh Long\" (Chưa gán Sales; đang có 2 báo giá mở)"},
        {false, 0, "0312abc", "0901234567", "Cảnh báo trùng MST/SĐT với khách hàng \"Minh Long\" (Chưa gán Sales; đang có 2 báo giá mở)"},
        {false, 0, "", "0988 111 222", "Cảnh báo trùng SĐT với khách hàng \"Chị Lan\" (Sales phụ trách: Hùng)"},
        {true, 1, "0312abc", "0901234567", "Cảnh báo trùng MST với khách hàng \"Sau\" (Chưa gán Sales)"},  // own row skipped
        {true, 2, "", "0988111222", std::nullopt},
        {false, 0, "  ", "", std::nullopt},
        {false, 0, "999", "abc", std::nullopt},
    };
    for (const Case& c : cases) {
        // The result wraps an optional, so a failed lookup differs from finding no duplicate.
        // Phones match by their digits whatever the separators; "abc" has none and must not match
        // the empty phone of row 3.
        auto got = find_customer_duplicate_warning(shared, c.edit, c.own, c.tax, c.phone);
        ASSERT_TRUE(got) << c.tax << "|" << c.phone;
        EXPECT_EQ(*got, c.expected) << c.tax << "|" << c.phone;
    }
}

// The form's save reads the tax code, phone and e-mail as their kinds: a
// changed text that does not read is refused whole; a row stored before
// these rules keeps its old values through a save of something else.
TEST_F(CustomerWrites, CodedFieldsReadOnSaveAndOldValuesStillSave) {
    // Inserted by SQL because the form's save would refuse all three values.
    exec("INSERT INTO customers (id, name, tax_code, phone, email) VALUES (1, 'Cũ', 'xyz', '12', 'x@')");
    const OnlineAccess offline;
    struct Case {
        const char* name;
        // A pointer to member lets one loop set and check whichever field the case is about.
        std::string Customer::*field;
        const char* text;
        const char* message_start;  // nullptr: saved
    };
    const Case cases[] = {
        {"tax code abc", &Customer::tax_code, "abc", "Mã số thuế không hợp lệ"},
        {"tax code of nine digits", &Customer::tax_code, "031234567", "Mã số thuế không hợp lệ"},
        {"phone abc", &Customer::phone, "abc", "Số điện thoại không hợp lệ"},
        {"phone of seven digits", &Customer::phone, "1234567", "Số điện thoại không hợp lệ"},
        {"e-mail abc", &Customer::email, "abc", "Email không hợp lệ"},
        {"a good tax code", &Customer::tax_code, "0101234567-001", nullptr},
        {"a good phone", &Customer::phone, "0901 234 567", nullptr},
        {"a good e-mail", &Customer::email, "mua@congty.vn", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new customer and an edit of the old row alike.
        for (std::int64_t id : {std::int64_t{0}, std::int64_t{1}}) {
            Customer r = id == 0 ? new_empty_customer() : stored(1);
            r.name = id == 0 ? "Mới" : "Cũ";
            // In the edit, the other two coded fields keep their unreadable old values. A good
            // phone is therefore saved beside the tax code "xyz", which works only if unchanged
            // fields are not checked.
            r.*c.field = c.text;
            const std::int64_t before = count("SELECT COUNT(*) FROM customers");
            // Taken before the save for the comparison after a refusal. For a new customer it
            // shows that the existing row was not touched.
            const Customer old = stored(1);
            auto saved = save_customer(shared, as(UserRole::Admin), offline, r);
            if (!c.message_start) {
                ASSERT_TRUE(saved) << saved.error().message;
                // Undoes the accepted save, so every later case again starts from one customer
                // with the three old values.
                if (id == 0) exec("DELETE FROM customers WHERE id <> 1");
                else exec("UPDATE customers SET tax_code = 'xyz', phone = '12', email = 'x@' WHERE id = 1");
                continue;
            }
            ASSERT_FALSE(saved);
            // Just the start is compared, as the message may go on after it.
            EXPECT_TRUE(saved.error().message.starts_with(c.message_start)) << saved.error().message;
            EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), before);
            EXPECT_EQ(stored(1).*c.field, old.*c.field);
        }
    }
    // None of the three coded fields would pass if typed anew, yet they are unchanged, so the note
    // is saved and "xyz" stays.
    Customer note_only = stored(1);
    note_only.note = "chỉ sửa ghi chú";
    ASSERT_TRUE(save_customer(shared, as(UserRole::Admin), offline, note_only));
    EXPECT_EQ(stored(1).tax_code, "xyz");
    EXPECT_EQ(stored(1).note, "chỉ sửa ghi chú");
}

}  // namespace
}  // namespace zarem::db
