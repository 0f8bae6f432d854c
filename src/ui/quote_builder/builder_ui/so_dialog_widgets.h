#pragma once
// Small pieces of the quote builder that the sales-order dialogs, the
// lost-reason dialog and the columns dialog draw with, and the chips, labels
// and callouts every panel of the builder shares.
//
// Each piece takes plain values and returns a widget; where a piece wires a
// click, the effect goes through the caller's handler, so the dialogs keep
// their own state. Colours come from the active theme and the tone palette
// and follow a theme switch.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/codes.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"

class QLabel;
class QPushButton;
class QWidget;

namespace zarem::ui::quote_builder {

class QuotesView;

// ---------------------------------------------------------------------------
// Shared look

QString qstr(std::string_view text);

// "name-3": the element id of a repeated control.
QString indexed_id(std::string_view name, std::size_t index);

// Retiring replaced widgets: ui::retire_widget (ui/common/retire.h).
using ui::retire_widget;

// Which colour a label's text takes from the theme.
enum class TextTone : std::uint8_t { Foreground, Muted, Danger, Warning, Success, Info };
// The colour of `tone` under the active theme.
Hsla text_tone_colour(TextTone tone);

// A plain-text label in the theme's colour for `tone`, `px` pixels, `weight`
// (400 normal, 500 medium, 600 semibold, 700 bold). Recoloured on a theme switch.
QLabel* builder_label(const QString& text, TextTone tone = TextTone::Foreground, int px = 13,
                      int weight = 400, QWidget* parent = nullptr);
// The same as a one-line label that gives way to its layout: cut with "…",
// the whole text in its tooltip.
QLabel* builder_elided_label(const QString& text, TextTone tone = TextTone::Foreground, int px = 13,
                      int weight = 400, QWidget* parent = nullptr);

// A chip: a small checkable button, drawn selected ("primary") or plain
// ("outline"); `isChecked()` tells which, for tests and for keyboards.
QPushButton* make_builder_chip(const QString& id, const QString& label, bool selected, bool disabled,
                               QWidget* parent = nullptr);
// Re-styles a chip only when its state changed (a style re-polish is costly).
void set_builder_chip_state(QPushButton* chip, bool selected, bool disabled);

// A button of the builder in a style variant ("primary", "outline", "ghost",
// "danger") and size ("xs", "sm", "md").
QPushButton* make_builder_button(const QString& id, const QString& label, const char* variant,
                                 const char* size = "sm", QWidget* parent = nullptr);
// Changes a button's variant, re-polishing only when it differs.
void set_builder_button_variant(QPushButton* button, const char* variant);

// A box in a tone's background, border and text colours: an optional icon,
// an optional title (weight 600), an optional body text and bullet lines
// ("• ..."), then an optional trailing widget (a button). Object name `id`.
struct CalloutSpec {
    BadgeTone tone = BadgeTone::Info;
    bool icon = false;
    QString icon_glyph = QStringLiteral("⚠");
    QString title;
    QString text;
    std::vector<QString> items;
    int text_weight = 400;
};
QWidget* make_callout(const QString& id, const CalloutSpec& spec, QWidget* trailing = nullptr,
                      QWidget* parent = nullptr);

// ---------------------------------------------------------------------------
// Sales-order dialog pieces

// The credit warning of the two sales-order dialogs in a danger box with a
// warning icon of 13 px and the text at weight 500 ("so-credit-warning").
QWidget* build_so_dialog_panel(const QString& warning_text, QWidget* parent = nullptr);
// The same box where the order's header shows it: `warning` when one is
// due, else, while `widest` (the warning of the largest total) says one may
// come as the user types, the room of that one kept empty, so the warning
// coming or going moves nothing under it; nullptr when neither.
QWidget* build_so_credit_warning_or_room(const QString& warning, const QString& widest, QWidget* parent = nullptr);
// The same room where the customer is picked in the dialog itself: always
// as tall as `widest` asks at its width, showing `warning` when one is due
// and else `quiet` in a plain box ("so-credit-quiet"), so the room kept for
// a warning to come never reads as a blank; nullptr when `widest` is empty.
QWidget* build_so_credit_room_with_quiet_line(const QString& warning, const QString& widest, const QString& quiet,
                                              QWidget* parent = nullptr);

// The deposit chips of the convert dialog ("so-conv-dep-pct-<percent>") and
// of the direct sales-order dialog ("sso-dep-pct-<percent>"), labelled
// "<percent>%", disabled while the dialog is busy, never drawn selected. A
// click hands `deposit_amount_for_percent(total, percent)` to the dialog's
// handler, which writes it as plain digits into its deposit input.
std::vector<QPushButton*> render_convert_so_deposit_chips(std::span<const std::int64_t> percents,
                                                          std::int64_t order_total, bool busy,
                                                          std::function<void(std::int64_t)> on_amount,
                                                          QWidget* parent = nullptr);
std::vector<QPushButton*> render_standalone_so_deposit_chips(std::span<const std::int64_t> percents,
                                                             std::int64_t order_total, bool busy,
                                                             std::function<void(std::int64_t)> on_amount,
                                                             QWidget* parent = nullptr);
// The amount a deposit chip writes, grouped as every money box shows it.
QString deposit_input_text(std::int64_t amount);

// The direct sales-order dialog's VAT chips ("sso-vat-<rate>", "<rate>%"),
// the dialog's current rate selected; a click hands the rate to the handler.
std::vector<QPushButton*> render_standalone_so_vat_input(std::span<const std::int32_t> rates,
                                                         std::int32_t current_rate, bool disabled,
                                                         std::function<void(std::int32_t)> on_rate,
                                                         QWidget* parent = nullptr);

// The lost-reason dialog's presets ("lost-preset-<position>", the preset as
// label), disabled while the dialog saves; a click puts the preset text
// into the dialog's reason input through the handler.
std::vector<QPushButton*> render_lost_reason_preset_chips(std::span<const std::string> presets, bool saving,
                                                          std::function<void(const QString&)> set_reason,
                                                          QWidget* parent = nullptr);

// ---------------------------------------------------------------------------
// The columns dialog's row editor

// Each change needs the edit right and an index still in range, sets the
// quotation's `dirty` and redraws; the lines' values under a removed
// column's key stay as they are.
void set_quote_column_visible_in_export(QuotesView& view, std::size_t index, bool visible);
void move_quote_column_up(QuotesView& view, std::size_t index);
void move_quote_column_down(QuotesView& view, std::size_t index);
void remove_quote_column(QuotesView& view, std::size_t index);

// One row of the columns dialog for the column at `index` of the open
// quotation's `column_config`: its label, the check box "q-col-vis-<i>"
// ("Xuất file"), "q-col-up-<i>" ("↑", disabled on the first row),
// "q-col-dn-<i>" ("↓", disabled on the last) and "q-col-del-<i>" ("Xóa",
// danger). `changed` runs after each applied change so the dialog redraws
// its rows. Null when the index is out of range.
QWidget* render_column_editor_row(QuotesView& view, std::size_t index, std::function<void()> changed = {},
                                  QWidget* parent = nullptr);

}  // namespace zarem::ui::quote_builder
