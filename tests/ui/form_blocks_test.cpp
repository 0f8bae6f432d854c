/*
 * Builds form widgets through free functions and checks what a user would see or trigger: texts,
 * geometry, sampled pixels and callback results. Children are looked up by object name, so those
 * names are part of the contract between the builders and these tests. Tests that depend on
 * layout, painting or focus show a window first and, where results arrive through events, let
 * these run before reading them. Widgets built without a parent are held in a unique_ptr or
 * deleted by hand, while those laid out in a dialog go with it. The clock set through set_clock
 * outlives a single test, so the test that replaces it must also undo that.
 */
#include "ui/voucher_form/form_blocks.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/common/elided_label.h"
#include "utils/clock.h"

namespace zarem::ui {
namespace {

// A trailing "*" in the caption and the flag are two ways to ask for the same star, and either is
// enough. The asterisk is stripped from the caption, so "*" alone leaves an empty caption beside a
// star.
TEST(FormBlocks, RequiredStarFollowsTheCaption) {
    struct Case {
        const char* caption;
        bool flag;
        const char* shown;
        bool star;
    };
    const Case cases[] = {{"Tên hàng hóa / dịch vụ *", false, "Tên hàng hóa / dịch vụ", true},
                          {"Tên hàng hóa / dịch vụ", true, "Tên hàng hóa / dịch vụ", true},
                          {"Ghi chú", false, "Ghi chú", false},
                          {"*", false, "", true}};
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> field(required_label_input_field(QString::fromUtf8(c.caption), c.flag, new QLineEdit()));
        auto* caption = field->findChild<QLabel*>(QStringLiteral("field-caption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QString::fromUtf8(c.shown)) << c.caption;
        // The star is a label of its own, so the test looks for its presence; the caption's text
        // must not contain it.
        EXPECT_EQ(field->findChild<QLabel*>(QStringLiteral("required-star")) != nullptr, c.star) << c.caption;
    }
}

// A title header in a dialog narrower than its title and chips together,
// at widths from roomy to narrow: the chips go under the title and wrap,
// and the title, the subtitle and every chip stay whole inside the card.
// A dialog may name its title header for its own use (the RMA creation's
// commercial header is "rma-comm-header"): the card keeps its frame and
// ground whatever its name, drawn as the unnamed one is.
TEST(FormBlocks, TitleHeaderDrawsItsCardWhateverItsName) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    // One lambda builds both headers from the same arguments, so the object name is the single
    // difference between them.
    const auto make = [&] {
        QWidget* h = dialog_title_header(QStringLiteral("RMA"), QStringLiteral("Trả hàng thương mại"), QString(),
                                         {{QStringLiteral("Ước tính"), QStringLiteral("0 đ")}}, &dialog);
        layout->addWidget(h);
        return h;
    };
    QWidget* plain = make();
    QWidget* named = make();
    // The rename comes before the first show, so the grab below sees a header that has carried its
    // new name since it was first drawn.
    named->setObjectName(QStringLiteral("rma-comm-header"));
    // The stretch takes the spare height; without it the two headers would share the 300 pixels
    // between them.
    layout->addStretch(1);
    dialog.resize(600, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(20);
    const QImage a = plain->grab().toImage();
    const QImage b = named->grab().toImage();
    // The samples below use one set of coordinates for both images, which is meaningful just when
    // their sizes agree.
    ASSERT_EQ(a.size(), b.size());
    struct Spot {
        const char* where;
        QPoint at;
    };
    // Samples three points away from the header's corners: for an image of 576 by 60 these are
    // (288, 0), (0, 30) and (288, 57). Texts are not compared.
    for (const Spot& s : {Spot{"top border", QPoint(a.width() / 2, 0)}, Spot{"left border", QPoint(0, a.height() / 2)},
                          Spot{"ground", QPoint(a.width() / 2, a.height() - 3)}})
        EXPECT_EQ(b.pixel(s.at), a.pixel(s.at)) << s.where << ": the named header is not drawn as a card";
}

TEST(FormBlocks, TitleHeaderStacksAndWrapsItsChipsRatherThanCutThem) {
    // Each width gets a fresh dialog, so no layout or elision from a wider pass carries over into
    // a narrower one.
    for (const int width : {900, 560, 420}) {
        SCOPED_TRACE(width);
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        QWidget* header = dialog_title_header(
            QStringLiteral("HỦY"), QStringLiteral("Hủy Phiếu thu PT-20270102-0001"),
            QStringLiteral("Khách hàng: Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát"),
            {{QStringLiteral("Phiếu"), QStringLiteral("PT-20270102-0001")},
             {QStringLiteral("Số tiền"), QStringLiteral("700.000.000 đ")},
             {QStringLiteral("Ngày"), QStringLiteral("02/01/2027")}},
            &dialog);
        layout->addWidget(header);
        layout->addStretch(1);
        dialog.resize(width, 400);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(20);
        auto* title = header->findChild<ElidedLabel*>(QStringLiteral("header-title"));
        ASSERT_NE(title, nullptr);
        EXPECT_FALSE(title->elided()) << title->text().toStdString();
        auto* subtitle = header->findChild<QLabel*>(QStringLiteral("header-subtitle"));
        ASSERT_NE(subtitle, nullptr);
        // Compares with the tooltip when there is one; a subtitle without a tooltip passes here
        // and relies on the ellipsis and height checks that follow.
        EXPECT_EQ(subtitle->text(), subtitle->toolTip().isEmpty() ? subtitle->text() : subtitle->toolTip());
        EXPECT_FALSE(subtitle->text().endsWith(QChar(0x2026)));
        // heightForWidth gives the height the wrapped text needs at the width it really got, so a
        // smaller actual height would mean lines cut off at the bottom.
        EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width())) << "the subtitle's lines are cut";
        const QRect card(QPoint(0, 0), header->size());
        for (QLabel* value : header->findChildren<QLabel*>(QStringLiteral("meta-value"))) {
            QWidget* chip = value->parentWidget();
            // A chip's own position is relative to its direct parent, which need not be the
            // header, so it is mapped into header coordinates, where the card starts at (0, 0).
            const QRect at(chip->mapTo(header, QPoint(0, 0)), chip->size());
            EXPECT_TRUE(card.contains(at)) << value->text().toStdString() << " lies outside the card";
            // Lying inside the card is not enough: a layout can also fit a chip by shrinking it
            // below its size hint, which would cut its text.
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << value->text().toStdString() << " is squeezed";
        }
    }
}

TEST(FormBlocks, ScrollBodyFollowsTheWindowHeight) {
    QWidget window;
    window.resize(800, 820);
    window.show();
    auto* content = new QLabel(QStringLiteral("nội dung"));
    content->setMinimumHeight(2000);
    // Declared after the window, so the body is destroyed first, while the window whose height it
    // follows still exists.
    std::unique_ptr<QScrollArea> body(dialog_scroll_body(&window, content));
    EXPECT_EQ(body->objectName(), QStringLiteral("dialog-scroll-body"));
    // The window's height bounds what the body asks for, never the room a
    // grown or maximised dialog gives it.
    const int natural = body->QScrollArea::sizeHint().height();
    // The expected limit stops at 520, reached at both 820 and 2000. With a natural height of 408,
    // say, the hints would be 408, 408, 260 and 408, since the smaller of the two values wins.
    for (auto [h, limit] : {std::pair{820, 520}, {700, 460}, {300, 260}, {2000, 520}}) {
        window.resize(800, h);
        EXPECT_EQ(body->sizeHint().height(), std::min(natural, limit)) << h;
        EXPECT_EQ(body->maximumHeight(), QWIDGETSIZE_MAX) << h;
    }
}

TEST(FormBlocks, FooterClosingButtonClosesItsDialog) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* primary = new QPushButton(QStringLiteral("Lưu"));
    // The footer is built before it belongs to a dialog and is not told of one, so its dismiss
    // button has to reach the dialog through the place it is given in the layout.
    layout->addWidget(dialog_footer_with_dismiss_button(QStringLiteral("po-create-cancel"), QStringLiteral("Hủy"),
                                                        false, primary));
    dialog.show();
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("po-create-cancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Hủy"));
    cancel->click();
    // QDialog's result is Rejected from the start, so this visibility check is what proves that
    // the click closed the dialog; the result check rules out an accept.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // The third argument disables the dismiss button, and a null primary button is accepted.
    std::unique_ptr<QWidget> disabled(dialog_footer_with_dismiss_button(QStringLiteral("x-back"), QStringLiteral("Quay lại"),
                                                                        true, nullptr));
    EXPECT_FALSE(disabled->findChild<QPushButton*>(QStringLiteral("x-back"))->isEnabled());
    std::unique_ptr<QWidget> close_only(dialog_footer_close_only(QStringLiteral("cat-close")));
    EXPECT_EQ(close_only->findChild<QPushButton*>(QStringLiteral("cat-close"))->text(), QStringLiteral("Đóng"));
}

