// The purchase-order change dialogs: header, lines, close short or cancel,
// and the stock-replenishment order. Each keeps its state beside the dialog;
// the parts that a click or a key stroke changes are redrawn in their own
// slot, the old content going with deleteLater so that the button being
// clicked outlives its own handler, and the input being typed in is never
// redrawn.
#include <QDialog>
#include "ui/common/widget_text.h"
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "db/b2b_ops/purchase_order_changes.h"
#include "ui/common/background_task.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/procurement/logic/po_change_rules.h"
#include "ui/procurement/po_changes.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/retire.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

// Passes the length along, because a string_view need not end in a zero byte.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// A null input reads as empty text. The states hold their inputs through QPointer, which turns
// null once Qt has deleted the widget, so a late call does not touch a deleted input.
std::string text_of(const QLineEdit* e) { return e ? e->text().toStdString() : std::string(); }
QString money(std::int64_t v) { return qs(format_thousands_dot(v)) + QStringLiteral(" đ"); }
std::string sku_or_dash(std::string_view sku) {
    std::string t = trim_text(sku);
    return t.empty() ? std::string("—") : t;
}

QLabel* plain_label(const QString& text, QWidget* parent, const QString& id = {}) {
    auto* l = new QLabel(text, parent);
    // Names, codes and notes come from users and records. As plain text, a name holding "<b>" is
    // shown letter by letter; QLabel's automatic mode could take it for markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!id.isEmpty()) l->setObjectName(id);
    return l;
}

QLabel* muted_label(const QString& text, QWidget* parent, const QString& id = {}) {
    QLabel* l = plain_label(text, parent, id);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
    return l;
}

// The id is ASCII and serves findChild lookups; the placeholder is Vietnamese and has to be
// decoded as UTF-8.
QLineEdit* make_input(const char* id, const char* placeholder, QWidget* parent, const QString& text = {}) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(id));
    e->setPlaceholderText(QString::fromUtf8(placeholder));
    return e;
}

// A place in the dialog whose content is replaced as a whole.
QWidget* make_slot(QWidget* parent, const char* id) {
    // The layout set here is the one fill_slot adds to, so a widget used as a slot must come from
    // this function. The slot itself stays for the dialog's life; its content comes and goes.
    auto* slot = new QWidget(parent);
    slot->setObjectName(QString::fromLatin1(id));
    auto* l = new QVBoxLayout(slot);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    return slot;
}

// Empties the slot and puts `content` in, taking ownership through the parent. Old content is
// hidden at once but stays a child until the event loop deletes it, so a search by object name can
// still find it; callers that search test visibility for that reason. A null slot is skipped
// silently, and its `content` is then not taken over. A null `content` just empties the slot.
void fill_slot(QWidget* slot, QWidget* content) {
    if (!slot) return;
    // Direct children are enough: what lies deeper is hidden and deleted along with them.
    for (QWidget* old : slot->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Comes before hide(), because Qt hands the focus on to some other widget when the focused
        // one is hidden.
        release_focus_within(old, slot);
        old->hide();
        old->deleteLater();
    }
    if (content) {
        content->setParent(slot);
        slot->layout()->addWidget(content);
        // setParent() leaves a widget hidden, so it has to be shown explicitly.
        content->show();
    }
}

// A refusal just drawn in `slot`, where the user looks: scrolled into view
// (the user may be at the last lines), the input at fault focused.
void reveal_refusal(QWidget* slot, QWidget* field) {
    if (!slot) return;
    // The boxes of earlier refusals wait for their deletion hidden in the
    // same slot: the one just drawn is the box that shows.
    QWidget* shown = nullptr;
    // isVisibleTo asks whether the box would show if the slot did, so the answer does not depend
    // on the dialog being on screen yet.
    for (QWidget* e : slot->findChildren<QWidget*>(QStringLiteral("po-change-error")))
        if (e->isVisibleTo(slot)) shown = e;
    if (shown) reveal_dialog_error(shown, field);
}

// Builds the error and notice boxes as one widget without a parent. The caller must hand it to
// fill_slot, which gives it an owner.
QWidget* message_boxes(const std::optional<std::string>& error, const std::optional<std::string>& notice) {
    auto* box = new QWidget();
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    // Without an error a blank box keeps its room: the form does not move
    // under the pointer when a refusal shows or goes.
    QWidget* e = danger_notice_box(error ? qs(*error) : QStringLiteral(" "), box);
    keep_room_for_two_lines(qobject_cast<QLabel*>(e));
    l->addWidget(e);
    // Only a box with a real error gets this name. The blank one stays unnamed and hidden, so
    // reveal_refusal cannot pick it.
    if (error)
        e->setObjectName(QStringLiteral("po-change-error"));
    else
        e->hide();
    if (notice) {
        QWidget* n = render_procurement_notice(qs(*notice), box);
        n->setObjectName(QStringLiteral("po-change-notice"));
        l->addWidget(n);
    }
    return box;
}

// A scrolling area of a fixed height around `content`.
QScrollArea* fixed_scroll(QWidget* content, int height, QWidget* parent) {
    // The scroll area takes ownership of `content`, and the resizable setting makes the content
    // follow the area's width, so only the height is bounded.
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    // Long supplier names wrap a row of chips: the list ends below a whole row.
    end_on_whole_rows(*area, height);
    return area;
}

// A supplier pick redraws the chip list: the new list opens where the old
// one was scrolled to and the chip picked keeps the focus, so the chip
// stays under the pointer and the form around it does not scroll to
// whatever input the focus would fall to.
struct ChipListPlace {
    // The default values, scrolled to 0 and no chip name, stand for a list drawn for the first
    // time.
    int scrolled = 0;
    QString focused_chip;
};
// Has to be called before fill_slot replaces the list, while the slot still holds the list the
// user scrolled and the chip that was clicked. put_chip_list_back applies the result to the new
// list afterwards.
ChipListPlace chip_list_place(QWidget* slot) {
    ChipListPlace out;
    if (!slot) return out;
    if (auto* area = slot->findChild<QScrollArea*>()) out.scrolled = area->verticalScrollBar()->value();
    // Asks the window for its focus widget, which Qt keeps even while the window is inactive. Only
    // a button inside the slot counts: when the user types in the search box, which lies outside
    // the slot, no chip name is kept and the focus stays in the box.
    if (QWidget* focused = slot->window() ? slot->window()->focusWidget() : nullptr;
        focused && slot->isAncestorOf(focused) && qobject_cast<QPushButton*>(focused))
        out.focused_chip = focused->objectName();
    return out;
}
void put_chip_list_back(QScrollArea* list, const ChipListPlace& place) {
    // The list is held weakly because `put` also runs later from the event loop, and a further
    // redraw may have replaced this list by then.
    QPointer<QScrollArea> area(list);
    const auto put = [area, place] {
        if (!area) return;
        area->verticalScrollBar()->setValue(place.scrolled);
        // Chips are found again by object name, since the button that had the focus belongs to the
        // old list. If the search no longer shows that chip, nothing is found and the focus is
        // left alone.
        if (place.focused_chip.isEmpty()) return;
        if (auto* chip = area->findChild<QPushButton*>(place.focused_chip); chip && !chip->hasFocus())
            chip->setFocus(Qt::OtherFocusReason);
    };
    // Runs once now, so that the focus does not rest elsewhere in between, and once more from the
    // queue for the scroll position.
    put();
    // Its range holds the value only once the new list is laid out.
    QMetaObject::invokeMethod(list, put, Qt::QueuedConnection);
}

QWidget* wrap_chips(const std::vector<QPushButton*>& chips, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    // Rows of four keep the chips readable in the dialog's width.
    for (std::size_t i = 0; i < chips.size(); i += 4) {
        // Ten chips give rows of 0–3, 4–7 and 8–9; the min keeps the last row from reading past
        // the end of the vector.
        std::vector<QPushButton*> row(chips.begin() + static_cast<std::ptrdiff_t>(i),
                                      chips.begin() + static_cast<std::ptrdiff_t>(std::min(i + 4, chips.size())));
        l->addWidget(chip_row(row, host));
    }
    // Takes up the spare height, so a short list keeps its rows at the top instead of spreading
    // them.
    l->addStretch(1);
    return host;
}

// Creates the dialog as a child of the program window, set to delete itself on close. Closing
// therefore turns the state's QPointers null, which is why code running after a save tests them
// first.
QDialog* new_dialog(ProcurementView& view, const char* id, const QString& title, int width) {
    auto* dialog = new QDialog(view.window());
    dialog->setObjectName(QString::fromLatin1(id));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(width);
    return dialog;
}

// The window whose height limits the dialog's body. A dialog without a parent falls back to its
// own.
QWidget* owner_window(QDialog* dialog) {
    return dialog->parentWidget() ? dialog->parentWidget()->window() : dialog;
}

