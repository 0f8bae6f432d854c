#include "ui/quote_builder/quote_rights.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quote_view_support.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::QuoteViewTest;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

TEST(QuoteRights, NamesOfTheActingUser) {
    EXPECT_EQ(current_user_display_name("  Lan ", "lan@zarem.vn", UserRole::Sales), "Lan");
    EXPECT_EQ(current_user_display_name(" ", " lan@zarem.vn ", UserRole::Sales), "lan@zarem.vn");
    EXPECT_EQ(current_user_display_name("", "", UserRole::Manager), "Quản lý");

    cloud::CloudSession offline;
    offline.full_name = "Người Cloud";
    cloud::CloudSession online = offline;
    online.access_token = "tok";
    online.user_id = "u-9";
    online.storage_mode = StorageMode::Online;
    EXPECT_FALSE(cloud_signed_in_online(offline));
    EXPECT_TRUE(cloud_signed_in_online(online));
    EXPECT_EQ(actor_name_or_local(" Hà ", online), "Hà");
    EXPECT_EQ(actor_name_or_local("", online), "Người Cloud");
    EXPECT_EQ(actor_name_or_local("", offline), "local");

    Quote q;
    ensure_quote_sales_owner(q, " u-1 ", " Lan ");
    EXPECT_EQ(q.created_by_id, "u-1");
    EXPECT_EQ(q.created_by_name, "Lan");
    ensure_quote_sales_owner(q, "u-2", "Hà");
    EXPECT_EQ(q.created_by_id, "u-1");  // an owner once set stays
}

// ---------------------------------------------------------------------------
// change_quote_status on the view

class ChangeQuoteStatusTest : public QuoteViewTest {
protected:
    void SetUp() override {
        QuoteViewTest::SetUp();
        view->jobs.save = [this](const db::SharedDatabase&, const Actor& actor,
                                 const SaveQuoteInput& in) -> Result<SaveQuoteResult> {
            std::lock_guard lock(mutex);
            started.push_back(in);
            actors.push_back(actor);
            return fail("không lưu trong phép thử");
        };
        set_quotes_view_role(*view, UserRole::Sales);
        set_quotes_view_current_user(*view, "u-1", "Lan", "lan@zarem.vn", "0901");
        settle();
    }
    std::size_t saves() {
        std::lock_guard lock(mutex);
        return started.size();
    }
    std::mutex mutex;
    std::vector<SaveQuoteInput> started;
    std::vector<Actor> actors;
};

TEST_F(ChangeQuoteStatusTest, RefusalsAreWarningsAndStartNothing) {
    change_open_quote(view->builder(), [&](Quote& q) {
        q.id = 5;
        q.created_by_id = "u-2";
    });
    view->builder().set_saved_status(QuoteStatus::Draft);
    change_quote_status(*view, QuoteStatus::Sent, true, false);
    settle();
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{kOtherSalesQuoteMessage}));
    EXPECT_EQ(saves(), 0u);
}

TEST_F(ChangeQuoteStatusTest, ARejectionWithoutReasonOpensTheReasonDialog) {
    int opened = 0;
    view->dialogs.open_reject_reason = [&](QuotesView&) { ++opened; };
    change_quote_status(*view, QuoteStatus::Rejected, false, false);
    settle();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(saves(), 0u);
    EXPECT_TRUE(toast_texts(view.get()).empty());
}

TEST_F(ChangeQuoteStatusTest, ABadTypedValueOnTheVisiblePageStopsAtItsLine) {
    open_lines(3);
    qty_input(1)->setText("0");
    price_input(2)->setText("abc");
    request_quote_status_change(*view, QuoteStatus::Draft, false);
    settle();
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Dòng #2 có số lượng không hợp lệ"}));
    EXPECT_TRUE(view->builder().marks().invalid_qty_lines.contains(1));
    EXPECT_EQ(qty_input(1)->text().toStdString(), "0");  // the typed text stays in its row
    EXPECT_EQ(saves(), 0u);

    qty_input(1)->setText("4");
    request_quote_status_change(*view, QuoteStatus::Draft, false);
    settle();
    EXPECT_EQ(toast_texts(view.get()).back(), "Dòng #3 có đơn giá không hợp lệ");
    EXPECT_FALSE(view->builder().marks().invalid_qty_lines.contains(1));
    EXPECT_DOUBLE_EQ(view->builder().lines()[1].quantity, 4.0);
    EXPECT_EQ(view->builder().lines()[1].line_total, 8000);
    EXPECT_EQ(saves(), 0u);
}