// With no action to offer, the builder returns null instead of a button that opens an empty menu.
// Separators do not count as actions, so callers must test the result before using it.
TEST(FormBlocks, RowMenuNeedsAnAction) {
    EXPECT_EQ(more_actions_menu_button(QStringLiteral("row-more"), {}), nullptr);
    EXPECT_EQ(more_actions_menu_button(QStringLiteral("row-more"), {MenuEntry::separator(), MenuEntry::separator()}),
              nullptr);
    int clicked = 0;
    std::unique_ptr<QToolButton> button(more_actions_menu_button(
        QStringLiteral("row-more"),
        {MenuEntry::action(QStringLiteral("Nhân bản"), [&] { ++clicked; }), MenuEntry::separator(),
         MenuEntry::action(QStringLiteral("Xóa vật tư"), [] {}, {}, true)}));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), QStringLiteral("row-more"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Thêm thao tác"));
    const auto actions = button->menu()->actions();
    // The separator is an entry of the menu too, so two actions and one separator make three, at
    // indexes 0 to 2. The assertion guards the indexing below.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[2]->property("destructive").toBool());
    // trigger() runs the handler directly, so the menu need not be opened.
    actions[0]->trigger();
    EXPECT_EQ(clicked, 1);
}

TEST(FormBlocks, SmallWidgetsShowTheirTexts) {
    // The note exists just when something is left out: 50 shown of 50 gives null, 50 of 51 gives a
    // text.
    EXPECT_EQ(list_truncation_note(50, 50, QStringLiteral("vật tư")), nullptr);
    std::unique_ptr<QWidget> note(list_truncation_note(50, 51, QStringLiteral("vật tư")));
    ASSERT_NE(note, nullptr);
    // The builder hands back a plain QWidget pointer; this cast relies on the note itself being a
    // QLabel, as the preview's cast below does.
    EXPECT_EQ(static_cast<QLabel*>(note.get())->text(),
              QStringLiteral("Hiển thị 50 / 51 vật tư khớp đầu tiên — gõ thêm từ khóa để thu hẹp."));

    // Blank text counts as missing: a subtitle of two spaces gets no label at all, while a chip
    // with a blank value stays and shows a dash.
    std::unique_ptr<QWidget> header(dialog_title_header(QStringLiteral("KH"), QStringLiteral("Khách hàng"), QStringLiteral("  "),
                                                        {{QStringLiteral("Mã"), QStringLiteral(" ")}}));
    EXPECT_NE(header->findChild<QLabel*>(QStringLiteral("header-code-pill")), nullptr);
    EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("header-subtitle")), nullptr);
    EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("meta-value"))->text(), QStringLiteral("—"));
    EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("meta-label"))->text(), QStringLiteral("Mã:"));

    QLineEdit money;
    std::unique_ptr<QWidget> preview(amount_preview_hint(&money));
    auto* label = static_cast<QLabel*>(preview.get());
    EXPECT_EQ(label->text(), QStringLiteral("= 0 đ"));
    // setText emits textChanged but not textEdited, so this also proves that the preview follows
    // amounts filled in by code, and does so without the event loop running.
    money.setText(QStringLiteral("2500000"));
    EXPECT_EQ(label->text(), QStringLiteral("= 2.500.000 đ"));

    QString picked;
    // The three strings are the caption, the value handed to the callback and the name's suffix.
    // The prefix "so-due", a fixed "-date-" and "7d" make "so-due-date-7d".
    std::unique_ptr<QPushButton> chip(option_chip_button({QStringLiteral("+7 ngày"), QStringLiteral("2025-03-14"), QStringLiteral("7d")},
                                                         QStringLiteral("so-due"), "outline",
                                                         [&](const QString& v) { picked = v; }));
    EXPECT_EQ(chip->objectName(), QStringLiteral("so-due-date-7d"));
    chip->click();
    EXPECT_EQ(picked, QStringLiteral("2025-03-14"));

    // The first party has a blank name and no phone or email, so it gets the placeholder name and
    // no detail line. The second shows its phone and email joined on one line.
    auto cards = party_list_rows({{" ", "Kế toán", "", ""}, {"An", "", "0901", "an@x.vn"}},
                                 {Hsla(), Hsla(), Hsla(), Hsla()});
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0]->findChild<QLabel*>(QStringLiteral("contact-name"))->text(), QStringLiteral("(Chưa ghi tên)"));
    EXPECT_EQ(cards[0]->findChild<QLabel*>(QStringLiteral("contact-detail")), nullptr);
    EXPECT_EQ(cards[1]->findChild<QLabel*>(QStringLiteral("contact-detail"))->text(),
              QStringLiteral("SĐT: 0901  ·  Email: an@x.vn"));
    // The rows come back as raw pointers without a parent, so they are freed here.
    for (QWidget* c : cards) delete c;
}

