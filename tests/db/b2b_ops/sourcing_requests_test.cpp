/*
 * Follows a price enquiry through a test database, from the request to the answer and on to the
 * quotation line, the quotation's totals and the catalog item. Requests come either from lines of
 * a quotation or standalone, and answers are given singly, with a SKU and unit correction, or as a
 * batch. Functions that take the shared database are called directly, while those that take an
 * open connection run inside a transaction which the test begins and commits. Refusals are checked
 * by comparing full_snapshot() before and after, so a single row left behind by a failed call
 * shows up. The last test reads the requests back under several roles to see which fields are
 * blanked.
 */
#include "db/b2b_ops/sourcing_requests.h"

#include <cmath>

#include <gtest/gtest.h>

#include "db/catalog.h"
#include "models/json_columns.h"
#include "models/money.h"
#include "models/quote_rights.h"
#include "procure_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kManager;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::ProcureTest;
using test_support::QuoteLineRow;

// Fields not set here keep the row's defaults, the unit and the note among them; tests that need
// others change the result before storing it.
QuoteLineRow quote_line(std::string sku, std::string name, double qty, std::int64_t price = 0) {
    QuoteLineRow l;
    l.sku = std::move(sku);
    l.item_name = std::move(name);
    l.quantity = qty;
    l.unit_price = price;
    return l;
}

class SourcingRequestsTest : public ProcureTest {
protected:
    // This runs while the test object is being constructed, after the base class but before
    // SetUp(), so the database has to be ready by then. "u-7" is also the requester id that send()
    // uses, and a Sales user with another id is refused on this quotation.
    std::int64_t quote = add_quote_version("BG-20250301-001", 2, "u-7");

    // The defaults describe an ordinary send by a salesperson, so a test names only what it wants
    // different.
    Result<std::vector<SourcingRequest>> send(std::vector<std::int64_t> lines,
                                              const Actor& actor = kSales,
                                              std::string needed_by = "2025-03-20",
                                              std::string by = "Kinh doanh",
                                              std::string by_id = "u-7") {
        return create_sourcing_requests_from_quote(shared, actor, quote, lines, needed_by, by, by_id);
    }
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed send is recorded
    // and an empty request comes back. The test then goes on instead of reading a missing element.
    SourcingRequest send_one(std::int64_t line) {
        auto r = send({line});
        EXPECT_TRUE(r) << r.error().message;
        return r && r->size() == 1 ? r->front() : SourcingRequest{};
    }

    // Answers in a transaction of the test's own, committed only on success,
    // as the pricing dialogs do.
    Result<SourcingRequest> respond(const SourcingResponse& resp, const Actor& actor = kPurchasing) {
        auto db = ZTRY(db::lock_database(shared));
        // A failing ZTRY leaves the function before commit(), so nothing of the answer is kept.
        // The transaction is declared after the connection and is therefore destroyed first, while
        // the connection is still held.
        auto tx = ZTRY(db::Transaction::immediate(*db));
        auto r = ZTRY(respond_sourcing_requests(*db, actor, resp));
        ZTRY(tx.commit());
        return r;
    }
    // The name has blanks around it on purpose, so tests can see it stored trimmed. A suggested or
    // floor price of 0 stands for none given.
    SourcingResponse priced(std::int64_t request_id, std::int64_t cost, std::int64_t suggested,
                            std::int64_t floor = 0) {
        SourcingResponse r;
        r.request_id = request_id;
        r.status = SourcingStatus::Priced;
        r.cost_price = cost;
        r.suggested_sell_price = suggested;
        r.floor_price = floor;
        r.responded_by = " Mua hàng ";
        return r;
    }
    // The column is part of the SQL text, as a name cannot be bound; the line id is bound as
    // usual.
    std::string line_text(std::int64_t line, const char* column) {
        return query_string(std::string("SELECT CAST(") + column + " AS TEXT) FROM quote_items WHERE id = ?1", line);
    }
};

TEST_F(SourcingRequestsTest, ForeignLinesAreSkippedAndTheRestStoredInOrder) {
    const std::int64_t other_quote = add_quote_version("BG-20250301-002", 1);
    const std::int64_t a = add_quote_line(quote, quote_line("A-1", "Van", 3));
    const std::int64_t b = add_quote_line(quote, quote_line("B-1", "Bơm", 1));
    const std::int64_t foreign = add_quote_line(other_quote, quote_line("C-1", "Ống", 2));

    // The foreign line is skipped without an error and the second b is dropped. The result follows
    // the order of the selection, b before a, although a was stored first.
    auto r = send({b, foreign, a, b});
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].quote_item_id, b);
    EXPECT_EQ((*r)[1].quote_item_id, a);
    EXPECT_EQ((*r)[1].requested_qty, 3);
    // The quotation's code and its version 2, joined by a dot.
    EXPECT_EQ((*r)[1].quote_code, "BG-20250301-001.2");
    EXPECT_EQ((*r)[1].status, SourcingStatus::PendingSourcing);
    EXPECT_EQ((*r)[1].created_at, "2025-03-07 10:00:00");
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sourcing_requests"), 2);
    EXPECT_EQ(line_text(a, "sourcing_status"), "pending_sourcing");
    // A skipped line must not be marked as waiting for a price either.
    EXPECT_EQ(line_text(foreign, "sourcing_status"), "ready");
    EXPECT_EQ(query_string("SELECT requested_by_id FROM sourcing_requests WHERE quote_item_id = ?1", a),
              "u-7");
}

