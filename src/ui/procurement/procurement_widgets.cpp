/*
 * Builds the small input pieces of purchasing forms: labels, line inputs, notices and rows of
 * chips that pick a value with one click. The chip builders return their buttons as a plain list,
 * named from the prefix in the chip's spec, and chip_row moves such a list into one wrapping row.
 * The two fill functions empty a slot and rebuild it from the values they are given. A chip's
 * selected look is fixed when it is built, so a changed choice shows only once the chips are built
 * again.
 */
#include "ui/procurement/procurement_widgets.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSizePolicy>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "ui/common/flow_layout.h"
#include "ui/common/theme.h"
#include "ui/common/wrapped_label.h"
#include "ui/common/widget_text.h"
#include "ui/procurement/logic/procurement_helpers.h"
#include "ui/procurement/logic/supplier_rules.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/bank_qr.h"
#include "utils/text.h"

namespace zarem::ui::procurement {
namespace {

// The number follows the prefix after a dash: "x" and 12 give "x-12". The view's size is passed
// along because a string_view need not end in a null character.
QString chip_id(std::string_view prefix, std::int64_t number) {
    return QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size())) + QLatin1Char('-') +
           QString::number(number);
}

// A button reads "&" in its text as a shortcut marker, hence the pass through
// literal_mnemonic_text. The chip isn't checkable, so a click runs its handler without toggling
// its look.
QPushButton* chip_button(const QString& label, const QString& id, bool selected, QWidget* parent) {
    auto* b = new QPushButton(literal_mnemonic_text(label), parent);
    b->setObjectName(id);
    b->setCheckable(false);
    b->setProperty("selected", selected);
    set_button_style(b, selected ? "primary" : "outline", "xs");
    return b;
}

}  // namespace

// The colours are written into the style sheet at the time of the call, so a notice built earlier
// keeps the old ones after a theme change.
QWidget* render_procurement_notice(const QString& text, QWidget* parent) {
    const ToneColors tone = theme_tone_colors(BadgeTone::Warning);
    auto* box = new WrappedLabel(text, parent);
    box->setObjectName(QStringLiteral("proc-notice"));
    box->setTextFormat(Qt::PlainText);
    box->setMaximumWidth(500);
    // Callers give the box their own name: the look must not hang on this one.
    box->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3;"
                                      " border-radius: 8px; padding: 8px 10px; }")
                           .arg(tone.background.css(), tone.border.css(), tone.text.css()));
    return box;
}

// A null `id` leaves the object name unset. Plain text format makes names or notes containing
// markup appear as typed.
QLabel* text_label(const QString& text, const char* id, QWidget* parent, const QString& css) {
    auto* l = new QLabel(text, parent);
    if (id) l->setObjectName(QString::fromLatin1(id));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!css.isEmpty()) l->setStyleSheet(css);
    return l;
}

QLineEdit* line_input(const std::string& value, const char* placeholder, const QString& id, QWidget* parent) {
    auto* e = new QLineEdit(QString::fromStdString(value), parent);
    e->setPlaceholderText(QString::fromUtf8(placeholder));
    e->setObjectName(id);
    return e;
}

QLineEdit* line_input(const std::string& value, const char* placeholder, const char* id, QWidget* parent) {
    return line_input(value, placeholder, QString::fromLatin1(id), parent);
}

QString muted_css() { return QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()); }

// Returns the layout, not the widget that hosts it. Having its own host, the slot can be emptied
// and refilled while keeping its place among the neighbours in `parent_layout`.
QVBoxLayout* slot_in(QLayout* parent_layout, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    parent_layout->addWidget(host);
    return l;
}

// setText emits textChanged but not textEdited, so only listeners of the former hear a value put
// in from here.
void set_input_text(QLineEdit* input, const QString& text) {
    if (input) input->setText(text);
}

void clear_input_text(QLineEdit* input) { set_input_text(input, QString()); }

std::vector<QPushButton*> procurement_date_chips(ProcurementChip chip, bool disabled,
                                                 std::function<void(const QString&)> on_pick, QWidget* parent) {
    const ProcurementChipSpec spec = procurement_chip_spec(chip);
    auto chips = quick_date_chips(QString::fromUtf8(spec.prefix.data(), static_cast<qsizetype>(spec.prefix.size())),
                                  std::move(on_pick), parent);
    for (QPushButton* b : chips) b->setEnabled(!disabled);
    return chips;
}

