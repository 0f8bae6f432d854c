/*
 * Checks how a stored quotation becomes a new version or a fresh copy, how one is deleted, and how
 * two versions are compared. The task tests seed quotations in a database, call the tasks directly
 * and read the result back through the returned bundle or by SQL. Header and comparison texts are
 * checked as plain functions without a database. The last group drives the same requests through
 * the view, waits for the job to finish and then looks at the toasts and the builder. The expected
 * dates rest on a test day of 2025-03-07.
 */
#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "db/document_codes.h"
#include "db/quotes.h"
#include "quote_task_support.h"
#include "quote_view_support.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quote_tasks.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::QuoteDbTest;
using testing::QuoteSeed;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

// Adds to the database fixture the two inputs these tests share: a request for a copy or version,
// and a set of lines in mixed sourcing states.
class QuoteVersionsTest : public QuoteDbTest {
protected:
    // The owner's fields carry blanks on both sides on purpose: the tests expect "Minh" and
    // "sales-9" in the new quotation, so the tasks have to trim them. The owner differs from the
    // "sales-1" stored on some sources, which shows whose name the result takes.
    QuoteCopyInput input_for(std::int64_t source, UserRole role = UserRole::Sales) {
        QuoteCopyInput in;
        in.source_id = source;
        in.role = role;
        in.owner = {" sales-9 ", " Minh ", " minh@zarem.vn ", " 0987 "};
        in.cloud = cloud.as_calls();
        return in;
    }
    // One line still waiting for sourcing, one priced and one left as line_of makes it, so a test
    // can see which states a copy resets and which it keeps. Tests rely on this order by index.
    std::vector<QuoteItem> mixed_lines() {
        std::vector<QuoteItem> lines = {QuoteSeed::line_of({}, "Chờ mua", 1, 100),
                                        QuoteSeed::line_of({}, "Đã có giá", 2, 200),
                                        QuoteSeed::line_of({}, "Sẵn sàng", 3, 300)};
        lines[0].sourcing_status = SourcingStatus::PendingSourcing;
        lines[1].sourcing_status = SourcingStatus::Priced;
        return lines;
    }
};

// The new number comes from the highest version stored under the code, not from the version that
// was opened.
TEST_F(QuoteVersionsTest, TheNextVersionIsOneAboveTheHighest) {
    Quote v1 = seed.store_quote("BG-V", 1, mixed_lines(), QuoteStatus::Sent, "sales-1");
    auto two = create_quote_version_task(database, input_for(v1.id));
    ASSERT_TRUE(two.has_value()) << two.error().message;
    ASSERT_TRUE(two->bundle.has_value());
    EXPECT_EQ(two->bundle->quote.quote_code, "BG-V");
    EXPECT_EQ(two->bundle->quote.version, 2);

    // Versions 1 and 3 exist and version 1 is the source. The result must be 4: neither 2, which
    // would be source plus one, nor the gap between them.
    Quote x1 = seed.store_quote("BG-X", 1, mixed_lines());
    seed.store_quote("BG-X", 3, mixed_lines());
    auto four = create_quote_version_task(database, input_for(x1.id));
    ASSERT_TRUE(four.has_value()) << four.error().message;
    EXPECT_EQ(four->bundle->quote.version, 4);
    // Nothing is written to the source.
    EXPECT_EQ(seed.status_of(v1.id), "sent");
}

