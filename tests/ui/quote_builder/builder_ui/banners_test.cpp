/*
 * Checks which warning and information banners a quotation raises, with their wording, tone, order
 * and buttons. Most tests fill a Scene, turn it into BannerInputs and compare what
 * build_builder_banners returns, without any widgets. The page tests then draw the banners from a
 * real view, click their buttons and read the labels. The last test covers banners that change
 * while the user types: the column keeps the version from the opening or last save, and the
 * difference is read on a notice line.
 */
#include "ui/quote_builder/builder_ui/banners.h"

#include <QLabel>
#include <QPushButton>

#include <functional>

#include <gtest/gtest.h>

#include "builder_test_support.h"
#include "../quote_task_support.h"
#include "ui/quote_builder/builder_requests.h"
#include "support/test_support.h"
#include "ui/quote_builder/quote_rights.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::BuilderUiTest;
using testing::settle;

// A quotation and its surroundings for one banner case.
struct Scene {
    // An untouched scene raises no banner at all, which OrderAndActions checks at its end. What a
    // case finds therefore comes from what that case sets.
    UserRole role = UserRole::Admin;
    Quote quote;
    // The status of the stored row, kept apart from quote.status, which is the one in the builder.
    // It stays empty for a quotation that was never saved; the cases expecting a Locked banner set
    // it together with a quote id.
    std::optional<QuoteStatus> saved_status;
    std::string user_id = "u-1";
    std::vector<QuoteItem> lines;
    // Quantities already ordered, keyed by the id of the line and not by its position.
    OrderedQtyMap ordered;
    std::vector<std::string> price_notice;
    std::optional<b2b::CustomerCreditSummary> credit;
    CompanySettings settings = default_company_settings();
    std::string valid_until;
    std::string deadline;
    std::int64_t discount = 0;
    bool busy = false;
    LineMarks marks;

    // The inputs point at members of this scene, which is sound here because the banners are built
    // before the function returns. The credit pointer leads to the optional itself, so it is set
    // even when there is no credit summary.
    std::vector<Banner> banners() const {
        BannerInputs in;
        in.role = role;
        in.quote = &quote;
        in.saved_status = saved_status;
        in.user_id = user_id;
        in.lines = lines;
        in.marks = &marks;
        in.ordered = &ordered;
        in.price_notice = price_notice;
        in.customer_credit = &credit;
        in.settings = &settings;
        in.valid_until_text = valid_until;
        in.response_deadline_text = deadline;
        in.discount_value = discount;
        in.busy = busy;
        // A fixed day, so that 06/03/2025 in the cases below is yesterday whatever the real date.
        in.today = "2025-03-07";
        return build_builder_banners(in);
    }
};

// The total is worked out with line_total_for, so it agrees with price and quantity. The id is not
// set; a case that needs ordered quantities has to give one.
QuoteItem line(std::string name, double qty = 1, std::int64_t price = 100000) {
    QuoteItem l;
    l.item_name = std::move(name);
    l.quantity = qty;
    l.unit_price = price;
    l.line_total = line_total_for(price, qty);
    return l;
}

// Every text of a banner on one line: title | text | items.
std::string texts_of(const Banner& b) {
    std::string out = b.title;
    // Empty parts are skipped, so a title T with no text and one item a reads "T | a", without a
    // doubled separator.
    auto add = [&](const std::string& s) {
        if (s.empty()) return;
        if (!out.empty()) out += " | ";
        out += s;
    };
    add(b.text);
    for (const std::string& item : b.items) add(item);
    return out;
}

std::vector<BannerKind> kinds_of(const std::vector<Banner>& banners) {
    std::vector<BannerKind> out;
    for (const Banner& b : banners) out.push_back(b.kind);
    return out;
}

// Returns the first banner of that kind, or null. The pointer leads into the vector passed in, so
// callers keep that vector in a variable while they use it.
const Banner* find_banner(const std::vector<Banner>& banners, BannerKind kind) {
    for (const Banner& b : banners)
        if (b.kind == kind) return &b;
    return nullptr;
}

