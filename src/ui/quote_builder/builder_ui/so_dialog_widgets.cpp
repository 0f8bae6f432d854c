/*
 * Supplies the themed labels, chips, buttons and callout boxes of the builder and its dialogs, and
 * composes them into credit warnings, deposit, VAT and lost-reason chips, and rows of the column
 * editor. Styles come from callbacks that read the current theme, or from a variant property that
 * needs a repolish when it changes. The chip groups share one handler each and report clicks
 * through it without touching the quotation. The column functions do change it, through one helper
 * that edits a copy of the list, stores it, marks the quotation dirty and requests a redraw.
 */
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

#include <fmt/format.h>

#include "ui/common/elided_label.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {

// The length is passed along, so the view need not end in a null character and may be a slice of a
// longer string.
QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Joins name and number with a hyphen: "q-col-up" and 3 give q-col-up-3. These become object
// names, so a lookup must build them the same way.
QString indexed_id(std::string_view name, std::size_t index) {
    return QString::fromStdString(fmt::format("{}-{}", name, index));
}

// Reads the theme at each call, so a style callback that uses it gets the colours in force when it
// runs. The coloured tones borrow the text colour of the matching badge.
Hsla text_tone_colour(TextTone tone) {
    const Theme& t = current_theme();
    switch (tone) {
        case TextTone::Foreground:
            return t.foreground;
        case TextTone::Muted:
            return t.muted_foreground;
        case TextTone::Danger:
            return theme_tone_colors(BadgeTone::Danger).text;
        case TextTone::Warning:
            return theme_tone_colors(BadgeTone::Warning).text;
        case TextTone::Success:
            return theme_tone_colors(BadgeTone::Success).text;
        case TextTone::Info:
            return theme_tone_colors(BadgeTone::Info).text;
    }
    // Reached only by a value outside the enumeration; it falls back to the normal text colour.
    return t.foreground;
}

namespace {

// Qt does not apply style sheet rules again when a dynamic property changes. Without this round
// trip a new variant would be stored but the button would keep its old look.
void repolish(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// Builds one chip per percentage, named by the percentage and not by its position. The amounts are
// fixed here from total, so the chips must be built again when the total changes.
std::vector<QPushButton*> deposit_chips(const char* name, std::span<const std::int64_t> percents,
                                        std::int64_t total, bool busy,
                                        std::function<void(std::int64_t)> on_amount, QWidget* parent) {
    std::vector<QPushButton*> chips;
    // The chips share one copy of the callback, which lives as long as the last connection that
    // holds it. An empty callback is allowed and makes the clicks do nothing.
    auto handler = std::make_shared<std::function<void(std::int64_t)>>(std::move(on_amount));
    for (std::int64_t percent : percents) {
        auto* chip =
            make_builder_chip(indexed_id(name, static_cast<std::size_t>(percent)),
                              QString::fromStdString(fmt::format("{}%", percent)), false, busy, parent);
        const std::int64_t amount = deposit_amount_for_percent(total, percent);
        // The chip is also the context object, so the connection ends with it and the captured
        // pointer cannot be used after its deletion.
        QObject::connect(chip, &QPushButton::clicked, chip, [chip, handler, amount] {
            // A chip never shows as selected: it only fills the input.
            chip->setChecked(false);
            if (*handler) (*handler)(amount);
        });
        chips.push_back(chip);
    }
    return chips;
}

// Runs a column change under the rules every change shares.
template <class Change>
void change_columns(QuotesView& view, Change&& change) {
    // Change gets a copy and returns whether it altered anything. On false, or without the edit
    // right, nothing is stored, so a click without effect does not mark the quotation dirty.
    if (!can_edit_builder_quote(view)) return;
    std::vector<ColumnDef> columns = view.builder().quote().column_config;
    if (!change(columns)) return;
    view.builder().set_columns(std::move(columns));
    view.builder().set_dirty(true);
    view.request_redraw();
}

}  // namespace

QLabel* builder_label(const QString& text, TextTone tone, int px, int weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text is forced because Qt would otherwise guess the format, and text that looks like
    // markup would be rendered instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    bind_theme_style(label, [tone, px, weight] {
        return QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent;")
            .arg(px)
            .arg(weight)
            .arg(text_tone_colour(tone).css());
    });
    return label;
}

// Uses the same style rule as builder_label; a change to one has to be made in the other for the
// two kinds of label to keep matching.
QLabel* builder_elided_label(const QString& text, TextTone tone, int px, int weight, QWidget* parent) {
    auto* label = new ui::ElidedLabel(text, parent);
    bind_theme_style(label, [tone, px, weight] {
        return QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent;")
            .arg(px)
            .arg(weight)
            .arg(text_tone_colour(tone).css());
    });
    return label;
}

