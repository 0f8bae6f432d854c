/*
 * Checks the sales-order table at three levels: the plain functions that choose actions, badges,
 * tones and texts, the model that serves them through Qt roles, and the delegate that draws them.
 * Most expectations start from one confirmed order and change the few fields that decide the case.
 * Paid sums live on the order, while returned credit and purchase-order arrivals come from
 * SoListExtras, keyed by order id. The functions take the role, the busy flag and the current time
 * as arguments, so those cases need no view or clock.
 */
#include "ui/quote_builder/list/so_table_model.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <gtest/gtest.h>

#include "ui/common/column_sets.h"
#include "ui/common/theme.h"
#include "ui/quote_builder/list/list_cells.h"

namespace zarem::ui::quote_builder {
namespace {

// The common starting point: confirmed, made from quotation 9, 10 pieces ordered with 2 reserved,
// 10,000,000 in total, and no deposit asked for. Other cases rely on these numbers, so a change
// here shifts many expected texts.
SalesOrder open_order() {
    SalesOrder o;
    o.id = 3;
    o.so_code = "SO-3";
    o.status = "confirmed";
    o.quote_id = 9;
    o.customer_id = 4;
    o.total_amount = 10'000'000;
    o.tot_ord = 10;
    o.tot_res = 2;
    o.created_at = "2026-03-01T08:00:00Z";
    return o;
}

bool in_menu(const SoActionCell& cell, std::string_view label) {
    return std::any_of(cell.menu.begin(), cell.menu.end(), [&](const auto& e) { return e.label == label; });
}

TEST(SoTableModel, MainButtonAndMenuPerRole) {
    // An unpaid deposit holds the order back. The same order is then shown to Sales and to a
    // Manager to see how the role alone changes the buttons.
    SalesOrder held = open_order();
    held.deposit_required = 3'000'000;
    held.deposit_status = "unpaid";

    auto sales = so_action_cell(UserRole::Sales, held, std::nullopt, false);
    EXPECT_EQ(sales.main.label, "YC xuất");
    EXPECT_TRUE(sales.view_button);
    EXPECT_FALSE(in_menu(sales, "Lập Phiếu xuất (DN)"));
    EXPECT_FALSE(in_menu(sales, "Nhả giữ chỗ"));
    EXPECT_FALSE(in_menu(sales, "Duyệt ngoại lệ công nợ"));

    // For a Manager the approval takes the main button while the deposit is unpaid, and the
    // delivery note moves into the menu.
    auto mgr = so_action_cell(UserRole::Manager, held, std::nullopt, false);
    EXPECT_EQ(mgr.main.label, "Duyệt CN");
    EXPECT_TRUE(mgr.view_button);
    EXPECT_TRUE(in_menu(mgr, "Lập Phiếu xuất (DN)"));

    // With no deposit outstanding the two swap places: delivery becomes the main button and the
    // approval a menu entry.
    SalesOrder free = open_order();
    auto mgr_free = so_action_cell(UserRole::Manager, free, std::nullopt, false);
    EXPECT_EQ(mgr_free.main.label, "Xuất kho");
    EXPECT_TRUE(in_menu(mgr_free, "Duyệt ngoại lệ công nợ"));
    // Once an override is recorded there is nothing left to approve, so the entry goes and a badge
    // at the end of the row reports the exception instead.
    free.credit_override_by = "boss";
    EXPECT_FALSE(in_menu(so_action_cell(UserRole::Manager, free, std::nullopt, false), "Duyệt ngoại lệ công nợ"));
    EXPECT_EQ(so_status_badges(free, std::nullopt, Instant{}).back().text, "Ngoại lệ");

    SalesOrder done = open_order();
    // Delivered equals ordered, 10 of 10, so no delivery step remains. The main button already
    // opens the detail, and a separate view button would repeat it.
    done.tot_del = 10;
    auto full = so_action_cell(UserRole::Admin, done, std::nullopt, false);
    EXPECT_EQ(full.main.label, "Chi tiết");
    EXPECT_FALSE(full.view_button);

    auto acc = so_action_cell(UserRole::Accountant, open_order(), std::nullopt, false);
    EXPECT_EQ(acc.main.label, "Chi tiết");
    std::vector<std::string> labels;
    for (const auto& e : acc.menu) labels.push_back(e.label);
    // Compares the whole list, so an entry added, lost or moved for this role fails here. The
    // separator checked next stands before index 3, the entry for the original quotation.
    EXPECT_EQ(labels, (std::vector<std::string>{"In SO (PDF)", "Xuất SO (Excel)", "QR Cọc (VietQR)",
                                                "Mở Báo giá gốc", "Xem Công nợ KH"}));
    EXPECT_TRUE(acc.menu[3].separator_before);

    SalesOrder direct = open_order();
    // An order without a quotation has nothing for that entry to open.
    direct.quote_id.reset();
    EXPECT_FALSE(in_menu(so_action_cell(UserRole::Admin, direct, std::nullopt, false), "Mở Báo giá gốc"));

    SalesOrder cancelled = open_order();
    cancelled.status = "cancelled";
    auto canc = so_action_cell(UserRole::Sales, cancelled, std::nullopt, false);
    labels.clear();
    for (const auto& e : canc.menu) labels.push_back(e.label);
    EXPECT_EQ(canc.main.label, "Chi tiết");
    // Cancelling takes away the deposit QR and adds the reorder entry, even for Sales.
    EXPECT_EQ(labels, (std::vector<std::string>{"In SO (PDF)", "Xuất SO (Excel)", "Mở Báo giá gốc",
                                                "Xem Công nợ KH", "Đặt lại đơn (Reorder)"}));

    // While busy, the print and Excel entries at index 0 and 1 and the main button are disabled
    // but stay in place, so the menu keeps its layout.
    auto busy = so_action_cell(UserRole::Admin, open_order(), std::nullopt, true);
    EXPECT_TRUE(busy.menu[0].disabled);
    EXPECT_TRUE(busy.menu[1].disabled);
    EXPECT_FALSE(busy.menu[2].disabled) << "QR still opens";
    EXPECT_TRUE(busy.main.disabled);
    EXPECT_EQ(busy.menu.back().label, "Hủy đơn (SO)");
    EXPECT_TRUE(busy.menu.back().separator_before);
}

TEST(SoTableModel, BadgesPillAndCellTexts) {
    const Instant now{1'772'000'000, 0};
    SalesOrder hold = open_order();
    // Two hours ahead of now counts as about to expire; the case after it, one day in the past,
    // counts as overdue.
    hold.reservation_expires_at = format_rfc3339_utc(Instant{now.seconds + 7200, 0});
    EXPECT_EQ(so_status_badges(hold, std::nullopt, now).back().text, "Sắp hết giữ");
    hold.reservation_expires_at = format_rfc3339_utc(Instant{now.seconds - 86400, 0});
    EXPECT_EQ(so_status_badges(hold, std::nullopt, now).back().text, "QH giữ");
    // The reservation is still overdue here, yet only two badges come back: the unpaid deposit
    // takes the place of the reservation warning.
    hold.deposit_status = "unpaid";
    hold.deposit_required = 1;
    auto badges = so_status_badges(hold, std::nullopt, now);
    ASSERT_EQ(badges.size(), 2u);
    EXPECT_EQ(badges[1].text, "Chưa cọc");

    SalesOrder o = open_order();
    o.paid_amount = 3'000'000;
    SoListExtras extras;
    // 10,000,000 less 3,000,000 paid and 7,500,000 returned would be -500,000. The receivable
    // column stops at zero and shows "0".
    extras.returned_credit[o.id] = 7'500'000;
    extras.po_arrivals[o.id] = PoArrival{{11, 12}, "2026-03-05"};
    b2b::SalesOrderListRow row{o, std::nullopt};
    EXPECT_EQ(so_list_cell_text(row, 5, extras).value(), "0");
    EXPECT_EQ(so_list_cell_text(row, 2, extras).value(), "01/03/2026");
    EXPECT_EQ(so_list_cell_text(row, 3, extras).value(), "Đã chốt");
    EXPECT_EQ(so_list_cell_text(row, 6, extras).value(), "0/10");
    // Column 7 has no text of its own, which is reported as no value and not as an empty string.
    EXPECT_FALSE(so_list_cell_text(row, 7, extras).has_value());
    // A known date wins over the number of purchase orders. With the date emptied below, the two
    // ids 11 and 12 are counted instead, giving "2 PO".
    EXPECT_EQ(so_po_pill(o, extras.po_arrivals).value(), "PO 05/03");
    extras.po_arrivals[o.id].expected_date = "";
    EXPECT_EQ(so_po_pill(o, extras.po_arrivals).value(), "2 PO");
    o.status = "cancelled";
    // A cancelled order shows neither the arrival pill nor any badge besides its status, although
    // the arrival is still recorded.
    EXPECT_FALSE(so_po_pill(o, extras.po_arrivals).has_value());
    EXPECT_EQ(so_status_badges(o, std::nullopt, now).size(), 1u);

    SoTableModel model;
    model.set_extras(extras);
    model.set_rows({row});
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), QString::fromUtf8("10.000.000 đ"));
    EXPECT_EQ(model.headerData(6, Qt::Horizontal).toString(), QString::fromUtf8("Giao / Đặt"));