// The requester's name is padded with blanks to check trimming. SKU and unit are empty unless
// given, which is how a test leaves them to be filled in from the catalog.
StandaloneSourcingLine standalone(std::string name, double qty = 1, std::string sku = "", std::string unit = "") {
    StandaloneSourcingLine l;
    l.sku = std::move(sku);
    l.item_name = std::move(name);
    l.unit = std::move(unit);
    l.requested_qty = qty;
    l.requested_by = " Kinh doanh ";
    l.requested_by_id = "u-7";
    return l;
}

TEST_F(SourcingRequestsTest, StandaloneRequestsBelongToNoQuoteAndFindTheirCatalogItem) {
    const std::int64_t valve =
        insert("INSERT INTO catalog_items (sku, name, unit) VALUES ('VAN-DN50', 'Van bướm DN50', 'Bộ')");
    const std::int64_t pump = insert("INSERT INTO catalog_items (sku, name, unit) VALUES ('BOM-1', 'Bơm ly tâm', 'Cái')");
    std::vector<StandaloneSourcingLine> lines = {
        standalone(" Van bướm ", 2, "  van-dn50 "),          // SKU ignoring case and blanks
        standalone("bơm ly tâm", 1.5, "", " "),               // by name: SKU and unit from the item
        standalone("Cảm biến áp suất PX-9", 3, "PX-9", "Chiếc"),  // outside the catalog
        standalone("Dây cáp", 100),                            // outside, no unit typed
    };
    // Only the first line gets a date, so the other three are the ones counted below with an empty
    // needed_by.
    lines[0].needed_by = "2025-03-20";
    lines[0].public_note = " Loại tay gạt | Gấp ";
    auto r = create_standalone_sourcing_requests(shared, kSales, lines);
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->size(), 4u);
    struct Want {
        std::optional<std::int64_t> item;
        const char* sku;
        const char* name;
        const char* unit;
        double qty;
    };
    // The catalog item fills only what was left blank. The first line keeps the SKU as typed,
    // "van-dn50" and not "VAN-DN50", and takes just the unit; the second keeps its own spelling of
    // the name and takes SKU and unit. Without a match the item stays unset, and a missing unit
    // becomes "Cái".
    const Want want[] = {{valve, "van-dn50", "Van bướm", "Bộ", 2},
                         {pump, "BOM-1", "bơm ly tâm", "Cái", 1.5},
                         {std::nullopt, "PX-9", "Cảm biến áp suất PX-9", "Chiếc", 3},
                         {std::nullopt, "", "Dây cáp", "Cái", 100}};
    // The bound of 4 holds because the ASSERT_EQ on the size has already ended the test for any
    // other count.
    for (std::size_t i = 0; i < 4; ++i) {
        const SourcingRequest& got = (*r)[i];
        EXPECT_EQ(got.catalog_item_id, want[i].item) << i;
        EXPECT_EQ(got.sku, want[i].sku) << i;
        EXPECT_EQ(got.item_name, want[i].name) << i;
        EXPECT_EQ(got.unit, want[i].unit) << i;
        EXPECT_EQ(got.requested_qty, want[i].qty) << i;
        // Having neither a quotation nor a line is what marks a request as standalone.
        EXPECT_FALSE(got.quote_id) << i;
        EXPECT_FALSE(got.quote_item_id) << i;
        EXPECT_EQ(got.quote_code, "") << i;
        EXPECT_EQ(got.status, SourcingStatus::PendingSourcing) << i;
        EXPECT_EQ(got.requested_by, "Kinh doanh") << i;
        EXPECT_EQ(got.created_at, "2025-03-07 10:00:00") << i;
    }
    EXPECT_EQ((*r)[0].needed_by, "2025-03-20");
    EXPECT_EQ((*r)[0].public_note, "Loại tay gạt | Gấp");
    // An empty date is stored as empty text, never NULL.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sourcing_requests WHERE needed_by = '' AND quote_code = ''"), 3);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sourcing_requests WHERE quote_id IS NULL AND requested_by_id = 'u-7'"), 4);
}

