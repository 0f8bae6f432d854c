// Every order dialog that takes an amount refuses a text it cannot read:
// the dialog stays open with the refusal naming the field, no row of the
// order tables changes and no success is announced. One table over the
// dialogs and one over the texts.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include <gtest/gtest.h>

#include "dialog_test_support.h"
#include "ui/quote_builder/dialogs/convert_so_dialog.h"
#include "ui/quote_builder/dialogs/edit_so_header_dialog.h"
#include "ui/quote_builder/dialogs/so_detail_dialog.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::find_dialog;
using testing::OrderDialogTest;
using testing::settle;
using testing::toast_texts;

// Mirrors the quote_items row that SetUp stores under id 1, so the builder and the database
// describe the same quotation. 2 x 1.000.000 is the stored line_total of 2.000.000, and 10 % VAT
// brings it to 2.200.000, the limit the last test checks. Change the numbers in all three places
// together.
QuoteItem open_line() {
    QuoteItem l;
    l.id = 1;
    l.item_name = "Công lắp đặt";
    l.unit = "Gói";
    l.quantity = 2;
    l.unit_price = 1'000'000;
    l.vat_percent = 10;
    return l;
}

class OrderFieldRefusalsTest : public OrderDialogTest {
protected:
    void SetUp() override {
        OrderDialogTest::SetUp();
        // Two starting points are stored: quote 7, which has no order yet and is there to be
        // converted, and order SO-001 with nothing paid, which the edit and detail dialogs open.
        exec(
            "INSERT INTO customers (id, name) VALUES (1, 'Công ty Minh Long');"
            "INSERT INTO quotes (id, quote_code, version, customer_id, issue_date, valid_until, status) VALUES "
            "  (7, 'BG-007', 1, 1, '2025-03-01', '2025-12-31', 'sent');"
            "INSERT INTO quote_items (id, quote_id, item_name, unit, quantity, unit_price, vat_percent, line_total) "
            "  VALUES (1, 7, 'Công lắp đặt', 'Gói', 2, 1000000, 10, 2000000);"
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, deposit_required, "
            "  deposit_paid, deposit_status, subtotal, total_amount, paid_amount) VALUES "
            "  (1, 'SO-001', 1, 'Công ty Minh Long', 'confirmed', 2000000, 0, 'pending', 10000000, 10000000, 0);"
            "INSERT INTO sales_order_items (id, so_id, item_name, ordered_qty, unit_price, net_unit_price, "
            "  line_total) VALUES (1, 1, 'Bơm', 2, 5000000, 5000000, 10000000);");
        // The builder is filled by hand, not loaded, so the id, code, status and valid-until date
        // must repeat what was just inserted for quote 7.
        change_open_quote(view->builder(), [&](Quote& q) { q.id = 7; });
        view->builder().set_quote_code("BG-007");
        view->builder().set_status(QuoteStatus::Sent);
        change_open_quote(view->builder(), [&](Quote& q) { q.valid_until = "2025-12-31"; });
        view->builder().set_saved_status(QuoteStatus::Sent);
        view->builder().set_lines({open_line()});
        // Set after the other builder calls, so the flag ends up false whatever they did to it.
        view->builder().set_dirty(false);
        set_quotes_view_role(*view, UserRole::Manager);
    }
};

// One row per dialog. Apart from the name used in failure messages and the label expected in the
// refusal, the strings are object names, which must match the dialog's widgets exactly.
struct Form {
    const char* name;
    const char* dialog_id;
    const char* field;
    const char* ok;
    const char* label;  // how the refusal names the field
};