TEST(BuilderBanners, TableOfInputsAndTheirBanners) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> set;
        // Only this kind is looked up, so other banners raised by the same scene do not disturb
        // the case.
        BannerKind kind;
        BadgeTone tone;
        std::string texts;    // empty: the banner must be absent
        bool prefix = false;  // the texts only begin so
    };
    const std::vector<Case> cases = {
        {"internal feedback", [](Scene& s) { s.quote.internal_review_note = "Giảm chiết khấu dòng 2"; },
         BannerKind::InternalFeedback, BadgeTone::Warning,
         "Phản hồi nội bộ từ Quản lý — không in ra PDF/Excel | Giảm chiết khấu dòng 2"},
        {"overdue debt",
         [](Scene& s) {
             // No limit is given here, so the text speaks of the overdue amount alone.
             s.credit = b2b::CustomerCreditSummary{};
             s.credit->customer_id = 9;
             s.credit->overdue_ar = 2000000;
             s.credit->outstanding_ar = 2000000;
         },
         BannerKind::CustomerDebt, BadgeTone::Danger,
         "Cảnh báo công nợ khách hàng: đang có nợ quá hạn 2.000.000 đ. Vui lòng kiểm tra điều kiện thanh "
         "toán / đặt "
         "cọc trước khi chốt đơn."},
        {"debt over the limit",
         [](Scene& s) {
             // The debt measured against the limit is outstanding plus undelivered: 90,000,000 +
             // 18,000,000 = 108,000,000, above 100,000,000. The overdue 1,000,000 is named
             // separately and not added to it.
             s.credit = b2b::CustomerCreditSummary{};
             s.credit->credit_limit = 100000000;
             s.credit->outstanding_ar = 90000000;
             s.credit->undelivered_so_backlog = 18000000;
             s.credit->overdue_ar = 1000000;
         },
         BannerKind::CustomerDebt, BadgeTone::Danger,
         "Cảnh báo công nợ khách hàng: đang có nợ quá hạn 1.000.000 đ và công nợ 108.000.000 đ vượt hạn mức "
         "100.000.000 đ. Vui lòng kiểm tra điều kiện thanh toán / đặt cọc trước khi chốt đơn."},
        {"limit 0 never limits",
         [](Scene& s) {
             // The limit is left at its default and nothing is overdue. Were 0 taken as a real
             // limit, 90,000,000 would exceed it and raise the banner.
             s.credit = b2b::CustomerCreditSummary{};
             s.credit->outstanding_ar = 90000000;
         },
         BannerKind::CustomerDebt, BadgeTone::Danger, ""},
        {"purchasing sees no debt",
         [](Scene& s) {
             // An overdue amount this small is still enough to warn other roles, as
             // OrderAndActions shows with 1, so it is the role that hides the banner.
             s.role = UserRole::Purchasing;
             s.credit = b2b::CustomerCreditSummary{};
             s.credit->overdue_ar = 5;
         },
         BannerKind::CustomerDebt, BadgeTone::Danger, ""},
        {"supplier price ends first",
         [](Scene& s) {
             // Both lines end before 30/05, and the text names the earlier of them, 20/05. The
             // quotation's date is typed day first while the lines hold year-first dates, so they
             // have to be compared as dates and not as text.
             s.valid_until = "30/05/2026";
             s.lines = {line("A"), line("B")};
             s.lines[0].price_valid_until = "2026-05-20";
             s.lines[1].price_valid_until = "2026-05-25";
         },
         BannerKind::SupplierValidity, BadgeTone::Warning,
         "Cảnh báo lệch hiệu lực giá: Ngày hiệu lực báo giá (30/05/2026) vượt quá hạn giá nhà cung cấp sớm "
         "nhất "
         "(20/05/2026). Vui lòng rút ngắn ngày hiệu lực hoặc hỏi lại giá Mua hàng."},
        {"same day is no mismatch",
         [](Scene& s) {
             // Only a later day is a mismatch, and an equal one is accepted. The typed date is
             // read in the year-first form here too.
             s.valid_until = "2026-05-20";
             s.lines = {line("A")};
             s.lines[0].price_valid_until = "2026-05-20";
         },
         BannerKind::SupplierValidity, BadgeTone::Warning, ""},
        {"response overdue",
         [](Scene& s) {
             s.quote.status = QuoteStatus::Sent;
             s.deadline = "06/03/2025";
         },
         BannerKind::ResponseOverdue, BadgeTone::Danger,
         "Đã quá hạn phản hồi khách hàng (06/03/2025). Vui lòng liên hệ theo dõi hoặc cập nhật trạng thái "
         "báo giá."},
        {"approved answers no longer",
         [](Scene& s) {
             // The same passed deadline as in the case before; an approved quotation has had its
             // answer, so the status alone removes the banner.
             s.quote.status = QuoteStatus::Approved;
             s.deadline = "06/03/2025";
         },
         BannerKind::ResponseOverdue, BadgeTone::Danger, ""},
        {"draft expired yesterday", [](Scene& s) { s.valid_until = "06/03/2025"; }, BannerKind::Expired,
         BadgeTone::Danger,
         "Báo giá đã hết hiệu lực (06/03/2025). Chức năng Chốt Đơn hàng (SO) đang tạm khóa cho đến khi gia "
         "hạn hoặc "
         "tạo phiên bản mới."},
        {"rejected never expires",
         [](Scene& s) {
             // This date does raise the banner for a draft, so it is the status that keeps it
             // away, here and in the next case.
             s.quote.status = QuoteStatus::Rejected;
             s.valid_until = "06/03/2025";
         },
         BannerKind::Expired, BadgeTone::Danger, ""},
        {"superseded never expires",
         [](Scene& s) {
             s.quote.status = QuoteStatus::Superseded;
             s.valid_until = "06/03/2025";
         },
         BannerKind::Expired, BadgeTone::Danger, ""},
        {"fully ordered approved quotation is not expired",
         [](Scene& s) {
             // The ordered 2 reaches the line through its id 11 and covers its whole quantity of
             // 2. With nothing left to order, the passed date no longer matters.
             s.quote.status = QuoteStatus::Approved;
             s.valid_until = "06/03/2025";
             s.lines = {line("A", 2)};
             s.lines[0].id = 11;
             s.ordered[11] = 2;
         },
         BannerKind::Expired, BadgeTone::Danger, ""},
        {"blocked lines",
         [](Scene& s) {
             // Neither line can be ordered, which gives the blocking headline and the Danger tone.
             // One good line would turn it into a partial order, as in the next case.
             s.lines = {line("A"), line("B")};
             s.lines[0].sourcing_status = SourcingStatus::PendingSourcing;
             s.lines[1].sourcing_status = SourcingStatus::NoSource;
         },
         BannerKind::SoReadiness, BadgeTone::Danger,
         "Tạm chặn Chốt Đơn hàng (SO) — Có hạng mục chưa đủ điều kiện chốt đơn: | • #1 A: đang chờ Mua hàng "
         "báo giá "
         "| • #2 B: Mua hàng báo Không nguồn"},
        {"partial order",
         [](Scene& s) {
             s.lines = {line("A"), line("B")};
             // This supplier price ended before the fixed day. Line A can still be ordered, so the
             // banner only warns that B will be left out.
             s.lines[1].price_valid_until = "2025-03-01";
         },
         BannerKind::SoReadiness, BadgeTone::Warning,
         "Lưu ý chốt đơn một phần (Partial SO) — Các hạng mục sau sẽ tạm bỏ qua khi chốt SO: | • #2 B: giá "
         "NCC đã "
         "hết hiệu lực (2025-03-01)"},
        {"approved: only what is left, numbered as it stands",
         [](Scene& s) {
             s.quote.status = QuoteStatus::Approved;
             s.lines = {line("A", 2), line("B", 2), line("C", 2)};
             // The ids are 20, 21 and 22. A has 2 of 2 ordered and drops out, B has 1 of 2 and C
             // none, so both still count. They keep the numbers #2 and #3 from the full list, and
             // as both are waiting, the order is blocked and not partial.
             for (std::size_t i = 0; i < 3; ++i) {
                 s.lines[i].id = static_cast<std::int64_t>(20 + i);
                 s.lines[i].sourcing_status = SourcingStatus::PendingSourcing;
             }
             s.ordered[20] = 2;  // A fully ordered
             s.ordered[21] = 1;  // B partly
         },
         BannerKind::SoReadiness, BadgeTone::Danger,
         "Tạm chặn Chốt Đơn hàng (SO) — Có hạng mục chưa đủ điều kiện chốt đơn: | • #2 B: đang chờ Mua hàng "
         "báo giá "
         "| • #3 C: đang chờ Mua hàng báo giá"},
        {"a stored draft whose lines an order holds",
         [](Scene& s) {
             s.role = UserRole::Sales;
             s.quote.id = 4;
             s.quote.status = QuoteStatus::Draft;
             s.saved_status = QuoteStatus::Draft;
             s.lines = {line("A", 2)};
             s.lines[0].id = 40;
             // A draft can normally be edited; an order that holds one of its lines locks it all
             // the same.
             s.ordered[40] = 2;
         },
         BannerKind::Locked, BadgeTone::Info, kConvertedQuoteLockedMessage},
        {"a stored draft with no order on its lines",
         [](Scene& s) {
             s.quote.id = 4;
             s.saved_status = QuoteStatus::Draft;
             s.lines = {line("A", 2)};
             s.lines[0].id = 40;
             // Id 41 belongs to no line of this quotation, so the draft is not locked.
             s.ordered[41] = 2;
         },
         BannerKind::Locked, BadgeTone::Info, ""},
        {"pending, Sales locked",
         [](Scene& s) {
             // No price notice is given, so the banner falls back on its general sentence about
             // waiting for approval. The headline also tells Sales that editing and export are
             // locked.
             s.role = UserRole::Sales;
             s.quote.id = 4;
             s.quote.status = QuoteStatus::PendingApproval;
             s.saved_status = QuoteStatus::PendingApproval;
         },
         BannerKind::PricingGate, BadgeTone::Danger,
         "Cổng duyệt Chính sách giá: Đang Chờ duyệt giá — Sales tạm khóa sửa và xuất PDF/Excel cho đến khi "
         "Quản lý "
         "duyệt hoặc trả về Nháp | • Báo giá đang chờ Quản lý / Admin duyệt ngoại lệ giá trước khi gửi khách "
         "hàng."},
        {"pending, manager",
         [](Scene& s) {
             s.role = UserRole::Manager;
             s.quote.id = 4;
             s.quote.status = QuoteStatus::PendingApproval;
             s.saved_status = QuoteStatus::PendingApproval;
             // A given notice takes the place of the general sentence, and a Manager gets a
             // headline without the lock.
             s.price_notice = {"Dòng 1 dưới giá sàn"};
         },
         BannerKind::PricingGate, BadgeTone::Danger,
         "Cổng duyệt Chính sách giá: Báo giá đang ở trạng thái Chờ duyệt giá | • Dòng 1 dưới giá sàn"},
        {"draft under the floor, manager",
         [](Scene& s) {
             // The net price of 50,000 lies under the floor of 80,000. On a draft this is a
             // Warning, while a quotation that waits for approval gets Danger.
             s.lines = {line("A", 1, 50000)};
             s.lines[0].floor_price = 80000;
         },
         BannerKind::PricingGate, BadgeTone::Warning,
         "Lưu ý Cổng duyệt Chính sách giá: Báo giá dưới ngưỡng giá sàn / biên chuẩn (Admin / Quản lý tự động "
         "thông "
         "qua khi gửi) | • Dòng #1: \"A\" có giá net sau CK (50.000 đ) thấp hơn giá sàn (80.000 đ)"},
        {"draft under the floor, sales",
         [](Scene& s) {
             // The same numbers as for the manager, but the headline says that sending will lead
             // to approval. The reason after the bullet is not compared, hence the prefix flag.
             s.role = UserRole::Sales;
             s.lines = {line("A", 1, 50000)};
             s.lines[0].floor_price = 80000;
         },
         BannerKind::PricingGate, BadgeTone::Warning,
         "Cảnh báo Cổng duyệt Chính sách giá: Có thể lưu Nháp WIP; khi gửi khách (Đã gửi / Thương lượng), "
         "báo giá sẽ "
         "chuyển sang Chờ duyệt giá | •",
         true},
        // "3,2trieu" typed over the price: the line still holds the 3 read
        // from its first key, and the banner must not call 3 đ its net price.
        {"a price that does not read is not judged",
         [](Scene& s) {
             s.lines = {line("A", 1, 3)};
             s.lines[0].floor_price = 80000;
             // The mark is set by the position of the line, 0 for the first. Without it 3 would be
             // judged against 80,000 and raise the gate.
             s.marks.mark_price(0, "3,2trieu");
         },
         BannerKind::PricingGate, BadgeTone::Warning, ""},
        {"draft under the floor with an approver",
         [](Scene& s) {
             s.lines = {line("A", 1, 50000)};
             s.lines[0].floor_price = 80000;
             // The prices are still under the floor, but a recorded approver settles the matter
             // and the gate stays away.
             s.quote.approved_by = "Trần Quản lý";
         },
         BannerKind::PricingGate, BadgeTone::Warning, ""},
        {"other sales person's quotation",
         [](Scene& s) {
             s.role = UserRole::Sales;
             s.quote.id = 4;
             // Differs from the scene's user "u-1". The loop below makes that user the creator in
             // all other cases, so they are about the user's own quotation.
             s.quote.created_by_id = "u-2";
             s.quote.status = QuoteStatus::Sent;
             s.saved_status = QuoteStatus::Sent;
         },
         BannerKind::OtherSales, BadgeTone::Info,
         "Báo giá này do nhân viên Kinh doanh khác lập — bạn chỉ có quyền xem hoặc Nhân bản sang phiên bản "
         "mới của "
         "mình."},
        {"locked when sent",
         [](Scene& s) {
             s.quote.id = 4;
             s.quote.version = 2;
             s.quote.status = QuoteStatus::Sent;
             s.saved_status = QuoteStatus::Sent;
         },
         BannerKind::Locked, BadgeTone::Info,
         "Báo giá ở trạng thái \"Đã gửi\" đã khóa sửa trực tiếp để giữ toàn vẹn lịch sử phiên bản."},
        {"lost reason",
         [](Scene& s) {
             s.quote.status = QuoteStatus::Rejected;
             s.quote.lost_reason = "Giá cao hơn đối thủ";
         },
         BannerKind::LostReason, BadgeTone::Danger, "Lý do từ chối: Giá cao hơn đối thủ"},
        {"approval record in local time",
         [](Scene& s) {
             s.quote.approved_by = "Trần Quản lý";
             // Stored in UTC and shown seven hours later, 02:30 becoming 09:30.
             s.quote.approved_at = "2025-03-07T02:30:00Z";
         },
         BannerKind::ApprovalRecord, BadgeTone::Info,
         "Ngoại lệ giá đã được phê duyệt bởi: Trần Quản lý (07/03/2025 09:30)"},
        {"approval record without a time", [](Scene& s) { s.quote.approved_by = "Trần Quản lý"; },
         BannerKind::ApprovalRecord, BadgeTone::Info, "Ngoại lệ giá đã được phê duyệt bởi: Trần Quản lý"},
    };
    test::TestClock clock;
    for (const Case& c : cases) {
        Scene s;
        // Set before the case's own changes, so that a case can name another creator.
        s.quote.created_by_id = "u-1";
        c.set(s);
        const std::vector<Banner> banners = s.banners();
        const Banner* b = find_banner(banners, c.kind);
        if (c.texts.empty()) {
            EXPECT_EQ(b, nullptr) << c.name << ": " << (b ? texts_of(*b) : "");
            // For a banner that must be absent there is no tone to compare, so the tone in such a
            // case has no effect.
            continue;
        }
        ASSERT_NE(b, nullptr) << c.name;
        if (c.prefix)
            EXPECT_TRUE(texts_of(*b).starts_with(c.texts)) << c.name << ": " << texts_of(*b);
        else
            EXPECT_EQ(texts_of(*b), c.texts) << c.name;
        EXPECT_EQ(b->tone, c.tone) << c.name;
    }
}