// `line_key` counts only for a per-line spec; otherwise the rate itself is the number, so a rate
// of 8 gives a name ending in "-8". An empty `selected_rate` leaves every chip unselected.
std::vector<QPushButton*> procurement_vat_chips(ProcurementChip chip, std::optional<int> selected_rate,
                                                std::int64_t line_key, std::function<void(int)> on_pick,
                                                QWidget* parent) {
    const ProcurementChipSpec spec = procurement_chip_spec(chip);
    // The buttons share one callback object, so state it keeps is common to them; it is freed with
    // the last holder.
    auto shared = std::make_shared<std::function<void(int)>>(std::move(on_pick));
    std::vector<QPushButton*> chips;
    for (int rate : kVatRateOptions) {
        const std::int64_t number = spec.per_line ? line_chip_number(line_key, rate) : rate;
        auto* b = chip_button(QString::fromStdString(vat_chip_label(rate)), chip_id(spec.prefix, number),
                              selected_rate && *selected_rate == rate, parent);
        QObject::connect(b, &QPushButton::clicked, b, [shared, rate] {
            if (*shared) (*shared)(rate);
        });
        chips.push_back(b);
    }
    return chips;
}

// Unlike the VAT chips these never look selected: a click reports the markup, and the row keeps no
// trace of it.
std::vector<QPushButton*> procurement_markup_chips(ProcurementChip chip, bool disabled, std::int64_t line_key,
                                                   std::function<void(int)> on_pick, QWidget* parent) {
    const ProcurementChipSpec spec = procurement_chip_spec(chip);
    auto shared = std::make_shared<std::function<void(int)>>(std::move(on_pick));
    std::vector<QPushButton*> chips;
    for (int markup : kMarkupOptions) {
        const std::int64_t number = spec.per_line ? line_chip_number(line_key, markup) : markup;
        auto* b = chip_button(QString::fromStdString(markup_chip_label(markup)), chip_id(spec.prefix, number), false,
                              parent);
        b->setEnabled(!disabled);
        QObject::connect(b, &QPushButton::clicked, b, [shared, markup] {
            if (*shared) (*shared)(markup);
        });
        chips.push_back(b);
    }
    return chips;
}

std::vector<QPushButton*> procurement_supplier_chips(ProcurementChip chip, const std::vector<Supplier>& suppliers,
                                                     std::optional<std::int64_t> chosen_id,
                                                     std::function<void(const Supplier&)> on_pick,
                                                     QWidget* parent) {
    const ProcurementChipSpec spec = procurement_chip_spec(chip);
    auto shared = std::make_shared<std::function<void(const Supplier&)>>(std::move(on_pick));
    std::vector<QPushButton*> chips;
    for (const Supplier& s : suppliers) {
        const bool selected = chosen_id && *chosen_id == s.id;
        auto* b = chip_button(QString::fromStdString(supplier_display_name(s)),
                              chip_id(spec.prefix, supplier_chip_number(s.id)), selected, parent);
        // The supplier is captured by value because the list may be gone by the time of the click:
        // fill_supplier_chip_slot passes a local one. The click therefore reports the record as it
        // was when the chip was built.
        QObject::connect(b, &QPushButton::clicked, b, [shared, s] {
            if (*shared) (*shared)(s);
        });
        chips.push_back(b);
    }
    return chips;
}