// The dialog's body inside the scrolling body and its footer below. The
// body follows the program window's height.
QVBoxLayout* dialog_frame(QDialog* dialog, QWidget*& body) {
    // `body` is an output: the caller uses it as the parent of its fields and passes it to
    // open_fitted. The returned column lies inside the scrolling part, while `outer` becomes the
    // dialog's own layout, to which the openers later add the footer. The buttons thus stay in
    // view while the form scrolls.
    auto* outer = new QVBoxLayout(dialog);
    body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setSpacing(10);
    outer->addWidget(dialog_scroll_body(owner_window(dialog), body, dialog), 1);
    return col;
}

// Opens the dialog tall enough for its content, up to the scrolling body's
// own limit, so that a long form scrolls instead of being squeezed.
void open_fitted(QDialog* dialog, QWidget* body) {
    if (auto* area = dialog->findChild<QScrollArea*>(QString::fromLatin1(kDialogScrollBodyId))) {
        // Call this after the slots are filled, since the size hint of an empty form is too small.
        // With a limit of 600, a body of 400 asks for 416 and shows whole, while one of 900 gets
        // 600 and scrolls.
        const int limit = dialog_scroll_body_max_height(owner_window(dialog)->height());
        area->setMinimumHeight(std::min(limit, body->sizeHint().height() + 16));
    }
    // open() returns at once and does not wait for the user, so what the handlers need must live
    // in the shared state and not in the opener's local variables.
    dialog->open();
}

QWidget* date_field(const QString& caption, QLineEdit* input, ProcurementChip chip, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(required_label_input_field(caption, false, input, box));
    // The chip handler holds the input weakly and does nothing once the input is gone.
    QPointer<QLineEdit> target(input);
    l->addWidget(chip_row(procurement_date_chips(chip, false,
                                                 [target](const QString& dmy) {
                                                     if (target) set_input_text(target.data(), dmy);
                                                 },
                                                 box),
                          box));
    return box;
}

// Finds both buttons by object name, so the ids passed here must match those the opener set; a
// name that matches nothing is passed over without a sign. A null dialog is accepted, because a
// save can finish after the dialog was closed.
void set_busy(QDialog* dialog, const char* ok_id, const char* cancel_id, bool saving) {
    if (!dialog) return;
    if (auto* ok = dialog->findChild<QPushButton*>(QString::fromLatin1(ok_id))) ok->setEnabled(!saving);
    if (auto* c = dialog->findChild<QPushButton*>(QString::fromLatin1(cancel_id))) c->setEnabled(!saving);
}

// ---------------------------------------------------------------------------
// Header

struct MetaState {
    std::int64_t po_id = 0;
    std::string po_code;
    std::string status;
    // The `current_` pair is the supplier the order has now. `supplier_id` below is the user's
    // pick; it starts equal and changes with a click on a chip.
    std::optional<std::int64_t> current_supplier_id;
    std::string current_supplier_name;
    std::optional<std::int64_t> supplier_id;
    bool supplier_locked = false;
    // A copy taken at opening, so reloading the view's data does not change the list under an open
    // dialog.
    std::vector<Supplier> suppliers;
    std::optional<std::string> error;
    bool saving = false;
    QPointer<QDialog> dialog;
    // `chips_slot` and `search` stay null when the supplier is locked, since the opener then does
    // not create them.
    QPointer<QWidget> header_slot, error_slot, chips_slot;
    QPointer<QLineEdit> search, expected, due;
    QPointer<QPlainTextEdit> note;
};

// Looks the pick up in the copied list and falls back to the name stored on the order, so an order
// whose supplier is no longer in the list still shows a name.
std::string meta_supplier_name(const MetaState& s) {
    if (s.supplier_id)
        for (const Supplier& sup : s.suppliers)
            if (sup.id == *s.supplier_id) return supplier_display_name(sup);
    return s.current_supplier_name;
}

// Redraws the parts that depend on the state: header, error box and, unless the supplier is
// locked, the chip list. The inputs lie outside these slots, so their text and cursor survive.
void render_meta(const std::shared_ptr<MetaState>& s) {
    fill_slot(s->header_slot, dialog_title_header(QStringLiteral("PO"), qs("Chỉnh sửa PO — " + s->po_code),
                                                  qs("NCC: " + meta_supplier_name(*s)),
                                                  {{QStringLiteral("Trạng thái"), qs(po_status_label(s->status))}}));
    fill_slot(s->error_slot, message_boxes(s->error, std::nullopt));
    if (s->supplier_locked || !s->chips_slot) return;
    // Read before the new list is built and put in, while the old one still has its scroll
    // position and focus.
    const ChipListPlace place = chip_list_place(s->chips_slot);
    // The search text is read from its box at each redraw and not kept in the state, so a redraw
    // for any reason uses what the box says now.
    const PoSupplierMatches m = match_po_suppliers(s->suppliers, text_of(s->search));
    auto* box = new QWidget();
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(muted_label(qs(fmt::format("Chọn Nhà cung cấp ({} / {})", format_count(m.matched), format_count(s->suppliers.size()))), box,
                             QStringLiteral("po-edit-sup-heading")));
    // Chips hold the state weakly: its life belongs to the dialog, and a replaced chip waiting for
    // deletion should not prolong it.
    std::weak_ptr<MetaState> weak = s;
    auto chips = procurement_supplier_chips(ProcurementChip::PoEditSupplier, m.shown, s->supplier_id,
                                            [weak](const Supplier& picked) {
                                                // The handler redraws the list its own chip is in.
                                                // That works because fill_slot defers the deletion,
                                                // and because the locked pointer keeps the state
                                                // alive until the handler ends.
                                                if (auto st = weak.lock()) {
                                                    st->supplier_id = picked.id;
                                                    st->error.reset();
                                                    render_meta(st);
                                                }
                                            });
    // A company name wider than the list ends with "…" on its chip and reads
    // whole in the tooltip: the list never scrolls sideways to reach it.
    const int chip_room = std::max(200, (s->dialog ? s->dialog->minimumWidth() : 640) - 120);
    for (std::size_t i = 0; i < chips.size() && i < m.shown.size(); ++i) {
        const QString name = qs(supplier_display_name(m.shown[i]));
        chips[i]->setToolTip(name);
        // At the dialog's minimum width of 640 the chip may take 520 and its text 492; the 28
        // between them are left for the button's own edges.
        const QString shown = chips[i]->fontMetrics().elidedText(name, Qt::ElideRight, chip_room - 28);
        // Only a shortened name replaces the chip's text. Qt reads a single "&" in a button's text
        // as a shortcut mark, which company names can contain, hence the conversion.
        if (shown != name) chips[i]->setText(literal_mnemonic_text(shown));
        chips[i]->setMaximumWidth(chip_room);
    }
    QScrollArea* list = fixed_scroll(wrap_chips(chips, nullptr), 110, box);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->addWidget(list);
    if (QWidget* note = list_truncation_note(m.shown.size(), m.matched, QStringLiteral("NCC"), box)) l->addWidget(note);
    fill_slot(s->chips_slot, box);
    // Has to follow fill_slot: the new list takes the focus properly only once it is part of the
    // dialog.
    put_chip_list_back(list, place);
}

// Checks the dates, then starts the update and returns; the outcome arrives in the second lambda
// below. On a refusal the state is left ready for another attempt, with `saving` still false.
void submit_meta(ProcurementView& view, const std::shared_ptr<MetaState>& s) {
    if (s->saving) return;
    b2b::PoMetaChange change;
    change.po_id = s->po_id;
    // A locked order sends the supplier it already has, whatever `supplier_id` holds. A missing id
    // is sent as 0.
    change.supplier_id = s->supplier_locked ? s->current_supplier_id.value_or(0) : s->supplier_id.value_or(0);
    const auto expected = optional_user_date(text_of(s->expected));
    // A date that does not read stops here, before `saving` is set and before anything is started,
    // so the dialog stays usable.
    if (!expected) {
        s->error = "Ngày dự kiến về kho phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.";
        render_meta(s);
        // Comes after render_meta, because it looks for the error box that call has just drawn.
        reveal_refusal(s->error_slot, s->expected);
        return;
    }
    const auto due = optional_user_date(text_of(s->due));
    if (!due) {
        s->error = "Hạn thanh toán AP phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.";
        render_meta(s);
        reveal_refusal(s->error_slot, s->due);
        return;
    }
    change.expected_date = *expected;
    change.ap_due_date = *due;
    // A note of spaces only is stored as empty.
    change.note = trim_text(s->note ? s->note->toPlainText().toStdString() : std::string());
    // This flag is what refuses a second submit while the first is running; disabling the buttons
    // below shows the same to the user. The completion must clear both.
    s->saving = true;
    s->error.reset();
    render_meta(s);
    set_busy(s->dialog, "po-edit-ok", "po-edit-cancel", true);
    view.start_procurement_action<void>(
        ProcurementAction::PurchaseOrderHeader,
        [shared = view.database, change](const ProcurementActionContext& ctx) {
            // The work uses only its own copies, the database handle and `change`. It touches
            // neither the state nor a widget, so edits or a close during the save cannot alter
            // what is written.
            return b2b::update_purchase_order_meta(shared, ctx.actor, change);
        },
        [s](ProcurementView& v, Status result) {
            // The completion owns a share of the state, so it may write here even when the dialog
            // has been closed and deleted meanwhile. The widgets may be gone, hence the tests of
            // `s->dialog` below.
            s->saving = false;
            set_busy(s->dialog, "po-edit-ok", "po-edit-cancel", false);
            if (!result) {
                const std::string text = fmt::format("Không thể cập nhật PO {}: {}", s->po_code, result.error().message);
                // The message goes both into the dialog and to the view's hook, so it is still
                // seen when the dialog is no longer open.
                s->error = text;
                if (s->dialog) render_meta(s);
                if (v.hooks.notify_error) v.hooks.notify_error(qs(text));
                return;
            }
            s->error.reset();
            v.reload_procurement_data();
            if (s->dialog) s->dialog->close();
            if (v.hooks.notify_success)
                v.hooks.notify_success(qs(fmt::format("Đã cập nhật thông tin Đơn mua hàng {}.", s->po_code)));
        });
}

