/*
 * Checks the text rules behind the customer card as plain functions first, then the card itself on
 * an open builder page. The page tests put state into view->builder(), draw it with frame(), or
 * click a widget and let settle() run what the click queued. Results are read back from the
 * widgets and from the quotation, since an input's text and the stored field are separate copies
 * that must agree. Several tests clear the dirty flag just before an action, so that a flag found
 * set afterwards comes from that action.
 */
#include "ui/quote_builder/builder_ui/customer_card.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "builder_test_support.h"
#include "support/test_support.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::BuilderUiTest;
using testing::settle;

// The line joins name, role in brackets, phone and email, and a blank part takes its dash with it.
// Without a name the role stands in its place. The chip falls back from name to role to phone to a
// placeholder. " An " comes out as "An", so names are trimmed.
TEST(CustomerCardRules, AddresseeLines) {
    struct Case {
        CustomerContact contact;
        const char* line;
        const char* chip;
    } cases[] = {
        {{"An", "Kế toán", "0901", "an@x.vn"},
         "Kính gửi (Attn): An (Kế toán) — ĐT: 0901 — Email: an@x.vn",
         "An (Kế toán)"},
        {{" An ", "", "", ""}, "Kính gửi (Attn): An", "An"},
        {{"", "Giám đốc", "", ""}, "Kính gửi (Attn): Giám đốc", "Giám đốc"},
        {{"", "", "0902", ""}, "Kính gửi (Attn): ĐT: 0902", "0902"},
        {{"", "", "", ""}, "Kính gửi (Attn): ", "(Chưa ghi tên)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(attn_line_for_contact(c.contact), c.line);
        EXPECT_EQ(attn_contact_chip_label(c.contact), c.chip) << c.line;
    }
}

TEST(CustomerCardRules, NotesKeepTheirBodyWhenTheAddresseeChanges) {
    const std::string a = "Kính gửi (Attn): A";
    const std::string b = "Kính gửi (Attn): B — ĐT: 0902";
    EXPECT_EQ(notes_with_attn("", a), a);
    // A note with no addressee line gets one put in front, on a line of its own. The check after
    // this one starts with such a line, which is replaced and not stacked.
    EXPECT_EQ(notes_with_attn("Giao hàng tại kho", "Kính gửi (Attn): ĐT: 0902"),
              "Kính gửi (Attn): ĐT: 0902\nGiao hàng tại kho");
    EXPECT_EQ(notes_with_attn(a + "\nGiao hàng tại kho", b), b + "\nGiao hàng tại kho");
    // A blank addressee changes nothing. The bare prefix in the next check is still written,
    // without its trailing space.
    EXPECT_EQ(notes_with_attn("body", "   "), "body");
    EXPECT_EQ(notes_with_attn("body", "Kính gửi (Attn): "), "Kính gửi (Attn):\nbody");
    EXPECT_EQ(notes_without_attn(b + "\nGiao hàng tại kho"), "Giao hàng tại kho");
    // With no addressee line to take off, the body keeps its outer spaces, but notes made of
    // spaces alone come back empty.
    EXPECT_EQ(notes_without_attn("  body  "), "  body  ");
    EXPECT_EQ(notes_without_attn("   "), "");
    // Spaces before the prefix do not hide it, while the same phrase on the second line does not
    // count as an addressee line.
    EXPECT_TRUE(notes_have_attn_line("  Kính gửi (Attn): X\nY"));
    EXPECT_FALSE(notes_have_attn_line("Y\nKính gửi (Attn): X"));
}

TEST(CustomerCardRules, DatePlusDays) {
    test::TestClock clock;
    // February 2026 has 28 days, so 30 days from 31 January are those 28 and two more: 2 March.
    // The pair holds the issue date in ISO form, then the end date.
    EXPECT_EQ(date_plus_days_iso("31/01/2026", 30),
              (std::pair<std::string, std::string>{"2026-01-31", "2026-03-02"}));
    EXPECT_EQ(date_plus_days_iso("2026-01-31", 7).second, "2026-02-07");
    // Text that is no date counts from today, which is 2025-03-07 under the test clock.
    EXPECT_EQ(date_plus_days_iso("hôm nay", 7),
              (std::pair<std::string, std::string>{"2025-03-07", "2025-03-14"}));
}

using CustomerCard = BuilderUiTest;

Customer customer_with_contacts() {
    Customer c;
    c.id = 12;
    c.name = "Lê Văn Bình";
    c.company_name = "Công ty Minh Phát";
    c.tax_code = "0101234567";
    // The second contact has only a phone, which makes its chip read "0904". The customer's own
    // phone is left unset, so the card shows a dash for it.
    c.extra_contacts = R"([{"name":"Hoa","role_title":"Kế toán","phone":"0903","email":""},)"
                       R"({"name":"","role_title":"","phone":"0904","email":""}])";
    return c;
}

TEST_F(CustomerCard, ShowsTheCustomerAndItsContactsToAnEditor) {
    sign_in(UserRole::Sales);
    set_builder_customer(*view, customer_with_contacts());
    settle();
    frame();
    EXPECT_EQ(label_text("cust-card-name"), QStringLiteral("Công ty Minh Phát"));
    EXPECT_EQ(label_text("cust-card-contact"), QStringLiteral("Liên hệ: Lê Văn Bình"));
    EXPECT_EQ(label_text("cust-card-tax-phone"), QStringLiteral("MST: 0101234567  •  SĐT: —"));
    EXPECT_TRUE(shown("cust-card-open-ar"));
    EXPECT_TRUE(shown("pick-cust-btn"));
    EXPECT_TRUE(shown("clear-cust-btn"));
    // This must hold before the lines below, which use the result of find() without a check, and
    // find() gives null for a missing chip.
    ASSERT_TRUE(shown("attn-contact-chip-0"));
    EXPECT_EQ(find<QPushButton>("attn-contact-chip-0")->text(), QStringLiteral("Hoa (Kế toán)"));
    EXPECT_EQ(find<QPushButton>("attn-contact-chip-1")->text(), QStringLiteral("0904"));

    // The notes start with another addressee, so the click has to swap the first line and leave
    // the delivery text below it alone.
    view->builder().notes_input()->setPlainText(QStringLiteral("Kính gửi (Attn): A\nGiao hàng tại kho"));
    find<QPushButton>("attn-contact-chip-1")->click();
    settle();
    EXPECT_EQ(view->builder().notes_input()->toPlainText(),
              QStringLiteral("Kính gửi (Attn): ĐT: 0904\nGiao hàng tại kho"));
    EXPECT_EQ(view->builder().quote().notes, "Kính gửi (Attn): ĐT: 0904\nGiao hàng tại kho");
    // The primary contact's chip takes the addressee line away instead of writing one.
    find<QPushButton>("attn-primary-contact-chip")->click();
    settle();
    EXPECT_EQ(view->builder().notes_input()->toPlainText(), QStringLiteral("Giao hàng tại kho"));
    EXPECT_TRUE(view->builder().dirty());
}

TEST_F(CustomerCard, SameCompanyAndPersonNameShowNoContactLineAndNoContactsNoRow) {
    Customer c;
    c.id = 3;
    c.name = "Minh Phát";
    // The outer spaces show that the two names are compared after trimming.
    c.company_name = " Minh Phát ";
    c.phone = "0281234";
    set_builder_customer(*view, c);
    settle();
    frame();
    // A null result means the label was not built at all. shown() below is weaker: it is false for
    // a hidden row as well as for a missing one.
    EXPECT_EQ(find("cust-card-contact"), nullptr);
    EXPECT_EQ(label_text("cust-card-tax-phone"), QStringLiteral("MST: —  •  SĐT: 0281234"));
    EXPECT_FALSE(shown("cust-card-attn-row"));
}

TEST_F(CustomerCard, ClearingLeavesAWalkInCustomer) {
    set_builder_customer(*view, customer_with_contacts());
    // Gives the clear button a credit summary to remove, otherwise the check on customer_credit()
    // would prove nothing.
    view->builder().set_customer_credit(b2b::CustomerCreditSummary{});
    settle();
    const std::uint64_t credit_generation = view->builder().credit_generation();
    view->builder().set_dirty(false);
    find<QPushButton>("clear-cust-btn")->click();
    settle();
    EXPECT_FALSE(view->builder().customer());
    EXPECT_FALSE(view->builder().customer_credit());
    EXPECT_FALSE(view->builder().quote().customer_id);
    EXPECT_EQ(view->builder().quote().customer_name, "Khách lẻ");
    EXPECT_TRUE(view->builder().dirty());
    EXPECT_GT(view->builder().credit_generation(), credit_generation) << "a credit load in flight is dropped";
    EXPECT_EQ(label_text("cust-card-name"), QStringLiteral("Khách lẻ (Chưa chọn khách hàng)"));
    EXPECT_EQ(find("clear-cust-btn"), nullptr);
    EXPECT_EQ(find("cust-card-open-ar"), nullptr);
}

TEST_F(CustomerCard, ReceivablesButtonNotForPurchasingNorAnUnsavedCustomer) {
    sign_in(UserRole::Purchasing);
    Customer c = customer_with_contacts();
    view->builder().set_customer(c);
    frame();
    EXPECT_EQ(find("cust-card-open-ar"), nullptr);
    EXPECT_EQ(find("pick-cust-btn"), nullptr);
    EXPECT_FALSE(shown("cust-card-attn-row")) << "a read-only quotation never offers contacts";
    sign_in(UserRole::Manager);
    // Id 0 stands for a customer not saved yet, so there is no record whose receivables could be
    // opened, even for a Manager.
    c.id = 0;
    view->builder().set_customer(c);
    frame();
    EXPECT_EQ(find("cust-card-open-ar"), nullptr);
    c.id = 12;
    view->builder().set_customer(c);
    frame();
    std::vector<ShellRequest> requests;
    // The card does not open receivables itself. It emits a shell request that carries the
    // customer's id, which is collected here.
    QObject::connect(view.get(), &QuotesView::shell_event,
                     [&](const ShellRequest& r) { requests.push_back(r); });
    find<QPushButton>("cust-card-open-ar")->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, 12);
    int picks = 0;
    // The page calls its dialogs through openers, so a counter can take the picker's place. It has
    // to be set before the click.
    page->openers.open_customer_picker = [&](QuotesView&) { ++picks; };
    find<QPushButton>("pick-cust-btn")->click();
    EXPECT_EQ(picks, 1);
}