TEST(FormBlocks, FlowStepsAndPagerCarryTheirIds) {
    int opened = 0;
    std::unique_ptr<QWidget> flow(document_flow_stepper({{FlowStepState::Done, "", "so-step-bg", "Báo giá", {}},
                                                         {FlowStepState::Current, "2/3", "so-step-so", "Đơn hàng", [&] { ++opened; }},
                                                         {FlowStepState::Skipped, "", "so-step-po", "Mua hàng", {}}}));
    ASSERT_NE(flow->findChild<QWidget*>(QStringLiteral("so-step-so")), nullptr);
    // Chevrons sit between steps, so three steps have two. One step was given a handler, and one
    // link is expected.
    EXPECT_EQ(flow->findChildren<QLabel*>(QStringLiteral("step-chevron")).size(), 2);
    EXPECT_EQ(flow->findChildren<QLabel*>(QStringLiteral("step-link")).size(), 1);

    // 99 is no valid page here, so a click that fails to call back would show up in the checks.
    std::size_t chosen = 99;
    std::unique_ptr<QWidget> pager(pager_bar(QStringLiteral("cat"), 5, 10, [&](std::size_t p) { chosen = p; }));
    EXPECT_EQ(pager->findChild<QPushButton*>(QStringLiteral("cat-page-2")), nullptr);  // hidden behind a gap
    ASSERT_NE(pager->findChild<QPushButton*>(QStringLiteral("cat-page-10")), nullptr);
    pager->findChild<QPushButton*>(QStringLiteral("cat-page-10"))->click();
    // Pages are counted from zero in the arguments and the callback but from one in the object
    // names, so "cat-page-10" reports 9.
    EXPECT_EQ(chosen, 9u);
    pager->findChild<QPushButton*>(QStringLiteral("cat-prev"))->click();
    // The click on the last page did not move the pager itself: "previous" still counts from the
    // page it was built with, so 5 gives 4.
    EXPECT_EQ(chosen, 4u);
}