// Separates what a new version inherits (notes, discount, lines) from what starts over (status,
// dates, owner, sender and the review fields).
TEST_F(QuoteVersionsTest, ANewVersionIsTheUsersDraftWithFreshReviewFields) {
    Quote src = seed.store_quote("BG-N", 1, mixed_lines(), QuoteStatus::Sent, "sales-1");
    // Fills each field that must come out empty, so that an empty result proves a reset and not
    // merely a source without values. valid_until is set one day before the test day to force a
    // new period.
    seed.exec("UPDATE quotes SET approved_by = 'Hà', approved_at = 'x', lost_reason = 'Giá', "
              "response_deadline = '2025-03-09', internal_review_note = 'n', notes = 'Ghi chú', "
              "discount_value = 5, valid_until = '2025-03-06' WHERE id = " +
              std::to_string(src.id));
    // The counter is compared with its value before the call, since requests made earlier may
    // already have raised it.
    const std::uint64_t syncs = cloud::cloud_auto_sync_request_count();
    auto out = create_quote_version_task(database, input_for(src.id));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_GT(cloud::cloud_auto_sync_request_count(), syncs);
    const Quote& q = out->bundle->quote;
    EXPECT_EQ(q.status, QuoteStatus::Draft);
    EXPECT_EQ(q.issue_date, "2025-03-07");
    EXPECT_EQ(q.valid_until, "2025-03-22");  // expired yesterday: today + 15
    EXPECT_EQ(q.created_by_id, "sales-9");
    EXPECT_EQ(q.created_by_name, "Minh");
    EXPECT_EQ(q.sender_name, "Minh");
    EXPECT_EQ(q.sender_email, "minh@zarem.vn");
    EXPECT_EQ(q.sender_phone, "0987");
    // Approval, loss and internal review belong to the version they were made on. Carried over,
    // they would make an unsent draft look approved or lost.
    for (const std::string* f : {&q.approved_by, &q.approved_at, &q.lost_reason, &q.response_deadline,
                                 &q.internal_review_note})
        EXPECT_EQ(*f, "");
    EXPECT_EQ(q.notes, "Ghi chú");
    EXPECT_EQ(q.discount_value, 5);
    const auto& lines = out->bundle->items;
    ASSERT_EQ(lines.size(), 3u);
    // Only the pending line changes state, to Ready; the priced line stays Priced.
    EXPECT_EQ(lines[0].sourcing_status, SourcingStatus::Ready);
    EXPECT_EQ(lines[1].sourcing_status, SourcingStatus::Priced);
    EXPECT_EQ(lines[2].sourcing_status, SourcingStatus::Ready);
    // The version has line rows of its own, so editing them cannot alter the source's rows.
    EXPECT_NE(lines[0].id, seed.load(src.id).items[0].id);
    // The source keeps its own lines and status.
    EXPECT_EQ(seed.load(src.id).items[0].sourcing_status, SourcingStatus::PendingSourcing);
}

// Covers the header rules on their own, with today passed in as the third argument, so both sides
// of the expiry day can be tried.
TEST(QuoteVersions, HeaderOfANewVersion) {
    Quote src;
    src.id = 7;
    src.quote_code = "BG-H";
    src.status = QuoteStatus::Approved;
    src.inventory_deducted = true;
    src.valid_until = " 2025-03-07 ";
    // "local" in whatever case stands for no real address. The source has it in capitals and the
    // second case's owner in small letters, and neither may end up as the sender's e-mail.
    src.sender_email = "LOCAL";
    src.sender_name = "Cũ";
    src.sender_phone = "000";
    struct Case {
        QuoteOwner owner;
        std::string valid_until, sender_name, sender_email, sender_phone;
    };
    // The first owner replaces all three sender fields. The other two have no name or phone, so
    // the source's "Cũ" and "000" stay, while the e-mail comes out empty because neither side has
    // a real one.
    const Case cases[] = {
        {{"u", "Lan", "lan@x.vn", "1"}, "2025-03-07", "Lan", "lan@x.vn", "1"},
        {{"u", "", "local", ""}, "2025-03-07", "Cũ", "", "000"},
        {{"u", "", "", ""}, "2025-03-07", "Cũ", "", "000"},
    };
    for (const Case& c : cases) {
        const Quote q = new_version_header(src, c.owner, "2025-03-07");
        EXPECT_EQ(q.id, 0);
        EXPECT_EQ(q.status, QuoteStatus::Draft);
        EXPECT_FALSE(q.inventory_deducted);
        EXPECT_EQ(q.valid_until, c.valid_until);  // still valid today: kept
        EXPECT_EQ(q.sender_name, c.sender_name);
        EXPECT_EQ(q.sender_email, c.sender_email) << c.owner.email;
        EXPECT_EQ(q.sender_phone, c.sender_phone);
    }
    Quote kept = src;
    kept.sender_email = "old@x.vn";
    // With a real address on the source, an owner without one leaves it in place.
    EXPECT_EQ(new_version_header(kept, {"u", "", "", ""}, "2025-03-07").sender_email, "old@x.vn");
    // The last valid day is 2025-03-07, so on 2025-03-08 the quotation has expired and gets today
    // plus 15 days: 2025-03-23. The day before, the same date was kept.
    EXPECT_EQ(new_version_header(kept, {"u", "", "", ""}, "2025-03-08").valid_until, "2025-03-23");
}