// One snapshot serves all cases, since each must leave the database just as it was. A case that
// did store something would make the later ones fail as well.
TEST_F(SourcingRequestsTest, StandaloneRefusalsStoreNoLineOfTheSubmission) {
    const std::string before = full_snapshot();
    // Five valid lines with quantities 1 to 5, so whatever is refused later comes from the role or
    // from the one line a case changes.
    auto five = [] {
        std::vector<StandaloneSourcingLine> lines;
        for (int i = 1; i <= 5; ++i) lines.push_back(standalone("Vật tư " + std::to_string(i), i));
        return lines;
    };
    struct Case {
        const char* name;
        std::vector<StandaloneSourcingLine> lines;
        Actor actor;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing to send", {}, kSales, kStandaloneSourcingEmptyMessage});
    cases.push_back({"purchasing may not ask", five(), kPurchasing,
                     "Vai trò Mua hàng & Kho không có quyền gửi yêu cầu hỏi giá sản phẩm mới."});
    cases.push_back({"accountant may not ask", five(), kAccountant,
                     "Vai trò Kế toán & Công nợ không có quyền gửi yêu cầu hỏi giá sản phẩm mới."});
    // Spoils the middle line only. Two good lines come before it, so the snapshot also shows that
    // these were not stored ahead of the refusal.
    auto third = [&](auto change) {
        auto lines = five();
        change(lines[2]);
        return lines;
    };
    cases.push_back({"blank name on the third line", third([](auto& l) { l.item_name = "  "; }), kManager,
                     kStandaloneSourcingNameMessage});
    cases.push_back({"zero quantity", third([](auto& l) { l.requested_qty = 0; }), kAdmin, kStandaloneSourcingQtyMessage});
    // Greater than zero, but too small to count as a quantity, so a plain test for zero would not
    // be enough.
    cases.push_back({"quantity below the threshold", third([](auto& l) { l.requested_qty = 1e-10; }), kSales,
                     kStandaloneSourcingQtyMessage});
    // Every ordered comparison with NaN is false, so a check written only as "not above zero is
    // refused" or "zero or less is refused" gives different results; this case requires the
    // refusal.
    cases.push_back({"quantity not a number", third([](auto& l) { l.requested_qty = std::nan(""); }), kSales,
                     kStandaloneSourcingQtyMessage});
    cases.push_back({"negative quantity", third([](auto& l) { l.requested_qty = -2; }), kSales,
                     kStandaloneSourcingQtyMessage});
    // The form is right but February has no 30th, so the calendar is checked too. The next case
    // fails on the form itself.
    cases.push_back({"impossible date", third([](auto& l) { l.needed_by = "2025-02-30"; }), kSales,
                     "Hạn cần phản hồi không hợp lệ (cần dạng YYYY-MM-DD): 2025-02-30"});
    cases.push_back({"date typed day first", third([](auto& l) { l.needed_by = "05/03/2025"; }), kSales,
                     "Hạn cần phản hồi không hợp lệ (cần dạng YYYY-MM-DD): 05/03/2025"});
    for (const Case& c : cases) {
        auto r = create_standalone_sourcing_requests(shared, c.actor, c.lines);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
        EXPECT_EQ(full_snapshot(), before) << c.name;
    }
}

// RAISE(ABORT) in SQLite undoes only the statement that failed and leaves the transaction open.
// The two lines already inserted therefore disappear only if the function rolls back the whole
// submission, which is what this test checks.
TEST_F(SourcingRequestsTest, StandaloneDatabaseFailureOnTheThirdLineRollsBackTheFirstTwo) {
    // The database itself refuses the third insert, after two went in.
    exec("CREATE TRIGGER refuse_third BEFORE INSERT ON sourcing_requests WHEN NEW.item_name = 'Vật tư 3' "
         "BEGIN SELECT RAISE(ABORT, 'ổ đĩa đầy'); END;");
    std::vector<StandaloneSourcingLine> lines;
    for (int i = 1; i <= 5; ++i) lines.push_back(standalone("Vật tư " + std::to_string(i), i));
    // Taken after the trigger was created, so the trigger is no difference between the two
    // snapshots.
    const std::string before = full_snapshot();
    auto r = create_standalone_sourcing_requests(shared, kSales, lines);
    ASSERT_FALSE(r);
    EXPECT_EQ(full_snapshot(), before);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sourcing_requests"), 0);

    // The same submission once the fault is gone stores each line once.
    exec("DROP TRIGGER refuse_third;");
    auto again = create_standalone_sourcing_requests(shared, kSales, lines);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->size(), 5u);
    // The two counts belong together: five rows and five different names mean that no line is
    // missing and none was stored twice.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sourcing_requests"), 5);
    EXPECT_EQ(query_int("SELECT COUNT(DISTINCT item_name) FROM sourcing_requests"), 5);
}

TEST_F(SourcingRequestsTest, RefusalsChangeNothing) {
    const std::int64_t other_quote = add_quote_version("BG-20250301-002", 1);
    const std::int64_t foreign = add_quote_line(other_quote, quote_line("C-1", "Ống", 2));
    const std::int64_t own = add_quote_line(quote, quote_line("A-1", "Van", 3));
    // The same role as kSales but another user id, so the refusal depends on whose quotation it is
    // and not on the role.
    const Actor other_sales{UserRole::Sales, "u-9", "Kinh doanh 2", "kd2@example.vn"};
    const std::string before = full_snapshot();

    struct Case {
        const char* name;
        std::int64_t quote_id;
        std::vector<std::int64_t> lines;
        Actor actor;
        std::string message;
    };
    // The messages also fix the order of the checks. Purchasing and the missing quotation are both
    // tried with a foreign line, yet the role and the missing quotation are what gets reported, so
    // both come before the lines are looked at.
    const std::vector<Case> cases = {
        {"only foreign lines", quote, {foreign}, kSales,
         "Không tìm thấy dòng hàng hợp lệ trong báo giá #" + std::to_string(quote)},
        {"no line chosen", quote, {}, kSales, "Vui lòng chọn ít nhất 1 dòng hàng để gửi hỏi giá"},
        {"missing quotation", 999, {foreign}, kManager, "Không tìm thấy báo giá (ID #999)"},
        {"purchasing may not ask", quote, {foreign}, kPurchasing,
         "Vai trò Mua hàng & Kho không có quyền gửi yêu cầu hỏi giá sản phẩm mới."},
        {"another salesperson's quotation", quote, {own}, other_sales, kOtherSalesQuoteMessage},
    };
    for (const Case& c : cases) {
        auto r = create_sourcing_requests_from_quote(shared, c.actor, c.quote_id, c.lines,
                                                     "2025-03-20", "KD", "u-7");
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
        EXPECT_EQ(full_snapshot(), before) << c.name;
    }
}