// ---------------------------------------------------------------------------
// Lines (shared by the line editor and the stock order)

struct LinesState {
    bool stock = false;  // the stock-replenishment dialog
    std::int64_t po_id = 0;
    std::string po_code;
    std::string supplier_name;
    std::vector<PoDialogLine> lines;
    // Each line gets a key that does not depend on its position. Widget names and handlers use the
    // key, so removing a line does not make the handlers of the others act on the wrong one.
    std::uint64_t next_line_key = 1;
    // The rate for lines added in the line editor. The stock order does not use it: there the rate
    // follows the chosen supplier through stock_vat.
    std::int32_t default_vat = 10;
    std::shared_ptr<const std::vector<CatalogItem>> catalog;  // copied once per opening
    // Folded once per opening, on the pool: on a large catalog the fold
    // would hold the window; the list waits for it.
    std::shared_ptr<const PoCatalogIndex> index;
    // Filled for the line editor only, where a line may carry the code of the sales order it
    // serves.
    SoCodeBySoItem so_codes;
    // The supplier list and pick belong to the stock order. The line editor leaves them empty and
    // shows `supplier_name` instead.
    std::vector<Supplier> suppliers;
    std::optional<std::int64_t> supplier_id;
    std::optional<std::string> error, notice;
    bool saving = false;
    QPointer<QDialog> dialog;
    // Slots that a dialog does not create stay null, and fill_slot skips those, so the shared
    // render functions need no test for them.
    QPointer<QWidget> header_slot, message_slot, lines_slot, lines_heading_slot, catalog_slot, catalog_heading_slot,
        totals_slot, suppliers_slot;
    QPointer<QLineEdit> catalog_search, supplier_search, expected, due, note;
    // Starts the object names of the widgets, so the two dialogs can share the code that builds
    // and finds them.
    const char* prefix() const { return stock ? "spo" : "edpo"; }
};

// The VAT rate a newly added stock line starts with: the chosen supplier's default, clamped. Until
// a supplier is chosen, or when the pick is not in the list, it is 10.
std::int32_t stock_vat(const LinesState& s) {
    if (s.supplier_id)
        for (const Supplier& sup : s.suppliers)
            if (sup.id == *s.supplier_id) return clamp_vat_percent(sup.default_vat_percent);
    return 10;
}

std::string stock_supplier_name(const LinesState& s) {
    if (s.supplier_id)
        for (const Supplier& sup : s.suppliers)
            if (sup.id == *s.supplier_id) return supplier_display_name(sup);
    return "Chọn Nhà cung cấp bên dưới";
}

// Declared ahead because building and handling call each other: render_lines builds rows whose
// buttons call render_lines again.
void render_lines_header(const std::shared_ptr<LinesState>& s);
void render_lines(const std::shared_ptr<LinesState>& s);
void render_catalog(const std::shared_ptr<LinesState>& s);
void render_suppliers(const std::shared_ptr<LinesState>& s);

void render_messages(const std::shared_ptr<LinesState>& s) { fill_slot(s->message_slot, message_boxes(s->error, s->notice)); }


// The line's amount sits in a narrow column beside its inputs and wraps
// there: a figure keeps its "đ" and "Net" its figure on the same line.
QString unbroken_figures(QString text) {
    // The two alternatives match only the space between a digit and "đ" and the one between "Net"
    // and a digit. "Gồm VAT: 1.100.000 đ (Net 1.000.000)" can therefore still break before "(Net",
    // but not inside either figure. The pattern is static, so it is compiled once and not on each
    // key stroke.
    static const QRegularExpression gap(QStringLiteral("(?<=\\d) (?=đ)|(?<=Net) (?=\\d)"));
    return text.replace(gap, QStringLiteral("\u00A0"));
}

// The line editor shows the gross amount alone. The stock order names what it shows: a net of
// 1.000.000 at 10 % reads "Gồm VAT: 1.100.000 đ (Net 1.000.000)", and at 0 %, where both are
// equal, just "Thành tiền: 1.000.000 đ".
QString line_amount_text(const LinesState& s, const PoDialogLine& l) {
    const PoLineAmounts a = po_dialog_line_amounts(l);
    if (!s.stock) return unbroken_figures(money(a.gross));
    if (l.vat_percent < 1) return unbroken_figures(QStringLiteral("Thành tiền: %1").arg(money(a.net)));
    return unbroken_figures(
        QStringLiteral("Gồm VAT: %1 (Net %2)").arg(money(a.gross), qs(format_thousands_dot(a.net))));
}

// A total over lines that do not all read is no total: "abc" is not 0 đ.
QString po_total_text(const PoDialogTotals& t) {
    if (t.unread_lines > 0) return QStringLiteral("—");
    return money(t.total);
}

// Redraws caption and total from the lines as typed. The VAT in the caption is the total less the
// goods, so the two parts add up to the total: goods of 1.000.000 in a total of 1.080.000 show
// 80.000. A stock order without any VAT gets the short caption.
void render_totals(const std::shared_ptr<LinesState>& s) {
    const PoDialogTotals t = po_dialog_totals(s->lines);
    std::string caption;
    if (!s->stock)
        caption = fmt::format("Tổng PO gồm VAT (Tiền hàng: {} đ · VAT: {} đ):", format_thousands_dot(t.goods),
                              format_thousands_dot(t.total - t.goods));
    else if (t.goods < t.total)
        caption = fmt::format("Tổng PO gồm VAT (Tiền hàng chưa VAT: {} đ · VAT: {} đ):", format_thousands_dot(t.goods),
                              format_thousands_dot(t.total - t.goods));
    else
        caption = "Tổng giá trị dự kiến PO nhập tồn:";
    auto* row = new QWidget();
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(plain_label(qs(caption), row, QString::fromLatin1(s->prefix()) + QStringLiteral("-total-caption")), 1);
    QLabel* total = plain_label(po_total_text(t), row, QString::fromLatin1(s->prefix()) + QStringLiteral("-total"));
    total->setStyleSheet(QStringLiteral("font-weight: 700;"));
    l->addWidget(total);
    fill_slot(s->totals_slot, row);
}

// A typed change: the state follows, the line's amount and the totals are
// redrawn, never the input itself.
void on_line_text(const std::weak_ptr<LinesState>& weak, std::uint64_t key, bool qty, const QString& text,
                  QPointer<QLabel> amount) {
    // The input can still send a change while its dialog is going away; without the state there is
    // nothing to update.
    auto s = weak.lock();
    if (!s) return;
    for (PoDialogLine& l : s->lines) {
        // Found by key, because the line may have moved since the row was built.
        if (l.key != key) continue;
        (qty ? l.qty_text : l.unit_cost_text) = text.toStdString();
        // The label is reached directly through a weak pointer. Redrawing the row instead would
        // replace the input under the user's cursor.
        if (amount) amount->setText(line_amount_text(*s, l));
    }
    // The message box is redrawn only when there is an error to take away, not at each key stroke.
    if (s->error) {
        s->error.reset();
        render_messages(s);
    }
    // Totals and header lie in slots without inputs, so they can be replaced while the user types.
    // render_lines must not be called here: it rebuilds the inputs.
    render_totals(s);
    render_lines_header(s);
}