TEST(BuilderBanners, NineUnreadyLinesShowSixAndTheRestCounted) {
    Scene s;
    // Nine waiting lines give six items and one closing line that counts the rest: 9 - 6 = 3,
    // seven entries in all.
    for (int i = 0; i < 9; ++i) {
        s.lines.push_back(line("L" + std::to_string(i + 1)));
        s.lines.back().sourcing_status = SourcingStatus::PendingSourcing;
    }
    const auto banners = s.banners();
    const Banner* b = find_banner(banners, BannerKind::SoReadiness);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->items.size(), 7u);
    EXPECT_EQ(b->items[5], "• #6 L6: đang chờ Mua hàng báo giá");
    EXPECT_EQ(b->items[6], "• ... và còn 3 cảnh báo khác");
}

TEST(BuilderBanners, OrderAndActions) {
    Scene s;
    s.quote.id = 4;
    s.quote.version = 3;
    s.quote.status = QuoteStatus::Approved;
    s.saved_status = QuoteStatus::Approved;
    s.quote.internal_review_note = "Xem lại";
    s.quote.approved_by = "Quản lý";
    s.credit = b2b::CustomerCreditSummary{};
    s.credit->customer_id = 9;
    s.credit->overdue_ar = 1;
    // With busy set, the last field is false for the receivables button and true for the new
    // version button, so a running job affects only the second.
    s.busy = true;
    const auto banners = s.banners();
    EXPECT_EQ(kinds_of(banners),
              (std::vector<BannerKind>{BannerKind::InternalFeedback, BannerKind::CustomerDebt,
                                       BannerKind::Locked, BannerKind::ApprovalRecord}));
    // Index 1 is the debt banner and index 2 the lock, by the order just checked. The new version
    // is the current 3 plus one, shown as ".4".
    EXPECT_EQ(banners[1].action, (BannerAction{"banner-view-cust-ar", "Xem công nợ KH", false}));
    EXPECT_EQ(banners[2].action, (BannerAction{"banner-new-ver", "Tạo phiên bản mới (.4)", true}));
    Scene none;
    EXPECT_TRUE(none.banners().empty());
}