// As long as a request is unanswered, sending its line again updates that row in place: same id,
// with new quantity, date and requester. The public note is the exception and keeps the text of
// the first send.
TEST_F(SourcingRequestsTest, ResendRefreshesThePendingRequestAndKeepsItsNote) {
    QuoteLineRow l = quote_line("A-1", "Van", 3);
    l.note = "Hàng chính hãng";
    const std::int64_t line = add_quote_line(quote, l);
    const SourcingRequest first = send_one(line);
    EXPECT_EQ(first.public_note, "Hàng chính hãng");

    // The line's note changes along with its quantity, which makes the difference visible: the
    // quantity must reach the request and the note must not.
    insert("UPDATE quote_items SET quantity = 5, note = 'Khác' WHERE id = ?1", line);
    auto again = send({line}, kManager, " 2025-04-01 ", " Quản lý ", "u-man");
    ASSERT_TRUE(again) << again.error().message;
    ASSERT_EQ(again->size(), 1u);
    const SourcingRequest& r = again->front();
    EXPECT_EQ(r.id, first.id);
    EXPECT_EQ(r.requested_qty, 5);
    EXPECT_EQ(r.needed_by, "2025-04-01");
    EXPECT_EQ(r.requested_by, "Quản lý");
    EXPECT_EQ(r.public_note, "Hàng chính hãng");
    EXPECT_EQ(query_string("SELECT requested_by_id FROM sourcing_requests WHERE id = ?1", r.id), "u-man");
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sourcing_requests"), 1);

    // Once answered, a new send is a new request.
    ASSERT_TRUE(respond(priced(first.id, 100000, 150000)));
    // The answer has closed the first request, so this send may not overwrite it and makes a
    // second row.
    const SourcingRequest third = send_one(line);
    EXPECT_NE(third.id, first.id);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sourcing_requests"), 2);
}

TEST_F(SourcingRequestsTest, PublicNoteJoinsCustomFieldsInKeyOrderThenTheNote) {
    struct Case {
        const char* fields;
        const char* note;
        const char* expected;
    };
    // In the first row the stored order is b, a, c, and the result is "A: 1 | B: 2 | Gấp": sorted
    // by key, values trimmed, and the blank c left out. A key without a label is shown with a
    // capital and with blanks for underscores, as in "Rated voltage". Fields that cannot be parsed
    // are ignored and the note still comes through.
    const Case cases[] = {
        {R"({"b":" 2 ","a":"1 "," c ":"  "})", " Gấp ", "A: 1 | B: 2 | Gấp"},
        // The catalog's labels, never the stored keys.
        {R"({"xuat_xu":"Việt Nam","bao_hanh":"12 tháng"})", "", "Bảo hành: 12 tháng | Xuất xứ: Việt Nam"},
        {R"({"rated_voltage":"24V","brand":"Siemens"})", "", "Hãng SX: Siemens | Rated voltage: 24V"},
        {"not json", "Gấp", "Gấp"},
        {R"({"x":"1"})", "  ", "X: 1"},
        {"{}", "", ""},
    };
    // Only the default catalog fields supply labels here, so the expected texts depend on those
    // defaults.
    const CatalogLabelMap labels = build_catalog_label_map(db::default_catalog_custom_fields(), {});
    for (const Case& c : cases)
        EXPECT_EQ(sourcing_public_note(c.fields, c.note, labels), c.expected) << c.fields;
}

// The answer carries prices and asks for the catalog to be updated, but its status is NoSource.
// The status must win: neither the item nor the price on the quotation line may change.
TEST_F(SourcingRequestsTest, AnswerWithoutSourceTouchesNoCatalogItem) {
    const std::int64_t item = add_catalog_item("A-1", "Van", 0, 0, 90000);
    const std::int64_t line = add_quote_line(quote, quote_line("A-1", "Van", 2, 50000));
    const SourcingRequest req = send_one(line);
    // updated_at is part of the comparison because equal prices alone would not show whether the
    // row was written.
    const std::string catalog_before = query_string("SELECT cost_price || '/' || latest_sourcing_cost "
                                                    "|| '/' || updated_at FROM catalog_items WHERE id = ?1",
                                                    item);
    // The cost of 100000 differs from the item's 90000 and the suggestion from the line's 50000,
    // so a price taken over by mistake would be seen.
    SourcingResponse resp = priced(req.id, 100000, 150000);
    resp.status = SourcingStatus::NoSource;
    resp.apply_to_catalog = true;
    auto r = respond(resp);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, SourcingStatus::NoSource);
    EXPECT_EQ(line_text(line, "sourcing_status"), "no_source");
    EXPECT_EQ(line_text(line, "unit_price"), "50000");
    EXPECT_EQ(query_string("SELECT cost_price || '/' || latest_sourcing_cost || '/' || updated_at "
                           "FROM catalog_items WHERE id = ?1",
                           item),
              catalog_before);
}

