/*
 * Exercises the small widget builders behind the sales-order dialogs, the lost-reason presets and
 * the column editor, by reading object names, text and enabled state and then clicking. The chip
 * cases need only a host widget: a builder gets a busy flag and a callback, and a click hands the
 * chosen value to that callback. The column editor cases use the fixture's view instead, where a
 * click changes the open quote and the test reads the result back through the builder. Widgets are
 * built throughout, so a QApplication must exist before the tests run.
 */
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

#include <gtest/gtest.h>

#include "builder_test_support.h"
#include "ui/quote_builder/helpers.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::BuilderUiTest;
using testing::settle;

TEST(SoDialogPieces, DepositChipsHandTheirAmountToTheDialog) {
    QWidget host;
    std::vector<std::int64_t> amounts;
    auto chips = render_convert_so_deposit_chips(
        kSoDepositPercents, 1234567, false, [&](std::int64_t a) { amounts.push_back(a); }, &host);
    ASSERT_EQ(chips.size(), 4u);
    QStringList ids, labels;
    for (QPushButton* c : chips) {
        ids << c->objectName();
        labels << c->text();
        c->click();
        EXPECT_FALSE(c->isChecked()) << "never drawn selected";
    }
    EXPECT_EQ(ids, (QStringList{"so-conv-dep-pct-0", "so-conv-dep-pct-30", "so-conv-dep-pct-50",
                                "so-conv-dep-pct-100"}));
    EXPECT_EQ(labels, (QStringList{"0%", "30%", "50%", "100%"}));
    // Shares are rounded to whole units: 30% of 1234567 is 370370.1 and gives 370370, while 50% is
    // 617283.5 and goes up to 617284.
    EXPECT_EQ(amounts, (std::vector<std::int64_t>{0, 370370, 617284, 1234567}));
    EXPECT_EQ(deposit_input_text(370370), QStringLiteral("370.370"));

    // With the busy flag set the chips are disabled, so an empty callback will do. The id prefix
    // differs from the conversion chips above, which keeps the two sets apart under one host.
    auto busy = render_standalone_so_deposit_chips(kSoDepositPercents, 100, true, {}, &host);
    EXPECT_EQ(busy[1]->objectName(), QStringLiteral("sso-dep-pct-30"));
    EXPECT_FALSE(busy[1]->isEnabled());
}

TEST(SoDialogPieces, VatChipsAndLostReasonPresets) {
    QWidget host;
    std::int32_t picked = -1;
    auto vat = render_standalone_so_vat_input(
        kSoVatRates, 8, false, [&](std::int32_t r) { picked = r; }, &host);
    ASSERT_EQ(vat.size(), 4u);
    // The id ends in the rate, not in the position: index 2 is rate 8 and index 3 is rate 10.
    EXPECT_EQ(vat[2]->objectName(), QStringLiteral("sso-vat-8"));
    EXPECT_TRUE(vat[2]->isChecked());
    EXPECT_FALSE(vat[3]->isChecked());
    vat[3]->click();
    EXPECT_EQ(picked, 10);

    const std::vector<std::string> presets = {"Giá cao", "Khách hoãn dự án"};
    QString reason;
    auto chips = render_lost_reason_preset_chips(
        presets, false, [&](const QString& t) { reason = t; }, &host);
    // Preset ids end in the position, unlike the VAT ids, and the callback gets the full preset
    // text.
    EXPECT_EQ(chips[1]->objectName(), QStringLiteral("lost-preset-1"));
    chips[1]->click();
    EXPECT_EQ(reason, QStringLiteral("Khách hoãn dự án"));
    auto saving = render_lost_reason_preset_chips(presets, true, {}, &host);
    EXPECT_FALSE(saving[0]->isEnabled());
}

TEST(SoDialogPieces, CreditPanelCarriesTheWarning) {
    QWidget host;
    QWidget* panel = build_so_dialog_panel(QStringLiteral("Cảnh báo công nợ"), &host);
    EXPECT_EQ(panel->objectName(), QStringLiteral("so-credit-warning"));
    auto* text = panel->findChild<QLabel*>(QStringLiteral("callout-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Cảnh báo công nợ"));
    EXPECT_NE(panel->findChild<QLabel*>(QStringLiteral("callout-icon")), nullptr);
}

using ColumnEditor = BuilderUiTest;