// Unlike a new version, a copy leaves the source's code behind and starts again at version 1, with
// costs taken from the catalog.
TEST_F(QuoteVersionsTest, ACopyTakesANewCodeVersionOneAndFreshCosts) {
    const std::int64_t item = seed.add_item("MAY-C", 700, 900);
    std::vector<QuoteItem> lines = mixed_lines();
    lines.push_back(QuoteSeed::line_of(item, "Máy", 1, 1500));
    // These differ from the catalog's 700 and 900, so the values read back later show which of the
    // two the save used.
    lines.back().cost_price = 500;  // typed by hand once
    lines.back().floor_price = 600;
    Quote src = seed.store_quote("BG-20250307-001", 2, lines, QuoteStatus::Sent, "sales-1");
    auto out = copy_quote_as_new_task(database, input_for(src.id));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    const Quote& q = out->bundle->quote;
    // The source already uses number 001 of that day, so the copy gets 002. The source's version 2
    // plays no part in it.
    EXPECT_EQ(q.quote_code, "BG-20250307-002");
    EXPECT_EQ(q.version, 1);
    EXPECT_EQ(q.status, QuoteStatus::Draft);
    EXPECT_EQ(q.valid_until, "2025-03-22");
    EXPECT_EQ(q.created_by_id, "sales-9");  // the copier's, though the source was another's
    const auto& copied = out->bundle->items;
    ASSERT_EQ(copied.size(), 4u);
    EXPECT_EQ(copied[0].sourcing_status, SourcingStatus::Ready);
    // Cost and floor were dropped, so the save took the catalog's again.
    EXPECT_EQ(copied[3].cost_price, 700);
    EXPECT_EQ(copied[3].floor_price, 900);
    // The lines a copy hands to the save carry no cost of their own.
    std::vector<QuoteItem> fresh = new_version_lines(seed.load(src.id).items);
    // Zero ids detach the lines from the source's rows and from its quotation.
    EXPECT_EQ(fresh[3].id, 0);
    EXPECT_EQ(fresh[3].quote_id, 0);
}

TEST_F(QuoteVersionsTest, ACopyWithoutEmailTakesTheSignedInSessionsOne) {
    Quote src = seed.store_quote("BG-E", 1, mixed_lines());
    cloud.signed_in_online = true;
    auto in = input_for(src.id);
    // An e-mail of blanks counts as missing; only then is the session's address expected.
    in.owner.email = "  ";
    auto out = copy_quote_as_new_task(database, std::move(in));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_EQ(out->bundle->quote.sender_email, "phien@cloud.vn");
}

TEST_F(QuoteVersionsTest, VersionsAndCopiesNeedTheEditRightAndASource) {
    Quote src = seed.store_quote("BG-Q", 1, mixed_lines());
    // The refusal names the role, so the accountant's and the purchaser's texts differ although
    // the same right is missing.
    EXPECT_EQ(create_quote_version_task(database, input_for(src.id, UserRole::Accountant)).error().message,
              "Vai trò Kế toán & Công nợ không có quyền chỉnh sửa hoặc lưu báo giá.");
    EXPECT_EQ(copy_quote_as_new_task(database, input_for(src.id, UserRole::Purchasing)).error().message,
              "Vai trò Mua hàng & Kho không có quyền chỉnh sửa hoặc lưu báo giá.");
    // The default Sales role passes the rights check here, so the refusal comes from the id, which
    // no quotation has.
    EXPECT_EQ(create_quote_version_task(database, input_for(999)).error().message, kSourceQuoteMissingMessage);
    EXPECT_EQ(copy_quote_as_new_task(database, input_for(999)).error().message, kSourceQuoteMissingMessage);
    // Still only the seeded quotation: none of the four refused calls left a row behind.
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes"), 1);
}