// Instead of calling back, a click writes the bank's BIN into `bin_input`. The QPointer turns null
// when that input is destroyed, so chips that outlive it do nothing.
std::vector<QPushButton*> procurement_bank_chips(ProcurementChip chip, QLineEdit* bin_input, QWidget* parent) {
    const ProcurementChipSpec spec = procurement_chip_spec(chip);
    const std::string current = bin_input ? bin_input->text().toStdString() : std::string();
    QPointer<QLineEdit> target(bin_input);
    std::vector<QPushButton*> chips;
    std::int64_t position = 0;
    for (const VietQrBank& bank : bank_preset_options()) {
        // The name carries the bank's position, starting at 0, so the third preset ends in "-2"
        // and reordering the presets renames the chips.
        auto* b = chip_button(QString::fromUtf8(bank.short_name.data(), static_cast<qsizetype>(bank.short_name.size())),
                              chip_id(spec.prefix, position++), bank_chip_selected(current, bank), parent);
        const QString bin = QString::fromUtf8(bank.bin.data(), static_cast<qsizetype>(bank.bin.size()));
        QObject::connect(b, &QPushButton::clicked, b, [target, bin] {
            if (target) set_input_text(target.data(), bin);
        });
        chips.push_back(b);
    }
    return chips;
}

void fill_bank_chip_slot(QVBoxLayout* slot, ProcurementChip chip, QLineEdit* bin_input, QLabel* recognised) {
    clear_slot(slot);
    show_in_slot(slot, chip_row(procurement_bank_chips(chip, bin_input)));
    if (!recognised) return;
    // Its line stays while no bank is recognised: picking a bank once
    // inserted it and pushed the holder's field from under the next click.
    recognised->setWordWrap(false);
    recognised->ensurePolished();
    recognised->setText(QStringLiteral("X"));
    recognised->setMinimumHeight(recognised->sizeHint().height());
    // Nor does a bank's long name widen the form when one is picked: the
    // line takes the width it is given, the whole name in its tooltip.
    recognised->setSizePolicy(QSizePolicy::Ignored, recognised->sizePolicy().verticalPolicy());
    const std::string bin = bin_input ? trim_text(bin_input->text().toStdString()) : std::string();
    if (auto known = bin.empty() ? std::nullopt : find_vietqr_bank_by_bin(bin))
        recognised->setText(
            QString::fromStdString(fmt::format("Ngân hàng nhận diện: {} — {}", known->short_name, known->full_name)));
    else
        recognised->clear();
    // Read back after both branches, so clearing the line clears the previous bank's tooltip too.
    recognised->setToolTip(recognised->text());
}

// The buttons become children of the new row and are deleted with it; passing the same list again
// would take them out of the first row.
QWidget* chip_row(const std::vector<QPushButton*>& chips, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* l = new FlowLayout(row, 6);
    for (QPushButton* b : chips) {
        b->setParent(row);
        l->addWidget(b);
    }
    return row;
}

// Three calls in one turn of the event loop give one redraw, using the first call's `redraw`.
// `pending` is held by reference and must live as long as `owner`, as a member of it does.
void schedule_redraw(QObject* owner, bool& pending, std::function<void()> redraw) {
    if (pending) return;
    pending = true;
    // The timer dies with `owner`, and `pending` with it.
    QTimer::singleShot(0, owner, [&pending, redraw = std::move(redraw)] {
        // Lowered before the redraw, so a change made during it can schedule another.
        pending = false;
        redraw();
    });
}

// Returns how many suppliers match, not how many chips are shown; a null slot gives 0, as does a
// search without matches. A chosen supplier beyond the limit gets no chip.
std::size_t fill_supplier_chip_slot(QVBoxLayout* slot, ProcurementChip chip, const std::vector<Supplier>& suppliers,
                                    std::string_view query, std::optional<std::int64_t> chosen_id,
                                    std::function<void(const Supplier&)> on_pick) {
    if (!slot) return 0;
    clear_slot(slot);
    std::vector<Supplier> shown;
    std::size_t matching = 0, pos = 0;
    // The scan goes on after the limit is reached, because the note and the return value need the
    // full count. With five matches over the limit, `matching` ends five above `shown.size()`.
    while (auto s = next_supplier_matching_search(suppliers, pos, query)) {
        ++matching;
        if (shown.size() < kSupplierChipLimit) shown.push_back(std::move(*s));
    }
    show_in_slot(slot, chip_row(procurement_supplier_chips(chip, shown, chosen_id, std::move(on_pick))));
    if (QWidget* note = list_truncation_note(shown.size(), matching, QStringLiteral("NCC"))) show_in_slot(slot, note);
    keep_slot_tallest(slot);
    return matching;
}

}  // namespace zarem::ui::procurement