// Builds one line's row from the state. `line` refers into `s->lines`, which later edits can move
// or erase, so the handlers capture the key and look the line up again.
QWidget* line_row(const std::shared_ptr<LinesState>& s, const PoDialogLine& line) {
    const QString p = QString::fromLatin1(s->prefix());
    const QString key = QString::number(line.key);
    auto* row = new QFrame();
    row->setObjectName(p + QStringLiteral("-line-") + key);
    row->setFrameShape(QFrame::StyledPanel);
    auto* col = new QVBoxLayout(row);
    col->setContentsMargins(8, 6, 8, 6);
    auto* top = new QHBoxLayout();
    QLabel* title = plain_label(qs(sku_or_dash(line.sku) + " · " + line.item_name), row);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    top->addWidget(title, 1);
    // The badge appears only when the line is tied to a sales order item whose code is known;
    // otherwise the row just goes without it.
    if (!s->stock && line.sales_order_item_id)
        if (auto it = s->so_codes.find(*line.sales_order_item_id); it != s->so_codes.end())
            top->addWidget(tone_badge(qs("SO: " + it->second), BadgeTone::Info, row));
    auto* remove = new QPushButton(QStringLiteral("Bỏ"), row);
    remove->setObjectName(p + (s->stock ? QStringLiteral("-del-line-") : QStringLiteral("-del-")) + key);
    set_button_style(remove, "outline", "xs");
    std::weak_ptr<LinesState> weak = s;
    const std::uint64_t k = line.key;
    QObject::connect(remove, &QPushButton::clicked, remove, [weak, k] {
        if (auto st = weak.lock()) {
            // The line leaves the state first, then everything drawn from the lines is rebuilt,
            // this button included; the deferred deletion in fill_slot lets the handler finish.
            remove_po_dialog_line(st->lines, k);
            if (st->stock) st->error.reset();
            render_messages(st);
            render_lines(st);
        }
    });
    top->addWidget(remove);
    col->addLayout(top);
    // Only a stock order shows available and minimum quantities, the figures its user decides the
    // order quantity by.
    if (s->stock)
        col->addWidget(muted_label(qs(fmt::format("Khả dụng: {} · Định mức: {} {}", format_quantity(line.available_qty),
                                                  format_quantity(line.min_stock_qty), line.unit)),
                                   row));
    auto* fields = new QHBoxLayout();
    auto* qty = new QLineEdit(qs(line.qty_text), row);
    qty->setObjectName(p + QStringLiteral("-qty-") + key);
    qty->setPlaceholderText(QStringLiteral("SL"));
    auto* cost = new QLineEdit(qs(line.unit_cost_text), row);
    cost->setObjectName(p + QStringLiteral("-cost-") + key);
    cost->setPlaceholderText(QStringLiteral("Đơn giá vốn"));
    if (!s->stock) {
        qty->setFixedWidth(108);
        cost->setFixedWidth(155);
    }
    fields->addWidget(required_label_input_field(s->stock ? QStringLiteral("SL đặt nhập") : QStringLiteral("SL đặt"),
                                                 s->stock, qty, row));
    fields->addWidget(required_label_input_field(QStringLiteral("Đơn giá vốn (Chưa VAT)"), false, cost, row));
    auto chips = procurement_vat_chips(s->stock ? ProcurementChip::StockPoLineVat : ProcurementChip::PoEditLineVat,
                                       line.vat_percent, static_cast<std::int64_t>(line.key),
                                       [weak, k](int rate) {
                                           if (auto st = weak.lock()) {
                                               // The new rate is written to the state and the rows
                                               // are rebuilt from it, which also moves the chip's
                                               // mark. Typed quantities and costs survive, because
                                               // on_line_text has stored their text at each change,
                                               // readable or not.
                                               for (PoDialogLine& l : st->lines)
                                                   if (l.key == k) l.vat_percent = rate;
                                               render_lines(st);
                                           }
                                       });
    fields->addWidget(required_label_field(s->stock ? QStringLiteral("VAT đầu vào (%)") : QStringLiteral("VAT (%)"), false,
                                           chip_row(chips, row), row));
    QLabel* amount = plain_label(line_amount_text(*s, line), row, p + QStringLiteral("-line-total-") + key);
    amount->setStyleSheet(QStringLiteral("font-weight: 600;"));
    fields->addWidget(amount, 1, Qt::AlignRight | Qt::AlignBottom);
    col->addLayout(fields);
    QPointer<QLabel> amount_ptr(amount);
    // Connected after the inputs received their text in the constructor, so building a row does
    // not count as typing and does not clear an error that is showing.
    QObject::connect(qty, &QLineEdit::textChanged, row,
                     [weak, k, amount_ptr](const QString& t) { on_line_text(weak, k, true, t, amount_ptr); });
    QObject::connect(cost, &QLineEdit::textChanged, row,
                     [weak, k, amount_ptr](const QString& t) { on_line_text(weak, k, false, t, amount_ptr); });
    return row;
}

// Draws the header with the line count and the total. It is separate from render_lines because
// typing changes the total without changing the rows.
void render_lines_header(const std::shared_ptr<LinesState>& s) {
    const PoDialogTotals t = po_dialog_totals(s->lines);
    if (s->stock)
        fill_slot(s->header_slot,
                  dialog_title_header(QStringLiteral("PO"), QStringLiteral("Tạo PO nhập bổ sung tồn kho (Standalone)"),
                                      qs("NCC: " + stock_supplier_name(*s)),
                                      {{QStringLiteral("Số dòng"), qs(format_count(s->lines.size()))},
                                       {QStringLiteral("Tổng dự kiến"), po_total_text(t)}}));
    else
        fill_slot(s->header_slot,
                  dialog_title_header(QStringLiteral("PO"), qs("Sửa dòng hàng PO — " + s->po_code),
                                      qs("NCC: " + s->supplier_name),
                                      {{QStringLiteral("Số dòng"), qs(format_count(s->lines.size()))},
                                       {QStringLiteral("Tổng gồm VAT"), po_total_text(t)}}));
}

// Rebuilds every row from the state, then the totals and header that depend on the same lines. Use
// it when lines come, go or change their rate; a typed change goes through on_line_text.
void render_lines(const std::shared_ptr<LinesState>& s) {
    fill_slot(s->lines_heading_slot,
              form_section_heading(qs(s->stock ? fmt::format("Danh sách dòng hàng đặt nhập ({})", format_count(s->lines.size()))
                                               : fmt::format("Các dòng hàng trên PO ({})", format_count(s->lines.size())))));
    auto* box = new QWidget();
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    // Only the stock order can open without lines as a normal start, so it alone explains how to
    // add one.
    if (s->lines.empty() && s->stock)
        l->addWidget(muted_label(QStringLiteral("Chưa chọn vật tư nào. Bấm \"+ Thêm\" ở danh sách trên hoặc dùng nút \"Tự "
                                                "động điền vật tư dưới định mức tồn tối thiểu\"."),
                                 box, QStringLiteral("spo-lines-empty")));
    for (const PoDialogLine& line : s->lines) l->addWidget(line_row(s, line));
    fill_slot(s->lines_slot, box);
    render_totals(s);
    render_lines_header(s);
}

// Lists the items that match the search box. Until the background fold has delivered the index, an
// empty one stands in, so the dialog opens without waiting and the list fills later.
void render_catalog(const std::shared_ptr<LinesState>& s) {
    static const PoCatalogIndex kNone;
    const PoCatalogMatches m = match_po_catalog(s->index ? *s->index : kNone, text_of(s->catalog_search));
    fill_slot(s->catalog_heading_slot,
              form_section_heading(qs(fmt::format(fmt::runtime(s->stock ? "Chọn vật tư từ Danh mục ({} / {})"
                                                                         : "Thêm vật tư từ Danh mục ({} / {})"),
                                                  format_count(m.matched), s->catalog->size()))));
    auto* box = new QWidget();
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    std::weak_ptr<LinesState> weak = s;
    const QString p = QString::fromLatin1(s->prefix());
    if (m.shown.empty() && s->stock)
        l->addWidget(muted_label(QStringLiteral("Không có vật tư khớp từ khóa tìm kiếm."), box));
    for (std::size_t n = 0; n < m.shown.size(); ++n) {
        // Two numbers are in play: `pos` is the item's place in the catalog, `n` its place among
        // the rows shown. Handlers use `pos`, which stays valid because the catalog copy does not
        // change during the dialog; widget names use `n`, so the same name can mean another item
        // after a new search.
        const std::size_t pos = m.shown[n];
        const CatalogItem& item = (*s->catalog)[pos];
        auto* row = new QWidget(box);
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        std::string text = s->stock ? fmt::format("{} · {} (Khả dụng: {} / Định mức: {} {})", sku_or_dash(item.sku),
                                                  item.name, format_quantity(catalog_available_qty(item)),
                                                  format_quantity(item.min_stock_qty), item.unit)
                                    : fmt::format("{} · {} (Giá vốn: {} đ)", sku_or_dash(item.sku), item.name,
                                                  format_thousands_dot(item.cost_price));
        rl->addWidget(plain_label(qs(text), row), 1);
        if (s->stock && catalog_item_below_minimum(item)) {
            QWidget* badge = danger_badge_static("Dưới định mức", row);
            badge->setObjectName(QStringLiteral("spo-cat-below-%1").arg(n));
            rl->addWidget(badge);
        }
        auto* add = new QPushButton(QStringLiteral("+ Thêm"), row);
        add->setObjectName(p + (s->stock ? QStringLiteral("-cat-add-") : QStringLiteral("-add-")) + QString::number(n));
        set_button_style(add, "outline", "xs");
        QObject::connect(add, &QPushButton::clicked, add, [weak, pos] {
            auto st = weak.lock();
            if (!st || pos >= st->catalog->size()) return;
            if (st->stock) {
                // Adding to a stock order can be declined. A success clears both messages; when
                // nothing is added, the reason shows as a notice and an earlier error stays.
                const StandaloneAddResult r =
                    add_catalog_item_to_standalone_po(st->lines, st->next_line_key, (*st->catalog)[pos], stock_vat(*st));
                if (r.added) {
                    st->notice.reset();
                    st->error.reset();
                } else {
                    st->notice = r.notice;
                }
            } else {
                // The draft editor's adding has no outcome to check here, so just the notice is
                // cleared.
                add_catalog_item_to_draft_po(st->lines, st->next_line_key, (*st->catalog)[pos], st->default_vat);
                st->notice.reset();
            }
            // Messages and lines are redrawn but not the catalog: its content has not changed, and
            // it keeps its scroll position for adding several items in a row.
            render_messages(st);
            render_lines(st);
        });
        rl->addWidget(add);
        l->addWidget(row);
    }
    if (QWidget* note = list_truncation_note(m.shown.size(), m.matched, QStringLiteral("vật tư"), box)) l->addWidget(note);
    l->addStretch(1);
    // The stock form has more below the catalog, so there the list scrolls in a box of its own,
    // 150 high. In the line editor it is the last part of the body and scrolls with the dialog.
    fill_slot(s->catalog_slot, s->stock ? static_cast<QWidget*>(fixed_scroll(box, 150, nullptr)) : box);
}