TEST_F(CustomerCard, ValidityChipsAddDaysToTheIssueDate) {
    sign_in(UserRole::Admin);
    view->builder().issue_date_input()->setText(QStringLiteral("31/01/2026"));
    // Typing the date above may already have marked the quotation as changed, so the flag is
    // cleared to test the chip alone.
    view->builder().set_dirty(false);
    find<QPushButton>("valid-30d")->click();
    settle();
    // The quotation stores ISO dates while the inputs show day/month/year, so one click has to
    // write both forms.
    EXPECT_EQ(view->builder().quote().valid_until, "2026-03-02");
    EXPECT_EQ(view->builder().quote().issue_date, "2026-01-31");
    EXPECT_EQ(view->builder().valid_until_input()->text(), QStringLiteral("02/03/2026"));
    EXPECT_TRUE(view->builder().dirty());
    EXPECT_TRUE(find<QPushButton>("valid-30d")->isChecked());
    EXPECT_FALSE(find<QPushButton>("valid-7d")->isChecked());

    // An unreadable issue date is replaced by today in the field and in the quotation, and the
    // validity is counted from there: 7 March plus 7 days is 14 March.
    view->builder().issue_date_input()->setText(QStringLiteral("không rõ"));
    find<QPushButton>("valid-7d")->click();
    settle();
    EXPECT_EQ(view->builder().quote().issue_date, "2025-03-07");
    EXPECT_EQ(view->builder().issue_date_input()->text(), QStringLiteral("07/03/2025"));
    EXPECT_EQ(view->builder().quote().valid_until, "2025-03-14");
}