// Each dialog is opened once and given the ten texts in turn, 30 cases in all, so a refusal must
// also leave the form fit for the next attempt.
TEST_F(OrderFieldRefusalsTest, EveryAmountFieldRefusesWhatItCannotRead) {
    const Form forms[] = {
        {"Chốt SO", kConvertSoDialogId, "so-conv-deposit", "so-conv-ok", "Tiền cọc yêu cầu"},
        {"Sửa thông tin SO", kEditSoMetaDialogId, "edit-so-deposit", "edit-so-save", "Tiền cọc yêu cầu"},
        {"Thu AR trên chi tiết SO", kSoDetailDialogId, "so-ar-amount", "so-ar-submit-btn", "Số tiền thu"},
    };
    struct Typed {
        const char* text;
        const char* message_part;
    };
    // Four kinds of refusal: unreadable, negative, too large and fractional. A minus after letters
    // ("abc-5000000") counts as unreadable, not negative. The seventeen nines fit a 64-bit
    // integer, so that case meets the amount limit and not an integer overflow.
    const Typed typed[] = {
        {"5tr", "không phải số tiền"},
        {"-1000000", "không được âm"},
        {"abc", "không phải số tiền"},
        {"abc-5000000", "không phải số tiền"},
        {"1tr2", "không phải số tiền"},
        {"mười triệu", "không phải số tiền"},
        {"10 ngày", "không phải số tiền"},
        {"99.999.999.999.999.999", "vượt quá 1.000.000.000.000 đ"},
        // Whole đồng: "4,5" made a deposit of 5 đ.
        {"4,5", "phần lẻ"},
        {"1.500.000,5", "phần lẻ"},
    };
    const auto open = [&](const Form& f) -> QWidget* {
        // Held as a std::string so that the comparisons below look at the characters and not at
        // pointers.
        const std::string id = f.dialog_id;
        if (id == kConvertSoDialogId) open_convert_so_dialog(*view);
        else if (id == kEditSoMetaDialogId) open_edit_so_meta_dialog(*view, bundle(1));
        else open_so_detail_dialog(*view, bundle(1));
        settle();
        QWidget* d = find_dialog(f.dialog_id);
        // The payment form of the detail dialog is reached through a toggle, which has to be
        // pressed before the amount is typed.
        if (d && id == kSoDetailDialogId) {
            d->findChild<QPushButton*>("so-det-toggle-ar")->click();
            settle();
        }
        return d;
    };
    // Taken once, before the first dialog opens, so a row written by one case also shows in the
    // cases after it.
    const std::string before = snapshot();
    for (const Form& f : forms) {
        QWidget* d = open(f);
        ASSERT_NE(d, nullptr) << f.name;
        auto* field = d->findChild<QLineEdit*>(f.field);
        auto* ok = d->findChild<QPushButton*>(f.ok);
        auto* error = d->findChild<QLabel*>(QString::fromLatin1(f.dialog_id) + QStringLiteral("-error"));
        ASSERT_TRUE(field && ok && error) << f.name;
        for (const Typed& t : typed) {
            SCOPED_TRACE(std::string(f.name) + " [" + t.text + "]");
            toast_texts(view.get());  // what earlier cases left
            field->setText(QString::fromUtf8(t.text));
            ok->click();
            settle();
            // Comparing the pointer proves it is the same dialog and not a reopened one. It must
            // be an ASSERT: field, ok and error belong to this dialog and would dangle if it had
            // gone.
            ASSERT_EQ(find_dialog(f.dialog_id), d) << "the dialog stays open";
            const std::string shown = error->text().toStdString();
            EXPECT_TRUE(error->isVisible());
            EXPECT_TRUE(shown.starts_with(f.label)) << shown;
            EXPECT_NE(shown.find(t.message_part), std::string::npos) << shown;
            for (const std::string& toast : toast_texts(view.get()))
                EXPECT_EQ(toast.find("Đã "), std::string::npos) << "no success: " << toast;
            EXPECT_EQ(snapshot(), before) << "nothing stored";
        }
        // Closed before the next row, so the following lookup starts without this dialog.
        d->close();
        settle();
    }
}

// The order being made is 2 x 1.000.000 + 10 % VAT: a deposit above its
// 2.200.000 is refused, the whole of it is taken.
TEST_F(OrderFieldRefusalsTest, AConversionDepositAboveTheOrderIsRefused) {
    open_convert_so_dialog(*view);
    settle();
    QWidget* d = find_dialog(kConvertSoDialogId);
    ASSERT_NE(d, nullptr);
    // One đồng over the total, the smallest excess there is.
    d->findChild<QLineEdit*>("so-conv-deposit")->setText("2.200.001");
    d->findChild<QPushButton*>("so-conv-ok")->click();
    settle();
    ASSERT_EQ(find_dialog(kConvertSoDialogId), d);
    EXPECT_EQ(d->findChild<QLabel*>("so-conv-dialog-error")->text().toStdString(),
              "Tiền cọc yêu cầu (2.200.001 đ) vượt quá tổng giá trị đơn hàng (2.200.000 đ).");
    EXPECT_EQ(text("SELECT count(*) FROM sales_orders WHERE so_code <> 'SO-001'"), "0");
    // Typed into the dialog that has just refused: the limit itself is accepted and the refusal
    // does not block a second try.
    d->findChild<QLineEdit*>("so-conv-deposit")->setText("2.200.000");
    d->findChild<QPushButton*>("so-conv-ok")->click();
    settle();
    EXPECT_EQ(find_dialog(kConvertSoDialogId), nullptr);
    // The new order's code is not known here, so it is found as the one that is not SO-001. The
    // amount is stored as a plain number, without the typed dots.
    EXPECT_EQ(text("SELECT deposit_required FROM sales_orders WHERE so_code <> 'SO-001'"), "2200000");
}

}  // namespace
}  // namespace zarem::ui::quote_builder