TEST_F(QuoteVersionsTest, AReadBackFailureAfterTheCommitLeavesTheNewId) {
    Quote src = seed.store_quote("BG-RB", 1, mixed_lines());
    // A damaged customer row: the version copies only its id, but reading
    // the new quotation back with its customer fails.
    seed.exec("INSERT INTO customers (name, cloud_id) VALUES ('Khách hỏng', 'hỏng')");
    // MAX(id) picks the damaged customer inserted just above.
    seed.exec("UPDATE quotes SET customer_id = (SELECT MAX(id) FROM customers) WHERE id = " + std::to_string(src.id));
    const std::uint64_t syncs = cloud::cloud_auto_sync_request_count();
    auto out = create_quote_version_task(database, input_for(src.id));
    // The new version is already committed, so the task must report success. An error here would
    // invite a second try and with it a further version.
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_GT(cloud::cloud_auto_sync_request_count(), syncs);
    EXPECT_GT(out->new_id, src.id);
    EXPECT_EQ(seed.number("SELECT version FROM quotes WHERE id = " + std::to_string(out->new_id)), 2);
    // An empty bundle beside a valid new_id is how a caller tells "created but not readable" from
    // a failure. Check the bundle before using it.
    EXPECT_FALSE(out->bundle.has_value());
}

TEST_F(QuoteVersionsTest, DeletionRefusedWhileAnActiveOrderUsesTheQuotation) {
    Quote q = seed.store_quote("BG-D", 1, mixed_lines());
    const std::string id = std::to_string(q.id);
    // This order is cancelled and must not block the deletion. Its status has blanks and a capital
    // letter, so the comparison has to trim and ignore case.
    seed.exec("INSERT INTO sales_orders (so_code, quote_id, status) VALUES ('SO-HUY', " + id + ", ' Cancelled ')");
    seed.exec("INSERT INTO sales_orders (so_code, quote_id, status) VALUES ('SO-CHOT', " + id + ", 'confirmed')");
    Status done = delete_quote_task(database, UserRole::Manager, q.id);
    ASSERT_FALSE(done.has_value());
    // Only the active order is named; SO-HUY must not appear in the list.
    EXPECT_EQ(done.error().message,
              "Không thể xóa báo giá vì đang liên kết với đơn hàng hoạt động (SO-CHOT). Vui lòng hủy đơn hàng trước.");
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes WHERE id = " + id), 1);
    // A refused deletion must not leave a tombstone, which would mark a quotation that still
    // exists as deleted.
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM deleted_records"), 0);

    // With both orders cancelled nothing active is left, and the quotation goes together with its
    // lines.
    seed.exec("UPDATE sales_orders SET status = 'cancelled' WHERE so_code = 'SO-CHOT'");
    ASSERT_TRUE(delete_quote_task(database, UserRole::Manager, q.id).has_value());
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes WHERE id = " + id), 0);
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quote_items WHERE quote_id = " + id), 0);
}

TEST_F(QuoteVersionsTest, DeletionLeavesATombstoneAndTheCodeIsNeverGivenAgain) {
    Quote q = seed.store_quote(" BG-20250307-001 ", 0, mixed_lines());
    // Sets the version to 0 in the row itself. The tombstone key below must still end in ":1", and
    // its code must have lost the blanks.
    seed.exec("UPDATE quotes SET version = 0 WHERE id = " + std::to_string(q.id));
    const std::uint64_t syncs = cloud::cloud_auto_sync_request_count();
    ASSERT_TRUE(delete_quote_task(database, UserRole::Admin, q.id).has_value());
    EXPECT_GT(cloud::cloud_auto_sync_request_count(), syncs);
    EXPECT_EQ(seed.text("SELECT entity_key FROM deleted_records WHERE entity_type = 'quote'"), "BG-20250307-001:1");
    // The tombstone starts as not yet synced.
    EXPECT_EQ(seed.number("SELECT synced FROM deleted_records"), 0);
    // No quotation is stored at this point, yet 001 must not be handed out again: the next code is
    // 002.
    auto next = db::next_quote_code(database, "BG-");
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, "BG-20250307-002");
    // A quotation that is gone already is no error.
    EXPECT_TRUE(delete_quote_task(database, UserRole::Admin, q.id).has_value());
    // Only Admin and Manager delete.
    Quote other = seed.store_quote("BG-K", 1, mixed_lines());
    EXPECT_EQ(delete_quote_task(database, UserRole::Sales, other.id).error().message, kDeleteNotAllowedMessage);
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes WHERE id = " + std::to_string(other.id)), 1);
}