// Builds the search index away from the window's thread. The work holds only a share of the
// read-only catalog, and the result comes back to the dialog. It must be called after `s->dialog`
// is set, as it does nothing without one.
void start_catalog_fold(const std::shared_ptr<LinesState>& s) {
    if (!s->dialog) return;
    std::weak_ptr<LinesState> weak = s;
    run_in_background(
        s->dialog.data(),
        [catalog = s->catalog] {
            return std::make_shared<const PoCatalogIndex>(build_po_catalog_index(*catalog));
        },
        [weak](QDialog&, std::shared_ptr<const PoCatalogIndex> index) {
            if (auto st = weak.lock()) {
                // Search text typed while the fold was running is not lost: render_catalog reads
                // the box again and now matches it against the real index.
                st->index = std::move(index);
                render_catalog(st);
            }
        });
}

// Draws the matching suppliers as chips. As in render_meta, the place of the old list is taken
// before the redraw and given back after it.
void render_suppliers(const std::shared_ptr<LinesState>& s) {
    const ChipListPlace place = chip_list_place(s->suppliers_slot);
    const PoSupplierMatches m = match_po_suppliers(s->suppliers, text_of(s->supplier_search));
    auto* box = new QWidget();
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(muted_label(qs(fmt::format("Tìm & chọn Nhà cung cấp ({} / {})", format_count(m.matched), format_count(s->suppliers.size()))), box,
                             QStringLiteral("spo-sup-heading")));
    std::weak_ptr<LinesState> weak = s;
    auto chips = procurement_supplier_chips(ProcurementChip::StockPoSupplier, m.shown, s->supplier_id,
                                            [weak](const Supplier& picked) {
                                                auto st = weak.lock();
                                                if (!st) return;
                                                // The pick is stored before the redraws below, since
                                                // header, chip marks and the rate for new lines read
                                                // it from the state.
                                                st->supplier_id = picked.id;
                                                // Every line takes the new supplier's input VAT.
                                                const std::int32_t vat = clamp_vat_percent(picked.default_vat_percent);
                                                // Rates picked by hand on a line are overwritten as
                                                // well: with a supplier at 8, lines at 10 and 0 both
                                                // become 8, the rate stock_vat then gives to new
                                                // lines.
                                                for (PoDialogLine& line : st->lines) line.vat_percent = vat;
                                                st->error.reset();
                                                render_messages(st);
                                                // Replaces the list that holds the clicked chip. The
                                                // catalog is left out, since nothing in it depends
                                                // on the supplier.
                                                render_suppliers(st);
                                                render_lines(st);
                                            });
    QScrollArea* list = fixed_scroll(wrap_chips(chips, nullptr), 110, box);
    l->addWidget(list);
    if (QWidget* note = list_truncation_note(m.shown.size(), m.matched, QStringLiteral("NCC"), box)) l->addWidget(note);
    fill_slot(s->suppliers_slot, box);
    put_chip_list_back(list, place);
}

// The common end of both line dialogs' saves. It unlocks the state first, whatever the outcome,
// and then either reports the error or reloads the view and closes the dialog.
void finish_lines_submit(ProcurementView& v, const std::shared_ptr<LinesState>& s,
                         const Result<b2b::PurchaseOrderBundle>& result) {
    s->saving = false;
    set_busy(s->dialog, s->stock ? "spo-create-ok" : "edpo-ok", s->stock ? "spo-create-cancel" : "edpo-cancel", false);
    if (!result) {
        const std::string text = s->stock ? fmt::format("Không thể tạo PO nhập tồn kho: {}", result.error().message)
                                          : fmt::format("Không thể cập nhật dòng PO {}: {}", s->po_code,
                                                        result.error().message);
        s->error = text;
        // The dialog may have been closed while the save ran; the view's hook below reports the
        // failure in that case too.
        if (s->dialog) render_messages(s);
        if (v.hooks.notify_error) v.hooks.notify_error(qs(text));
        return;
    }
    s->error.reset();
    v.reload_procurement_data();
    if (s->dialog) s->dialog->close();
    // The texts use the order as the database returned it, not the typed lines, so the number of
    // lines and the total are the stored ones.
    const b2b::PurchaseOrderBundle& po = *result;
    // The line editor ends with a plain message. A newly created stock order continues to a toast
    // whose button opens it.
    if (!s->stock) {
        if (v.hooks.notify_success)
            v.hooks.notify_success(qs(fmt::format("Đã cập nhật {} dòng hàng cho {} (Tổng gồm VAT: {} đ).", format_count(po.items.size()),
                                                  po.order.po_code, format_thousands_dot(po.order.total_amount))));
        return;
    }
    const QString text = qs(fmt::format("Đã tạo PO nhập tồn kho {} ({} dòng · {} đ).", po.order.po_code, format_count(po.items.size()),
                                        format_thousands_dot(po.order.total_amount)));
    // The toast can outlast both this call and the view, so it holds the view weakly and has its
    // own copies of id and code; `result` is gone when the button is clicked.
    QPointer<ProcurementView> self(&v);
    const std::int64_t id = po.order.id;
    const std::string code = po.order.po_code;
    push_next_step_toast(v.window(), text, QStringLiteral("Mở PO vừa tạo"),
                         std::make_shared<const std::function<void(QWidget*)>>([self, id, code](QWidget*) {
                             if (self) self->open_purchase_order_event(id, code);
                         }));
}

// Checks the form, turns the typed lines into order lines and starts the action that fits the
// dialog. The first check that fails ends the submit, so one refusal shows at a time. Nothing is
// started until all of them pass.
void submit_lines(ProcurementView& view, const std::shared_ptr<LinesState>& s) {
    if (s->saving) return;
    // Captures by reference, which is sound because it is called only while this function runs. It
    // returns nothing, so "return fail_with(...)" both reports and leaves.
    auto fail_with = [&](std::string message, QWidget* field = nullptr) {
        s->error = std::move(message);
        render_messages(s);
        reveal_refusal(s->message_slot, field);
    };
    b2b::NewPurchaseOrder order;
    if (s->stock) {
        // A supplier is asked for before the lines are looked at, and the search box gets the
        // focus, where the user can find one.
        if (!s->supplier_id) return fail_with("Vui lòng chọn Nhà cung cấp.", s->supplier_search);
        if (s->lines.empty())
            return fail_with("Vui lòng thêm ít nhất 1 vật tư vào Đơn mua nhập tồn kho.", s->catalog_search);
        const auto expected = optional_user_date(text_of(s->expected));
        if (!expected)
            return fail_with("Ngày dự kiến về kho phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.", s->expected);
        const auto due = optional_user_date(text_of(s->due));
        if (!due) return fail_with("Hạn thanh toán NCC phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.", s->due);
        order.supplier_id = *s->supplier_id;
        order.expected_date = *expected;
        order.ap_due_date = *due;
    } else if (s->lines.empty()) {
        return fail_with("PO phải có ít nhất 1 dòng hàng hóa.");
    }
    PoLineRefusal where;
    // Here the typed texts become numbers. On a refusal `where` names the line by its key and says
    // whether quantity or cost is at fault; it is read only in that case.
    auto lines = po_dialog_submit_lines(s->lines, s->stock, &where);
    if (!lines) {
        // The refusal names a line's input: it takes the focus, so what the
        // user types next mends it.
        const QString name = QString::fromLatin1(s->prefix()) + (where.qty ? QStringLiteral("-qty-") : QStringLiteral("-cost-")) +
                             QString::number(where.key);
        // Rows of an earlier redraw wait hidden for their deletion: the one
        // that shows is the input.
        QWidget* field = nullptr;
        if (s->dialog)
            for (QLineEdit* e : s->dialog->findChildren<QLineEdit*>(name))
                if (e->isVisibleTo(s->dialog)) field = e;
        return fail_with(lines.error().message, field);
    }
    // Set only after every check, so a refused form can be sent again at once. finish_lines_submit
    // clears it.
    s->saving = true;
    s->error.reset();
    render_messages(s);
    set_busy(s->dialog, s->stock ? "spo-create-ok" : "edpo-ok", s->stock ? "spo-create-cancel" : "edpo-cancel", true);
    // Holds the state and not the dialog, so the result can be handled after the dialog has gone.
    auto done = [s](ProcurementView& v, Result<b2b::PurchaseOrderBundle> r) { finish_lines_submit(v, s, r); };
    if (s->stock) {
        // `order` matters for the stock order only; the line editor sends just the order's id and
        // the lines.
        order.note = trim_text(text_of(s->note));
        order.lines = std::move(*lines);
        view.start_procurement_action<b2b::PurchaseOrderBundle>(
            ProcurementAction::StockReplenishmentPurchaseOrder,
            [shared = view.database, order = std::move(order)](const ProcurementActionContext& ctx) {
                return b2b::create_standalone_purchase_order(shared, ctx.actor, order);
            },
            std::move(done));
    } else {
        view.start_procurement_action<b2b::PurchaseOrderBundle>(
            ProcurementAction::PurchaseOrderLines,
            [shared = view.database, id = s->po_id, l = std::move(*lines)](const ProcurementActionContext& ctx) {
                // Passes the full list of lines now in the dialog, not the differences from what
                // it opened with.
                return b2b::update_purchase_order_lines(shared, ctx.actor, id, l);
            },
            std::move(done));
    }
}