TEST_F(SourcingRequestsTest, PricedAnswerPricesTheLineAndRetotalsTheQuote) {
    struct Case {
        const char* name;
        std::int64_t suggested;
        std::int64_t line_total;
    };
    // At quantity 2.5 the suggested 120000 gives a line total of 300000. Without a suggestion the
    // line keeps its 100000, which gives 250000.
    const Case cases[] = {{"suggested price taken", 120000, 300000},
                          {"no suggestion keeps the line price", 0, 250000}};
    for (const Case& c : cases) {
        // Each case has a quotation of its own, so its totals come from this one line alone.
        const std::int64_t q = add_quote_version(std::string("BG-X-") + c.name, 1);
        const std::int64_t line = add_quote_line(q, quote_line("A-1", "Van", 2.5, 100000));
        auto sent = create_sourcing_requests_from_quote(shared, kSales, q, {line}, "", "KD", "u-7");
        ASSERT_TRUE(sent) << c.name;
        SourcingResponse resp = priced(sent->front().id, 80000, c.suggested, 90000);
        resp.price_valid_until = " 2025-04-30 ";
        auto r = respond(resp);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        EXPECT_EQ(r->status, SourcingStatus::Priced) << c.name;
        EXPECT_EQ(r->responded_by, "Mua hàng") << c.name;
        EXPECT_EQ(line_text(line, "line_total"), std::to_string(c.line_total)) << c.name;
        EXPECT_EQ(line_text(line, "cost_price"), "80000") << c.name;
        EXPECT_EQ(line_text(line, "floor_price"), "90000") << c.name;
        EXPECT_EQ(line_text(line, "sourcing_status"), "priced") << c.name;
        EXPECT_EQ(line_text(line, "price_valid_until"), "2025-04-30") << c.name;
        // The total is the subtotal plus a tenth: 300000 gives 330000 and 250000 gives 275000.
        // Both divide evenly, so rounding plays no part in this test.
        EXPECT_EQ(query_string("SELECT subtotal || '/' || total_amount FROM quotes WHERE id = ?1", q),
                  std::to_string(c.line_total) + "/" + std::to_string(c.line_total * 11 / 10))
            << c.name;
    }
}

// Both cases apply the answer to the catalog, and only the stock differs. With 4 on hand the item
// keeps its cost of 70000, with none it takes 100000. The latest sourcing cost, sell price, floor
// price and preferred supplier are written either way.
TEST_F(SourcingRequestsTest, CatalogTakesTheCostPriceOnlyWithoutStock) {
    struct Case {
        const char* name;
        double stock;
        std::int64_t cost_after;
    };
    const Case cases[] = {{"stock on hand keeps its cost", 4, 70000},
                          {"no stock takes the new cost", 0, 100000}};
    for (const Case& c : cases) {
        const std::string sku = std::string("S-") + c.name;
        const std::int64_t item = add_catalog_item(sku, c.name, c.stock, 0, 70000);
        // The line names the item by SKU alone, so the answer has to find it; the check of
        // catalog_item_id at the end confirms the link.
        const std::int64_t line = add_quote_line(quote, quote_line(sku, c.name, 1));
        const SourcingRequest req = send_one(line);
        const std::int64_t supplier = add_supplier(std::string("NCC ") + c.name);
        SourcingResponse resp = priced(req.id, 100000, 150000, 120000);
        resp.supplier_id = supplier;
        resp.apply_to_catalog = true;
        auto r = respond(resp);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        // The answer gave only the supplier's id, and the name is looked up from it.
        EXPECT_EQ(r->supplier_name, std::string("NCC ") + c.name) << c.name;
        EXPECT_EQ(query_string("SELECT cost_price || '/' || latest_sourcing_cost || '/' || sell_price "
                               "|| '/' || floor_price || '/' || preferred_supplier_id FROM "
                               "catalog_items WHERE id = ?1",
                               item),
                  std::to_string(c.cost_after) + "/100000/150000/120000/" + std::to_string(supplier))
            << c.name;
        EXPECT_EQ(r->catalog_item_id, item) << c.name;
    }
}

// Even without stock the cost stays at 70000, because the answer does not ask for the catalog to
// be updated. The latest sourcing cost moves to 100000 all the same, and the sell price stays 0.
TEST_F(SourcingRequestsTest, WithoutApplyOnlyTheLatestSourcingCostMoves) {
    const std::int64_t item = add_catalog_item("A-1", "Van", 0, 0, 70000);
    // Lower case and a trailing blank in the SKU must still lead to the item "A-1".
    const SourcingRequest req = send_one(add_quote_line(quote, quote_line("a-1 ", "Van", 1)));
    auto r = respond(priced(req.id, 100000, 150000, 120000));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(query_string("SELECT cost_price || '/' || latest_sourcing_cost || '/' || sell_price "
                           "FROM catalog_items WHERE id = ?1",
                           item),
              "70000/100000/0");
    EXPECT_EQ(r->catalog_item_id, item);
}

