/*
 * Drives save_quote_with_price_check against a seeded database and a fake cloud, and checks both
 * the result it returns and the rows it leaves behind. A test stores a quotation through seed,
 * loads its lines back, builds the input with input_for and hands it to save. input_for also sets
 * the shared actor that save acts as, so an input is saved before the next one is built. The cases
 * cover the status picked by the price check, cloud replies that override it or fail, and refusals
 * that must leave the database as it was.
 */
#include <gtest/gtest.h>

#include "db/b2b_ops/quote_fixture.h"
#include "db/b2b_ops/quote_ops.h"
#include "models/money.h"
#include "models/quote_rights.h"

namespace zarem::b2b {
namespace {

using testing::QuoteDbTest;
using testing::QuoteSeed;

class SaveQuoteTaskTest : public QuoteDbTest {
protected:
    // Besides building the input, sets actor to the same role and user, so the flags and the
    // rights checks see one person. The target goes into the header's status as well as into
    // target. The pricing, redaction and cloud switches come from quote_save_flags, so a case
    // chooses only role, target and send and cannot ask for a mix of switches that the rules would
    // not give.
    SaveQuoteInput input_for(const Quote& q, std::vector<QuoteItem> lines, QuoteStatus target, UserRole role,
                             bool send, const std::string& user_id = "sales-1") {
        SaveQuoteInput in;
        in.header = q;
        in.header.status = target;
        in.lines = std::move(lines);
        in.target = target;
        actor.role = role;
        actor.user_id = user_id;
        const QuoteSaveFlags flags = quote_save_flags(role, target, send, false);
        in.pricing_check = flags.pricing_check;
        in.redact = flags.redact;
        in.cloud_submit = flags.cloud_submit;
        in.cloud = cloud.as_cloud();
        return in;
    }
    // Reads actor when called, not from the input: an older input would run as whoever the latest
    // input_for named. In save(input_for(...)) the argument is evaluated first, so actor is
    // already set here.
    Result<SaveQuoteResult> save(const SaveQuoteInput& in) { return save_quote_with_price_check(database, actor, in); }
    // The acting user of the last input made.
    Actor actor;
};

TEST_F(SaveQuoteTaskTest, PriceCheckDecidesTheStoredStatus) {
    // Cost 800 and floor 1000: a price of 900 is above cost but below the floor, while 1200 clears
    // both.
    const std::int64_t item = seed.add_item("MAY-01", 800, 1000);
    using K = ApprovalIssues::Kind;
    struct Case {
        const char* name;
        UserRole role;
        QuoteStatus target;
        bool send;
        // Without a catalog item the line has no cost to check against. The last case expects that
        // to end in waiting, although nothing is known to be wrong with its price of 1000.
        std::optional<std::int64_t> item;
        std::int64_t price;
        const char* stored;
        // NotRun stands for a skipped check. It is expected for a Sales draft and for a manager,
        // whose price of 900 is stored as sent although it is below the floor.
        K kind;
        const char* note;  // internal_review_note afterwards
    };
    const Case cases[] = {
        {"sales sends below floor", UserRole::Sales, QuoteStatus::Sent, true, item, 900, "pending_approval",
         K::Waiting, ""},
        {"sales sends within policy", UserRole::Sales, QuoteStatus::Sent, true, item, 1200, "sent", K::Passed, ""},
        {"sales negotiates below floor", UserRole::Sales, QuoteStatus::Negotiating, false, item, 900,
         "pending_approval", K::Waiting, ""},
        {"sales saves a draft below floor", UserRole::Sales, QuoteStatus::Draft, false, item, 900, "draft",
         K::NotRun, "Cần xem lại"},
        {"manager sends below floor", UserRole::Manager, QuoteStatus::Sent, true, item, 900, "sent", K::NotRun,
         "Cần xem lại"},
        {"manager picks sent below floor", UserRole::Manager, QuoteStatus::Sent, false, item, 900, "sent",
         K::NotRun, "Cần xem lại"},
        {"sales sends a line without cost", UserRole::Sales, QuoteStatus::Sent, true, std::nullopt, 1000,
         "pending_approval", K::Waiting, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new code for each case, BG-T1, BG-T2 and so on, keeps the quotations apart in the one
        // database the loop shares.
        const std::string code = "BG-T" + std::to_string(++n);
        // The quotation is stored under the same user who saves it. A Sales user saving someone
        // else's would be refused with kOtherSalesQuoteMessage, and the case would say nothing
        // about prices.
        const std::string user = c.role == UserRole::Sales ? "sales-1" : "boss";
        Quote q = seed.store_quote(code, 1, {QuoteSeed::line_of(c.item, "Máy", 1, c.price)}, QuoteStatus::Draft,
                                   user);
        QuoteBundle stored = seed.load(q.id);
        // Set only on the header in memory, so a row can hold the note afterwards only if the save
        // wrote it. Where the check ran, whether passed or waiting, the column must be empty;
        // where it did not run, the note must arrive unchanged.
        stored.quote.internal_review_note = "Cần xem lại";
        auto in = input_for(stored.quote, stored.items, c.target, c.role, c.send, user);
        auto out = save(in);
        ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error().message;
        // The status is compared in the stored row and in the returned header, because a price
        // check may replace the target and both have to show the replacement: a Sales target of
        // Sent at 900 must read pending_approval in each.
        EXPECT_EQ(seed.status_of(q.id), c.stored) << c.name;
        EXPECT_EQ(out->issues.kind, c.kind) << c.name;
        EXPECT_EQ(quote_status_code(out->header.status), c.stored) << c.name;
        EXPECT_EQ(seed.text("SELECT internal_review_note FROM quotes WHERE id = " + std::to_string(q.id)), c.note)
            << c.name;
        // The builder gets back exactly what is stored, stamp included.
        EXPECT_EQ(out->header.updated_at, seed.load(q.id).quote.updated_at) << c.name;
        // Only the presence of a reason matters here;
        // SalesSeesMarginAndCostReasonsOnlyAsTheApprovalNotice checks the wording.
        if (c.kind == K::Waiting) {
            EXPECT_FALSE(out->issues.reasons.empty()) << c.name;
        }
    }
}

TEST_F(SaveQuoteTaskTest, SalesSeesMarginAndCostReasonsOnlyAsTheApprovalNotice) {
    // Has to be in place before the save, since the margin rule is what the first line is meant to
    // break.
    seed.exec("UPDATE company_settings SET min_margin_pct = 30 WHERE id = 1");
    // With cost 900 and price 1000 the margin is 10 percent of the price, or about 11 percent of
    // the cost, so it misses the required 30 either way. The floor of 0 keeps the floor price out
    // of the result.
    const std::int64_t item = seed.add_item("MAY-02", 900, 0);
    Quote q = seed.store_quote("BG-M", 1,
                               {QuoteSeed::line_of(item, "Máy", 1, 1000),
                                QuoteSeed::line_of(std::nullopt, "Phụ kiện lạ", 1, 100)});
    auto out = save(input_for(q, seed.load(q.id).items, QuoteStatus::Sent, UserRole::Sales, true));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    ASSERT_EQ(out->issues.kind, ApprovalIssues::Kind::Waiting);
    // Two lines fail for different reasons, a thin margin on the first and a missing cost on the
    // second. Sales must get the masked message once, not once per line, and neither of the
    // original reasons beside it.
    EXPECT_EQ(out->issues.reasons, (std::vector<std::string>{kMaskedQuoteCostViolationMessage}));
}

TEST_F(SaveQuoteTaskTest, CloudReplyDecidesPendingApprovalEvenWhenItsFlagSaysNo) {
    // At 1500, against cost 800 and floor 1000, the local check has nothing to object to, so the
    // pending status asserted below can only come from the cloud's reply.
    const std::int64_t item = seed.add_item("MAY-03", 800, 1000);
    Quote q = seed.store_quote("BG-C", 1, {QuoteSeed::line_of(item, "Máy", 1, 1500)});
    cloud.signed_in_online = true;
    // The reply contradicts itself: the flag denies approval while the status asks for it in
    // capitals. The status wins and its case is ignored. Of the three reasons only the first
    // survives; the empty string and the number are dropped rather than shown or treated as an
    // error.
    cloud.reply = nlohmann::json{{"needs_approval", false},
                                 {"status", "PENDING_APPROVAL"},
                                 {"reasons", nlohmann::json::array({"Vượt trần chiết khấu", "", 5})}};
    auto out = save(input_for(q, seed.load(q.id).items, QuoteStatus::Sent, UserRole::Sales, true));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_EQ(seed.status_of(q.id), "pending_approval");
    EXPECT_EQ(out->header.status, QuoteStatus::PendingApproval);
    EXPECT_EQ(out->issues, ApprovalIssues::waiting({"Vượt trần chiết khấu"}));
    // The returned stamp has to match the row after the cloud's verdict is applied as well. With
    // an older one, the user's next save would be refused with kQuoteChangedElsewhereMessage.
    EXPECT_EQ(out->header.updated_at, seed.load(q.id).quote.updated_at);
    const auto calls = cloud.recorded();
    // Exactly one call may go out: a status call with the action submit for this quotation. The
    // size is asserted first because calls[0] would be out of range on an empty list.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "status");
    EXPECT_EQ(calls[0].id, q.id);
    EXPECT_EQ(calls[0].action, "submit");
    EXPECT_FALSE(out->cloud_warning.has_value());
}

// A Sales copy holds no costs, so its own check sends every line without
// cost to a Manager; the server, which holds them, decides. When its review
// passes and it stores the quotation as sent, the copy says so too: kept as
// waiting it would tell the user "Chờ duyệt giá" while nobody is asked.
TEST_F(SaveQuoteTaskTest, TheServersReviewDecidesForACopyWithoutCosts) {
    using K = ApprovalIssues::Kind;
    struct Case {
        const char* name;
        nlohmann::json reply;
        const char* stored;
        K kind;
    };
    // The quotation becomes sent only if the reply's status says so, whatever its case or
    // surrounding spaces, and no flag asks for approval. A missing flag does not stand in the way,
    // as " SENT " shows. An empty reply, or sent together with a raised flag, leaves it waiting.
    const Case cases[] = {
        {"the server stores it as sent", {{"needs_approval", false}, {"status", "sent"}, {"reasons", nlohmann::json::array()}},
         "sent", K::Passed},
        {"sent, written otherwise", {{"status", " SENT "}}, "sent", K::Passed},
        {"the server asks a Manager", {{"needs_approval", true}, {"status", "pending_approval"},
                                       {"reasons", nlohmann::json::array({"Dòng #1 thấp hơn giá sàn"})}},
         "pending_approval", K::Waiting},
        {"a reply that says nothing", nlohmann::json::object(), "pending_approval", K::Waiting},
        {"sent but flagged", {{"needs_approval", true}, {"status", "sent"}}, "pending_approval", K::Waiting},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line has no catalog item and therefore no cost, so the local check alone would leave
        // each of these waiting, as the last row of PriceCheckDecidesTheStoredStatus shows. Any
        // other outcome is the server's doing.
        Quote q = seed.store_quote("BG-S" + std::to_string(++n), 1,
                                   {QuoteSeed::line_of(std::nullopt, "Máy nén khí", 1, 1000000)}, QuoteStatus::Draft,
                                   "sales-1");
        cloud.signed_in_online = true;
        cloud.reply = c.reply;
        auto out = save(input_for(q, seed.load(q.id).items, QuoteStatus::Sent, UserRole::Sales, true));
        ASSERT_TRUE(out.has_value()) << out.error().message;
        EXPECT_EQ(seed.status_of(q.id), c.stored);
        EXPECT_EQ(quote_status_code(out->header.status), c.stored);
        EXPECT_EQ(out->issues.kind, c.kind);
        EXPECT_EQ(out->header.updated_at, seed.load(q.id).quote.updated_at);
    }
}

TEST_F(SaveQuoteTaskTest, CloudSubmissionOnlyWhenCheckedOrSentAndSignedIn) {
    struct Case {
        const char* name;
        bool online;
        UserRole role;
        QuoteStatus target;
        bool send;
        std::size_t calls;
    };
    // A submission needs a signed-in session and either an explicit send or a price-checked
    // target. A manager who just picks Sent makes no call, while Sales moving to Negotiating makes
    // one without sending, because that move is checked. A Sales draft is neither sent nor
    // checked.
    const Case cases[] = {
        {"offline send", false, UserRole::Manager, QuoteStatus::Sent, true, 0},
        {"online send", true, UserRole::Manager, QuoteStatus::Sent, true, 1},
        {"online manager plain save as sent", true, UserRole::Manager, QuoteStatus::Sent, false, 0},
        {"online sales negotiating (checked)", true, UserRole::Sales, QuoteStatus::Negotiating, false, 1},
        {"online sales draft", true, UserRole::Sales, QuoteStatus::Draft, false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new fake per case starts with an empty call record. The session flag is set before the
        // copy so that cloud carries it too. The calls run through cloud but are counted on fake
        // below, which works only because a copy shares its record with the original.
        testing::FakeCloud fake;
        fake.signed_in_online = c.online;
        cloud = fake;
        const std::string user = c.role == UserRole::Sales ? "sales-1" : "boss";
        Quote q = seed.store_quote("BG-O" + std::to_string(++n), 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)},
                                   QuoteStatus::Draft, user);
        auto out = save(input_for(q, seed.load(q.id).items, c.target, c.role, c.send, user));
        ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error().message;
        EXPECT_EQ(fake.recorded().size(), c.calls) << c.name;
    }
}

TEST_F(SaveQuoteTaskTest, CloudErrorIsAWarningAndTheLocalSaveStands) {
    // A manager's send skips the price check, so the missing cost cannot hold the quotation back
    // and the stored status depends on the local save alone.
    Quote q = seed.store_quote("BG-E", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::Draft, "boss");
    cloud.signed_in_online = true;
    cloud.error = "Không thể kết nối máy chủ Cloud";
    auto out = save(input_for(q, seed.load(q.id).items, QuoteStatus::Sent, UserRole::Manager,
                                                   true, "boss"));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    // The cloud's failure arrives beside a successful result, not as its error, so a caller that
    // looks only at has_value() will not notice it.
    EXPECT_EQ(out->cloud_warning, "Không thể kết nối máy chủ Cloud");
    EXPECT_EQ(seed.status_of(q.id), "sent");
}

// Makes the write of pending_approval fail inside the database and expects the whole save to be
// undone. A temporary trigger belongs to one SQLite connection, so seed and the save must share
// theirs for the refusal to fire.
TEST_F(SaveQuoteTaskTest, AFailureInsideThePriceCheckWritesNothing) {
    const std::int64_t item = seed.add_item("MAY-04", 800, 1000);
    Quote q = seed.store_quote("BG-F", 1, {QuoteSeed::line_of(item, "Máy", 1, 1200)});
    // Taken before the save, to be compared with the row's stamp afterwards.
    const std::string stamp = q.updated_at;
    // The status the check decides cannot be written.
    seed.exec("CREATE TEMP TRIGGER refuse_review BEFORE UPDATE ON quotes WHEN NEW.status = 'pending_approval' "
              "BEGIN SELECT RAISE(ABORT, 'ổ đĩa đầy'); END");
    // Moves the time on so that a write by the save would carry a different stamp. With the clock
    // standing still, a stray write could leave the same updated_at and go unnoticed.
    clock.advance(std::chrono::minutes(5));
    QuoteBundle stored = seed.load(q.id);
    // Dropping from 1200 to 900 puts the line below the floor of 1000, which makes the check
    // choose pending_approval, the one status the trigger refuses.
    stored.items[0].unit_price = 900;
    stored.quote.notes = "Sửa ghi chú";
    auto out = save(input_for(stored.quote, stored.items, QuoteStatus::Sent, UserRole::Sales, true));
    ASSERT_FALSE(out.has_value());
    EXPECT_NE(out.error().message.find("ổ đĩa đầy"), std::string::npos) << out.error().message;
    // Neither sent past the failed check, nor any of the edits.
    EXPECT_EQ(seed.status_of(q.id), "draft");
    // Stamp, notes and line price are each checked because header and lines live in different
    // tables: a save that kept either part would leave one of these changed.
    const QuoteBundle after = seed.load(q.id);
    EXPECT_EQ(after.quote.updated_at, stamp);
    EXPECT_EQ(after.quote.notes, "");
    EXPECT_EQ(after.items[0].unit_price, 1200);
}

TEST_F(SaveQuoteTaskTest, AStaleSaveIsRefusedAndOverwritesNothing) {
    Quote q = seed.store_quote("BG-S", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    // Meanwhile, somewhere else: an approval from the list, a sync.
    clock.advance(std::chrono::seconds(3));
    seed.exec("UPDATE quotes SET notes = 'Từ nơi khác', updated_at = '2025-03-07T03:00:03Z' WHERE id = " +
              std::to_string(q.id));
    // The copy keeps the updated_at from when the quotation was first stored, while the row now
    // says 03:00:03. The lines below are loaded fresh, so the header's stamp is the only stale
    // part of the input and the sole ground for the refusal.
    Quote edited = q;
    edited.notes = "Của tôi";
    auto out = save(input_for(edited, seed.load(q.id).items, QuoteStatus::Draft,
                                                   UserRole::Sales, false));
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().message, kQuoteChangedElsewhereMessage);
    EXPECT_EQ(seed.load(q.id).quote.notes, "Từ nơi khác");
}

TEST_F(SaveQuoteTaskTest, TheStoredRowIsCheckedAgainForTheRole) {
    struct Case {
        const char* name;
        UserRole role;
        std::string user;
        const char* stored_status;  // written without a new stamp
        QuoteStatus target;
        std::string message;
    };
    // The quotations belong to sales-1, the owner store_quote gives by default, so only the
    // sales-2 row fails on ownership. In the last row the stored draft is editable and it is the
    // target, Approved, that is refused.
    const Case cases[] = {
        {"purchasing", UserRole::Purchasing, "mua-1", "draft", QuoteStatus::Draft,
         "Vai trò Mua hàng & Kho không có quyền chỉnh sửa hoặc lưu báo giá."},
        {"another sales user's", UserRole::Sales, "sales-2", "draft", QuoteStatus::Draft, kOtherSalesQuoteMessage},
        {"sent meanwhile", UserRole::Manager, "boss", "sent", QuoteStatus::Draft, kLockedStatusMessage},
        {"waiting for approval, sales", UserRole::Sales, "sales-1", "pending_approval", QuoteStatus::Draft,
         kPendingApprovalLockMessage},
        {"sales approving", UserRole::Sales, "sales-1", "draft", QuoteStatus::Approved, kSalesCannotApproveMessage},
    };
    int n = 0;
    for (const Case& c : cases) {
        Quote q = seed.store_quote("BG-R" + std::to_string(++n), 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
        // Changes the status behind the caller's back but leaves updated_at alone. The stamp still
        // matches, so the stale-save check cannot be what refuses these; the role or the stored
        // status has to be.
        seed.exec(std::string("UPDATE quotes SET status = '") + c.stored_status + "' WHERE id = " +
                  std::to_string(q.id));
        Quote edited = q;
        edited.notes = "Sửa";
        auto out = save(input_for(edited, seed.load(q.id).items, c.target, c.role, false, c.user));
        ASSERT_FALSE(out.has_value()) << c.name;
        EXPECT_EQ(out.error().message, c.message) << c.name;
        EXPECT_EQ(seed.load(q.id).quote.notes, "") << c.name;
    }
}

TEST_F(SaveQuoteTaskTest, ANewQuotationInAnotherSalesUsersNameIsRefused) {
    Quote q;
    q.quote_code = "BG-MỚI";
    q.issue_date = "2025-03-07";
    // There is no stored row to check yet, so the owner named in the header is what gets compared
    // with the actor, sales-1.
    q.created_by_id = "sales-2";
    auto out = save(input_for(q, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)},
                                                   QuoteStatus::Draft, UserRole::Sales, false, "sales-1"));
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().message, kOtherSalesQuoteMessage);
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes"), 0);
}