TEST_F(QuoteVersionsTest, TwoVersionsLoadForTheComparison) {
    Quote a = seed.store_quote("BG-CMP", 1, mixed_lines());
    Quote b = seed.store_quote("BG-CMP", 2, mixed_lines());
    auto both = load_compare_versions_task(database, a.id, b.id);
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->first.quote.version, 1);
    EXPECT_EQ(both->second.quote.version, 2);
    // One missing side fails the whole load, so a caller never gets half a comparison.
    EXPECT_FALSE(load_compare_versions_task(database, a.id, 999).has_value());
}

TEST(QuoteVersions, ComparisonRowTexts) {
    using K = VersionDiffKind;
    // An empty optional means the line does not exist on that side; the line totals are then
    // passed as 0.
    auto row = [](K kind, std::optional<double> lq, std::optional<double> rq, std::optional<std::int64_t> lp,
                  std::optional<std::int64_t> rp, std::int64_t lt, std::int64_t rt) {
        VersionDiffRow r;
        r.kind = kind;
        r.left_qty = lq;
        r.right_qty = rq;
        r.left_unit_price = lp;
        r.right_unit_price = rp;
        r.left_line_total = lt;
        r.right_line_total = rt;
        r.item_name = "Máy bơm";
        r.unit = "Bộ";
        return r;
    };
    struct Case {
        const char* name;
        VersionDiffRow row;
        std::string badge, quantity, price, change;
        int sign;
    };
    // The change is the right total minus the left one: 4200 - 2000 gives "+2.200" with sign 1,
    // and the removed line gives 0 - 2000. In the first case 2 and 2.0000001 count as equal, so
    // one quantity is shown instead of an arrow. A value missing on both sides becomes a dash.
    const Case cases[] = {
        {"equal quantities", row(K::Unchanged, 2, 2.0000001, 1500000, 1500000, 3000000, 3000000), "= Giữ", "2",
         "1.500.000", "0", 0},
        {"changed", row(K::Changed, 2, 3.5, 1000, 1200, 2000, 4200), "~ Sửa", "2 → 3.5", "1.000 → 1.200",
         "+2.200", 1},
        {"removed", row(K::Removed, 4, std::nullopt, 500, std::nullopt, 2000, 0), "- Bỏ", "-4", "500", "-2.000",
         -1},
        {"added", row(K::Added, std::nullopt, 1, std::nullopt, 800, 0, 800), "+ Mới", "+1", "800", "+800", 1},
        {"empty", row(K::Changed, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0), "~ Sửa", "—", "—",
         "0", 0},
    };
    for (const Case& c : cases) {
        const VersionCompareRowTexts t = version_compare_row_texts(c.row);
        EXPECT_EQ(t.badge, c.badge) << c.name;
        EXPECT_EQ(t.quantity, c.quantity) << c.name;
        EXPECT_EQ(t.unit_price, c.price) << c.name;
        EXPECT_EQ(t.change, c.change) << c.name;
        EXPECT_EQ(t.change_sign, c.sign) << c.name;
        // The unit "Bộ" is set on these rows, but without a SKU the line stays empty rather than
        // showing the unit alone.
        EXPECT_EQ(t.sku_line, "") << c.name;
        EXPECT_EQ(t.vat_note, "") << c.name;
    }
    // Quantity, price and total are equal on both sides, so only the VAT rate differs.
    VersionDiffRow vat = row(K::Changed, 1, 1, 10, 10, 10, 10);
    vat.sku = " MB-01 ";
    vat.left_vat = 8;
    vat.right_vat = 10;
    const auto t = version_compare_row_texts(vat);
    EXPECT_EQ(t.sku_line, "SKU: MB-01 (Bộ)");
    EXPECT_EQ(t.vat_note, "VAT: 8% → 10%");
    EXPECT_EQ(version_diff_kind_tone(K::Removed), BadgeTone::Danger);
    // The flag true leaves out unchanged rows: of the two, only the VAT row remains.
    EXPECT_EQ(version_compare_rows({row(K::Unchanged, 1, 1, 1, 1, 1, 1), vat}, true).size(), 1u);
    EXPECT_EQ(version_compare_rows({row(K::Unchanged, 1, 1, 1, 1, 1, 1), vat}, false).size(), 2u);
}