TEST(FormBlocks, SearchBoxesSendTheirListToTheFirstPage) {
    QWidget window;
    auto* plain = new QLineEdit(&window);
    auto* eager = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    window.show();
    int plain_resets = 0, eager_resets = 0;
    subscribe_list_input(plain, [&] { ++plain_resets; });
    // The last argument makes gaining focus count as a reset as well; the plain box leaves it at
    // its default.
    subscribe_list_input(eager, [&] { ++eager_resets; }, true);
    plain->setText(QStringLiteral("ống"));
    EXPECT_EQ(plain_resets, 1);
    // Focus changes reach the box as events, so the queue is run before the counter is read.
    eager->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(eager_resets, 1);  // gaining focus
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(eager_resets, 1);  // losing it does nothing
    // Emitted directly in place of a key press. The text has not changed, so Enter alone must
    // cause the reset.
    Q_EMIT eager->returnPressed();
    EXPECT_EQ(eager_resets, 2);
}

TEST(FormBlocks, BadgesTakeTheirToneColours) {
    std::unique_ptr<QWidget> badge(tone_dot_badge_static("Đã giao", BadgeTone::Success));
    EXPECT_EQ(badge->property("tone").toInt(), static_cast<int>(BadgeTone::Success));
    // The colour is read from the theme, not written out, so a change of palette does not break
    // the test as long as the badge follows it.
    EXPECT_TRUE(badge->styleSheet().contains(theme_tone_colors(BadgeTone::Success).text.css()));
    std::unique_ptr<QWidget> role(user_role_badge(UserRole::Accountant));
    EXPECT_EQ(role->findChild<QLabel*>(QStringLiteral("badge-text"))->text(), QStringLiteral("Kế toán & Công nợ"));
}