// The footer of both line dialogs: totals, then the two buttons.
void add_lines_footer(ProcurementView& view, const std::shared_ptr<LinesState>& s, QDialog* dialog, QVBoxLayout* col,
                      QVBoxLayout* outer) {
    // The totals end the scrolling column, while the buttons go to `outer` and stay in view. Call
    // this before the first render_lines: with `totals_slot` still null, fill_slot would drop the
    // totals without a sign.
    s->totals_slot = make_slot(dialog, s->stock ? "spo-totals" : "edpo-totals");
    col->addWidget(s->totals_slot);
    auto* ok = new QPushButton(literal_mnemonic_text(s->stock ? QStringLiteral("Phát hành PO nhập tồn kho") : QStringLiteral("Lưu dòng PO")),
                               dialog);
    ok->setObjectName(QString::fromLatin1(s->stock ? "spo-create-ok" : "edpo-ok"));
    set_button_style(ok, "primary", "sm");
    outer->addWidget(dialog_footer_with_cancel_button(QString::fromLatin1(s->stock ? "spo-create-cancel" : "edpo-cancel"),
                                                      QStringLiteral("Hủy"), ok, dialog));
    // The view is held weakly, because the dialog is a child of the window and not of the view; a
    // click after the view has gone does nothing.
    QPointer<ProcurementView> self(&view);
    QObject::connect(ok, &QPushButton::clicked, dialog, [self, s] {
        if (self) submit_lines(*self, s);
    });
}

// ---------------------------------------------------------------------------
// Close short and cancel

struct ClosePoState {
    std::int64_t po_id = 0;
    std::string po_code;
    // Chooses between the two actions that share this dialog: true closes the order at what was
    // received, false cancels it.
    bool close_short = true;
    std::optional<std::string> error;
    bool saving = false;
    QPointer<QDialog> dialog;
    QPointer<QWidget> error_slot;
    QPointer<QPlainTextEdit> reason;
};

// Requires a reason, then starts the close or the cancel. It follows the same pattern as
// submit_meta: `saving` blocks a second click until the completion clears it.
void submit_close(ProcurementView& view, const std::shared_ptr<ClosePoState>& s) {
    if (s->saving) return;
    const std::string reason = trim_text(s->reason ? s->reason->toPlainText().toStdString() : std::string());
    // The reason is trimmed before the test, so spaces or blank lines do not pass for one.
    if (reason.empty()) {
        s->error = "Vui lòng nhập lý do thực hiện (sẽ được lưu vào ghi chú PO).";
        fill_slot(s->error_slot, message_boxes(s->error, std::nullopt));
        return;
    }
    s->saving = true;
    s->error.reset();
    fill_slot(s->error_slot, message_boxes(s->error, std::nullopt));
    set_busy(s->dialog, "po-cancel-close-yes", "po-cancel-close-no", true);
    view.start_procurement_action<void>(
        ProcurementAction::CloseOrCancelPurchaseOrder,
        [shared = view.database, id = s->po_id, close = s->close_short, reason](const ProcurementActionContext& ctx) {
            // One database call serves both actions, with `close` telling it which. The reason
            // passed is the trimmed copy made above, so typing during the save does not change it.
            return b2b::close_short_or_cancel_purchase_order(shared, ctx.actor, id, close, reason);
        },
        [s](ProcurementView& v, Status result) {
            s->saving = false;
            set_busy(s->dialog, "po-cancel-close-yes", "po-cancel-close-no", false);
            if (!result) {
                const std::string text = fmt::format("Không thể xử lý PO {}: {}", s->po_code, result.error().message);
                s->error = text;
                // As in the other dialogs, the box is redrawn only while the dialog exists, and
                // the hook reports the failure either way.
                if (s->dialog) fill_slot(s->error_slot, message_boxes(s->error, std::nullopt));
                if (v.hooks.notify_error) v.hooks.notify_error(qs(text));
                return;
            }
            v.reload_procurement_data();
            if (s->dialog) s->dialog->close();
            if (v.hooks.notify_success)
                v.hooks.notify_success(qs(
                    s->close_short ? fmt::format("Đã đóng thiếu (Close Short) PO {} theo số lượng đã nhập kho.", s->po_code)
                                   : fmt::format("Đã hủy Đơn mua hàng {}.", s->po_code)));
        });
}

}  // namespace

// ---------------------------------------------------------------------------
// Openers