TEST_F(SourcingRequestsTest, NewProductCreatesAnAutoSkuItemAndWritesItBack) {
    QuoteLineRow l = quote_line("", "Cảm biến áp suất", 2);
    // Cleared so that the new item has to fall back on the default unit, expected below as "Cái".
    l.unit = "";
    const std::int64_t line = add_quote_line(quote, l);
    const SourcingRequest req = send_one(line);
    // No suggested price but a floor of 130000: the new item's sell price is then taken from the
    // floor, so both columns read 130000.
    SourcingResponse resp = priced(req.id, 100000, 0, 130000);
    resp.apply_to_catalog = true;
    auto r = respond(resp);
    ASSERT_TRUE(r) << r.error().message;

    // An ASSERT because the id is dereferenced right after; reading an empty optional is
    // undefined.
    ASSERT_TRUE(r->catalog_item_id);
    const std::string sku = query_string("SELECT sku FROM catalog_items WHERE id = ?1", *r->catalog_item_id);
    // rfind with position 0 can match only at the very start, so this tests for the prefix.
    EXPECT_EQ(sku.rfind("AUTO-", 0), 0u) << sku;
    // The code is derived from the name when there is no SKU, so the test can work it out again
    // with the same function.
    EXPECT_EQ(sku, catalog_sku_or_auto_code("", "Cảm biến áp suất"));
    EXPECT_EQ(r->sku, sku);
    // The new SKU and the item's id go back to the quotation line as well, so the line points to
    // the item that was created from it.
    EXPECT_EQ(line_text(line, "sku"), sku);
    EXPECT_EQ(line_text(line, "catalog_item_id"), std::to_string(*r->catalog_item_id));
    EXPECT_EQ(query_string("SELECT unit || '/' || cost_price || '/' || latest_sourcing_cost || '/' || "
                           "sell_price || '/' || floor_price FROM catalog_items WHERE id = ?1",
                           *r->catalog_item_id),
              "Cái/100000/100000/130000/130000");
}

// The same request is answered twice, which is allowed after it has been priced. The second lead
// time replaces the first in the line's fields, and the quotation still has a single column for
// it.
TEST_F(SourcingRequestsTest, LeadTimeAddsTheFieldAndTheColumnOnce) {
    const std::int64_t line = add_quote_line(quote, quote_line("A-1", "Van", 1, 1000));
    const SourcingRequest req = send_one(line);
    SourcingResponse resp = priced(req.id, 500, 900);
    resp.lead_time = " 2 tuần ";
    ASSERT_TRUE(respond(resp));
    resp.lead_time = "3 tuần";
    ASSERT_TRUE(respond(resp));
    EXPECT_EQ(line_text(line, "custom_fields"), R"({"lead_time":"3 tuần"})");
    auto columns = parse_column_defs_json(query_string("SELECT column_config FROM quotes WHERE id = ?1", quote));
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->size(), 1u);
    EXPECT_EQ(columns->front(), (ColumnDef{"lead_time", "Tiến độ", true}));
}

// An answer may bring a list of supplier offers as JSON text. Blank text and an empty list are
// both stored as "[]", a valid list is stored in rewritten form, and anything else refuses the
// whole answer.
TEST_F(SourcingRequestsTest, VendorQuotesAreStoredRewrittenOrRefused) {
    const SourcingRequest req = send_one(add_quote_line(quote, quote_line("A-1", "Van", 1)));
    struct Case {
        const char* name;
        const char* json;
        const char* stored;  // nullptr: refused
    };
    // The price must be a JSON number, so "95000" in quotes is refused. Text after a complete list
    // is refused too, though the part before it would parse.
    const Case cases[] = {
        {"blank", "  ", "[]"},
        {"empty list", " [ ] ", "[]"},
        {"list re-written",
         R"([ {"supplier_name":"NCC B","unit_cost":95000,"lead_time":"1 tuần","quote_ref":"Q-9","note":"","supplier_id":null} ])",
         nullptr},
        {"object", R"({"supplier_name":"NCC B"})", nullptr},
        {"not json", "NCC B 95000", nullptr},
        {"price as text", R"([{"supplier_name":"NCC B","unit_cost":"95000"}])", nullptr},
        {"trailing text", "[] x", nullptr},
    };
    for (const Case& c : cases) {
        // Taken in each round, since the accepted cases answer the request and so change the data.
        const std::string before = full_snapshot();
        SourcingResponse resp = priced(req.id, 100000, 0);
        resp.vendor_quotes_json = c.json;
        auto r = respond(resp);
        // This row is accepted although its stored text is nullptr: what it should become is
        // worked out by the serializer instead of being written in the table. It is picked out by
        // its name, so renaming the row would send it to the refused branch.
        if (std::string(c.name) == "list re-written") {
            ASSERT_TRUE(r) << c.name << ": " << r.error().message;
            auto options = parse_vendor_quote_options_json(r->vendor_quotes_json);
            ASSERT_EQ(options.size(), 1u);
            EXPECT_EQ(options[0].unit_cost, 95000);
            // Parsing the stored text and serializing it again must give the same text, so what is
            // stored is already in the final form.
            EXPECT_EQ(r->vendor_quotes_json, serialize_vendor_quote_options_json(options));
            EXPECT_EQ(r->vendor_quotes_json.find("\n"), std::string::npos);
            continue;
        }
        if (c.stored) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().message;
            EXPECT_EQ(r->vendor_quotes_json, c.stored) << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().message, kInvalidVendorQuotesMessage) << c.name;
            EXPECT_EQ(full_snapshot(), before) << c.name;
        }
    }
}

