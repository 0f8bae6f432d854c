// The purchase-order-from-shortage dialog: proposed supplier, dates, each
// line's quantity, cost and VAT with its amount, and the creation.
#include "ui/procurement/shortage_po_dialog.h"

#include "ui/common/dialog_fit.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "db/b2b_ops/po_confirmation.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/procurement/logic/shortage_po_rules.h"
#include "ui/procurement/logic/option_chip_rules.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

// Turns the selected stock shortages into a purchase order through an editable form. A proposal
// fills one shared DialogState, the widgets are built around it, and each edit or chip pick
// changes that state or an input and then redraws the chips or figures that depend on it. On
// confirmation the raw texts are validated into an order, the creation runs in the view's action
// frame, and the finishing step refreshes the view and offers to open the new order. Lines, VAT
// rates and row widgets are matched by index, so their order must stay the same while the dialog
// lives.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string st(const QString& s) { return s.toStdString(); }

// The inputs and labels of one order line. The pointers are borrowed: the widgets belong to the
// dialog and go with it.
struct LineWidgets {
    QLineEdit* qty = nullptr;
    QLineEdit* cost = nullptr;
    QVBoxLayout* vat_slot = nullptr;
    QLabel* amount = nullptr;
};

// What the handlers of one open dialog share. The signal connections and a running creation hold
// it by shared_ptr, so it can outlive the dialog; its widget pointers then dangle and must not be
// used without checking that the dialog still exists.
struct DialogState {
    std::vector<b2b::StockShortageLine> lines;
    std::vector<Supplier> suppliers;
    std::optional<std::int64_t> supplier_id;
    // Keeps the proposal's choice even after the user picks another supplier, so the header
    // subtitle is worked out from both ids.
    std::optional<std::int64_t> auto_supplier_id;  // set only when a sourcing answer chose it
    // The chosen rates live here because the VAT chips are thrown away and drawn again on each
    // pick.
    std::vector<std::int32_t> vat_percents;         // by line
    std::vector<LineWidgets> rows;
    QVBoxLayout* header_slot = nullptr;
    QLabel* supplier_title = nullptr;
    QLineEdit* supplier_search = nullptr;
    QVBoxLayout* supplier_chips = nullptr;
    QLineEdit* expected = nullptr;
    QLineEdit* due = nullptr;
    QLineEdit* note = nullptr;
    QLabel* error = nullptr;
    QLabel* totals_caption = nullptr;
    QLabel* total = nullptr;
    QPushButton* ok = nullptr;
    // Set while a creation runs; it blocks a second submit and a change of supplier.
    bool busy = false;
};

void set_error(DialogState& s, const QString& text) {
    s.error->setText(text);
    s.error->setVisible(!text.isEmpty());
}

// Hands over the texts as typed, in row order. Both the live totals and the submitted form read
// the boxes through here, so they work from the same input.
std::vector<ShortagePoLineInput> inputs_of(const DialogState& s) {
    std::vector<ShortagePoLineInput> out;
    for (const LineWidgets& w : s.rows) out.push_back({st(w.qty->text()), st(w.cost->text())});
    return out;
}

// A snapshot of the form with dates, quantities and costs still as text; validate_shortage_po_form
// turns it into an order or an error.
ShortagePoForm form_of(const DialogState& s) {
    ShortagePoForm f;
    f.supplier_id = s.supplier_id;
    f.expected_date = st(s.expected->text());
    f.due_date = st(s.due->text());
    f.note = st(s.note->text());
    f.inputs = inputs_of(s);
    f.vat_percents = s.vat_percents;
    return f;
}

QLineEdit* input(const QString& id, const QString& placeholder, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(id);
    e->setPlaceholderText(placeholder);
    return e;
}

// `chips` may be null for a field without quick picks. Adding the parts to the layout makes `box`
// their parent, so a chip row made without a parent is owned from here on.
QWidget* labelled(const QString& caption, QWidget* field, QWidget* chips, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    auto* label = new QLabel(caption, box);
    label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    l->addWidget(label);
    l->addWidget(field);
    if (chips) l->addWidget(chips);
    return box;
}

// Declared ahead because a supplier pick, handled below, has to redraw the VAT chips of each line.
void refresh_vat_chips(const std::shared_ptr<DialogState>& state, std::size_t line);