QDialog* open_edit_po_meta_dialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po) {
    // A null result means that nothing was opened: the user may not manage orders, or the order is
    // cancelled. The caller has to expect it.
    if (!view.permissions().can_manage_po || po.order.status == "cancelled") return nullptr;
    auto s = std::make_shared<MetaState>();
    s->po_id = po.order.id;
    s->po_code = po.order.po_code;
    s->status = po.order.status;
    s->current_supplier_id = po.order.supplier_id;
    s->current_supplier_name = po.order.supplier_name;
    // The pick starts as the order's present supplier, so saving without touching the chips sends
    // the same one.
    s->supplier_id = po.order.supplier_id;
    // An order without receipts has no entry in the map; the rule is then given a null pointer.
    const auto receipts = view.receipts_by_po.find(po.order.id);
    s->supplier_locked =
        po_supplier_locked(po, receipts == view.receipts_by_po.end() ? nullptr : &receipts->second);
    s->suppliers = view.all_suppliers;

    QDialog* dialog = new_dialog(view, "po-edit-meta-dialog", qs("Sửa thông tin PO — " + s->po_code), 640);
    s->dialog = dialog;
    QWidget* body = nullptr;
    QVBoxLayout* col = dialog_frame(dialog, body);
    s->header_slot = make_slot(body, "po-edit-header");
    s->error_slot = make_slot(body, "po-edit-error-slot");
    col->addWidget(s->header_slot);
    col->addWidget(s->error_slot);
    col->addWidget(form_section_heading(QStringLiteral("Nhà cung cấp & Tiến độ"), body));
    std::weak_ptr<MetaState> weak = s;
    // For typing in the date fields: takes an error away by redrawing just its slot, and does
    // nothing when there is none. The header and chips need no redraw for that.
    auto clear_error = [weak] {
        if (auto st = weak.lock(); st && st->error) {
            st->error.reset();
            fill_slot(st->error_slot, message_boxes(st->error, std::nullopt));
        }
    };
    // A locked supplier is shown as text with the reason below it. Neither search box nor chips
    // are made, and render_meta stops before the chips for the same flag.
    if (s->supplier_locked) {
        auto* box = new QWidget(body);
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        QLabel* locked = plain_label(qs("NCC: " + s->current_supplier_name), box, QStringLiteral("po-edit-sup-locked"));
        locked->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 6px; padding: 6px 8px; }")
                                  .arg(current_theme().border.css()));
        bl->addWidget(locked);
        bl->addWidget(muted_label(QStringLiteral("Đã khóa NCC sau khi xác nhận / nhập kho / thanh toán AP"), box));
        col->addWidget(required_label_field(QStringLiteral("Nhà cung cấp"), false, box, body));
    } else {
        auto* box = new QWidget(body);
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        s->search = make_input("po-edit-sup-search", "Tìm NCC theo tên, công ty, MST, SĐT...", box);
        bl->addWidget(s->search);
        s->chips_slot = make_slot(box, "po-edit-sup-chips");
        bl->addWidget(s->chips_slot);
        col->addWidget(required_label_field(QStringLiteral("Nhà cung cấp"), false, box, body));
        // A new search changes the chips, so the whole of render_meta runs here. The search box
        // lies beside the slot and not in it, and so keeps its text and cursor.
        QObject::connect(s->search, &QLineEdit::textChanged, dialog, [weak] {
            if (auto st = weak.lock()) {
                st->error.reset();
                render_meta(st);
            }
        });
    }
    // Stored dates are shown as dd/mm/yyyy, and a blank one leaves the input empty. The text is
    // set before the signal is connected, so filling the form does not call clear_error.
    s->expected = make_input("po-edit-exp", "DD/MM/YYYY", body,
                             is_blank(po.order.expected_date) ? QString() : qs(format_date_dmy(po.order.expected_date)));
    s->due = make_input("po-edit-due", "DD/MM/YYYY", body,
                        is_blank(po.order.ap_due_date) ? QString() : qs(format_date_dmy(po.order.ap_due_date)));
    col->addWidget(date_field(QStringLiteral("Ngày dự kiến về kho (DD/MM/YYYY)"), s->expected,
                              ProcurementChip::PoEditExpectedDate, body));
    col->addWidget(
        date_field(QStringLiteral("Hạn thanh toán AP (DD/MM/YYYY)"), s->due, ProcurementChip::PoEditDueDate, body));
    QObject::connect(s->expected, &QLineEdit::textChanged, dialog, clear_error);
    QObject::connect(s->due, &QLineEdit::textChanged, dialog, clear_error);
    s->note = new QPlainTextEdit(qs(po.order.note), body);
    s->note->setObjectName(QStringLiteral("po-edit-note"));
    s->note->setPlaceholderText(QStringLiteral("Ghi chú giao nhận, điều kiện CO/CQ, lưu ý nội bộ PO..."));
    s->note->setFixedHeight(84);
    col->addWidget(required_label_textarea_field(QStringLiteral("Ghi chú Đơn mua hàng (PO)"), false, s->note, body));
    col->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("Lưu thay đổi PO"), dialog);
    ok->setObjectName(QStringLiteral("po-edit-ok"));
    set_button_style(ok, "primary", "sm");
    // The cast holds because dialog_frame gave the dialog a QVBoxLayout.
    static_cast<QVBoxLayout*>(dialog->layout())
        ->addWidget(dialog_footer_with_cancel_button(QStringLiteral("po-edit-cancel"), QStringLiteral("Hủy"), ok, dialog));
    QPointer<ProcurementView> self(&view);
    QObject::connect(ok, &QPushButton::clicked, dialog, [self, s] {
        if (self) submit_meta(*self, s);
    });
    // The state lives as long as the dialog.
    QObject::connect(dialog, &QObject::destroyed, [s] {});
    // The slots are filled before open_fitted, which measures the body.
    render_meta(s);
    open_fitted(dialog, body);
    return dialog;
}

// Opens the line editor, or returns null when the lines may no longer change: without the
// permission, in a status other than draft or ordered, or once goods have been received or
// rejected.
QDialog* open_edit_draft_po_dialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po) {
    if (!view.permissions().can_manage_po) return nullptr;
    if (po.order.status != "draft" && po.order.status != "ordered") return nullptr;
    // Quantities are floating point, so a trace such as 1e-12 left by arithmetic counts as
    // nothing, while 0.5 received on a single line blocks the whole order.
    for (const PurchaseOrderItem& l : po.items)
        if (l.received_qty > 1e-9 || l.rejected_qty > 1e-9) return nullptr;
    auto s = std::make_shared<LinesState>();
    s->po_id = po.order.id;
    s->po_code = po.order.po_code;
    s->supplier_name = po.order.supplier_name;
    s->lines = po_dialog_lines_of(po);
    // New keys start behind the number of loaded lines: three lines make the next key 4.
    s->next_line_key = s->lines.size() + 1;
    s->default_vat = po_default_vat(po.supplier);
    // One copy serves the list, the background fold and the add buttons. They must share it,
    // because the index refers to items by their position in it.
    s->catalog = std::make_shared<const std::vector<CatalogItem>>(view.catalog_items);
    s->so_codes = view.so_code_by_so_item;

    QDialog* dialog = new_dialog(view, "edpo-dialog", qs("Sửa danh sách dòng hàng — " + s->po_code), 760);
    s->dialog = dialog;
    QWidget* body = nullptr;
    QVBoxLayout* col = dialog_frame(dialog, body);
    s->header_slot = make_slot(body, "edpo-header");
    s->message_slot = make_slot(body, "edpo-messages");
    s->lines_heading_slot = make_slot(body, "edpo-lines-heading");
    s->lines_slot = make_slot(body, "edpo-lines");
    s->catalog_heading_slot = make_slot(body, "edpo-catalog-heading");
    s->catalog_slot = make_slot(body, "edpo-catalog");
    // The catalog's result slot is missing here on purpose: it is added after the search box,
    // which therefore sits between heading and results.
    for (QWidget* w : {s->header_slot.data(), s->message_slot.data(), s->lines_heading_slot.data(), s->lines_slot.data(),
                       s->catalog_heading_slot.data()})
        col->addWidget(w);
    s->catalog_search = make_input("edpo-search", "Tìm vật tư trong Danh mục để thêm vào PO...", body);
    col->addWidget(s->catalog_search);
    col->addWidget(s->catalog_slot);
    col->addStretch(1);
    add_lines_footer(view, s, dialog, col, static_cast<QVBoxLayout*>(dialog->layout()));
    std::weak_ptr<LinesState> weak = s;
    QObject::connect(s->catalog_search, &QLineEdit::textChanged, dialog, [weak] {
        if (auto st = weak.lock()) {
            // A search only clears the error and redraws the results; the order's lines and their
            // inputs are left as they are.
            if (st->error) {
                st->error.reset();
                render_messages(st);
            }
            render_catalog(st);
        }
    });
    // The slot does nothing; its capture holds the state until the dialog is destroyed. The row
    // and chip handlers, the search and the fold hold it only weakly.
    QObject::connect(dialog, &QObject::destroyed, [s] {});
    start_catalog_fold(s);
    // These follow add_lines_footer because render_lines also fills the totals. The catalog is
    // drawn now, most likely before the index has arrived, and again when it does.
    render_messages(s);
    render_lines(s);
    render_catalog(s);
    open_fitted(dialog, body);
    return dialog;
}

