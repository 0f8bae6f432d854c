#pragma once
// The shared building blocks of every dialog, form and list: labelled fields
// with a red required star, headers, the scrolling dialog body that follows
// the window's height, footers whose closing button closes the dialog,
// section headings, tone badges, the row menu button, notices, the amount
// preview, the flow step bar, contact cards, date chips and the pager bar.
//
// Each block is a function that returns a new widget (the caller owns it or
// passes a parent); none keeps state beyond what Qt needs. Colours come from
// the active theme and the tone palette and follow a theme switch.
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "models/codes.h"
#include "models/json_columns.h"
#include "ui/voucher_form/tones.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

class QLabel;

namespace zarem::ui {

// Keeps `widget`'s room in its layout while it is hidden: an error, a
// preview or a note that comes and goes while the user types then moves
// nothing under the pointer.
void keep_room_when_hidden(QWidget* widget);
// The same for a refusal box, which keeps room for two lines from the first
// frame: most refusals wrap once at a form's width, and a box of one line
// pushed every field under it, and the buttons, down under the pointer.
void keep_room_for_two_lines(QLabel* notice);
// The same band kept for `lines` lines: one where the form has no room to
// spare between the field at fault and its refusal.
void keep_room_for_lines(QLabel* notice, int lines);
// The dynamic property keep_room_for_two_lines sets on the label it keeps.
inline constexpr const char* kKeptBandProperty = "zarem_kept_band";
// The lines a kept band draws when its text needs more room than it has, the
// last one cut with "…" (the whole text then is in its tooltip and accessible
// name); empty while the text fits and the label draws it whole.
std::vector<QString> kept_band_shown_lines(const QLabel& band);
// Keeps `widget` at least as tall as `need` says for the width it is given,
// asked again whenever that width changes: a header whose chips echo what
// is typed takes from the first frame the height its widest figures ask,
// so the chips going on to a second line as a total grows move nothing.
void reserve_height_for_width(QWidget* widget, std::function<int(int)> need);
// A title header whose meta chips are updated in place as the user types:
// each chip as wide as `widest` (in their order) from the first frame, so
// a figure that grows never moves the chips under the title.
void reserve_title_header_room(QWidget* header, const std::vector<QString>& widest);

// Applies `make_css()` to `widget` now and again whenever the theme changes.
void bind_theme_style(QWidget* widget, std::function<QString()> make_css);

// Input subscriptions: a list's search box sends its list back to the first
// page. `on_edit` runs on every change of the text; with `also_enter_and_focus`
// also on Enter and when the box gains focus (never when it loses it). The
// subscription lives as long as the input.
void subscribe_list_input(QLineEdit* input, std::function<void()> on_edit, bool also_enter_and_focus = false);

// ---------------------------------------------------------------------------
// Labelled fields (a column: caption above the field, 4 px apart)

QWidget* labeled_input_block(const QString& caption, QLineEdit* input, QWidget* parent = nullptr);
QWidget* labeled_textarea_block(const QString& caption, QPlainTextEdit* input,
                                QWidget* parent = nullptr);
// The caption goes through split_required_caption: a trailing "*" makes the
// field required; a required field shows a red "*" after its caption.
QWidget* required_label_field(const QString& caption, bool required, QWidget* field,
                              QWidget* parent = nullptr);
QWidget* required_label_input_field(const QString& caption, bool required, QLineEdit* input,
                                    QWidget* parent = nullptr);
QWidget* required_label_textarea_field(const QString& caption, bool required, QPlainTextEdit* input,
                                       QWidget* parent = nullptr);

// ---------------------------------------------------------------------------
// Headers and body

// Title (20 px bold, one line) with an optional subtitle, and a trailing part.
QWidget* panel_title_header(const QString& title, const QString& subtitle, QWidget* trailing,
                            QWidget* parent = nullptr);

// The dialog body: scrolls vertically and asks for at most
// min(520, max(260, h − 240)) pixels for the window height h, recomputed on
// every resize of the window; it fills the room its dialog gives it.
// Object name "dialog-scroll-body" in every dialog.
inline constexpr const char* kDialogScrollBodyId = "dialog-scroll-body";
QScrollArea* dialog_scroll_body(QWidget* window, QWidget* content, QWidget* parent = nullptr);
// The most such a body asks for now (any other scroll area: its maximum
// height). A dialog that sets its body's least height to what its content
// needs bounds it by this, else a long body pushes the buttons off.
int dialog_scroll_body_height_cap(const QScrollArea& body);

// A list of repeating rows (extra contacts, the lines of a request) kept at
// `height` px: a row added or taken away scrolls inside it, so nothing under
// it moves. Its scroll bar's room is kept while the bar is hidden, so rows
// keep their width when it shows. `rows` is its content (a column of rows).
QScrollArea* fixed_rows_area(QWidget* rows, int height, QWidget* parent = nullptr);
// Scrolls `area` just enough to show `row` whole once its layout has placed
// it; rows already in view stay where they are.
void reveal_row_in_area(QScrollArea* area, QWidget* row);

// Section header inside a form: caption left (11 px, semibold, muted), the
// trailing element right, a bottom border.
QWidget* titled_section_card(const QString& caption, QWidget* trailing, QWidget* parent = nullptr);
QWidget* titled_section_card_button_body(const QString& caption, QPushButton* button,
                                         QWidget* parent = nullptr);
QWidget* titled_section_card_static(const char* caption, QWidget* trailing,
                                    QWidget* parent = nullptr);

// ---------------------------------------------------------------------------
// Dialog footers: the closing button (outline) closes the dialog it sits in.

QWidget* dialog_footer_with_close_button(const QString& button_id, QWidget* element,
                                         QWidget* parent = nullptr);
QWidget* dialog_footer_close_only(const QString& button_id, QWidget* parent = nullptr);
QWidget* dialog_footer_with_dismiss_button(const QString& button_id, const QString& label,
                                           bool disabled, QWidget* primary, QWidget* parent = nullptr);
QWidget* dialog_footer_with_cancel_button(const QString& button_id, const QString& label,
                                          QWidget* primary, QWidget* parent = nullptr);
QWidget* dialog_footer_with_note_and_buttons(QWidget* note, const QString& button_id,
                                             const QString& label, QWidget* primary,
                                             QWidget* parent = nullptr);

// ---------------------------------------------------------------------------
// Badges

// A badge in the given colours, with or without the 6 px status dot.
QWidget* colored_badge(const QString& text, const ToneColors& colors, bool with_dot,
                       QWidget* parent = nullptr);
QWidget* tone_dot_badge(const QString& text, BadgeTone tone, QWidget* parent = nullptr);
QWidget* tone_dot_badge_static(const char* text, BadgeTone tone, QWidget* parent = nullptr);
QWidget* tone_badge(const QString& text, BadgeTone tone, QWidget* parent = nullptr);
QWidget* tone_badge_static(const char* text, BadgeTone tone, QWidget* parent = nullptr);
QWidget* danger_badge_static(const char* text, QWidget* parent = nullptr);

// ---------------------------------------------------------------------------
// Row menu

struct MenuEntry {
    enum class Kind : std::uint8_t { Action, Separator };
    Kind kind = Kind::Action;
    QString label;
    QString icon;              // a glyph drawn before the label; empty for none
    // A destructive entry ("Xóa vật tư", "Hủy PO"): its menu item carries the
    // mark as its "destructive" property. It is not drawn apart: a style
    // sheet cannot reach a QAction, and no menu of ours draws one in another
    // colour or with an icon of its own.
    bool destructive = false;
    bool disabled = false;
    std::function<void()> on_click;