TEST_F(ColumnEditor, RowsToggleMoveAndRemoveColumns) {
    view->builder().set_columns(
        {{"brand", "Hãng SX", true}, {"origin", "Xuất xứ", false}, {"lead_time", "Tiến độ", true}});
    view->builder().set_lines({make_line("A", 1, 1000)});
    // Stores a value under origin, so that removing that column later can show the line keeps it.
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l[0].custom_fields["origin"] = "Đức";
    });
    // Clears the flag after the setup edits, so the dirty check below can only be met by the
    // checkbox.
    view->builder().set_dirty(false);
    QWidget dialog;
    int changes = 0;
    std::vector<QWidget*> rows;
    for (std::size_t i = 0; i < 3; ++i)
        rows.push_back(render_column_editor_row(
            *view, i, [&] { ++changes; }, &dialog));
    // Index 3 equals the column count, the first one out of range, and yields null instead of a
    // row.
    EXPECT_EQ(render_column_editor_row(*view, 3, {}, &dialog), nullptr);
    auto child = [&](const char* name, std::size_t i) {
        return dialog.findChild<QWidget*>(indexed_id(name, i));
    };
    EXPECT_FALSE(child("q-col-up", 0)->isEnabled());
    EXPECT_TRUE(child("q-col-dn", 0)->isEnabled());
    EXPECT_FALSE(child("q-col-dn", 2)->isEnabled());
    EXPECT_EQ(static_cast<QCheckBox*>(child("q-col-vis", 1))->text(), QStringLiteral("Xuất file"));
    EXPECT_FALSE(static_cast<QCheckBox*>(child("q-col-vis", 1))->isChecked());

    // The rows are built once and not rebuilt, so the later clicks act on whichever column now
    // sits at their index: brand, origin, lead_time becomes origin, brand, lead_time after the
    // move, and deleting at 0 then removes origin.
    static_cast<QCheckBox*>(child("q-col-vis", 1))->setChecked(true);
    EXPECT_TRUE(view->builder().quote().column_config[1].visible_in_export);
    EXPECT_TRUE(view->builder().dirty());
    static_cast<QPushButton*>(child("q-col-dn", 0))->click();
    EXPECT_EQ(view->builder().quote().column_config[0].key, "origin");
    EXPECT_EQ(view->builder().quote().column_config[1].key, "brand");
    static_cast<QPushButton*>(child("q-col-del", 0))->click();
    ASSERT_EQ(view->builder().quote().column_config.size(), 2u);
    EXPECT_EQ(view->builder().quote().column_config[0].key, "brand");
    EXPECT_EQ(view->builder().lines()[0].custom_fields.at("origin"), "Đức")
        << "values under a removed column stay";
    // One call each for the toggle, the move and the removal.
    EXPECT_EQ(changes, 3);

    // A stale row past the end does nothing.
    const auto before = view->builder().quote().column_config;
    move_quote_column_down(*view, 5);
    remove_quote_column(*view, 7);
    // Two columns are left, so 5 and 7 are both out of range. before is a copy, as const auto
    // drops any reference, so an unwanted edit would show up.
    EXPECT_EQ(view->builder().quote().column_config, before);

    // A single column has both arrows disabled.
    view->builder().set_columns({{"brand", "Hãng SX", true}});
    QWidget single;
    // Uses a fresh parent because dialog still holds the earlier rows with the same ids, and
    // findChild could return one of those.
    render_column_editor_row(*view, 0, {}, &single);
    EXPECT_FALSE(single.findChild<QPushButton*>(QStringLiteral("q-col-up-0"))->isEnabled());
    EXPECT_FALSE(single.findChild<QPushButton*>(QStringLiteral("q-col-dn-0"))->isEnabled());
}

// The edit functions check the right themselves: called directly, without any widget, they leave
// order, visibility and the dirty flag alone for an accountant.
TEST_F(ColumnEditor, ChangesNeedTheEditRight) {
    sign_in(UserRole::Accountant);
    view->builder().set_columns({{"brand", "Hãng SX", true}, {"origin", "Xuất xứ", false}});
    move_quote_column_down(*view, 0);
    set_quote_column_visible_in_export(*view, 1, true);
    EXPECT_EQ(view->builder().quote().column_config[0].key, "brand");
    EXPECT_FALSE(view->builder().quote().column_config[1].visible_in_export);
    EXPECT_FALSE(view->builder().dirty());
}

}  // namespace
}  // namespace zarem::ui::quote_builder