QDialog* open_standalone_po_dialog(ProcurementView& view) {
    if (!view.permissions().can_manage_po) return nullptr;
    // An order needs a supplier, so with none stored the user is told why and no form opens that
    // could not be sent.
    if (view.all_suppliers.empty()) {
        if (view.hooks.warn)
            view.hooks.warn(QStringLiteral("Chưa có Nhà cung cấp nào. Vui lòng thêm ít nhất 1 Nhà cung cấp ở mục \"Nhà cung "
                                           "cấp\" trước khi tạo PO nhập tồn."));
        return nullptr;
    }
    auto s = std::make_shared<LinesState>();
    s->stock = true;
    s->suppliers = view.all_suppliers;
    // The supplier is the user's choice: the first of a list is no reason to
    // send an order to it. Only a sole supplier is the choice already made.
    if (s->suppliers.size() == 1) s->supplier_id = s->suppliers.front().id;
    s->catalog = std::make_shared<const std::vector<CatalogItem>>(view.catalog_items);

    QDialog* dialog = new_dialog(view, "spo-dialog", QStringLiteral("Tạo PO nhập tồn kho (Không gắn đơn hàng SO)"), 760);
    s->dialog = dialog;
    QWidget* body = nullptr;
    QVBoxLayout* col = dialog_frame(dialog, body);
    s->header_slot = make_slot(body, "spo-header");
    col->addWidget(s->header_slot);
    // A fixed picture of the way ahead: this order is the current step, goods receipt and payment
    // are pending. It does not depend on the state and so has no slot.
    col->addWidget(document_flow_stepper({{FlowStepState::Current, QStringLiteral("PO"), QStringLiteral("spo-step-po"),
                                           QStringLiteral("Đặt nhập tồn"), {}},
                                          {FlowStepState::Pending, QStringLiteral("GRN"), QStringLiteral("spo-step-grn"),
                                           QStringLiteral("Nhập kho & WAC"), {}},
                                          {FlowStepState::Pending, QStringLiteral("AP"), QStringLiteral("spo-step-ap"),
                                           QStringLiteral("Thanh toán NCC"), {}}},
                                         body));
    s->message_slot = make_slot(body, "spo-messages");
    col->addWidget(s->message_slot);
    col->addWidget(form_section_heading(QStringLiteral("Nhà cung cấp & Điều khoản giao nhận"), body));
    auto* sup_box = new QWidget(body);
    auto* sl = new QVBoxLayout(sup_box);
    sl->setContentsMargins(0, 0, 0, 0);
    s->supplier_search = make_input("spo-sup-search", "Tìm NCC theo tên, công ty, MST, SĐT, hãng...", sup_box);
    sl->addWidget(s->supplier_search);
    s->suppliers_slot = make_slot(sup_box, "spo-sup-chips");
    sl->addWidget(s->suppliers_slot);
    col->addWidget(required_label_field(QStringLiteral("Nhà cung cấp"), true, sup_box, body));
    s->expected = make_input("spo-exp", "dd/mm/yyyy hoặc YYYY-MM-DD", body);
    s->due = make_input("spo-due", "dd/mm/yyyy hoặc YYYY-MM-DD", body);
    col->addWidget(date_field(QStringLiteral("Ngày dự kiến về kho"), s->expected, ProcurementChip::StockPoExpectedDate, body));
    col->addWidget(date_field(QStringLiteral("Hạn thanh toán NCC"), s->due, ProcurementChip::StockPoDueDate, body));
    s->note = make_input("spo-note", "Ghi chú nhập bổ sung tồn kho, định mức an toàn, CO/CQ...", body);
    col->addWidget(required_label_input_field(QStringLiteral("Ghi chú PO nhập tồn kho"), false, s->note, body));
    s->catalog_heading_slot = make_slot(body, "spo-catalog-heading");
    col->addWidget(s->catalog_heading_slot);
    auto* autofill = new QPushButton(QStringLiteral("Tự động điền vật tư dưới định mức tồn tối thiểu"), body);
    autofill->setObjectName(QStringLiteral("spo-autofill-lowstock"));
    set_button_style(autofill, "outline", "sm");
    col->addWidget(autofill);
    s->catalog_search = make_input("spo-cat-search", "Tìm vật tư theo SKU, tên hàng, nhóm hàng...", body);
    col->addWidget(s->catalog_search);
    s->catalog_slot = make_slot(body, "spo-catalog");
    col->addWidget(s->catalog_slot);
    s->lines_heading_slot = make_slot(body, "spo-lines-heading");
    s->lines_slot = make_slot(body, "spo-lines");
    col->addWidget(s->lines_heading_slot);
    col->addWidget(s->lines_slot);
    add_lines_footer(view, s, dialog, col, static_cast<QVBoxLayout*>(dialog->layout()));

    std::weak_ptr<LinesState> weak = s;
    // Adds the items below their minimum with the same rate rule as a single add. The notice is
    // set whether or not anything was added; an error goes only when a line came in, since
    // otherwise its cause may still stand.
    QObject::connect(autofill, &QPushButton::clicked, dialog, [weak] {
        auto st = weak.lock();
        if (!st) return;
        auto [added, notice] =
            add_below_minimum_items_to_standalone_po(st->lines, st->next_line_key, *st->catalog, stock_vat(*st));
        st->notice = notice;
        if (added > 0) st->error.reset();
        render_messages(st);
        render_lines(st);
    });
    auto clear_error = [weak] {
        if (auto st = weak.lock(); st && st->error) {
            st->error.reset();
            render_messages(st);
        }
    };
    // The parameterless lambda accepts the signal and ignores its text; render_suppliers reads the
    // box itself.
    QObject::connect(s->supplier_search, &QLineEdit::textChanged, dialog, [weak, clear_error] {
        clear_error();
        if (auto st = weak.lock()) render_suppliers(st);
    });
    QObject::connect(s->catalog_search, &QLineEdit::textChanged, dialog, [weak, clear_error] {
        clear_error();
        if (auto st = weak.lock()) render_catalog(st);
    });
    // Dates change nothing else that is drawn, so clearing the error is enough.
    QObject::connect(s->expected, &QLineEdit::textChanged, dialog, clear_error);
    QObject::connect(s->due, &QLineEdit::textChanged, dialog, clear_error);
    QObject::connect(dialog, &QObject::destroyed, [s] {});
    start_catalog_fold(s);
    render_messages(s);
    // The chips are drawn before the lines, though the two do not rely on each other: both read
    // the supplier from the state, which was settled above.
    render_suppliers(s);
    render_catalog(s);
    render_lines(s);
    open_fitted(dialog, body);
    return dialog;
}

QDialog* open_close_short_or_cancel_po_dialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po,
                                              bool close_short) {
    // The same bar as for the header dialog. Whether receipts or payments rule out a cancel is not
    // checked here; a failure of the action comes back as an error in the dialog.
    if (!view.permissions().can_manage_po || po.order.status == "cancelled") return nullptr;
    auto s = std::make_shared<ClosePoState>();
    s->po_id = po.order.id;
    s->po_code = po.order.po_code;
    s->close_short = close_short;
    QDialog* dialog = new_dialog(view, "po-cancel-close-dialog",
                                 qs(close_short ? "Đóng thiếu PO (Close Short) — " + s->po_code
                                                : "Hủy Đơn mua hàng (PO) — " + s->po_code),
                                 460);
    s->dialog = dialog;
    QWidget* body = nullptr;
    QVBoxLayout* col = dialog_frame(dialog, body);
    // Nothing in this header changes while the dialog is open, so it goes straight into the column
    // and not into a slot.
    col->addWidget(dialog_title_header(QStringLiteral("PO"), qs(s->po_code), qs("NCC: " + trim_text(po.order.supplier_name)),
                                       {{QStringLiteral("Thao tác"), close_short ? QStringLiteral("Đóng thiếu (Close Short)")
                                                                                 : QStringLiteral("Hủy toàn bộ PO")}},
                                       body));
    col->addWidget(muted_label(
        close_short ? QStringLiteral("Phần số lượng chưa giao trên PO sẽ được chốt về 0, tính lại tổng tiền PO theo phần "
                                     "đã nhận/từ chối và chuyển trạng thái sang Đã nhập đủ. Phần thiếu trên SO (nếu còn) "
                                     "sẽ quay lại Hàng đợi Backorder.")
                    : QStringLiteral("Hủy toàn bộ Đơn mua hàng (chỉ áp dụng khi chưa nhập kho và chưa thanh toán AP). Các "
                                     "dòng hàng thiếu tồn của SO sẽ mở lại trong Hàng đợi Backorder để đặt NCC khác."),
        body, QStringLiteral("po-cancel-close-explain")));
    s->error_slot = make_slot(body, "po-cancel-close-error-slot");
    col->addWidget(s->error_slot);
    col->addWidget(form_section_heading(QStringLiteral("Lý do xử lý"), body));
    s->reason = new QPlainTextEdit(body);
    s->reason->setObjectName(QStringLiteral("po-cancel-close-reason"));
    s->reason->setPlaceholderText(close_short
                                      ? QStringLiteral("VD: NCC hết tồn phần còn lại, chốt đơn theo số lượng đã giao...")
                                      : QStringLiteral("VD: Đổi sang NCC khác, hủy đơn hàng khách hoặc nhập sai chứng từ..."));
    s->reason->setFixedHeight(86);
    col->addWidget(required_label_textarea_field(QStringLiteral("Lý do (bắt buộc)"), true, s->reason, body));
    auto* ok = new QPushButton(literal_mnemonic_text(close_short ? QStringLiteral("Xác nhận Đóng thiếu PO") : QStringLiteral("Xác nhận Hủy PO")),
                               dialog);
    ok->setObjectName(QStringLiteral("po-cancel-close-yes"));
    set_button_style(ok, "danger", "sm");
    static_cast<QVBoxLayout*>(dialog->layout())
        ->addWidget(
            dialog_footer_with_cancel_button(QStringLiteral("po-cancel-close-no"), QStringLiteral("Quay lại"), ok, dialog));
    QPointer<ProcurementView> self(&view);
    // The strong capture of the state is fine here, because the state refers to the dialog only
    // through QPointer and the two do not keep each other alive.
    QObject::connect(ok, &QPushButton::clicked, dialog, [self, s] {
        if (self) submit_close(*self, s);
    });
    QObject::connect(dialog, &QObject::destroyed, [s] {});
    open_fitted(dialog, body);
    return dialog;
}

// Connects the openers to the view's hooks; until it has run, the hooks do not lead to these
// dialogs. The lambdas hold a plain pointer to the view, whose own members the hooks are, so a
// copy of a hook must not outlive the view. The returned dialogs are dropped, since each deletes
// itself on close.
void install_po_change_actions(ProcurementView& view) {
    ProcurementView* v = &view;
    view.po_hooks.open_edit_po_meta_dialog = [v](const b2b::PurchaseOrderBundle& po) { open_edit_po_meta_dialog(*v, po); };
    view.po_hooks.open_edit_draft_po_dialog = [v](const b2b::PurchaseOrderBundle& po) {
        open_edit_draft_po_dialog(*v, po);
    };
    view.po_hooks.open_close_short_or_cancel_po_dialog = [v](const b2b::PurchaseOrderBundle& po, bool close_short) {
        open_close_short_or_cancel_po_dialog(*v, po, close_short);
    };
    view.hooks.open_standalone_po_dialog = [v] { open_standalone_po_dialog(*v); };
}

}  // namespace zarem::ui::procurement