// The header, each line's amount and the totals: redone on every edit.
void refresh_figures(DialogState& s) {
    // The inputs themselves are not rebuilt here, only the header and the label texts, so the box
    // being typed in keeps its cursor and focus.
    const ShortagePoTotals totals = shortage_po_totals(inputs_of(s), s.vat_percents);
    clear_slot(s.header_slot);
    show_in_slot(s.header_slot, dialog_title_header(
        QStringLiteral("PO"), QStringLiteral("Phát hành Đơn mua hàng (PO)"),
        qs(shortage_po_supplier_subtitle(s.supplier_id, s.auto_supplier_id, s.suppliers)),
        {{QStringLiteral("Số dòng"), qs(format_count(s.lines.size()))},
         {QStringLiteral("Tổng dự kiến"), qs(format_thousands_dot(totals.gross) + " đ")}}));
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        const LineWidgets& w = s.rows[i];
        // A line without a stored rate is shown at 0 percent, the same fallback the VAT chips use.
        const std::int32_t vat = i < s.vat_percents.size() ? s.vat_percents[i] : 0;
        const ShortagePoLineAmounts a = shortage_po_line_amounts(st(w.qty->text()), st(w.cost->text()), vat);
        w.amount->setText(qs(shortage_po_amount_text(a, vat)));
    }
    s.totals_caption->setText(qs(fmt::format("Tổng PO gồm VAT (Tiền hàng chưa VAT: {} đ · VAT: {} đ):",
                                             format_thousands_dot(totals.net), format_thousands_dot(totals.vat))));
    s.total->setText(qs(format_thousands_dot(totals.gross) + " đ"));
}

// The suppliers matching the search as chips; a pick sets every line's VAT
// to the supplier's default.
void refresh_supplier_chips(const std::shared_ptr<DialogState>& state) {
    DialogState& s = *state;
    // The chip callbacks hold the state weakly; a click that finds it gone does nothing.
    std::weak_ptr<DialogState> weak = state;
    const std::size_t matching = fill_supplier_chip_slot(
        s.supplier_chips, ProcurementChip::PoSupplier, s.suppliers, st(s.supplier_search->text()), s.supplier_id,
        [weak](const Supplier& picked) {
            auto me = weak.lock();
            // The order was already taken from the form when the creation started, so a pick
            // during it would show a supplier the order does not have.
            if (!me || me->busy) return;
            // The supplier and the rates are stored before anything is drawn, since the refreshes
            // below read them to choose the highlighted chips and the figures.
            me->supplier_id = picked.id;
            // Overwrites rates chosen by hand: with lines at 10, 8 and 10, picking a supplier
            // whose default is 5 puts all three at 5. A rate that should differ has to be set
            // again after the pick.
            std::fill(me->vat_percents.begin(), me->vat_percents.end(), clamp_vat_percent(picked.default_vat_percent));
            set_error(*me, QString());
            refresh_supplier_chips(me);
            for (std::size_t i = 0; i < me->rows.size(); ++i) refresh_vat_chips(me, i);
            refresh_figures(*me);
        });
    // The first number counts the matches, not the chips drawn. With 35 of 40 suppliers matching,
    // the heading reads 35 / 40 while 30 chips are shown.
    s.supplier_title->setText(qs(fmt::format("Tìm & chọn Nhà cung cấp ({} / {})", format_count(matching), format_count(s.suppliers.size()))));
}

void refresh_vat_chips(const std::shared_ptr<DialogState>& state, std::size_t line) {
    DialogState& s = *state;
    // The slot belongs to a row, so a line can be drawn only after its row has been added to the
    // state.
    if (line >= s.rows.size()) return;
    std::weak_ptr<DialogState> weak = state;
    const std::int32_t vat = line < s.vat_percents.size() ? s.vat_percents[line] : 0;
    clear_slot(s.rows[line].vat_slot);
    // The line index serves as the chips' line key, which keeps the chip names of different rows
    // apart.
    QWidget* chips = chip_row(procurement_vat_chips(
        ProcurementChip::PoLineVat, vat, static_cast<std::int64_t>(line), [weak, line](int rate) {
            auto me = weak.lock();
            if (!me || line >= me->vat_percents.size()) return;
            // The rate is stored first; the redraw then highlights the new chip, and the totals
            // are worked out with it.
            me->vat_percents[line] = rate;
            refresh_vat_chips(me, line);
            refresh_figures(*me);
        }));
    // The chips keep one line whatever the amount beside them says: squeezed
    // by a longer amount they would wrap, and the lines below would drop by
    // a row of chips when a quantity or a rate changes.
    chips->ensurePolished();
    // The minimum goes on the host, which stays in the grid while the chip row inside it is
    // replaced.
    if (QWidget* host = s.rows[line].vat_slot->parentWidget()) host->setMinimumWidth(chips->sizeHint().width());
    show_in_slot(s.rows[line].vat_slot, chips);
}

}  // namespace