    auto act = so_table_action_for(row, SoTableActionKind::ShellRequest, SoShellRequestKind::OpenQuote);
    // The target is the quotation's id 9, not the order's 3. The shell needs just that id, so the
    // action carries no row.
    EXPECT_EQ(act.target_id, 9);
    EXPECT_FALSE(act.row.has_value());
}

TEST(SoTableModel, DrawnCellsTonesBadgesAndPill) {
    struct Case {
        const char* name;
        const char* status;
        std::int64_t paid;
        std::int64_t returned;
        std::optional<BadgeTone> receivable_tone;  // none: muted
        const char* receivable_text;
    };
    // Each receivable is the total of 10,000,000 less paid and returned: 3,000,000 + 7,000,000
    // settles it, while 9,999,999 leaves 1 and must still warn. The cancelled case has paid
    // nothing, yet owes 0 and has no tone.
    const std::vector<Case> cases = {
        {"left to collect", "confirmed", 3'000'000, 0, BadgeTone::Warning, "7.000.000 đ"},
        {"collected in full", "confirmed", 10'000'000, 0, BadgeTone::Success, "0 đ"},
        {"settled by a return", "delivered", 3'000'000, 7'000'000, BadgeTone::Success, "0 đ"},
        {"one dong left", "confirmed", 9'999'999, 0, BadgeTone::Warning, "1 đ"},
        {"cancelled", "cancelled", 0, 0, std::nullopt, "0 đ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SalesOrder o = open_order();
        o.status = c.status;
        o.paid_amount = c.paid;
        SoListExtras extras;
        // An entry is made only for a real return, so the other cases also cover an order id that
        // is missing from the map.
        if (c.returned) extras.returned_credit[o.id] = c.returned;
        extras.po_arrivals[o.id] = PoArrival{{11}, "2026-03-05"};
        // The tone is checked at its source here and again below as the colour the model hands
        // out, which tells a wrong rule from a wrong mapping.
        EXPECT_EQ(so_receivable_tone(o, extras.returned_credit), c.receivable_tone);
        SoTableModel model;
        model.set_extras(extras);
        model.set_rows({b2b::SalesOrderListRow{o, std::nullopt}});
        EXPECT_EQ(model.data(model.index(0, 5)).toString().toStdString(), c.receivable_text);
        const QColor colour = model.data(model.index(0, 5), Qt::ForegroundRole).value<QColor>();
        EXPECT_EQ(colour, c.receivable_tone ? tone_text_colour_variant(*c.receivable_tone).value<QColor>()
                                            : muted_text_colour_variant().value<QColor>());
        for (int col : {0, 4, 5})
            EXPECT_EQ(model.data(model.index(0, col), Qt::FontRole).value<QFont>().weight(), QFont::DemiBold) << col;
        for (int col : {2, 6}) EXPECT_TRUE(model.data(model.index(0, col), Qt::ForegroundRole).isValid()) << col;
        // The status column draws its badge row (the first with a dot), no text.
        const auto status = cell_badges_of(model.data(model.index(0, 3), kCellBadgesRole));
        // Stops the test before status[0] is read from an empty list.
        ASSERT_FALSE(status.empty());
        EXPECT_TRUE(status[0].dot);
        // The badges already carry the status, so a drawn text as well would show it twice.
        EXPECT_TRUE(model.data(model.index(0, 3), kCellDrawnTextRole).toString().isEmpty());
        // The progress column: the text, then the purchase-order pill unless cancelled.
        // It may go on to a second line after its "/" (a zero-width break), never inside a number.
        const QString progress = model.data(model.index(0, 6), kCellDrawnTextRole).toString();
        // The zero-width break is invisible but part of the string. It is removed to compare the
        // visible text, then looked for separately right after the slash.
        EXPECT_EQ(QString(progress).remove(QChar(0x200B)).toStdString(), "0/10");
        EXPECT_TRUE(progress.contains(QStringLiteral("/\u200B")));
        const auto pill = cell_badges_of(model.data(model.index(0, 6), kCellBadgesRole));
        if (std::string_view(c.status) == "cancelled") {
            EXPECT_TRUE(pill.empty());
            EXPECT_EQ(status.size(), 1u);
        } else {
            EXPECT_EQ(pill, (std::vector<CellBadge>{{"PO 05/03", BadgeTone::Info, false, true}}));
        }
    }
}

// A smoke test of the painting: the picture is not compared with anything, it only has to be
// produced.
TEST(SoTableModel, DelegateDrawsEveryCellWithoutFault) {
    SalesOrder o = open_order();
    o.deposit_status = "partial";
    o.deposit_required = 5;
    SoListExtras extras;
    extras.po_arrivals[o.id] = PoArrival{{11, 12}, "2026-03-05"};
    SoTableModel model;
    model.set_extras(extras);
    model.set_rows({b2b::SalesOrderListRow{o, std::nullopt}});
    // Declared after the model, so the table is destroyed first and never outlives the model it
    // displays.
    QTableView table;
    table.setModel(&model);
    // setItemDelegate does not take ownership; the table deletes the delegate because it is its
    // parent.
    auto* delegate = new ListCellDelegate(&table);
    table.setItemDelegate(delegate);
    table.resize(1000, 200);
    QStyleOptionViewItem option;
    option.initFrom(&table);
    // The status cell asks for room for both its badges.
    const int status_width = delegate->sizeHint(option, model.index(0, 3)).width();
    // The bare text of both badges joined by a space is the lower bound. Badge padding must come
    // on top, hence strictly greater.
    EXPECT_GT(status_width, QFontMetrics(option.font).horizontalAdvance(QString::fromUtf8("Đã chốt Cọc 1P")));
    const QImage picture = table.grab().toImage();
    EXPECT_FALSE(picture.isNull());
}

// A cell shows its whole text wherever its advance fits the room, a
// delivered/ordered pair with its break after "/" too ("234.567/1.234.5…"
// in a column exactly as wide as the pair); a text too wide ends in "…".
TEST(SoTableModel, ACellShowsItsWholeTextWhereItFits) {
    // Widths are measured with this font at run time, so the cases do not depend on the pixel
    // sizes of one machine.
    const QFont font = ui_font(13);
    const QFontMetrics fm(font);
    struct Case {
        QString text;
        // A negative value makes the room wider than the text: -5 leaves 5 px to spare, while 8
        // takes 8 px away.
        int short_by;  // px less than the text's advance
        bool whole;
    };
    const QString pair = breakable_cell_text(QStringLiteral("234.567/1.234.567"));
    const Case cases[] = {
        {pair, 0, true},
        {pair, -5, true},
        {QStringLiteral("999.999.999.999 đ"), 0, true},
        {pair, 8, false},
        {QString::fromUtf8("Công ty CP Cơ điện Hoàng Gia"), 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " short by " + std::to_string(c.short_by));
        // With short_by 0 the room equals the advance exactly. That is the edge where a "less
        // than" in place of "less than or equal" would cut a text that fits.
        const QString shown = shown_cell_text(fm, c.text, fm.horizontalAdvance(c.text) - c.short_by);
        if (c.whole) {
            EXPECT_EQ(shown, c.text);
        } else {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        }
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