// A checkable button toggles itself on each click before its handlers run, so a caller whose chip
// is not a real toggle has to put the state back. The colour comes from the variant chosen here
// and does not follow the checked state.
QPushButton* make_builder_chip(const QString& id, const QString& label, bool selected, bool disabled,
                               QWidget* parent) {
    // QPushButton treats an ampersand as the mark of a shortcut letter, so the label is converted
    // first.
    auto* chip = new QPushButton(literal_mnemonic_text(label), parent);
    chip->setObjectName(id);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setEnabled(!disabled);
    chip->setCursor(Qt::PointingHandCursor);
    set_button_style(chip, selected ? "primary" : "outline", "xs");
    return chip;
}

// Updates a chip in place, changing only what differs, so repeated calls with the same state cost
// no restyling. Checked state and variant are set together, as neither follows the other.
// setChecked does not emit clicked, so click handlers do not run. A null chip is ignored.
void set_builder_chip_state(QPushButton* chip, bool selected, bool disabled) {
    if (!chip) return;
    if (chip->isEnabled() == disabled) chip->setEnabled(!disabled);
    const char* variant = selected ? "primary" : "outline";
    if (chip->isChecked() != selected) chip->setChecked(selected);
    if (chip->property("variant").toString() != QLatin1String(variant)) {
        chip->setProperty("variant", QString::fromLatin1(variant));
        repolish(chip);
    }
}

QPushButton* make_builder_button(const QString& id, const QString& label, const char* variant,
                                 const char* size, QWidget* parent) {
    auto* b = new QPushButton(parent);
    set_literal_text(b, label);
    b->setObjectName(id);
    set_button_style(b, variant, size);
    return b;
}

// Returns early when the variant is already in force, which spares the repolish. A null button is
// ignored.
void set_builder_button_variant(QPushButton* button, const char* variant) {
    if (!button) return;
    if (button->property("variant").toString() == QLatin1String(variant)) return;
    button->setProperty("variant", QString::fromLatin1(variant));
    repolish(button);
}