void install_backorder_actions(ProcurementView& view) {
    // The hook may be called from elsewhere, so it checks that the view still exists before
    // opening the dialog.
    QPointer<ProcurementView> self(&view);
    view.hooks.open_create_po_from_shortage = [self] {
        if (self) open_create_po_from_shortage(*self);
    };
}

QDialog* open_create_po_from_shortage(ProcurementView& view) {
    if (!view.permissions().can_manage_po) return nullptr;
    // The proposal is made from the view's data as it stands now. A bank fee tolerance that is not
    // set counts as 0.
    auto proposal = propose_po_from_shortage(view.backorder_lines, view.selected_backorder_ids,
                                             view.bank_fee_tolerance_vnd.value_or(0), view.sourcing_requests,
                                             view.catalog_items, view.all_suppliers);
    // Nothing has been built yet, so a refusal only warns through the view and returns null, as a
    // missing permission does without a warning.
    if (!proposal) {
        if (view.hooks.warn) view.hooks.warn(qs(proposal.error().message));
        return nullptr;
    }
    auto state = std::make_shared<DialogState>();
    state->lines = proposal->lines;
    // The lines and suppliers are copied, so a reload of the view while the dialog is open does
    // not shift the rows or the list under the user.
    state->suppliers = view.all_suppliers;
    state->supplier_id = proposal->supplier_id;
    if (proposal->supplier_from_sourcing) state->auto_supplier_id = proposal->supplier_id;
    // One rate for each line, which the index lookups rely on: three lines and a proposed 8
    // percent give 8, 8, 8.
    state->vat_percents.assign(state->lines.size(), proposal->vat_percent);

    auto* dialog = new QDialog(view.window());
    dialog->setObjectName(QStringLiteral("po-create-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Tạo Đơn mua hàng (PO) — %1 dòng").arg(QString::fromStdString(format_count(state->lines.size()))));
    dialog->resize(860, 680);
    auto* outer = new QVBoxLayout(dialog);
    auto* host = new QWidget(dialog);
    auto* col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* header_host = new QWidget(host);
    state->header_slot = new QVBoxLayout(header_host);
    state->header_slot->setContentsMargins(0, 0, 0, 0);
    col->addWidget(header_host);
    // The label goes through UTF-8 because it holds Vietnamese letters; the ids and hints are
    // plain ASCII, which Latin-1 reads unchanged.
    auto step = [](const char* id, const char* label, const char* hint, FlowStepState state_of) {
        FlowStep f;
        f.id = QString::fromLatin1(id);
        f.label = QString::fromUtf8(label);
        f.hint = QString::fromLatin1(hint);
        f.state = state_of;
        return f;
    };
    col->addWidget(document_flow_stepper({step("po-step-bo", "Hàng thiếu", "BO", FlowStepState::Done),
                                          step("po-step-po", "Đặt mua", "PO", FlowStepState::Current),
                                          step("po-step-grn", "Nhập kho", "GRN", FlowStepState::Pending),
                                          step("po-step-ap", "Thanh toán NCC", "AP", FlowStepState::Pending)},
                                         host));
    state->error = new QLabel(host);
    state->error->setObjectName(QStringLiteral("po-create-error"));
    state->error->setWordWrap(true);
    state->error->setTextFormat(Qt::PlainText);
    {
        const ToneColors danger = theme_tone_colors(BadgeTone::Danger);
        // The rule selects by object name, so renaming the label without changing the selector
        // would lose the colours and the border.
        state->error->setStyleSheet(QStringLiteral("QLabel#po-create-error { background: %1; border: 1px solid %2; "
                                                   "color: %3; border-radius: 8px; padding: 8px 10px; }")
                                        .arg(danger.background.css(), danger.border.css(), danger.text.css()));
    }
    // The room is reserved before the label is hidden, so the form does not jump when an error
    // appears.
    keep_room_for_two_lines(state->error);
    state->error->hide();
    col->addWidget(state->error);

    // Supplier and delivery terms.
    col->addWidget(form_section_heading(QStringLiteral("Nhà cung cấp & Điều khoản giao nhận"), host));
    state->supplier_title = new QLabel(host);
    state->supplier_title->setObjectName(QStringLiteral("po-create-sup-title"));
    state->supplier_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    col->addWidget(state->supplier_title);
    state->supplier_search = input(QStringLiteral("po-create-sup-search"),
                                   QStringLiteral("Tìm NCC theo tên, công ty, MST, SĐT, hãng..."), host);
    state->supplier_search->setClearButtonEnabled(true);
    col->addWidget(state->supplier_search);
    auto* chips_host = new QWidget(host);
    state->supplier_chips = new QVBoxLayout(chips_host);
    state->supplier_chips->setContentsMargins(0, 0, 0, 0);
    state->supplier_chips->setSpacing(6);
    col->addWidget(chips_host);

    state->expected = input(QStringLiteral("po-create-expected"), QStringLiteral("DD/MM/YYYY"), host);
    state->due = input(QStringLiteral("po-create-due"), QStringLiteral("DD/MM/YYYY"), host);
    state->note = input(QStringLiteral("po-create-note"),
                        QStringLiteral("Ghi chú giao hàng, địa chỉ nhận kho, điều kiện CO/CQ..."), host);
    // A date chip writes into its input through set_input_text, which counts as typing: the
    // `changed` handler connected further down then clears the error and redraws the figures.
    QPointer<QLineEdit> expected(state->expected), due(state->due);
    auto* dates = new QHBoxLayout();
    dates->setSpacing(12);
    dates->addWidget(labelled(QStringLiteral("Ngày dự kiến về kho"), state->expected,
                              chip_row(procurement_date_chips(ProcurementChip::PoExpectedDate, false,
                                                              [expected](const QString& d) {
                                                                  if (expected) set_input_text(expected.data(), d);
                                                              })),
                              host),
                     1);
    dates->addWidget(labelled(QStringLiteral("Hạn thanh toán NCC"), state->due,
                              chip_row(procurement_date_chips(ProcurementChip::PoDueDate, false,
                                                              [due](const QString& d) {
                                                                  if (due) set_input_text(due.data(), d);
                                                              })),
                              host),
                     1);
    col->addLayout(dates);
    col->addWidget(labelled(QStringLiteral("Ghi chú Đơn mua hàng (PO)"), state->note, nullptr, host));

    // Lines.
    col->addWidget(form_section_heading(
        QStringLiteral("Chi tiết dòng hàng đặt mua (có thể tăng SL theo MOQ NCC & chỉnh VAT đầu vào)"), host));
    // Builds one card per shortage line. The index in the object names is also the index into the
    // rates, costs and rows.
    for (std::size_t i = 0; i < state->lines.size(); ++i) {
        const b2b::StockShortageLine& l = state->lines[i];
        auto* card = new QWidget(host);
        card->setObjectName(QStringLiteral("po-create-line-%1").arg(i));
        auto* cl = new QGridLayout(card);
        cl->setContentsMargins(0, 4, 0, 4);
        // A blank SKU is shown as a dash so the heading does not start with a bare separator.
        const std::string sku = trim_text(l.sku);
        auto* head = new QLabel(qs(fmt::format("{} · {}", sku.empty() ? "—" : sku, l.item_name)), card);
        head->setTextFormat(Qt::PlainText);
        head->setStyleSheet(QStringLiteral("font-weight: 600;"));
        auto* sub = new QLabel(qs(fmt::format("SO: {} · Thiếu: {} {}", l.so_code, format_quantity(l.shortage_qty), l.unit)),
                               card);
        sub->setTextFormat(Qt::PlainText);
        LineWidgets w;
        w.qty = input(QStringLiteral("po-line-qty-%1").arg(i), QStringLiteral("SL"), card);
        // Starts at the missing quantity; the user may raise it, for instance to meet a supplier's
        // minimum order.
        w.qty->setText(qs(format_quantity_box(l.shortage_qty)));
        w.qty->setFixedWidth(108);
        w.cost = input(QStringLiteral("po-line-cost-%1").arg(i), QStringLiteral("Đơn giá vốn"), card);
        // Costs are read by line index, so the proposal must hold one for each of its lines.
        const std::int64_t cost = proposal->unit_costs[i];
        // An unknown cost, 0 or less, leaves the box empty, so the placeholder shows and the user
        // is not offered a price of 0.
        if (cost > 0) w.cost->setText(QString::fromStdString(format_thousands_dot(cost)));
        w.cost->setFixedWidth(155);
        auto* vat_host = new QWidget(card);
        w.vat_slot = new QVBoxLayout(vat_host);
        w.vat_slot->setContentsMargins(0, 0, 0, 0);
        w.amount = new QLabel(card);
        w.amount->setObjectName(QStringLiteral("po-line-amount-%1").arg(i));
        cl->addWidget(head, 0, 0, 1, 4);
        cl->addWidget(sub, 1, 0, 1, 4);
        cl->addWidget(new QLabel(QStringLiteral("SL đặt mua *"), card), 2, 0);
        cl->addWidget(new QLabel(QStringLiteral("Đơn giá vốn (Chưa VAT)"), card), 2, 1);
        cl->addWidget(new QLabel(QStringLiteral("VAT đầu vào (%)"), card), 2, 2);
        cl->addWidget(w.qty, 3, 0);
        cl->addWidget(w.cost, 3, 1);
        cl->addWidget(vat_host, 3, 2);
        cl->addWidget(w.amount, 3, 3);
        cl->setColumnStretch(3, 1);
        // Rows are added in line order; the copy holds the same widget pointers, which the signal
        // connections below use.
        state->rows.push_back(w);
        col->addWidget(card);
    }

    auto* totals = new QGridLayout();
    state->totals_caption = new QLabel(host);
    state->totals_caption->setObjectName(QStringLiteral("po-create-totals"));
    auto* grand = new QLabel(QStringLiteral("Tổng giá trị dự kiến PO:"), host);
    grand->setStyleSheet(QStringLiteral("font-weight: 600;"));
    state->total = new QLabel(host);
    state->total->setObjectName(QStringLiteral("po-create-total"));
    state->total->setStyleSheet(QStringLiteral("font-weight: 700;"));
    totals->addWidget(state->totals_caption, 0, 0, 1, 2, Qt::AlignRight);
    totals->addWidget(grand, 1, 0, Qt::AlignRight);
    totals->addWidget(state->total, 1, 1, Qt::AlignRight);
    totals->setColumnStretch(0, 1);
    col->addLayout(totals);
    col->addStretch(1);
    // Only the form scrolls. The buttons are added to the outer layout, so they stay in view
    // however many lines there are.
    outer->addWidget(dialog_scroll_body(view.window(), host, dialog), 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Hủy"), dialog);
    cancel->setObjectName(QStringLiteral("po-create-cancel"));
    set_button_style(cancel, "outline", "sm");
    state->ok = new QPushButton(QStringLiteral("Phát hành Đơn mua (PO)"), dialog);
    state->ok->setObjectName(QStringLiteral("po-create-ok"));
    set_button_style(state->ok, "primary", "sm");
    buttons->addWidget(cancel);
    buttons->addWidget(state->ok);
    outer->addLayout(buttons);

    // Any edit clears the last error, since it may no longer apply. The note is left unconnected
    // because no figure depends on it; it is read at submission.
    auto changed = [state] {
        set_error(*state, QString());
        refresh_figures(*state);
    };
    // Searching changes which chips are shown but not the chosen supplier, so the figures need no
    // redraw.
    QObject::connect(state->supplier_search, &QLineEdit::textChanged, dialog, [state] {
        set_error(*state, QString());
        refresh_supplier_chips(state);
    });
    for (QLineEdit* e : {state->expected, state->due}) QObject::connect(e, &QLineEdit::textChanged, dialog, changed);
    // Connected after the boxes were prefilled and the total labels made. A refresh fired by the
    // prefilling would have met null label pointers.
    for (LineWidgets& w : state->rows) {
        QObject::connect(w.qty, &QLineEdit::textChanged, dialog, changed);
        QObject::connect(w.cost, &QLineEdit::textChanged, dialog, changed);
    }
    // The first drawing, once the slots and rows exist; from here on the handlers keep it current.
    refresh_supplier_chips(state);
    for (std::size_t i = 0; i < state->rows.size(); ++i) refresh_vat_chips(state, i);
    refresh_figures(*state);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    QPointer<ProcurementView> self(&view);
    QPointer<QDialog> guard(dialog);
    QObject::connect(state->ok, &QPushButton::clicked, dialog, [state, self, guard] {
        // Handles a click only while the view and dialog exist and no creation is running.
        if (!self || !guard || state->busy) return;
        std::string at_fault;
        // On an error `at_fault` may receive the object name of the input to blame, so the input
        // names above must match those the rules report.
        auto order = validate_shortage_po_form(form_of(*state), state->lines, &at_fault);
        if (!order) {
            set_error(*state, qs(order.error().message));
            // Without a named field a null is passed and only the message is brought into view.
            reveal_dialog_error(state->error,
                                at_fault.empty() ? nullptr : guard->findChild<QWidget*>(qs(at_fault)));
            return;
        }
        // Set after validation, so a refused form can be corrected and submitted again at once.
        state->busy = true;
        state->ok->setEnabled(false);
        set_error(*state, QString());
        self->start_procurement_action<b2b::PurchaseOrderBundle>(
            ProcurementAction::CreatePurchaseOrder,
            [shared = self->database, order = std::move(*order)](const ProcurementActionContext& ctx) {
                // The captured order is const inside this lambda, hence the copy. The creator
                // comes from the action's own actor, the same one the creation runs under.
                b2b::NewPurchaseOrder mine = order;
                mine.created_by_id = ctx.actor.user_id;
                return b2b::create_and_confirm_purchase_order(shared, ctx.actor, mine);
            },
            [state, guard](ProcurementView& v, Result<b2b::PurchaseOrderBundle> result) {
                state->busy = false;
                // The dialog is checked first: after it is destroyed `state->ok` is not null but
                // dangling.
                if (guard && state->ok) state->ok->setEnabled(true);
                if (!result && guard) {
                    const QString text = qs(fmt::format("Không thể tạo Đơn mua hàng (PO): {}", result.error().message));
                    // The message appears in the form as well as in the notification sent by the
                    // finishing step, and the dialog stays open with its input for another try.
                    set_error(*state, text);
                }
                // Called even if the dialog was closed meanwhile; it then gets null, and the view
                // is still told the result.
                finish_create_po_from_shortage(v, guard.data(), result);
            });
    });
    dialog->open();
    return dialog;
}

void finish_create_po_from_shortage(ProcurementView& view, QDialog* dialog,
                                    const Result<b2b::PurchaseOrderBundle>& result) {
    // A failure leaves the selection and the dialog as they are, so nothing has to be chosen
    // again.
    if (!result) {
        if (view.hooks.notify_error)
            view.hooks.notify_error(qs(fmt::format("Không thể tạo Đơn mua hàng (PO): {}", result.error().message)));
        return;
    }
    // The selection feeds the next proposal, so it is emptied to keep the lines just ordered from
    // being proposed again.
    view.selected_backorder_ids.clear();
    view.reload_procurement_data();
    if (dialog) dialog->close();
    std::int64_t total = 0;
    // A sum too large for 64 bits is held at the maximum, so a wrapped, negative amount does not
    // reach the message.
    for (const auto& item : result->items)
        if (__builtin_add_overflow(total, item.line_total, &total)) total = std::numeric_limits<std::int64_t>::max();
    // The order's own total wins when it is above 0; the line sum is the fallback. Lines of
    // 1.200.000 and 800.000 with an order total of 2.160.000 are announced as 2.160.000.
    if (result->order.total_amount > 0) total = result->order.total_amount;
    const QString text = qs(fmt::format("Đã tạo Đơn mua hàng {} ({} dòng · {} đ).", result->order.po_code,
                                        format_count(result->items.size()), format_thousands_dot(total)));
    // The toast may be clicked after the view is gone, so it keeps a guarded pointer and its own
    // copies of the id and code.
    QPointer<ProcurementView> self(&view);
    const std::int64_t id = result->order.id;
    const std::string code = result->order.po_code;
    push_next_step_toast(view.window(), text, QStringLiteral("Mở PO vừa tạo"),
                         std::make_shared<const std::function<void(QWidget*)>>([self, id, code](QWidget*) {
                             if (self) self->open_purchase_order_event(id, code);
                         }));
    view.render_procurement_view();
}

}  // namespace zarem::ui::procurement