TEST(BuilderBanners, SharedBadgesAndStatusChoices) {
    EXPECT_EQ(read_only_badge_text(UserRole::Accountant), "Chế độ chỉ xem (Kế toán & Công nợ)");
    EXPECT_EQ(read_only_badge_text(UserRole::Purchasing), "Chế độ chỉ xem (Mua hàng & Kho)");
    // Only the two roles above have a name in the badge; Sales gets the plain text.
    EXPECT_EQ(read_only_badge_text(UserRole::Sales), "Chế độ chỉ xem");
    EXPECT_EQ(sourcing_status_tone(SourcingStatus::PendingSourcing), BadgeTone::Warning);
    EXPECT_EQ(sourcing_status_tone(SourcingStatus::Priced), BadgeTone::Success);
    EXPECT_FALSE(role_may_set_quote_status(UserRole::Sales, QuoteStatus::Approved));
    EXPECT_TRUE(role_may_set_quote_status(UserRole::Manager, QuoteStatus::Approved));
    // None of these roles may choose Expired by hand, not even an Admin.
    for (UserRole r : {UserRole::Admin, UserRole::Manager, UserRole::Sales})
        EXPECT_FALSE(role_may_set_quote_status(r, QuoteStatus::Expired));
}

TEST(BuilderBanners, ApprovalTimeForms) {
    test::TestClock clock;
    // Seven hours on from 20:15 passes midnight, so the day moves from 06 to 07 as well.
    EXPECT_EQ(format_approval_time("2025-03-06T20:15:00Z"), "07/03/2025 03:15");
    // Without the Z the time is taken as local already and is not shifted. A date alone gets no
    // time added, and text that is no date comes back unchanged.
    EXPECT_EQ(format_approval_time("2025-03-07 10:00:00"), "07/03/2025 10:00");
    EXPECT_EQ(format_approval_time("2025-03-07"), "07/03/2025");
    EXPECT_EQ(format_approval_time("hôm qua"), "hôm qua");
}