TEST_F(SaveQuoteTaskTest, AManagerMaySaveAQuotationWaitingForApproval) {
    // The same stored status locks out the Sales owner with kPendingApprovalLockMessage in
    // TheStoredRowIsCheckedAgainForTheRole; a manager passes.
    Quote q = seed.store_quote("BG-P", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::PendingApproval);
    Quote edited = q;
    edited.notes = "Quản lý sửa";
    auto out = save(input_for(edited, seed.load(q.id).items, QuoteStatus::PendingApproval,
                                                   UserRole::Manager, false, "boss"));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_EQ(seed.load(q.id).quote.notes, "Quản lý sửa");
    // The owner stays the Sales user who made it.
    EXPECT_EQ(seed.load(q.id).quote.created_by_id, "sales-1");
}

TEST_F(SaveQuoteTaskTest, ANewQuotationTakesTheNextFreeCodeOnlyWhenAsked) {
    // The first pass stores the code as typed. The second replaces it with one built from the day
    // and a counter. The row left by the first pass, TẠM-1, is not in the BG-20250307 series, so
    // the counter still starts at 001.
    for (bool assign : {false, true}) {
        Quote q;
        q.quote_code = assign ? "TẠM-2" : "TẠM-1";
        q.issue_date = "2025-03-07";
        q.created_by_id = "sales-1";
        auto in = input_for(q, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::Draft, UserRole::Sales, false);
        in.assign_code = assign;
        auto out = save(in);
        ASSERT_TRUE(out.has_value()) << out.error().message;
        EXPECT_EQ(out->header.quote_code, assign ? "BG-20250307-001" : "TẠM-1");
        EXPECT_GT(out->saved_id, 0);
        EXPECT_EQ(out->lines.size(), 1u);
        // The returned lines carry the ids the database gave them, so a caller can go on editing
        // without loading the quotation again.
        EXPECT_GT(out->lines[0].id, 0);
    }
}

}  // namespace
}  // namespace zarem::b2b
