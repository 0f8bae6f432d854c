/*
 * Checks how a quotation gives rise to a new version or a copy, how it is deleted, and how two
 * versions load together. A test stores a source through seed, builds the input with input_for,
 * which also sets the role of the shared actor, and passes it to new_version or copy. A new
 * version keeps the code and raises the version number, while a copy takes a new code and starts
 * at version 1; both become the new owner's draft. remove uses an actor of its own, so deletions
 * do not depend on the last input built.
 */
#include <gtest/gtest.h>

#include "db/b2b_ops/quote_fixture.h"
#include "db/b2b_ops/quote_ops.h"
#include "db/document_codes.h"
#include "db/quotes.h"

namespace zarem::b2b {
namespace {

using testing::QuoteDbTest;
using testing::QuoteSeed;

class QuoteVersionsTest : public QuoteDbTest {
protected:
    // Sets only the actor's role; the new owner travels separately in in.owner. Its fields carry
    // stray spaces on purpose, so that the tests can show them trimmed, " Minh " becoming "Minh".
    QuoteCopyInput input_for(std::int64_t source, UserRole role = UserRole::Sales) {
        QuoteCopyInput in;
        in.source_id = source;
        actor.role = role;
        in.owner = {" sales-9 ", " Minh ", " minh@zarem.vn ", " 0987 "};
        in.cloud = cloud.as_cloud();
        return in;
    }
    // Acts with the role the latest input_for left in actor, as copy does, so build the input
    // right before the call.
    Result<QuoteCopyResult> new_version(const QuoteCopyInput& in) { return create_quote_version(database, actor, in); }
    Result<QuoteCopyResult> copy(const QuoteCopyInput& in) { return copy_quote_as_new(database, actor, in); }
    // Uses a local actor with just a role, so the role alone decides and the shared actor stays as
    // it was.
    Status remove(UserRole role, std::int64_t id) {
        Actor a;
        a.role = role;
        return delete_quote_with_tombstone(database, a, id);
    }
    // The acting user of the last input made.
    Actor actor;
    // One line still to be sourced, one priced, and one left as line_of makes it. A new version
    // must change the status of the first and leave the others.
    std::vector<QuoteItem> mixed_lines() {
        std::vector<QuoteItem> lines = {QuoteSeed::line_of({}, "Chờ mua", 1, 100),
                                        QuoteSeed::line_of({}, "Đã có giá", 2, 200),
                                        QuoteSeed::line_of({}, "Sẵn sàng", 3, 300)};
        lines[0].sourcing_status = SourcingStatus::PendingSourcing;
        lines[1].sourcing_status = SourcingStatus::Priced;
        return lines;
    }
};

TEST_F(QuoteVersionsTest, TheNextVersionIsOneAboveTheHighest) {
    Quote v1 = seed.store_quote("BG-V", 1, mixed_lines(), QuoteStatus::Sent, "sales-1");
    auto two = new_version(input_for(v1.id));
    ASSERT_TRUE(two.has_value()) << two.error().message;
    // The bundle may be absent even on success: AReadBackFailureAfterTheCommitLeavesTheNewId shows
    // such a case.
    ASSERT_TRUE(two->bundle.has_value());
    EXPECT_EQ(two->bundle->quote.quote_code, "BG-V");
    EXPECT_EQ(two->bundle->quote.version, 2);

    Quote x1 = seed.store_quote("BG-X", 1, mixed_lines());
    // With versions 1 and 3 stored the next is 4. Counting the rows would give 3, and adding one
    // to the source's own version would give 2, so this pair rules out both.
    seed.store_quote("BG-X", 3, mixed_lines());
    auto four = new_version(input_for(x1.id));
    ASSERT_TRUE(four.has_value()) << four.error().message;
    EXPECT_EQ(four->bundle->quote.version, 4);
    // Nothing is written to the source.
    EXPECT_EQ(seed.status_of(v1.id), "sent");
}

TEST_F(QuoteVersionsTest, ANewVersionIsTheUsersDraftWithFreshReviewFields) {
    Quote src = seed.store_quote("BG-N", 1, mixed_lines(), QuoteStatus::Sent, "sales-1");
    // Fills the review fields that a new version must drop, and also notes and a discount, which
    // it must keep. valid_until lies one day before the test's today, 2025-03-07.
    seed.exec("UPDATE quotes SET approved_by = 'Hà', approved_at = 'x', lost_reason = 'Giá', "
              "response_deadline = '2025-03-09', internal_review_note = 'n', notes = 'Ghi chú', "
              "discount_value = 5, valid_until = '2025-03-06' WHERE id = " +
              std::to_string(src.id));
    auto out = new_version(input_for(src.id));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    const Quote& q = out->bundle->quote;
    EXPECT_EQ(q.status, QuoteStatus::Draft);
    EXPECT_EQ(q.issue_date, "2025-03-07");
    EXPECT_EQ(q.valid_until, "2025-03-22");  // expired yesterday: today + 15
    // Owner and sender come from in.owner with the spaces cut, not from the source, which belonged
    // to sales-1.
    EXPECT_EQ(q.created_by_id, "sales-9");
    EXPECT_EQ(q.created_by_name, "Minh");
    EXPECT_EQ(q.sender_name, "Minh");
    EXPECT_EQ(q.sender_email, "minh@zarem.vn");
    EXPECT_EQ(q.sender_phone, "0987");
    for (const std::string* f : {&q.approved_by, &q.approved_at, &q.lost_reason, &q.response_deadline,
                                 &q.internal_review_note})
        EXPECT_EQ(*f, "");
    EXPECT_EQ(q.notes, "Ghi chú");
    EXPECT_EQ(q.discount_value, 5);
    const auto& lines = out->bundle->items;
    ASSERT_EQ(lines.size(), 3u);
    // A line still waiting for sourcing starts over as Ready, while a priced one keeps its status.
    EXPECT_EQ(lines[0].sourcing_status, SourcingStatus::Ready);
    EXPECT_EQ(lines[1].sourcing_status, SourcingStatus::Priced);
    EXPECT_EQ(lines[2].sourcing_status, SourcingStatus::Ready);
    // The version gets line rows of its own; with shared ids, editing the draft would change the
    // quotation already sent.
    EXPECT_NE(lines[0].id, seed.load(src.id).items[0].id);
    // The source keeps its own lines and status.
    EXPECT_EQ(seed.load(src.id).items[0].sourcing_status, SourcingStatus::PendingSourcing);
}

TEST(QuoteVersions, HeaderOfANewVersion) {
    // new_version_header takes today's date as an argument, so this test needs neither database
    // nor clock.
    Quote src;
    src.id = 7;
    src.quote_code = "BG-H";
    src.status = QuoteStatus::Approved;
    src.inventory_deducted = true;
    // The last valid day is the same as today, which still counts as valid; the date comes back
    // trimmed.
    src.valid_until = " 2025-03-07 ";
    // The word local, in capitals or not, does not count as an email address, whether it comes
    // from the source or from the owner.
    src.sender_email = "LOCAL";
    src.sender_name = "Cũ";
    src.sender_phone = "000";
    struct Case {
        QuoteOwner owner;
        std::string valid_until, sender_name, sender_email, sender_phone;
    };
    // An empty name or phone of the owner falls back to the source's, "Cũ" and "000". The email
    // would do the same, but the source holds LOCAL, so the result is empty.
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
    // With a usable address on the source, the fallback for the email becomes visible.
    Quote kept = src;
    kept.sender_email = "old@x.vn";
    EXPECT_EQ(new_version_header(kept, {"u", "", "", ""}, "2025-03-07").sender_email, "old@x.vn");
    // One day later the date has passed, so 15 days are added to the new today: 2025-03-08 gives
    // 2025-03-23.
    EXPECT_EQ(new_version_header(kept, {"u", "", "", ""}, "2025-03-08").valid_until, "2025-03-23");
}

TEST_F(QuoteVersionsTest, ACopyTakesANewCodeVersionOneAndFreshCosts) {
    const std::int64_t item = seed.add_item("MAY-C", 700, 900);
    std::vector<QuoteItem> lines = mixed_lines();
    lines.push_back(QuoteSeed::line_of(item, "Máy", 1, 1500));
    lines.back().cost_price = 500;  // typed by hand once
    lines.back().floor_price = 600;
    // The source holds number 001 of the day, so the copy must get 002. Its version 2 shows that a
    // copy restarts at 1 instead of counting on.
    Quote src = seed.store_quote("BG-20250307-001", 2, lines, QuoteStatus::Sent, "sales-1");
    auto out = copy(input_for(src.id));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    const Quote& q = out->bundle->quote;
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
    // The catalog's 900, not the 600 set on the source's line.
    EXPECT_EQ(copied[3].floor_price, 900);
    // The lines a copy hands to the save carry no cost of their own.
    std::vector<QuoteItem> fresh = new_version_lines(seed.load(src.id).items);
    // With both ids at zero the lines no longer point at the source quotation or its rows.
    EXPECT_EQ(fresh[3].id, 0);
    EXPECT_EQ(fresh[3].quote_id, 0);
}

TEST_F(QuoteVersionsTest, ACopyWithoutEmailTakesTheSignedInSessionsOne) {
    Quote src = seed.store_quote("BG-E", 1, mixed_lines());
    cloud.signed_in_online = true;
    auto in = input_for(src.id);
    // Only spaces, which must count as no address. The address of the signed-in session then takes
    // its place.
    in.owner.email = "  ";
    auto out = copy(in);
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_EQ(out->bundle->quote.sender_email, "phien@cloud.vn");
}

TEST_F(QuoteVersionsTest, VersionsAndCopiesNeedTheEditRightAndASource) {
    Quote src = seed.store_quote("BG-Q", 1, mixed_lines());
    EXPECT_EQ(new_version(input_for(src.id, UserRole::Accountant)).error().message,
              "Vai trò Kế toán & Công nợ không có quyền chỉnh sửa hoặc lưu báo giá.");
    EXPECT_EQ(copy(input_for(src.id, UserRole::Purchasing)).error().message,
              "Vai trò Mua hàng & Kho không có quyền chỉnh sửa hoặc lưu báo giá.");
    // input_for defaults to Sales, a role that may edit, so the missing source is the only ground
    // for these two refusals.
    EXPECT_EQ(new_version(input_for(999)).error().message, kSourceQuoteMissingMessage);
    EXPECT_EQ(copy(input_for(999)).error().message, kSourceQuoteMissingMessage);
    // Only the source is left: none of the four refused calls wrote a row.
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes"), 1);
}

TEST_F(QuoteVersionsTest, AReadBackFailureAfterTheCommitLeavesTheNewId) {
    Quote src = seed.store_quote("BG-RB", 1, mixed_lines());
    // A damaged customer row: the version copies only its id, but reading
    // the new quotation back with its customer fails.
    seed.exec("INSERT INTO customers (name, cloud_id) VALUES ('Khách hỏng', 'hỏng')");
    // MAX(id) picks the customer inserted just above.
    seed.exec("UPDATE quotes SET customer_id = (SELECT MAX(id) FROM customers) WHERE id = " + std::to_string(src.id));
    auto out = new_version(input_for(src.id));
    // The failed read must not turn into an error, because the version is already committed: a
    // caller that tried again would create another one. It gets new_id and has to cope with an
    // empty bundle.
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_GT(out->new_id, src.id);
    // Asks the quotes table alone, which the damaged customer row does not affect.
    EXPECT_EQ(seed.number("SELECT version FROM quotes WHERE id = " + std::to_string(out->new_id)), 2);
    EXPECT_FALSE(out->bundle.has_value());
}

TEST_F(QuoteVersionsTest, DeletionRefusedWhileAnActiveOrderUsesTheQuotation) {
    Quote q = seed.store_quote("BG-D", 1, mixed_lines());
    const std::string id = std::to_string(q.id);
    // " Cancelled ", with its spaces and capital, still counts as cancelled, so the refusal below
    // names only SO-CHOT.
    seed.exec("INSERT INTO sales_orders (so_code, quote_id, status) VALUES ('SO-HUY', " + id + ", ' Cancelled ')");
    seed.exec("INSERT INTO sales_orders (so_code, quote_id, status) VALUES ('SO-CHOT', " + id + ", 'confirmed')");
    Status done = remove(UserRole::Manager, q.id);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message,
              "Không thể xóa báo giá vì đang liên kết với đơn hàng hoạt động (SO-CHOT). Vui lòng hủy đơn hàng trước.");
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes WHERE id = " + id), 1);
    // A refused deletion must leave no tombstone for a quotation that still exists.
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM deleted_records"), 0);