// ---------------------------------------------------------------------------
// On the page

using BannersOnPage = BuilderUiTest;

TEST_F(BannersOnPage, DrawnFromTheViewAndItsButtonsAct) {
    sign_in(UserRole::Manager);
    saved_quote(QuoteStatus::Sent);
    // The version is fixed at 1 so that the button must offer ".2".
    change_open_quote(view->builder(), [&](Quote& q) { q.version = 1; });
    b2b::CustomerCreditSummary credit;
    credit.customer_id = 42;
    credit.overdue_ar = 500000;
    view->builder().set_customer_credit(credit);
    // The page shows a change of state only after a frame, so one has to run before banners are
    // looked up, here and after the credit is cleared.
    frame();
    ASSERT_TRUE(shown("banner-customer-debt"));
    ASSERT_TRUE(shown("banner-locked"));
    std::vector<ShellRequest> requests;
    // The page does not open the receivables itself. It emits a request for the shell, carrying
    // the customer id 42 from the credit summary.
    QObject::connect(view.get(), &QuotesView::shell_event,
                     [&](const ShellRequest& r) { requests.push_back(r); });
    find<QPushButton>("banner-view-cust-ar")->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ShellRequest::Kind::OpenCustomerReceivables);
    EXPECT_EQ(requests[0].id, 42);
    EXPECT_EQ(find<QPushButton>("banner-new-ver")->text(), QStringLiteral("Tạo phiên bản mới (.2)"));

    view->builder().set_customer_credit(std::nullopt);
    frame();
    EXPECT_EQ(find("banner-customer-debt"), nullptr);
}