TEST_F(CustomerCard, ImageModeAuthorVersionAndSender) {
    sign_in(UserRole::Admin, "u-1", "Nguyễn An");
    change_open_quote(view->builder(), [&](Quote& q) {
        q.created_by_name = "";
        q.version = 2;
    });
    frame();
    EXPECT_EQ(label_text("doc-author"), QStringLiteral("Người lập: Nội bộ / Offline"));
    EXPECT_EQ(label_text("doc-version"), QStringLiteral("Phiên bản .2"));
    view->builder().set_image_mode(QuoteImageMode::InTable);
    view->builder().set_dirty(false);
    find<QPushButton>("q-img-mode-1")->click();  // already the mode
    settle();
    EXPECT_FALSE(view->builder().dirty());
    find<QPushButton>("q-img-mode-2")->click();
    settle();
    EXPECT_EQ(view->builder().quote().image_mode, QuoteImageMode::Appendix);
    EXPECT_TRUE(find<QPushButton>("q-img-mode-2")->isChecked());
    EXPECT_FALSE(find<QPushButton>("q-img-mode-1")->isChecked());

    // The old name goes into both the quotation and its input, so the two agree before the button
    // replaces them.
    change_open_quote(view->builder(), [&](Quote& q) { q.sender_name = "Người cũ"; });
    view->builder().sender_name_input()->setText(QStringLiteral("Người cũ"));
    view->builder().set_dirty(false);
    ASSERT_TRUE(shown("fill-sender-from-profile"));
    find<QPushButton>("fill-sender-from-profile")->click();
    settle();
    EXPECT_EQ(view->builder().quote().sender_name, "Nguyễn An");
    EXPECT_EQ(view->builder().sender_name_input()->text(), QStringLiteral("Nguyễn An"));
    EXPECT_TRUE(view->builder().dirty());
    view->builder().set_dirty(false);
    // The sender already matches the profile, so a second fill must not mark the quotation as
    // changed.
    fill_sender_from_profile(*view);  // nothing left to change
    EXPECT_FALSE(view->builder().dirty());
}

}  // namespace
}  // namespace zarem::ui::quote_builder