TEST_F(SourcingRequestsTest, AnswerRefusals) {
    const SourcingRequest req = send_one(add_quote_line(quote, quote_line("A-1", "Van", 1)));
    const std::string before = full_snapshot();
    struct Case {
        const char* name;
        SourcingResponse resp;
        Actor actor;
        std::string message;
    };
    // Everything else in this answer is valid, so the unknown supplier is the only possible cause
    // of its refusal.
    SourcingResponse unknown_supplier = priced(req.id, 1, 1);
    unknown_supplier.supplier_id = 777;
    // The two role cases use the existing request and a complete answer, which leaves the role as
    // the only reason to refuse. Because every case must change nothing, one snapshot is enough
    // for all.
    const std::vector<Case> cases = {
        {"missing request", priced(999, 1, 1), kPurchasing, "Không tìm thấy yêu cầu hỏi giá #999"},
        {"sales may not answer", priced(req.id, 1, 1), kSales, kRespondSourcingNotAllowedMessage},
        {"accountant may not answer", priced(req.id, 1, 1), kAccountant,
         kRespondSourcingNotAllowedMessage},
        {"unknown supplier", unknown_supplier, kAdmin, "Không tìm thấy nhà cung cấp (ID #777)"},
    };
    for (const Case& c : cases) {
        auto r = respond(c.resp, c.actor);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
        EXPECT_EQ(full_snapshot(), before) << c.name;
    }
}

TEST_F(SourcingRequestsTest, SkuAndUnitCorrectionReachesTheQuoteLine) {
    const std::int64_t line = add_quote_line(quote, quote_line("A-1", "Van", 1));
    const SourcingRequest req = send_one(line);
    // The correction works on an open connection, so each run has its own transaction. A refusal
    // returns before commit(), and the result of the commit becomes the result of the run.
    auto run = [&](const Actor& actor, std::string sku, std::string unit) -> Status {
        auto db = ZTRY(db::lock_database(shared));
        auto tx = ZTRY(db::Transaction::immediate(*db));
        ZTRY(update_sourcing_request_sku_unit(*db, actor, req.id, sku, unit));
        return tx.commit();
    };
    auto refused = run(kSales, "X", "Y");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kStandardizeSourcingNotAllowedMessage);

    ASSERT_TRUE(run(kPurchasing, " A-1B ", " "));
    // The SKU is stored trimmed, and the blank unit does not empty the field. The quotation line
    // must show the same pair, or request and line would drift apart.
    EXPECT_EQ(query_string("SELECT sku || '/' || unit FROM sourcing_requests WHERE id = ?1", req.id),
              "A-1B/Cái");
    EXPECT_EQ(line_text(line, "sku") + "/" + line_text(line, "unit"), "A-1B/Cái");

    const std::string before = full_snapshot();
    // Sending the stored values again, or only blanks, succeeds without writing anything, as the
    // snapshot shows.
    ASSERT_TRUE(run(kPurchasing, "A-1B", "Cái"));  // nothing to change
    ASSERT_TRUE(run(kPurchasing, "", ""));
    EXPECT_EQ(full_snapshot(), before);
}

TEST_F(SourcingRequestsTest, TwoLayerSaveStoresTheUnitAndTheAnswerTogetherOrNeither) {
    const std::int64_t line = add_quote_line(quote, quote_line("A-1", "Van", 2));
    const SourcingRequest req = send_one(line);

    // The answer fails after the unit was corrected: the supplier is unknown.
    SourcingResponse bad = priced(req.id, 100000, 150000);
    // The unit "Bộ" is valid and is corrected first, so only a rollback of the whole save can
    // bring the old one back.
    bad.supplier_id = 999;
    const std::string before = full_snapshot();
    auto failed = save_two_layer_sourcing_response(shared, kPurchasing, bad, "A-1", "Bộ");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Không tìm thấy nhà cung cấp (ID #999)");
    EXPECT_EQ(full_snapshot(), before);

    auto refused = save_two_layer_sourcing_response(shared, kAccountant, priced(req.id, 1, 2), "A-1", "Bộ");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kRespondSourcingNotAllowedMessage);
    EXPECT_EQ(full_snapshot(), before);

    auto saved = save_two_layer_sourcing_response(shared, kPurchasing, priced(req.id, 100000, 150000), " A-1X ", "Bộ");
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->sku, "A-1X");
    EXPECT_EQ(saved->unit, "Bộ");
    EXPECT_EQ(saved->status, SourcingStatus::Priced);
    EXPECT_EQ(line_text(line, "unit"), "Bộ");
    // The line takes the suggested 150000 and not the cost of 100000.
    EXPECT_EQ(line_text(line, "unit_price"), "150000");

    // Blank SKU and unit leave them as stored.
    auto again = save_two_layer_sourcing_response(shared, kPurchasing, priced(req.id, 100000, 160000), " ", "");
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->sku, "A-1X");
    EXPECT_EQ(again->suggested_sell_price, 160000);
}