TEST(FormBlocks, QuickDateChipsReadTheClockAtTheClick) {
    using namespace std::chrono;
    // 03:00 falls on the same calendar day whether or not the seven hours are added, so the
    // expected dates do not hinge on that shift.
    auto at = [](int y, unsigned m, unsigned d) {
        return std::make_shared<FixedClock>(sys_days{year{y} / month{m} / day{d}} + hours{3}, seconds{7 * 3600});
    };
    QWidget host;
    QStringList picked;
    const auto chips = quick_date_chips(QStringLiteral("req-dn-date"), [&](const QString& v) { picked << v; }, &host);
    ASSERT_EQ(chips.size(), 4u);
    QStringList names, labels;
    for (auto* c : chips) {
        names << c->objectName();
        labels << c->text();
    }
    // Comparing whole lists fixes the order of the chips as well. The prefix already ends in
    // "date" and the chip name adds "-date-", hence the doubled word.
    EXPECT_EQ(names, (QStringList{"req-dn-date-date-0d", "req-dn-date-date-7d", "req-dn-date-date-15d",
                                  "req-dn-date-date-30d"}));
    EXPECT_EQ(labels, (QStringList{"Hôm nay", "+7n", "+15n", "+30n"}));

    // February 2024 has 29 days, so from the 20th, 15 days on is 35 - 29 = 6 March and 30 days on
    // is 50 - 29 = 21 March.
    set_clock(at(2024, 2, 20));  // across a leap day
    for (auto* c : chips) c->click();
    set_clock(at(2025, 12, 31));  // a dialog left open past midnight reads the new day
    // The same chip objects are clicked under a second clock. A date worked out when they were
    // built or first clicked would give 27/02/2024 again instead of 07/01/2026.
    chips[1]->click();
    // Done before the comparison, and no assertion that could return early stands between setting
    // the clock and this line, so the fixed time does not leak into later tests.
    set_clock(nullptr);
    EXPECT_EQ(picked, (QStringList{"20/02/2024", "27/02/2024", "06/03/2024", "21/03/2024", "07/01/2026"}));
}