    seed.exec("UPDATE sales_orders SET status = 'cancelled' WHERE so_code = 'SO-CHOT'");
    ASSERT_TRUE(remove(UserRole::Manager, q.id).has_value());
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes WHERE id = " + id), 0);
    // The lines go together with the quotation, so none stay behind without a header.
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quote_items WHERE quote_id = " + id), 0);
}

TEST_F(QuoteVersionsTest, DeletionLeavesATombstoneAndTheCodeIsNeverGivenAgain) {
    Quote q = seed.store_quote(" BG-20250307-001 ", 0, mixed_lines());
    // Sets version 0 straight in the row to see how the tombstone's key treats it.
    seed.exec("UPDATE quotes SET version = 0 WHERE id = " + std::to_string(q.id));
    ASSERT_TRUE(remove(UserRole::Admin, q.id).has_value());
    // The key is the trimmed code, a colon and the version, with version 0 written as 1: "
    // BG-20250307-001 " at version 0 gives BG-20250307-001:1.
    EXPECT_EQ(seed.text("SELECT entity_key FROM deleted_records WHERE entity_type = 'quote'"), "BG-20250307-001:1");
    EXPECT_EQ(seed.number("SELECT synced FROM deleted_records"), 0);
    auto next = db::next_quote_code(database, "BG-");
    ASSERT_TRUE(next.has_value());
    // No quotation is stored any more, yet the number goes on to 002, so a used code has to be
    // remembered beyond its row.
    EXPECT_EQ(*next, "BG-20250307-002");
    // A quotation that is gone already is no error.
    EXPECT_TRUE(remove(UserRole::Admin, q.id).has_value());
    // Only Admin and Manager delete.
    Quote other = seed.store_quote("BG-K", 1, mixed_lines());
    EXPECT_EQ(remove(UserRole::Sales, other.id).error().message, kDeleteNotAllowedMessage);
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes WHERE id = " + std::to_string(other.id)), 1);
}

TEST_F(QuoteVersionsTest, TwoVersionsLoadForTheComparison) {
    Quote a = seed.store_quote("BG-CMP", 1, mixed_lines());
    Quote b = seed.store_quote("BG-CMP", 2, mixed_lines());
    // The results keep the order of the arguments: first belongs to a.id and second to b.id.
    auto both = load_compare_versions(database, a.id, b.id);
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->first.quote.version, 1);
    EXPECT_EQ(both->second.quote.version, 2);
    // One missing id fails the whole load; there is no half-filled pair to handle.
    EXPECT_FALSE(load_compare_versions(database, a.id, 999).has_value());
}

}  // namespace
}  // namespace zarem::b2b