// ---------------------------------------------------------------------------
// The view's side

class VersionsViewTest : public testing::QuoteViewTest {
protected:
    // The base SetUp comes first because it provides the view and the database that the seed is
    // then bound to. Sales is the default role here; a test that deletes has to switch to Manager.
    void SetUp() override {
        QuoteViewTest::SetUp();
        seed = QuoteSeed(database);
        set_quote_cloud_calls(testing::FakeCloud{}.as_calls());
        set_quotes_view_role(*view, UserRole::Sales);
        set_quotes_view_current_user(*view, "sales-1", "Lan", "lan@zarem.vn", "0901");
        settle();
    }
    // The cloud calls are installed outside the fixture and would outlast it, so they are cleared,
    // but only after the base has taken down the view that may use them.
    void TearDown() override {
        QuoteViewTest::TearDown();
        set_quote_cloud_calls({});
    }
    QuoteSeed seed;  // on the view's database, from SetUp
};

TEST_F(VersionsViewTest, ANewVersionOpensInTheBuilder) {
    Quote src = seed.store_quote("BG-NV", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::Sent);
    request_new_version(*view, src.id);
    // The view is busy as soon as the request returns, before the job has finished; the wait below
    // depends on that.
    EXPECT_TRUE(view->busy);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_NE(view->quote.id, src.id);
    EXPECT_EQ(view->quote.version, 2);
    EXPECT_EQ(view->saved_status, QuoteStatus::Draft);
    EXPECT_EQ(view->tab, kBuilderTab);
    // The draft belongs to the signed-in user, so it can be edited at once although its source was
    // already sent.
    EXPECT_TRUE(can_edit_builder_quote(*view));
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Đã tạo phiên bản mới BG-NV.2 (Nháp)."}));
}

TEST_F(VersionsViewTest, ACopyThatCannotBeReadBackIsAWarning) {
    // Stands in for a copy that was stored but could not be read back: an id without a bundle. As
    // the job is replaced, source 3 need not exist.
    view->jobs.copy = [](const db::SharedDatabase&, QuoteCopyInput) -> Result<QuoteCopyResult> {
        QuoteCopyResult r;
        r.new_id = 41;
        return r;
    };
    request_quote_copy(*view, 3);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    // With no details to show, the builder keeps its unsaved quotation, and the toast gives the id
    // so that the copy can be found.
    EXPECT_EQ(view->quote.id, 0);
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{"Đã tạo bản sao báo giá #41 nhưng không tải được chi tiết."}));
}

TEST_F(VersionsViewTest, DeletionFromTheListResetsTheBuilderWhenItWasOpen) {
    set_quotes_view_role(*view, UserRole::Manager);
    Quote q = seed.store_quote("BG-DL", 2, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    // Opens the quotation first, so the deletion hits the one the builder is showing.
    load_quote_into_builder(*view, seed.load(q.id), default_company_settings(), {});
    settle();
    start_quote_deletion(*view, q.id, "BG-DL.2");
    ASSERT_TRUE(wait_until([&] { return !toast_texts(view.get()).empty(); }));
    settle();
    // Id 0 is a quotation not yet stored. Had the deleted id stayed, a later save would refer to a
    // row that is gone.
    EXPECT_EQ(view->quote.id, 0);
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Đã xóa báo giá BG-DL.2."}));
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes"), 0);

    // A role without the right starts nothing, and says nothing.
    Quote kept = seed.store_quote("BG-KE", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    set_quotes_view_role(*view, UserRole::Sales);
    start_quote_deletion(*view, kept.id, "BG-KE.1");
    settle();
    // The one toast is still that of the earlier deletion.
    EXPECT_EQ(toast_texts(view.get()).size(), 1u);
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes"), 1);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