// Lays out an optional icon, a column of texts and an optional trailing widget in one row. An
// empty title or text adds no label, while each entry of items adds one, even an empty one.
QWidget* make_callout(const QString& id, const CalloutSpec& spec, QWidget* trailing, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(id);
    // Copied out of spec because the style callback may run after this call, when the caller's
    // spec is gone.
    const BadgeTone tone = spec.tone;
    // The leading dot in .QFrame matches that exact class only. QLabel derives from QFrame, so
    // without the dot each label inside would get the box's border and background too.
    bind_theme_style(box, [tone] {
        const ToneColors c = theme_tone_colors(tone);
        return QStringLiteral(
                   ".QFrame { background: %1; border: 1px solid %2; border-radius: 8px; }"
                   "QLabel { color: %3; background: transparent; border: none; }")
            .arg(c.background.css(), c.border.css(), c.text.css());
    });
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    if (spec.icon) {
        auto* icon = new QLabel(spec.icon_glyph, box);
        icon->setObjectName(QStringLiteral("callout-icon"));
        icon->setFixedWidth(16);
        icon->setStyleSheet(QStringLiteral("font-size: 13px;"));
        row->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* body = new QWidget(box);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(3);
    auto add = [&](const QString& text, const char* name, int weight) {
        auto* l = new QLabel(text, body);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        // Sets only size and weight, so the text colour still comes from the box's own sheet and
        // follows its tone.
        l->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: %1;").arg(weight));
        col->addWidget(l);
    };
    if (!spec.title.isEmpty()) add(spec.title, "callout-title", 600);
    if (!spec.text.isEmpty()) add(spec.text, "callout-text", spec.text_weight);
    for (const QString& item : spec.items) add(item, "callout-item", 400);
    row->addWidget(body, 1);
    if (trailing) {
        // The box takes over the widget, so the caller must not delete it separately.
        trailing->setParent(box);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return box;
}

// ---------------------------------------------------------------------------
// Sales-order dialog pieces

QWidget* build_so_dialog_panel(const QString& warning_text, QWidget* parent) {
    CalloutSpec spec;
    spec.tone = BadgeTone::Danger;
    spec.icon = true;
    spec.text = warning_text;
    spec.text_weight = 500;
    return make_callout(QStringLiteral("so-credit-warning"), spec, nullptr, parent);
}

// Gives one of three results: the warning panel, nothing at all when no warning could come up, or
// an invisible panel that reserves the height of the longest one. The caller has to handle the
// null result.
QWidget* build_so_credit_warning_or_room(const QString& warning, const QString& widest, QWidget* parent) {
    if (!warning.isEmpty()) return build_so_dialog_panel(warning, parent);
    if (widest.isEmpty()) return nullptr;
    QWidget* room = build_so_dialog_panel(widest, parent);
    // Renamed so that a search for so-credit-warning does not find the placeholder and take it for
    // a real warning.
    room->setObjectName(QStringLiteral("so-credit-warning-room"));
    keep_room_when_hidden(room);
    // An ordinary hidden widget gives up its space in a layout; keep_room_when_hidden above is
    // what makes this one hold it.
    room->hide();
    return room;
}

// With an empty widest there is no height to reserve: the result is the bare warning panel, or
// null, and the quiet line is not used. Otherwise the result is a room holding either the warning
// or the quiet line.
QWidget* build_so_credit_room_with_quiet_line(const QString& warning, const QString& widest, const QString& quiet,
                                              QWidget* parent) {
    if (widest.isEmpty()) return warning.isEmpty() ? nullptr : build_so_dialog_panel(warning, parent);
    // One cell holds the longest warning, hidden but keeping its height for
    // the width it is given, and over it what is shown now, stretched to
    // that height: a shorter warning or the quiet line moves nothing below.
    auto* room = new QWidget(parent);
    room->setObjectName(QStringLiteral("so-credit-warning-room"));
    auto* cell = new QGridLayout(room);
    cell->setContentsMargins(0, 0, 0, 0);
    QWidget* keeper = build_so_dialog_panel(widest, room);
    // Both panels can be in the room at once, so the hidden one needs a name other than
    // so-credit-warning.
    keeper->setObjectName(QStringLiteral("so-credit-warning-keeper"));
    keep_room_when_hidden(keeper);
    keeper->hide();
    cell->addWidget(keeper, 0, 0);
    QWidget* shown = nullptr;
    if (!warning.isEmpty()) {
        shown = build_so_dialog_panel(warning, room);
    } else {
        CalloutSpec spec;
        spec.tone = BadgeTone::Neutral;
        spec.text = quiet;
        spec.text_weight = 400;
        shown = make_callout(QStringLiteral("so-credit-quiet"), spec, nullptr, room);
    }
    // Added to the same cell as the keeper: the grid makes the cell as tall as the taller of the
    // two.
    cell->addWidget(shown, 0, 0);
    return room;
}

// Differs from the standalone variant only in the id prefix: 30 percent is so-conv-dep-pct-30 here
// and sso-dep-pct-30 there.
std::vector<QPushButton*> render_convert_so_deposit_chips(std::span<const std::int64_t> percents,
                                                          std::int64_t order_total, bool busy,
                                                          std::function<void(std::int64_t)> on_amount,
                                                          QWidget* parent) {
    return deposit_chips("so-conv-dep-pct", percents, order_total, busy, std::move(on_amount), parent);
}

std::vector<QPushButton*> render_standalone_so_deposit_chips(std::span<const std::int64_t> percents,
                                                             std::int64_t order_total, bool busy,
                                                             std::function<void(std::int64_t)> on_amount,
                                                             QWidget* parent) {
    return deposit_chips("sso-dep-pct", percents, order_total, busy, std::move(on_amount), parent);
}

QString deposit_input_text(std::int64_t amount) { return QString::fromStdString(format_thousands_dot(amount)); }

// The chip equal to current_rate starts selected; if no rate matches, none does. The handler does
// not reset the checked state, so the caller brings the group in line after a click. A click on
// the current rate reports it again, so on_rate must accept a rate already in force.
std::vector<QPushButton*> render_standalone_so_vat_input(std::span<const std::int32_t> rates,
                                                         std::int32_t current_rate, bool disabled,
                                                         std::function<void(std::int32_t)> on_rate,
                                                         QWidget* parent) {
    std::vector<QPushButton*> chips;
    auto handler = std::make_shared<std::function<void(std::int32_t)>>(std::move(on_rate));
    for (std::int32_t rate : rates) {
        auto* chip = make_builder_chip(indexed_id("sso-vat", static_cast<std::size_t>(rate)),
                                       QString::fromStdString(fmt::format("{}%", rate)), rate == current_rate,
                                       disabled, parent);
        QObject::connect(chip, &QPushButton::clicked, chip, [handler, rate] {
            if (*handler) (*handler)(rate);
        });
        chips.push_back(chip);
    }
    return chips;
}

// Chips are named by position, since the preset texts are free wording.
std::vector<QPushButton*> render_lost_reason_preset_chips(std::span<const std::string> presets, bool saving,
                                                          std::function<void(const QString&)> set_reason,
                                                          QWidget* parent) {
    std::vector<QPushButton*> chips;
    auto handler = std::make_shared<std::function<void(const QString&)>>(std::move(set_reason));
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const QString text = QString::fromStdString(presets[i]);
        auto* chip = make_builder_chip(indexed_id("lost-preset", i), text, false, saving, parent);
        // The handler keeps its own copy of the text, so presets may go after the call. It also
        // passes on the preset itself, not the chip's label, which was converted for display.
        QObject::connect(chip, &QPushButton::clicked, chip, [chip, handler, text] {
            chip->setChecked(false);
            if (*handler) (*handler)(text);
        });
        chips.push_back(chip);
    }
    return chips;
}

// ---------------------------------------------------------------------------
// The columns dialog's row editor

void set_quote_column_visible_in_export(QuotesView& view, std::size_t index, bool visible) {
    change_columns(view, [&](std::vector<ColumnDef>& columns) {
        // A value equal to the present one counts as no change, so setting it again leaves the
        // quotation undirtied.
        if (index >= columns.size() || columns[index].visible_in_export == visible) return false;
        columns[index].visible_in_export = visible;
        return true;
    });
}

// The first column and an index past the end are refused. With columns A, B, C, index 2 gives A,
// C, B.
void move_quote_column_up(QuotesView& view, std::size_t index) {
    change_columns(view, [&](std::vector<ColumnDef>& columns) {
        if (index == 0 || index >= columns.size()) return false;
        std::swap(columns[index - 1], columns[index]);
        return true;
    });
}

void move_quote_column_down(QuotesView& view, std::size_t index) {
    change_columns(view, [&](std::vector<ColumnDef>& columns) {
        // Adding 1 to the index, instead of taking 1 from the size, keeps the test right for an
        // empty list, where the unsigned size would wrap around. It covers the last column and an
        // index past the end alike.
        if (index + 1 >= columns.size()) return false;
        std::swap(columns[index], columns[index + 1]);
        return true;
    });
}

// Later columns move down by one, so an index taken before the removal now names another column or
// none.
void remove_quote_column(QuotesView& view, std::size_t index) {
    change_columns(view, [&](std::vector<ColumnDef>& columns) {
        if (index >= columns.size()) return false;
        columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    });
}

// Builds the editor row for one column as a snapshot: the label, check state and enabled arrows
// belong to the order at this moment, and the handlers keep the index. After a move or removal the
// rows have to be rebuilt, which changed gives the caller the chance to do. An index past the end
// yields null.
QWidget* render_column_editor_row(QuotesView& view, std::size_t index, std::function<void()> changed,
                                  QWidget* parent) {
    const auto& columns = view.builder().quote().column_config;
    if (index >= columns.size()) return nullptr;
    const ColumnDef& column = columns[index];
    const std::size_t count = columns.size();

    auto* row = new QWidget(parent);
    row->setObjectName(indexed_id("q-col-row", index));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 2, 0, 2);
    l->setSpacing(8);
    l->addWidget(builder_label(qstr(column.label), TextTone::Foreground, 13, 500, row), 1);

    QPointer<QuotesView> guard(&view);
    // Shared by the four handlers of the row. It runs after each attempted change, even one that
    // was refused, but not once the view is gone.
    auto notify = std::make_shared<std::function<void()>>(std::move(changed));
    auto after = [notify] {
        if (*notify) (*notify)();
    };

    auto* visible = new QCheckBox(QStringLiteral("Xuất file"), row);
    visible->setObjectName(indexed_id("q-col-vis", index));
    // Set before the signal is connected, so the initial state does not count as a change by the
    // user.
    visible->setChecked(column.visible_in_export);
    QObject::connect(visible, &QCheckBox::toggled, row, [guard, index, after](bool on) {
        if (!guard) return;
        set_quote_column_visible_in_export(*guard, index, on);
        after();
    });
    l->addWidget(visible);

    auto* up = make_builder_button(indexed_id("q-col-up", index), QStringLiteral("↑"), "outline", "xs", row);
    // The first column cannot go up, nor the last one down; the move functions check the same
    // limits again against the list as it is at the click.
    up->setEnabled(index > 0);
    QObject::connect(up, &QPushButton::clicked, row, [guard, index, after] {
        if (!guard) return;
        move_quote_column_up(*guard, index);
        after();
    });
    l->addWidget(up);

    auto* down =
        make_builder_button(indexed_id("q-col-dn", index), QStringLiteral("↓"), "outline", "xs", row);
    down->setEnabled(index + 1 < count);
    QObject::connect(down, &QPushButton::clicked, row, [guard, index, after] {
        if (!guard) return;
        move_quote_column_down(*guard, index);
        after();
    });
    l->addWidget(down);

    auto* remove =
        make_builder_button(indexed_id("q-col-del", index), QStringLiteral("Xóa"), "danger", "xs", row);
    QObject::connect(remove, &QPushButton::clicked, row, [guard, index, after] {
        if (!guard) return;
        remove_quote_column(*guard, index);
        after();
    });
    l->addWidget(remove);
    return row;
}

}  // namespace zarem::ui::quote_builder