    static MenuEntry action(QString label, std::function<void()> on_click, QString icon = {},
                            bool destructive = false) {
        MenuEntry e;
        e.label = std::move(label);
        e.on_click = std::move(on_click);
        e.icon = std::move(icon);
        e.destructive = destructive;
        return e;
    }
    static MenuEntry separator() {
        MenuEntry e;
        e.kind = Kind::Separator;
        return e;
    }
};

// An extra-small outline "…" button (tooltip "Thêm thao tác") opening the
// entries as a drop-down menu; nullptr when the list holds no action.
QToolButton* more_actions_menu_button(const QString& button_id, std::vector<MenuEntry> entries,
                                      QWidget* parent = nullptr);

// ---------------------------------------------------------------------------
// Form widgets

struct HeaderMetaChip {
    QString label;  // "{label}:" shown when not blank
    QString value;  // "—" when blank
};
// The title header opening nearly every dialog: an optional code pill ("KH"),
// title and subtitle, and meta chips on the right.
QWidget* dialog_title_header(const QString& code_badge, const QString& title, const QString& subtitle,
                             const std::vector<HeaderMetaChip>& meta, QWidget* parent = nullptr);
QWidget* form_section_heading(const QString& heading, QWidget* parent = nullptr);
QWidget* danger_notice_box(const QString& message, QWidget* parent = nullptr);
// "= 1.234.000 đ" under a money input, following its text; its room is
// kept while a caller hides it.
QWidget* amount_preview_hint(QLineEdit* money_input, QWidget* parent = nullptr);
// nullptr when every row is shown.
QWidget* list_truncation_note(std::size_t shown, std::size_t total, const QString& noun,
                              QWidget* parent = nullptr);

enum class FlowStepState : std::uint8_t { Done = 0, Current = 1, Pending = 2, Attention = 3, Skipped = 4 };
struct FlowStep {
    FlowStepState state = FlowStepState::Pending;
    QString hint;
    QString id;     // element id, e.g. "so-step-po"
    QString label;
    std::function<void()> on_click;  // empty: the step is not clickable
};
QWidget* document_flow_stepper(const std::vector<FlowStep>& steps, QWidget* parent = nullptr);

struct CardColors {
    Hsla background;
    Hsla border;
    Hsla text;
    Hsla muted;
};
// One card per contact: name (or "(Chưa ghi tên)") and role title, then
// "SĐT: …  ·  Email: …" when there is something to show.
std::vector<QWidget*> party_list_rows(const std::vector<CustomerContact>& contacts,
                                      const CardColors& colors, QWidget* parent = nullptr);

struct DateOption {
    QString label;
    QString value;
    QString key;  // short text: the button's id is "{prefix}-date-{key}"
};
QPushButton* option_chip_button(const DateOption& option, const QString& id_prefix,
                                const char* variant, std::function<void(const QString&)> on_pick,
                                QWidget* parent = nullptr);

// The quick dates offered beside every date input of the dialogs: "Hôm nay",
// "+7n", "+15n", "+30n" (keys 0d, 7d, 15d, 30d). Each chip is named
// "{id_prefix}-date-{key}" and hands `on_pick` today plus its days as
// DD/MM/YYYY, today read from the installed clock at the click.
std::vector<QPushButton*> quick_date_chips(const QString& id_prefix, std::function<void(const QString&)> on_pick,
                                           QWidget* parent = nullptr);

// The page buttons of a paged list ("‹", pages and gaps from
// pager_page_items, "›"); `on_page` gets the zero-based page chosen.
// Buttons are named "{id_prefix}-page-{n}" (n one-based), "{id_prefix}-prev"
// and "{id_prefix}-next".
QWidget* pager_bar(const QString& id_prefix, std::size_t current, std::size_t page_count,
                   std::function<void(std::size_t)> on_page, QWidget* parent = nullptr);

}  // namespace zarem::ui