// A Sales user's line is stored without its cost; the Manager opening the
// waiting quotation reads the catalog's cost in the profit card and the
// reason it waits in the gate, not a 100 % margin and the bare notice.
TEST_F(BannersOnPage, AManagerSeesWhyASalesQuotationWaits) {
    b2b::testing::QuoteSeed seed(database);
    const std::int64_t item = seed.add_item("MK-01", 6000000, 7000000);
    const Quote stored = seed.store_quote("BG-GV", 1, {b2b::testing::QuoteSeed::line_of(item, "Máy khoan", 4, 7500000)},
                                          QuoteStatus::PendingApproval, "sales-1");
    // Clears the cost and floor on the stored line and asks for a margin of at least 25 percent.
    // Without the catalog's cost the profit would come out as the full price.
    seed.exec("UPDATE quote_items SET cost_price = 0, floor_price = 0; UPDATE company_settings SET min_margin_pct = 25");
    sign_in(UserRole::Manager);
    view->loaders.open_quote = load_quote_for_builder;
    open_quote_in_builder(*view, stored.id);
    ASSERT_TRUE(testing::wait_until([&] { return view->builder().quote().id == stored.id && !view->busy; }));
    frame();
    // Four pieces at a catalog cost of 6,000,000 make 24,000,000. They sell for 4 x 7,500,000 =
    // 30,000,000, which leaves 6,000,000 or 20 percent, below the 25 asked for.
    EXPECT_EQ(label_text("profit-cost-total"), QStringLiteral("Tổng giá vốn: 24.000.000 đ"));
    EXPECT_EQ(label_text("profit-gross"), QStringLiteral("Lợi nhuận gộp: 6.000.000 đ (20,0%)"));
    QWidget* gate = find("banner-pricing-gate");
    ASSERT_NE(gate, nullptr);
    // The label texts are joined so that the check does not depend on which label carries the
    // reason.
    QStringList texts;
    for (const QLabel* l : gate->findChildren<QLabel*>()) texts << l->text();
    const QString all = texts.join(QStringLiteral(" | "));
    EXPECT_TRUE(all.contains(QStringLiteral("Biên lợi nhuận gộp (20,00%) thấp hơn mức tối thiểu (25,00%)"))) << all.toStdString();
    // The general sentence is only for when no reason is known, so it must not stand beside the
    // margin.
    EXPECT_FALSE(all.contains(QStringLiteral("Báo giá đang chờ Quản lý / Admin duyệt ngoại lệ giá"))) << all.toStdString();
}

}  // namespace
}  // namespace zarem::ui::quote_builder

