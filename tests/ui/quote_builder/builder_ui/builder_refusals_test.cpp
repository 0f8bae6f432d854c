// What the builder does with typed values it cannot read, in the room the
// default 1280 by 820 window leaves beside the open sidebar: a refused price
// feeds no total, and a save stops at a refused line or header date with
// the field's own message.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

#include "builder_test_support.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_ui/line_row.h"
#include "ui/quote_builder/quote_rights.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::BuilderUiTest;
using testing::settle;
using testing::toast_texts;

class BuilderRefusalsTest : public BuilderUiTest {
protected:
    void SetUp() override {
        BuilderUiTest::SetUp();
        sign_in(UserRole::Sales);
        view->resize(1280 - 260, 820);
        settle();
        std::vector<QuoteItem> lines{make_line("Máy bơm", 1, 1'000'000), make_line("Van điện từ", 2, 2'000)};
        renumber_quote_lines(lines);
        view->builder().set_lines(std::move(lines));
        view->builder().set_lines_changed(true);
        frame();
        settle();
    }
    // Typed key by key, as a user does: "35abc" is "35" for a moment.
    void type_into(QLineEdit* input, const QString& text) {
        ASSERT_NE(input, nullptr);
        input->selectAll();
        input->del();
        QTest::keyClicks(input, text);
        settle();
        frame();
    }
    QString line_total(std::size_t i) {
        auto* t = find<PaintedText>("line-total-" + std::to_string(i));
        return t ? t->text() : QStringLiteral("<missing>");
    }
    // The view as it stands at the default window's width, not grown to its content.
    void shot(const std::string& name) {
        if (const char* dir = std::getenv("ZAREM_SCREENSHOT_DIR"); dir && *dir)
            view->grab().save(QStringLiteral("%1/%2.png").arg(QString::fromUtf8(dir), QString::fromStdString(name)));
    }
    QLineEdit* price(std::size_t i) { return find<QLineEdit>("line-price-input-" + std::to_string(i)); }
    void click_save() {
        auto* save = find<QPushButton>("save-quote");
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(save->isVisible());
        QTest::mouseClick(save, Qt::LeftButton);
        settle();
    }
};

TEST_F(BuilderRefusalsTest, ARefusedPriceFeedsNoTotalAndStopsTheSave) {
    EXPECT_EQ(label_text("doc-subtotal"), QStringLiteral("1.004.000 đ"));
    type_into(price(1), QStringLiteral("35abc"));
    EXPECT_TRUE(price(1)->property("invalid").toBool());
    // Not the 35 đ the line still holds from the keystrokes before the letters.
    EXPECT_EQ(label_text("doc-subtotal"), QStringLiteral("1.000.000 đ"));
    EXPECT_EQ(view->builder().totals().subtotal, 1'000'000);
    EXPECT_EQ(line_total(1), QStringLiteral("—"));

    click_save();
    EXPECT_FALSE(view->busy);
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Dòng #2 có đơn giá không hợp lệ"}));
    shot("builder-refused-price");

    // Mended, the line counts again.
    type_into(price(1), QStringLiteral("3000"));
    EXPECT_FALSE(price(1)->property("invalid").toBool());
    EXPECT_EQ(label_text("doc-subtotal"), QStringLiteral("1.006.000 đ"));
    EXPECT_EQ(line_total(1), QStringLiteral("6.000 đ"));
}

// A sender phone or e-mail that does not read stops the save naming it, and
// the box takes the focus with its text selected, scrolled into view.
TEST_F(BuilderRefusalsTest, SenderPhoneAndEmailStopTheSaveAtTheirBox) {
    struct Case {
        const char* input;
        const char* typed;
        const char* refusal_start;
    };
    const Case cases[] = {
        {"quote-sender-phone-input", "abc", "SĐT người gửi không hợp lệ"},
        {"quote-sender-email-input", "abc", "Email người gửi không hợp lệ"},
    };
    view->builder().code_input()->setText(QStringLiteral("BG-20270101-001"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        auto* input = find<QLineEdit>(c.input);
        ASSERT_NE(input, nullptr);
        for (ToastWidget* t : ToastHost::for_window(view.get())->toasts()) t->close_toast();
        settle();
        type_into(input, QString::fromUtf8(c.typed));
        click_save();
        EXPECT_FALSE(view->busy);
        ASSERT_FALSE(toast_texts(view.get()).empty());
        EXPECT_TRUE(toast_texts(view.get()).back().starts_with(c.refusal_start)) << toast_texts(view.get()).back();
        EXPECT_TRUE(testing::wait_until([&] {
            return view->window()->focusWidget() == input && input->selectedText() == input->text();
        })) << "the focus is on "
            << (view->window()->focusWidget() ? view->window()->focusWidget()->objectName().toStdString()
                                              : "nothing");
        type_into(input, QString());
    }
}

TEST_F(BuilderRefusalsTest, HeaderDatesAreCheckedLikeTheIssueDate) {
    struct Case {
        const char* input;
        const char* typed;
        const char* refusal;
    };
    const Case cases[] = {
        {"quote-response-deadline-input", "32/13/2027",
         "Hạn phản hồi khách: Ngày không hợp lệ (hỗ trợ DD/MM/YYYY hoặc YYYY-MM-DD)."},
        {"quote-issue-date-input", "31/02/2027", "Ngày lập: Ngày không hợp lệ (hỗ trợ DD/MM/YYYY hoặc YYYY-MM-DD)."},
        {"quote-valid-until-input", "mai", "Hiệu lực đến: Ngày không hợp lệ (hỗ trợ DD/MM/YYYY hoặc YYYY-MM-DD)."},
    };
    view->builder().code_input()->setText(QStringLiteral("BG-20270101-001"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        auto* input = find<QLineEdit>(c.input);
        ASSERT_NE(input, nullptr);
        const QString kept = input->text();
        for (ToastWidget* t : ToastHost::for_window(view.get())->toasts()) t->close_toast();
        settle();
        type_into(input, QString::fromUtf8(c.typed));
        click_save();
        EXPECT_FALSE(view->busy);
        EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{c.refusal}));
        EXPECT_TRUE(input->property("invalid").toBool());
        EXPECT_EQ(input->toolTip().toStdString(), c.refusal);
        EXPECT_TRUE(input->hasFocus());
        EXPECT_EQ(view->builder().quote().id, 0);
        shot(std::string("builder-refused-") + c.input);
        // A readable date (or a blank one for the deadline) drops the mark.
        type_into(input, kept.isEmpty() ? QString() : kept);
        EXPECT_FALSE(input->property("invalid").toBool());
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