// The inline unit price and quantity read as the line dialog reads them:
// a price above the money limit, a fraction of a đồng, shorthand or a
// blank is marked, left out of the totals and stops the save at its cell
// (999999999999999 once made a total of 2.159.999.999.999.998 đ).
TEST_F(ChangeQuoteStatusTest, InlineCellsRefuseWhatTheLineDialogRefuses) {
    struct Case {
        const char* name;
        bool price;
        const char* typed;
    };
    const Case cases[] = {
        {"price above the limit", true, "999999999999999"},
        {"price with a fraction", true, "4,5"},
        {"price in shorthand", true, "5tr"},
        {"price in exponent", true, "1e9"},
        {"price left blank", true, " "},
        {"price negative", true, "-5"},
        {"quantity in words", false, "abc"},
        {"quantity negative", false, "-5"},
        {"quantity in exponent", false, "1e9"},
        {"quantity left blank", false, "\xC2\xA0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_lines(2);
        view->tab = kBuilderTab;
        render_quotes_view(*view);
        const std::int64_t subtotal = view->builder().totals().subtotal;
        QLineEdit* cell = c.price ? price_input(1) : qty_input(1);
        ASSERT_NE(cell, nullptr);
        cell->setText(QString::fromUtf8(c.typed));
        render_quotes_view(*view);
        const auto& marks = c.price ? view->builder().marks().invalid_price_lines : view->builder().marks().invalid_qty_lines;
        EXPECT_TRUE(marks.contains(1)) << "not marked";
        EXPECT_EQ(view->builder().lines()[1].unit_price, 2000) << "the refused price reached the line";
        EXPECT_LE(view->builder().totals().subtotal, subtotal) << "the refused value reached the totals";
        for (ToastWidget* t : ToastHost::for_window(view.get())->toasts()) t->close_toast();
        settle();
        request_quote_status_change(*view, QuoteStatus::Draft, false);
        settle();
        EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{c.price ? "Dòng #2 có đơn giá không hợp lệ"
                                                                              : "Dòng #2 có số lượng không hợp lệ"}));
        EXPECT_EQ(saves(), 0u);
    }
}