TEST_F(SourcingRequestsTest, BatchSaveStoresEveryAnswerOrNone) {
    const std::int64_t a = add_quote_line(quote, quote_line("A-1", "Van", 2));
    const std::int64_t b = add_quote_line(quote, quote_line("B-1", "Bơm", 1));
    const std::int64_t c = add_quote_line(quote, quote_line("C-1", "Rơ le", 1));
    auto sent = send({a, b, c});
    ASSERT_TRUE(sent) << sent.error().message;
    const std::vector<SourcingRequest> reqs = *sent;
    // Builds a complete answer for the request at index i, with a suggested price of twice the
    // cost: answer(1, 200) puts 400 on the second line. The SKU stays as it was and the unit
    // becomes "Bộ", so the correction can be seen as well.
    auto answer = [&](std::size_t i, std::int64_t cost) {
        BatchSourcingAnswer x;
        x.response = priced(reqs[i].id, cost, cost * 2);
        x.standardise = true;
        x.sku = reqs[i].sku;
        x.unit = "Bộ";
        return x;
    };
    // The middle answer names an unknown supplier: nothing of the batch stays.
    std::vector<BatchSourcingAnswer> answers = {answer(0, 100), answer(1, 200), answer(2, 300)};
    // Put in the middle so that one good answer comes before the failing one and another after it;
    // neither may be stored.
    answers[1].response.supplier_id = 999;
    const std::string before = full_snapshot();
    auto failed = save_batch_sourcing_responses(shared, kPurchasing, answers);
    ASSERT_FALSE(failed);
    EXPECT_EQ(full_snapshot(), before);

    EXPECT_EQ(save_batch_sourcing_responses(shared, kPurchasing, {}).error().message,
              "Danh sách dòng hỏi giá phản hồi không được rỗng");
    EXPECT_EQ(save_batch_sourcing_responses(shared, kSales, {answer(0, 1)}).error().message,
              kRespondSourcingNotAllowedMessage);
    EXPECT_EQ(full_snapshot(), before);

    // The same answers go through once this id is removed, so the supplier was the only obstacle.
    answers[1].response.supplier_id.reset();
    auto saved = save_batch_sourcing_responses(shared, kPurchasing, answers);
    ASSERT_TRUE(saved) << saved.error().message;
    ASSERT_EQ(saved->size(), 3u);
    EXPECT_EQ((*saved)[2].cost_price, 300);
    EXPECT_EQ((*saved)[0].unit, "Bộ");
    EXPECT_EQ(line_text(b, "unit_price"), "400");
}

// Supplier, cost, quote reference and supplier offers form the hidden layer. Sales never sees it,
// with or without the flag. Purchasing is tried with the flag set and gets it blanked, while
// Manager and Accountant are tried without the flag and see it.
TEST_F(SourcingRequestsTest, ConfidentialLayerIsHiddenFromSalesWhateverTheFlag) {
    const SourcingRequest req = send_one(add_quote_line(quote, quote_line("A-1", "Van", 1)));
    // Every field of the hidden layer gets a value that is not empty. Otherwise a blanked field
    // could not be told from one that was never filled.
    SourcingResponse resp = priced(req.id, 100000, 150000, 120000);
    resp.supplier_id = add_supplier("NCC Bí mật");
    resp.vendor_quote_ref = "Q-1";
    resp.vendor_quotes_json = R"([{"supplier_name":"NCC Bí mật","unit_cost":100000}])";
    ASSERT_TRUE(respond(resp));

    struct Case {
        UserRole role;
        bool flag;
        bool hidden;
    };
    const Case cases[] = {{UserRole::Sales, false, true},
                          {UserRole::Sales, true, true},
                          {UserRole::Manager, false, false},
                          {UserRole::Purchasing, true, true},
                          {UserRole::Accountant, false, false}};
    for (const Case& c : cases) {
        const std::string name = std::string(user_role_code(c.role)) + (c.flag ? " flag" : " no flag");
        auto all = list_sourcing_requests_redactable(shared, c.role, c.flag);
        auto of_quote = list_sourcing_requests_for_quote(shared, c.role, quote, c.flag);
        ASSERT_TRUE(all && of_quote) << name;
        ASSERT_EQ(all->size(), 1u) << name;
        ASSERT_EQ(of_quote->size(), 1u) << name;
        // Both ways of listing must hide the same fields, so the row from each goes through the
        // same checks.
        for (const SourcingRequest& r : {all->front(), of_quote->front()}) {
            EXPECT_EQ(r.supplier_name.empty(), c.hidden) << name;
            EXPECT_EQ(r.supplier_id.has_value(), !c.hidden) << name;
            // Hidden values come back as empty ones, not as an error: 0 for the cost, "[]" for the
            // offers, no supplier id.
            EXPECT_EQ(r.cost_price, c.hidden ? 0 : 100000) << name;
            EXPECT_EQ(r.vendor_quote_ref.empty(), c.hidden) << name;
            EXPECT_EQ(r.vendor_quotes_json == "[]", c.hidden) << name;
            // The suggested and the floor price are shown to every role tried here, because they
            // are not part of the hidden layer.
            EXPECT_EQ(r.suggested_sell_price, 150000) << name;
            EXPECT_EQ(r.floor_price, 120000) << name;
        }
    }
    // The blanking applies only to what is returned; the stored row still has its cost after all
    // the reads.
    EXPECT_EQ(query_int("SELECT cost_price FROM sourcing_requests"), 100000);
}

}  // namespace
}  // namespace zarem::b2b