namespace zarem::ui::quote_builder {
namespace {

// Every kind of banner: one that typing brings keeps what the opening or the
// last save showed and reads on the page's notice line; any other shows
// in the column as it stands. Kinds are taken up to the last one, so a new
// kind must be given its side here.
TEST(BuilderBanners, WhatTypingBringsWaitsForTheSaveAndReadsOnTheNoticeLine) {
    struct Case {
        BannerKind kind;
        bool follows_typing;
    };
    const Case cases[] = {
        {BannerKind::InternalFeedback, false}, {BannerKind::CustomerDebt, false},
        {BannerKind::SupplierValidity, true},  {BannerKind::ResponseOverdue, true},
        {BannerKind::SoReadiness, true},       {BannerKind::Expired, true},
        {BannerKind::PricingGate, true},       {BannerKind::OtherSales, false},
        {BannerKind::Locked, false},           {BannerKind::LostReason, false},
        {BannerKind::ApprovalRecord, false},
    };
    // The count works only while ApprovalRecord is the last of the kinds; a new kind belongs
    // before it.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(BannerKind::ApprovalRecord) + 1) << "a kind has no case";
    for (const Case& c : cases) {
        SCOPED_TRACE(banner_element_id(c.kind));
        EXPECT_EQ(banner_follows_typing(c.kind), c.follows_typing);
        Banner typed;
        typed.kind = c.kind;
        typed.title = "Tiêu đề";
        typed.text = "Nội dung";
        typed.items = {"• Dòng 1: dưới giá sàn"};
        Banner kept = typed;
        // The two banners differ only in their items, so the one that comes back shows which side
        // was chosen.
        kept.items = {"• Dòng 2: dưới giá sàn"};
        // The banners of the moment go first and the kept ones second.
        const std::vector<Banner> shown = banners_with_kept_typing({typed}, {kept});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.follows_typing ? kept : typed);
        const std::string notice = typed_banner_notice({typed}, shown);
        // The line reads the live banner, title and item without the bullet, because the column
        // still shows the kept one. For the other kinds the column is already up to date and
        // nothing is left to say.
        EXPECT_EQ(notice, c.follows_typing ? "⚠ Tiêu đề — Dòng 1: dưới giá sàn" : "");
        // Once saved, the column holds it and the line is empty.
        EXPECT_EQ(typed_banner_notice({typed}, banners_with_kept_typing({typed}, {typed})), "");
    }
    // The column keeps its order when kept and live banners meet.
    const auto of_kind = [](BannerKind kind) {
        Banner b;
        b.kind = kind;
        return b;
    };
    // Three banners come from four. The debt does not follow typing, so its live copy counts and
    // the kept one is dropped. Expired does follow typing, so it stays although the live list no
    // longer has it, and it is placed between the two live ones.
    const std::vector<Banner> merged = banners_with_kept_typing(
        {of_kind(BannerKind::CustomerDebt), of_kind(BannerKind::Locked)},
        {of_kind(BannerKind::Expired), of_kind(BannerKind::CustomerDebt)});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].kind, BannerKind::CustomerDebt);
    EXPECT_EQ(merged[1].kind, BannerKind::Expired);
    EXPECT_EQ(merged[2].kind, BannerKind::Locked);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
