/*
 * Checks the wording of the confirmation dialogs, how their buttons behave and whether their text
 * fits. The text builders are tested as plain functions returning ConfirmTexts. The dialogs are
 * then built without a parent, shown, and driven through child widgets found by object name, which
 * is made of the dialog's id and a suffix such as "-body" or "-confirm". The size tests measure
 * after show, because the layout has to be in place first.
 */
#include "ui/common/confirm_dialogs.h"

#include <QCoreApplication>

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include "ui/common/dialog_fit.h"

namespace zarem::ui {
namespace {

TEST(ConfirmDialogs, TextsCarryTheReference) {
    auto del = delete_quote_dialog_texts("BG-7.2");
    EXPECT_EQ(del.body, "Bạn có chắc chắn muốn xóa báo giá BG-7.2?");
    EXPECT_EQ(del.confirm, "Xóa");
    // The reference and the version arrive separately and are joined with a dot: "BG-7" and 2 read
    // as "BG-7.2". A reference of nothing but blanks, as below, is worded as the current quote
    // instead.
    auto unsaved = unsaved_quote_dialog_texts("BG-7", 2);
    EXPECT_NE(unsaved.body.find("Báo giá BG-7.2 đang có"), std::string::npos);
    auto fresh = unsaved_quote_dialog_texts("  ", 1);
    EXPECT_NE(fresh.body.find("Báo giá hiện tại đang có"), std::string::npos);
    EXPECT_EQ(fresh.cancel, "Ở lại");
    EXPECT_NE(unsynced_offline_dialog_texts(3).body.find("Còn 3 thay đổi"), std::string::npos);
    // An empty optional stands for a count that could not be read; the text says the number is
    // unknown rather than showing zero.
    EXPECT_NE(unsynced_offline_dialog_texts(std::nullopt).body.find("Còn không xác định thay đổi"),
              std::string::npos);
    EXPECT_FALSE(offline_switch_needs_confirmation(0));
    EXPECT_TRUE(offline_switch_needs_confirmation(2));
    EXPECT_TRUE(offline_switch_needs_confirmation(std::nullopt)) << "a failed count asks, never switches at once";
}

TEST(ConfirmDialogs, CancelChangesNothingAndConfirmRunsOnce) {
    int runs = 0;
    // With no parent, the test owns the dialog and deletes it itself. The QPointer turns null
    // should the dialog be destroyed earlier, which makes that delete harmless.
    QPointer<ConfirmDialog> dialog = build_delete_quote_dialog(nullptr, "BG-7.2", [&] { ++runs; });
    dialog->show();
    auto* body = dialog->findChild<QLabel*>("delete-quote-dialog-body");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->text().contains("BG-7.2"));
    dialog->findChild<QPushButton*>("delete-quote-dialog-cancel")->click();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    delete dialog.data();

    QPointer<ConfirmDialog> second = build_unsaved_quote_dialog(nullptr, "", 1, [&] { ++runs; });
    second->show();
    auto* confirm = second->findChild<QPushButton*>("unsaved-quote-dialog-confirm");
    confirm->click();
    // A second click straight after the first, with no event loop run between them, must not run
    // the action again. The counter is shared with the cancelled dialog above, so a total of 1
    // also shows that cancelling added nothing.
    confirm->click();
    EXPECT_EQ(runs, 1);
    delete second.data();
}

// A window manager draws the title in bold beside its buttons (some 140 px
// of them): each question, with the longest reference it may carry, is as
// wide as its whole title needs.
TEST(ConfirmDialogs, TitleReadsWholeInTheTitleBar) {
    const std::string reference(120, 'X');
    struct Case {
        const char* name;
        ConfirmTexts texts;
    };
    // The references are far longer than usual ones, 120 characters for the quotes, so that a
    // width chosen for short titles would fail.
    const Case cases[] = {
        {"delete quote", delete_quote_dialog_texts(reference)},
        {"unsaved quote", unsaved_quote_dialog_texts(reference, 12)},
        {"lock staff", lock_staff_dialog_texts("Nguyễn Thị Minh Khai Hương — nguyen.thi.minh.khai.huong@congty.vn")},
        {"remove cloud", remove_cloud_config_dialog_texts("https://" + std::string(80, 'a') + ".example.vn")},
        {"unsynced", unsynced_offline_dialog_texts(1234567)},
        {"long title", ConfirmTexts{"Xóa báo giá " + reference.substr(0, 60), "Thân", "Xóa", "Hủy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfirmDialog dialog(QStringLiteral("confirm-title-case"), c.texts, [] {}, nullptr);
        dialog.show();
        QFont bold = dialog.font();
        bold.setBold(true);
        // Measured in bold because that is wider than the dialog's own font; the title is read
        // back from the window, so any shortening done by the dialog is taken into account.
        const int needs = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 140;
        EXPECT_GE(dialog.width(), needs) << "\"" << dialog.windowTitle().toStdString() << "\"";
        dialog.hide();
    }
}

// A question of several lines in its fixed width, as the price review asks
// it: the dialog grows for every line of its title and body, none is cut.
TEST(ConfirmDialogs, LongTitleAndBodyReadWholeInTheFixedWidth) {
    const ConfirmTexts texts{
        "Duyệt giá báo giá BG-20270103-0001 v3 — Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát — Quản lý",
        "Biên lợi nhuận gộp: 11,1% (dưới ngưỡng 15,0% của chính sách giá).\n"
        "Có 3 dòng bán dưới giá sàn: Máy bơm ly tâm trục ngang 3HP, Tủ điều khiển bơm 3 pha, Van bướm tay gạt DN100.\n"
        "Chiết khấu tổng 12% vượt hạn mức 10% của Sales.\n"
        "Sau khi duyệt, Sales có thể gửi báo giá cho khách và chuyển sang Đơn hàng để chốt đơn.",
        "Duyệt giá", "Hủy"};
    ConfirmDialog dialog(QStringLiteral("confirm-long-case"), texts, [] {}, nullptr);
    keep_dialog_in_room(dialog);
    dialog.show();
    // Wrapped labels settle their height over several layout passes, each of which may post
    // further events, so one round may not be enough.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    for (const char* id : {"confirm-long-case-title", "confirm-long-case-body"}) {
        auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(id));
        ASSERT_NE(label, nullptr) << id;
        // Has to hold before the height is compared: a label that does not wrap needs few lines,
        // so it could pass the height check while its text runs off the side.
        ASSERT_TRUE(label->wordWrap()) << id << " is cut at the fixed width instead of wrapping";
        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
            << id << ": " << label->height() << " px of the " << label->heightForWidth(label->width())
            << " its lines need at " << label->width() << " px";
    }
}

}  // namespace
}  // namespace zarem::ui