// What the program writes into the inline cells reads the Vietnamese way
// and reads back to the same value: the price with group dots, the quantity
// with a decimal comma and no group dots a digit typed at its end would turn
// into a decimal point.
TEST_F(ChangeQuoteStatusTest, InlineCellsShowADecimalCommaAndReadBack) {
    change_open_quote(view->builder(), [&](Quote& q) { q.id = 0; });
    std::vector<QuoteItem> lines = {line("Máy bơm", 4.5, 4'849'000), line("Cáp", 1500, 12'000)};
    renumber_quote_lines(lines);
    view->builder().set_lines(std::move(lines));
    rebuild_line_inputs_for_page(*view);
    EXPECT_EQ(qty_input(0)->text(), QStringLiteral("4,5"));
    // No group dots in a cell typed into: "1.500" with a "0" typed at its end would read 1,5.
    EXPECT_EQ(qty_input(1)->text(), QStringLiteral("1500"));
    EXPECT_EQ(price_input(0)->text(), QStringLiteral("4.849.000"));
    EXPECT_EQ(price_input(1)->text(), QStringLiteral("12.000"));
    EXPECT_TRUE(line_rows_still_match(*view, view->builder().lines())) << "the written texts do not read back";
}

// For money a dot is only a group mark: a digit typed after a grouped price,
// or raw digits, are the amount those digits make, regrouped when the cell
// is left; anything else keeps its text and its mark.
TEST_F(ChangeQuoteStatusTest, AnInlinePriceIsRegroupedWhenTheCellIsLeft) {
    struct Case {
        const char* name;
        const char* typed;
        const char* shown;          // the cell's text once left
        std::int64_t price;         // the line's price then (2000 untouched)
        bool marked;
    };
    const Case cases[] = {
        {"a digit typed after a grouped price", "4.849.0000", "48.490.000", 48'490'000, false},
        {"raw digits", "5000000", "5.000.000", 5'000'000, false},
        {"already grouped", "1.500", "1.500", 1'500, false},
        {"blanks around raw digits", " 750000 ", "750.000", 750'000, false},
        {"above the money limit", "999999999999999", "999999999999999", 2000, true},
        {"a fraction", "4,5", "4,5", 2000, true},
        {"shorthand", "5tr", "5tr", 2000, true},
        {"dots only", "..", "..", 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_lines(2);
        view->tab = kBuilderTab;
        render_quotes_view(*view);
        QLineEdit* cell = price_input(1);
        ASSERT_NE(cell, nullptr);
        cell->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(cell, Qt::Key_Return);  // Enter leaves the cell's editing as a Tab does
        EXPECT_EQ(cell->text().toStdString(), c.shown);
        render_quotes_view(*view);
        EXPECT_EQ(view->builder().lines()[1].unit_price, c.price);
        EXPECT_EQ(view->builder().marks().invalid_price_lines.contains(1), c.marked);
        if (!c.marked) {
            EXPECT_EQ(price_input(1)->text().toStdString(), c.shown) << "the redraw wrote another text";
            EXPECT_TRUE(line_rows_still_match(*view, view->builder().lines()));
        }
    }
}

// While the discount box is refused the totals apply none of it: the "5"
// typed before "5tr" is not taken off the total; a save refused for it
// takes the focus to the box with its text selected.
TEST_F(ChangeQuoteStatusTest, ARefusedDiscountAppliesNothingAndTakesTheFocus) {
    open_lines(2);
    view->tab = kBuilderTab;
    QLineEdit* discount = view->builder().discount_input();
    discount->setText("5");
    render_quotes_view(*view);
    EXPECT_GT(view->builder().totals().discount_amount, 0);
    for (const char* typed : {"5tr", "1e9", "12,5", "abc"}) {
        SCOPED_TRACE(typed);
        discount->setText(QString::fromUtf8(typed));
        render_quotes_view(*view);
        EXPECT_EQ(view->builder().totals().discount_amount, 0) << "a refused discount was applied";
    }
    view->show();
    discount->setText("5tr");
    request_quote_status_change(*view, QuoteStatus::Draft, false);
    settle();
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == discount || view->focusWidget() == discount; }))
        << "the focus stayed elsewhere";
    EXPECT_EQ(discount->selectedText(), discount->text());
    EXPECT_EQ(saves(), 0u);
}

// What the builder judges and shows while the discount box is refused is
// the discount kept, never a value half-typed on the way: the "12" of a
// refused "12,5" once stayed in the quotation for the policy banner to judge
// while the totals showed no discount, and a refused "5tr" over a kept 10 %
// showed the total without any discount while 10 % stayed stored.
TEST_F(ChangeQuoteStatusTest, ARefusedDiscountLeavesTheKeptOneJudgedAndShown) {
    open_lines(2);
    view->tab = kBuilderTab;
    QLineEdit* discount = view->builder().discount_input();
    struct Case {
        const char* kept;  // taken for good first ("" for none: 0)
        std::vector<const char*> keys;  // then typed, one text after another
        std::int64_t judged;
    };
    const Case cases[] = {
        {"", {"1", "12", "12,", "12,5"}, 0},
        {"10", {"5", "5t", "5tr"}, 10},
        {"10", {"1e9"}, 10},
        {"8", {"abc"}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kept) + " then " + c.keys.back());
        discount->setText(QString::fromUtf8(*c.kept ? c.kept : "0"));
        Q_EMIT discount->editingFinished();
        render_quotes_view(*view);
        const std::int64_t kept_amount = view->builder().totals().discount_amount;
        for (const char* typed : c.keys) {
            discount->setText(QString::fromUtf8(typed));
            render_quotes_view(*view);
        }
        ASSERT_TRUE(discount->property("invalid").toBool());
        // The quotation (which the banners read) and the totals hold the kept discount.
        EXPECT_EQ(view->builder().quote().discount_value, c.judged);
        EXPECT_EQ(view->builder().totals().discount_amount, kept_amount);
        EXPECT_EQ(kept_amount > 0, c.judged > 0);
    }
}

// A discount that does not read keeps the last good value with the box
// marked, and a save is refused naming it (it once became 0 unmarked).
TEST_F(ChangeQuoteStatusTest, AnUnreadableDiscountIsMarkedKeptAndRefused) {
    open_lines(2);
    view->tab = kBuilderTab;
    QLineEdit* discount = view->builder().discount_input();
    discount->setText("10%");
    Q_EMIT discount->editingFinished();  // the user leaves the box: 10 % is taken
    render_quotes_view(*view);
    EXPECT_EQ(view->builder().quote().discount_value, 10);
    EXPECT_FALSE(discount->property("invalid").toBool());
    for (const char* typed : {"abc", "5tr", "-3", "150"}) {
        SCOPED_TRACE(typed);
        discount->setText(QString::fromUtf8(typed));
        render_quotes_view(*view);
        EXPECT_EQ(view->builder().quote().discount_value, 10) << "the last good value stays";
        EXPECT_TRUE(discount->property("invalid").toBool());
        EXPECT_TRUE(discount->toolTip().startsWith(QString::fromUtf8("Chiết khấu"))) << discount->toolTip().toStdString();
        read_builder_inputs_into_quote(*view);
        EXPECT_EQ(view->builder().quote().discount_value, 10);
        const std::size_t toasts = toast_texts(view.get()).size();
        request_quote_status_change(*view, QuoteStatus::Draft, false);
        settle();
        ASSERT_EQ(toast_texts(view.get()).size(), toasts + 1);
        EXPECT_TRUE(toast_texts(view.get()).back().starts_with("Chiết khấu")) << toast_texts(view.get()).back();
        EXPECT_EQ(saves(), 0u);
    }
    // A whole percent is stored: "12,5" is refused, never applied as 13.
    for (const char* typed : {"12,5", "4,5", "1e9", "1.500", "999999999999999"}) {
        SCOPED_TRACE(typed);
        discount->setText(QString::fromUtf8(typed));
        render_quotes_view(*view);
        EXPECT_EQ(view->builder().quote().discount_value, 10);
        EXPECT_TRUE(discount->property("invalid").toBool());
    }
    discount->setText("12");
    render_quotes_view(*view);
    EXPECT_EQ(view->builder().quote().discount_value, 12);
    EXPECT_FALSE(discount->property("invalid").toBool());
    EXPECT_TRUE(discount->toolTip().isEmpty());
}

TEST_F(ChangeQuoteStatusTest, AMarkedLineOnAnotherPageMovesThePagerThere) {
    open_lines(60);
    ASSERT_EQ(view->builder().line_pager().page, 0u);
    view->builder().mark_price(55, "12,,3");
    request_quote_status_change(*view, QuoteStatus::Draft, false);
    settle();
    EXPECT_EQ(view->builder().line_pager().page, 1u);
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Dòng #56 có đơn giá không hợp lệ"}));
    EXPECT_EQ(saves(), 0u);
    // The rows of that page show the rejected text.
    EXPECT_EQ(price_input(55)->text().toStdString(), "12,,3");
}

TEST_F(ChangeQuoteStatusTest, ABlankCodeIsRefusedAfterTheInputsAreRead) {
    open_lines(1);
    view->builder().code_input()->setText("   ");
    request_quote_status_change(*view, QuoteStatus::Draft, false);
    settle();
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{kMissingQuoteCodeMessage}));
    EXPECT_EQ(saves(), 0u);
}