// A refusal band keeps the height and place it had on the first frame
// whatever it is given: a text of one line, one of 600 characters, one
// with a word of 300 characters (a pasted code). The dialog neither grows
// nor widens, the field under the band stays, and a text the band shows
// cut is whole in its tooltip.
TEST(FormBlocks, AKeptBandHoldsAnyTextInItsTwoLines) {
    // Both strings are grown past their target and cut with left() where they are used. The second
    // has no spaces: 34 copies of 9 characters make 306, cut to 300, so it offers no space to
    // break at.
    QString words;
    while (words.size() < 600) words += QStringLiteral("Không thể lưu phiếu của \"Công ty TNHH Minh Phát\"; ");
    QString word;
    while (word.size() < 300) word += QStringLiteral("BTG1207K5");
    struct Case {
        const char* name;
        QString text;
        bool cut;
    };
    // The cases run in this order on one band, so each starts with whatever the previous text left
    // behind.
    const std::vector<Case> cases = {
        {"one line", QStringLiteral("Không thể lưu: Mã SKU đã tồn tại."), false},
        {"600 characters", words.left(600), true},
        {"a word of 300 characters", QStringLiteral("Mã không hợp lệ: \"%1\".").arg(word.left(300)), true},
        // What a cut text left on the band goes once a text that fits shows.
        {"one line after a cut one", QStringLiteral("Không thể lưu: Mã SKU đã tồn tại."), false},
    };
    QDialog dialog;
    auto* col = new QVBoxLayout(&dialog);
    auto* band = qobject_cast<QLabel*>(danger_notice_box(QString(), &dialog));
    ASSERT_NE(band, nullptr);
    // A layout normally gives a hidden widget no space. This call comes before the band is hidden,
    // so that its place is already reserved in the first frame.
    keep_room_for_two_lines(band);
    band->hide();
    col->addWidget(band);
    auto* field = new QLineEdit(&dialog);
    col->addWidget(field);
    // A height of 10 is below what the layout needs, so the dialog settles at its minimum height.
    // With no slack left, a band asking for more room would make it grow.
    dialog.resize(420, 10);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    // The baseline is taken while the band is still hidden; every case below must match it with
    // the band shown.
    const QSize size = dialog.size();
    const QRect field_at = field->geometry();
    const QRect band_at = band->geometry();
    for (const Case& c : cases) {
        band->setText(c.text);
        band->show();
        // Handling one layout request can post another, so several rounds let a delayed resize
        // happen before the sizes are compared.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // Forces a paint, so the checks see the band in the state drawing leaves it in.
        band->grab();
        EXPECT_EQ(dialog.size(), size) << c.name;
        EXPECT_EQ(field->geometry(), field_at) << c.name;
        EXPECT_EQ(band->geometry(), band_at) << c.name;
        EXPECT_EQ(band->text().toStdString(), c.text.toStdString()) << c.name << ": the label keeps its text";
        // A cut text reads whole to the pointer and to a screen reader alike.
        const std::string whole = c.cut ? c.text.toStdString() : std::string();
        EXPECT_EQ(band->toolTip().toStdString(), whole) << c.name << ": the tooltip";
        EXPECT_EQ(band->accessibleName().toStdString(), whole) << c.name << ": the accessible name";
        // What it draws instead: at most the lines the band holds, each as
        // wide as the band (a space ending a line draws nothing), the last
        // ending in "…".
        const std::vector<QString> lines = kept_band_shown_lines(*band);
        // An empty list means the text fits and is drawn as it is; lines are listed just for a
        // shortened text.
        EXPECT_EQ(lines.empty(), !c.cut) << c.name;
        const QFontMetrics fm(band->font());
        // The area left for text is the contents rectangle less the label's margin on all four
        // sides.
        const QRect room = band->contentsRect().adjusted(band->margin(), band->margin(), -band->margin(), -band->margin());
        // With a line spacing of 17, for example, two lines need 34 pixels of room; a third would
        // need 51.
        EXPECT_LE(static_cast<int>(lines.size()) * fm.lineSpacing(), room.height()) << c.name;
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line.trimmed()), room.width()) << c.name << ": " << line.toStdString();
        // back() on an empty vector is undefined, and the list is empty for the texts that fit.
        if (!lines.empty()) {
            EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << c.name;
        }
    }
}

}  // namespace
}  // namespace zarem::ui