// The sender's phone and e-mail print on the quotation: typed texts their
// kinds cannot read stop the save naming the field (the focus is judged on
// the shown builder); the user's own profile values pre-filled into them pass.
TEST_F(ChangeQuoteStatusTest, SenderPhoneAndEmailAreReadBeforeTheSave) {
    open_lines(1);
    view->tab = kBuilderTab;
    render_quotes_view(*view);
    view->builder().code_input()->setText("BG-1");
    QLineEdit* phone = view->builder().sender_phone_input();
    QLineEdit* email = view->builder().sender_email_input();
    struct Case {
        QLineEdit* box;
        const char* text;
        const char* message_start;
    };
    const Case cases[] = {
        {phone, "abc", "SĐT người gửi không hợp lệ"},
        {phone, "12345", "SĐT người gửi không hợp lệ"},
        {email, "abc", "Email người gửi không hợp lệ"},
        {email, "lan@", "Email người gửi không hợp lệ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        phone->setText("0901");  // the profile's own phone passes as it is
        email->setText("lan@zarem.vn");
        c.box->setText(QString::fromUtf8(c.text));
        const std::size_t toasts = toast_texts(view.get()).size();
        request_quote_status_change(*view, QuoteStatus::Draft, false);
        settle();
        ASSERT_EQ(toast_texts(view.get()).size(), toasts + 1);
        EXPECT_TRUE(toast_texts(view.get()).back().starts_with(c.message_start)) << toast_texts(view.get()).back();
        EXPECT_EQ(saves(), 0u);
    }
    phone->setText("0901 234 567");
    email->setText("lan@zarem.vn");
    request_quote_status_change(*view, QuoteStatus::Draft, false);
    settle();
    ASSERT_TRUE(wait_until([&] { return saves() == 1u; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(started[0].header.sender_phone, "0901 234 567");
}

TEST_F(ChangeQuoteStatusTest, TheSaveGetsTheTargetTheFlagsAndTheOwner) {
    open_lines(2);
    change_open_quote(view->builder(), [&](Quote& q) {
        q.created_by_id.clear();
        q.created_by_name.clear();
    });
    view->builder().code_input()->setText(" BG-TỰ-GÕ ");
    request_quote_status_change(*view, QuoteStatus::Sent, true);
    ASSERT_TRUE(wait_until([&] { return saves() == 1u && !view->busy; }));
    settle();
    const SaveQuoteInput& in = started[0];
    EXPECT_EQ(in.target, QuoteStatus::Sent);
    EXPECT_EQ(in.header.status, QuoteStatus::Sent);
    EXPECT_EQ(in.header.quote_code, "BG-TỰ-GÕ");
    EXPECT_EQ(in.header.created_by_id, "u-1");
    EXPECT_EQ(in.header.created_by_name, "Lan");
    EXPECT_TRUE(in.pricing_check);
    EXPECT_TRUE(in.cloud_submit);
    EXPECT_TRUE(in.redact);
    EXPECT_EQ(in.lines.size(), 2u);
    // The operation checks the rights of the view's signed-in user itself.
    EXPECT_EQ(actors[0].role, UserRole::Sales);
    EXPECT_EQ(actors[0].user_id, "u-1");
    // The failure is told, the quotation stays as edited.
    EXPECT_EQ(toast_texts(view.get()).back(), "Lỗi lưu báo giá: không lưu trong phép thử");
    EXPECT_FALSE(view->builder().saving());
}

TEST_F(ChangeQuoteStatusTest, AManagerSendingBelowTheFloorSignsTheApproval) {
    set_quotes_view_role(*view, UserRole::Manager);
    set_quotes_view_current_user(*view, "boss", "  ", "boss@zarem.vn", "");
    settle();
    open_lines(1);
    // the line sells at 1000
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l[0].floor_price = 5000;
    });
    change_open_quote(view->builder(), [&](Quote& q) { q.created_by_id = "boss"; });
    request_quote_status_change(*view, QuoteStatus::Sent, true);
    ASSERT_TRUE(wait_until([&] { return saves() == 1u; }));
    settle();
    EXPECT_EQ(started[0].header.approved_by, "boss@zarem.vn");
    EXPECT_EQ(started[0].header.approved_at, "2025-03-07T03:00:00Z");
    EXPECT_FALSE(started[0].pricing_check);
}

TEST_F(ChangeQuoteStatusTest, TheStatusPickerStoresOnlyWhatTheRoleMaySet) {
    pick_quote_status(*view, QuoteStatus::Approved);
    EXPECT_EQ(view->builder().quote().status, QuoteStatus::Draft);
    EXPECT_FALSE(view->builder().dirty());
    pick_quote_status(*view, QuoteStatus::Negotiating);
    EXPECT_EQ(view->builder().quote().status, QuoteStatus::Negotiating);
    EXPECT_TRUE(view->builder().dirty());
    EXPECT_EQ(saves(), 0u);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
