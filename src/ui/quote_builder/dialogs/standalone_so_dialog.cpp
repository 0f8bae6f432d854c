/*
 * Builds a sales order straight from a customer and lines, without a quote, and can hand the same
 * input over to the quote builder instead. The choices and lines live in a shared state object,
 * while the PO, deposit, discount and note stay in their fields until they are read. The
 * constructor seeds the state from a preset, builds the sections, then starts a background load;
 * that load and the later searches come back through the apply_ methods, which replace lists in
 * the state and rebuild the rows drawn from them. submit() turns state and fields into a request
 * and creates the order in a background task. A refusal for margin approval brings up the button
 * behind escalate_to_quote().
 */
#include "ui/quote_builder/dialogs/standalone_so_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "db/catalog.h"
#include "db/customers.h"
#include "models/permissions.h"
#include "ui/common/elided_label.h"
#include "ui/common/flow_layout.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/dialogs/dialog_tasks.h"
#include "ui/quote_builder/helpers/standalone_so_rows.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

namespace {

// Shares of the order's total offered as one-press deposits. The amounts are worked out from the
// total given to rebuild_deposit_chips, so they change with the lines, the discount and the VAT.
constexpr std::array<std::int64_t, 3> kDepositChipPercents = {30, 50, 100};

// A width of 0 leaves the size to the layout. The text goes in before the caller connects
// textChanged, so filling a new field never runs its handler; rebuild_lines relies on this to
// create fields without writing back into the lines it is reading.
QLineEdit* line_input(const QString& id, const QString& placeholder, const std::string& text, int width = 0) {
    auto* e = new QLineEdit(qstr(text));
    e->setObjectName(id);
    e->setPlaceholderText(placeholder);
    if (width > 0) e->setFixedWidth(width);
    return e;
}

QLabel* heading(const QString& text) {
    QLabel* l = builder_label(text, TextTone::Foreground, 13, 600);
    return l;
}

}  // namespace

// The three database reads of the dialog, built once on first use and returned by reference, so an
// entry can be replaced. Each background call copies the function it needs when it starts, so a
// replacement counts from the next load or search. The two searches turn a database error into an
// empty list, which the dialog shows as it would a search that found nothing.
StandaloneSoSources& standalone_so_sources() {
    static StandaloneSoSources sources{
        load_standalone_so_data,
        [](const db::SharedDatabase& db, const std::string& text) {
            auto r = db::search_customers(db, text);
            return r ? std::move(*r) : std::vector<Customer>{};
        },
        [](const db::SharedDatabase& db, const std::string& text) {
            auto r = db::search_catalog_items(db, text);
            return r ? std::move(*r) : std::vector<CatalogItem>{};
        }};
    return sources;
}

// The state is made here and passed on because two owners need the same object: the base class and
// st_. The other constructor could not create it inside its own initialiser list and still give it
// to both.
StandaloneSoDialog::StandaloneSoDialog(QuotesView& view, StandaloneSoPreset preset)
    : StandaloneSoDialog(view, std::move(preset), std::make_shared<StandaloneSoDialogState>()) {}

// Bases are initialised before members, so ViewDialog gets its copy of the pointer before st_
// moves from it. The role, user id and display name are copied from the view now, because view()
// can return null later while the dialog still needs them.
StandaloneSoDialog::StandaloneSoDialog(QuotesView& view, StandaloneSoPreset preset,
                                       std::shared_ptr<StandaloneSoDialogState> state)
    : ViewDialog(view, QString::fromLatin1(kStandaloneSoDialogId), 760, state),
      st_(std::move(state)),
      preset_(std::move(preset)),
      role_(view.role),
      user_id_(view.user_id),
      display_name_(current_user_display_name(view.user_name, view.user_email, view.role)),
      can_view_cost_(quote_builder_permissions_for_role(view.role).can_view_internal_cost) {
    // Seeded before any widget exists, since the discount and VAT chips below take their first
    // look from these values. The rest of the preset is read later: the title at each refresh, and
    // the bare customer id once the opening load brings a list to look it up in.
    st_->selected_customer = preset_.customer;
    st_->default_vat_percent = preset_.default_vat;
    st_->discount_is_amount = preset_.discount_is_amount;
    for (const SalesOrderItem& item : preset_.lines) st_->lines.push_back(standalone_so_line_from_order_item(item));
    setWindowTitle(qstr(preset_.title.value_or("Tạo Đơn đặt hàng trực tiếp (SO)")));

    header_holder_ = new QVBoxLayout();
    body()->addLayout(header_holder_);

    // 1. Customer.
    body()->addWidget(heading(QStringLiteral("1. Khách hàng")));
    // The search with its list, and the customer once chosen, take turns in
    // one room as tall as the search and its list from the first frame: a
    // pick or "× Đổi khách hàng" moves nothing under it, nor a search that
    // finds more or fewer customers (the list scrolls in its own height).
    customer_room_ = new QStackedWidget();
    customer_room_->setObjectName(QStringLiteral("sso-cust-room"));
    auto* pick_page = new QWidget();
    auto* pick = new QVBoxLayout(pick_page);
    pick->setContentsMargins(0, 0, 0, 0);
    pick->setSpacing(6);
    customer_search_ = line_input(QStringLiteral("sso-cust-search"),
                                  QStringLiteral("Tìm khách hàng theo tên, công ty, MST, SĐT..."), {});
    connect(customer_search_, &QLineEdit::textChanged, this, [this](const QString& t) { on_customer_search(t); });
    pick->addWidget(customer_search_);
    customer_list_ = new QScrollArea(pick_page);
    customer_list_->setObjectName(QStringLiteral("sso-cust-list"));
    customer_list_->setWidgetResizable(true);
    customer_list_->setFrameShape(QFrame::NoFrame);
    customer_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(customer_list_);
    customer_rows_holder_ = new QVBoxLayout(rows);
    customer_rows_holder_->setContentsMargins(0, 0, 0, 0);
    // The stretch must stay the last item: it keeps a short list at the top.
    // rebuild_customer_section inserts the rows at count() - 1, just ahead of it; with only the
    // stretch in the layout that is index 0.
    customer_rows_holder_->addStretch(1);
    customer_list_->setWidget(rows);
    customer_list_->setFixedHeight(standalone_so_customer_list_height());
    pick->addWidget(customer_list_);
    customer_room_->addWidget(pick_page);
    selected_box_ = new QFrame();
    selected_box_->setObjectName(QStringLiteral("sso-cust-selected-card"));
    bind_theme_style(selected_box_, [] {
        const Theme& t = current_theme();
        return QStringLiteral("QFrame#sso-cust-selected-card { border: 1px solid %1; border-radius: 8px; background: %2; }")
            .arg(t.border.css(), t.secondary.alpha_times(t.dark ? 0.24f : 0.42f).css());
    });
    auto* sel = new QHBoxLayout(selected_box_);
    sel->setContentsMargins(12, 8, 12, 8);
    // The name wraps inside the room the search keeps: the card asks the
    // room for no height of its own, so a long name never grows it, and
    // the whole name reads as the order will print it.
    selected_box_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    selected_label_ = builder_label(QString(), TextTone::Foreground, 13, 600);
    selected_label_->setWordWrap(true);
    selected_label_->setObjectName(QStringLiteral("sso-cust-selected"));
    sel->addWidget(selected_label_, 1, Qt::AlignVCenter);
    auto* clear = make_builder_button(QStringLiteral("sso-clear-cust"), QStringLiteral("× Đổi khách hàng"), "ghost", "xs");
    // Only the choice is dropped. The customers last loaded or found are still in the state, so
    // the list comes back as it was, without a new query. redraw() is needed as well, because the
    // credit line in the header depends on the customer.
    connect(clear, &QPushButton::clicked, this, [this] {
        st_->selected_customer.reset();
        rebuild_customer_section();
        redraw();
    });
    sel->addWidget(clear, 0, Qt::AlignVCenter);
    customer_room_->addWidget(selected_box_);
    body()->addWidget(customer_room_);

    // 2. Order and deposit.
    body()->addWidget(heading(QStringLiteral("2. Thông tin Đơn hàng & Cọc")));
    auto* money = new QHBoxLayout();
    po_ = line_input(QStringLiteral("sso-po"), QStringLiteral("VD: PO-KH-2026-001"), {}, 200);
    money->addWidget(required_label_input_field(QStringLiteral("Số PO khách hàng"), false, po_), 0, Qt::AlignTop);
    deposit_ = line_input(QStringLiteral("sso-deposit"), QStringLiteral("0 (VNĐ)"), "0", 200);
    auto* deposit_col = new QWidget();
    auto* dc = new QVBoxLayout(deposit_col);
    dc->setContentsMargins(0, 0, 0, 0);
    dc->addWidget(required_label_input_field(QStringLiteral("Tiền cọc yêu cầu (VNĐ)"), false, deposit_));
    deposit_chips_box_ = new QWidget();
    auto* chips_row = new QHBoxLayout(deposit_chips_box_);
    chips_row->setContentsMargins(0, 0, 0, 0);
    chips_row->addStretch(1);
    dc->addWidget(deposit_chips_box_);
    money->addWidget(deposit_col, 0, Qt::AlignTop);
    money->addStretch(1);
    body()->addLayout(money);

    auto* mode_row = new QHBoxLayout();
    mode_row->addWidget(builder_label(QStringLiteral("CK:")));
    disc_pct_ = make_builder_chip(QStringLiteral("sso-disc-pct"), QStringLiteral("%"), !st_->discount_is_amount, false);
    disc_amt_ = make_builder_chip(QStringLiteral("sso-disc-amt"), QStringLiteral("VNĐ"), st_->discount_is_amount, false);
    // A figure means something else in the other mode: 10 is ten percent in one and 10 đồng in the
    // other, so a real change of mode puts the field back to 0. Pressing the mode already on keeps
    // the figure. The redraw is explicit because setText emits nothing when the field already
    // reads "0". discount_ is created further down, which is fine as this runs only on a click.
    const auto switch_mode = [this](bool amount) {
        if (st_->discount_is_amount != amount) {
            st_->discount_is_amount = amount;
            discount_->setText(QStringLiteral("0"));
        }
        redraw();
    };
    connect(disc_pct_, &QPushButton::clicked, this, [switch_mode] { switch_mode(false); });
    connect(disc_amt_, &QPushButton::clicked, this, [switch_mode] { switch_mode(true); });
    mode_row->addWidget(disc_pct_);
    mode_row->addWidget(disc_amt_);
    discount_ = line_input(QStringLiteral("sso-discount"), QStringLiteral("0"), std::to_string(preset_.discount_value), 100);
    // Connected once the preset's figure is in the field; earlier, setting it would call redraw()
    // while the sections below did not exist yet.
    connect(discount_, &QLineEdit::textChanged, this, [this] { redraw(); });
    mode_row->addWidget(discount_);
    mode_row->addStretch(1);
    body()->addLayout(mode_row);
    auto* vat_row = new QHBoxLayout();
    vat_row->addWidget(builder_label(QStringLiteral("VAT chung:")));
    // A press overwrites the rate of every line, those typed by hand too: lines at 5 and 10 both
    // take the pressed rate. It also becomes the rate of lines added later. The rows have to be
    // rebuilt because a field takes its text from the line only when it is created.
    vat_chips_ = render_standalone_so_vat_input(kSoVatRates, st_->default_vat_percent, false, [this](std::int32_t rate) {
        st_->default_vat_percent = rate;
        for (auto& l : st_->lines) l.vat = std::to_string(rate);
        rebuild_lines();
        redraw();
    });
    for (QPushButton* chip : vat_chips_) vat_row->addWidget(chip);
    vat_row->addStretch(1);
    body()->addLayout(vat_row);
    note_ = new QPlainTextEdit(qstr(preset_.note));
    note_->setObjectName(QStringLiteral("sso-note"));
    note_->setPlaceholderText(QStringLiteral("Ghi chú đơn hàng..."));
    note_->setFixedHeight(56);
    body()->addWidget(required_label_textarea_field(QStringLiteral("Ghi chú đơn hàng"), false, note_));

    // The refusal sits between the order's fields and its lines below the
    // catalog: whichever of them it is about shows beside it.
    body()->addWidget(error_box());
    escalate_ = make_builder_button(QStringLiteral("sso-escalate-to-quote"), QStringLiteral("Chuyển sang Báo giá chờ duyệt"),
                                    "outline", "sm");
    connect(escalate_, &QPushButton::clicked, this, [this] { escalate_to_quote(); });
    body()->addWidget(escalate_);

    // 3. Adding lines.
    const bool sales = role_ == UserRole::Sales;
    QLabel* add_heading = heading(sales ? QStringLiteral("3. Thêm hạng mục (Từ Kho Vật tư)")
                                        : QStringLiteral("3. Thêm hạng mục (Từ Kho hoặc Tự do)"));
    add_heading->setObjectName(QStringLiteral("sso-add-heading"));
    body()->addWidget(add_heading);
    auto* cat_row = new QHBoxLayout();
    catalog_search_ = line_input(QStringLiteral("sso-cat-search"),
                                 QStringLiteral("Tìm vật tư từ Kho theo SKU hoặc tên để thêm..."), {});
    connect(catalog_search_, &QLineEdit::textChanged, this, [this](const QString& t) { on_catalog_search(t); });
    cat_row->addWidget(catalog_search_, 1);
    // The Sales role gets no button for free lines and adds from the catalog alone; the heading
    // above and the empty-list text in rebuild_lines say the same, so the three change together.
    // The VAT rate is read at the press, so a new line follows the chip chosen last.
    if (!sales) {
        auto* free = make_builder_button(QStringLiteral("sso-add-custom-line"), QStringLiteral("+ Dòng tự do"), "outline", "sm");
        connect(free, &QPushButton::clicked, this,
                [this] { add_line(standalone_so_free_line(st_->default_vat_percent)); });
        cat_row->addWidget(free);
    }
    body()->addLayout(cat_row);
    catalog_rows_holder_ = new QVBoxLayout();
    body()->addLayout(catalog_rows_holder_);

    // 4. Lines.
    lines_heading_ = heading(QString());
    lines_heading_->setObjectName(QStringLiteral("sso-lines-heading"));
    body()->addWidget(lines_heading_);
    lines_holder_ = new QVBoxLayout();
    body()->addLayout(lines_holder_);
    // The figures follow what is typed: as wide as the dialog gives them,
    // going on to a second line (its room kept from the first frame, see
    // refresh_controls) rather than widening the dialog for a long quantity.
    totals_box_ = new QWidget();
    totals_box_->setObjectName(QStringLiteral("sso-totals"));
    totals_box_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* totals = new FlowLayout(totals_box_, 12);
    totals->setContentsMargins(0, 0, 0, 0);
    subtotal_ = builder_label(QString(), TextTone::Muted, 12);
    subtotal_->setObjectName(QStringLiteral("sso-subtotal"));
    discount_total_ = builder_label(QString(), TextTone::Muted, 12);
    discount_total_->setObjectName(QStringLiteral("sso-discount-total"));
    vat_total_ = builder_label(QString(), TextTone::Muted, 12);
    vat_total_->setObjectName(QStringLiteral("sso-vat-total"));
    total_ = builder_label(QString(), TextTone::Foreground, 13, 700);
    total_->setObjectName(QStringLiteral("sso-total"));
    for (QLabel* l : {subtotal_, discount_total_, vat_total_, total_}) totals->addWidget(l);
    body()->addWidget(totals_box_);
    body()->addStretch(1);

    // The sections are filled only now, when their holders and labels all exist. The load comes
    // last for the same reason: its result rebuilds the customer and catalog rows and redraws the
    // totals.
    rebuild_customer_section();
    rebuild_catalog_rows();
    rebuild_lines();
    set_footer({QStringLiteral("sso-cancel"), QStringLiteral("Hủy"), QStringLiteral("sso-confirm"),
                QStringLiteral("Tạo Đơn hàng (SO)"), QStringLiteral("Đang tạo SO...")});
    start_opening_load();
}

// Worked out afresh at each call from the lines in the state and the discount as it stands in the
// field, so there is no stored total to keep in step. It needs discount_ to exist, and reads its
// text as a percentage or an amount according to the mode.
StandaloneSoTotals StandaloneSoDialog::totals() const {
    return standalone_so_totals(st_->lines, discount_->text().toStdString(), st_->discount_is_amount,
                                st_->default_vat_percent);
}

void StandaloneSoDialog::start_opening_load() {
    QuotesView* v = view();
    if (!v) return;
    // The worker gets copies of the database handle, the role and the user id and touches neither
    // the dialog nor the view. Widgets change only in the second function, which is handed the
    // dialog.
    run_in_background(
        this,
        [load = standalone_so_sources().load, db = v->database, role = role_, uid = user_id_] {
            return load(db, role, uid);
        },
        [](StandaloneSoDialog& d, StandaloneSoLoad load) { d.apply_standalone_so_load(std::move(load)); });
}

void StandaloneSoDialog::apply_standalone_so_load(StandaloneSoLoad load) {
    // The credit figures always; a list only while no search of its kind
    // started, since the search result is newer.
    st_->credit_summaries = std::move(load.credit_summaries);
    if (st_->customer_search_generation.value() == 0) {
        // A full customer in the preset wins over a bare id. The id is looked up only in the
        // opening list, and before that list is moved into the state below; an id that is not in
        // it leaves the order without a customer and raises no error. If the user has already
        // started a search, the lookup is skipped together with the list.
        if (preset_.customer_id && *preset_.customer_id > 0 && !st_->selected_customer) {
            auto it = std::find_if(load.customers.begin(), load.customers.end(),
                                   [&](const Customer& c) { return c.id == *preset_.customer_id; });
            if (it != load.customers.end()) st_->selected_customer = *it;
        }
        st_->customers = std::move(load.customers);
        st_->customers_loading = false;
        rebuild_customer_section();
    }
    if (st_->catalog_search_generation.value() == 0) {
        st_->catalog_items = std::move(load.catalog_items);
        st_->catalog_loading = false;
        rebuild_catalog_rows();
    }
    redraw();
}

void StandaloneSoDialog::on_customer_search(const QString& text) {
    QuotesView* v = view();
    if (!v) return;
    // Each change of the text, clearing it included, starts its own search under a new generation.
    // After typing "a" and then "an" two searches are out, and they may finish in either order;
    // the generation lets the answer for "a" be recognised as old. Beginning one also stops a late
    // opening load from replacing the list.
    const std::uint64_t generation = st_->customer_search_generation.begin();
    st_->customers_loading = true;
    rebuild_customer_section();
    redraw();
    run_in_background(
        this,
        [search = standalone_so_sources().search_customers, db = v->database, t = text.toStdString()] {
            return search(db, t);
        },
        [generation](StandaloneSoDialog& d, std::vector<Customer> found) {
            d.apply_standalone_so_customer_search(generation, std::move(found));
        });
}

void StandaloneSoDialog::apply_standalone_so_customer_search(std::uint64_t generation, std::vector<Customer> found) {
    // An old answer leaves customers_loading alone: the newer search is either still running, and
    // the flag must stay up, or has already taken it down.
    if (!st_->customer_search_generation.is_current(generation)) return;
    st_->customers = std::move(found);
    st_->customers_loading = false;
    rebuild_customer_section();
    redraw();
}

// Works like the customer search but with a counter of its own, so typing in one field never makes
// the other's results stale.
void StandaloneSoDialog::on_catalog_search(const QString& text) {
    QuotesView* v = view();
    if (!v) return;
    const std::uint64_t generation = st_->catalog_search_generation.begin();
    st_->catalog_loading = true;
    rebuild_catalog_rows();
    redraw();
    run_in_background(
        this,
        [search = standalone_so_sources().search_catalog, db = v->database, t = text.toStdString()] {
            return search(db, t);
        },
        [generation](StandaloneSoDialog& d, std::vector<CatalogItem> found) {
            d.apply_standalone_so_catalog_search(generation, std::move(found));
        });
}

void StandaloneSoDialog::apply_standalone_so_catalog_search(std::uint64_t generation, std::vector<CatalogItem> found) {
    if (!st_->catalog_search_generation.is_current(generation)) return;
    // The list and its rows must be replaced together. A row knows its item only by index, so old
    // rows over a new list would add the wrong item.
    st_->catalog_items = std::move(found);
    st_->catalog_loading = false;
    rebuild_catalog_rows();
    redraw();
}

// Draws the customer part from the state alone: the card when a customer is chosen, otherwise the
// search and its rows. Whoever changes the choice, the list or the loading flag calls this
// afterwards.
void StandaloneSoDialog::rebuild_customer_section() {
    const bool chosen = st_->selected_customer.has_value();
    if (chosen) {
        const QString name = qstr(fmt::format("Đã chọn: {}", customer_display_name(*st_->selected_customer)));
        selected_label_->setText(name);
        selected_label_->setToolTip(name);
    }
    // The page going away may hold the focus (the row just pressed): it
    // goes to the page shown, not to whatever Qt finds next. Hidden with the
    // focus inside, the page would pass it on down the tab chain and the
    // body would scroll to show that field under the user's next click.
    // The room holds it while the pages turn (a page not yet shown cannot
    // take it), then it goes to what the user may want next there.
    QWidget* shown = chosen ? static_cast<QWidget*>(selected_box_) : customer_room_->widget(0);
    const bool turning = customer_room_->currentWidget() != shown;
    if (turning) release_focus_within(customer_room_->currentWidget(), customer_room_);
    customer_room_->setCurrentWidget(shown);
    if (turning && customer_room_->hasFocus()) {
        if (chosen) {
            if (auto* clear = selected_box_->findChild<QPushButton*>(QStringLiteral("sso-clear-cust")))
                clear->setFocus(Qt::OtherFocusReason);
        } else {
            customer_search_->setFocus(Qt::OtherFocusReason);
        }
    }
    // The press that leads here can come from a button inside these rows, and a plain delete would
    // destroy it while its own signal is still being delivered. They therefore go through
    // retire_widget, and the pointer is cleared because no new rows follow when a customer is
    // chosen.
    if (customer_rows_) retire_widget(customer_rows_);
    customer_rows_ = nullptr;
    if (chosen) return;
    // The callback carries an index into st_->customers, checked again at the press in case the
    // list has become shorter. The customer is copied into the state, so a later search that
    // replaces the list does not alter the choice.
    customer_rows_ = build_standalone_so_customer_rows(st_->customers, st_->customers_loading, [this](std::size_t i) {
        if (i >= st_->customers.size()) return;
        st_->selected_customer = st_->customers[i];
        rebuild_customer_section();
        redraw();
    });
    customer_rows_holder_->insertWidget(customer_rows_holder_->count() - 1, customer_rows_);
}

void StandaloneSoDialog::rebuild_catalog_rows() {
    if (catalog_rows_) retire_widget(catalog_rows_);
    // The rows are replaced even when nothing was found, as the builder is also told whether a
    // search is running. A press reads the item by index at that moment, and can_view_cost_ goes
    // along so that the new line is made according to the user's right to see costs.
    catalog_rows_ = build_standalone_so_catalog_rows(st_->catalog_items, st_->catalog_loading, [this](std::size_t i) {
        if (i >= st_->catalog_items.size()) return;
        add_line(standalone_so_catalog_line(st_->catalog_items[i], st_->default_vat_percent, can_view_cost_));
    });
    catalog_rows_holder_->addWidget(catalog_rows_);
}

// Lines are not merged: pressing the same catalog item twice gives two lines, each with its own
// quantity. An earlier refusal is cleared, since it was about the order as it stood before this
// line.
void StandaloneSoDialog::add_line(StandaloneSoLine line) {
    st_->lines.push_back(std::move(line));
    st_->error.reset();
    rebuild_lines();
    redraw();
}

// Replaces the whole grid. It runs when a line is added or removed, or when a VAT chip changes the
// rates, but not on typing: a rebuild there would take away the field under the cursor at each
// key. Typed text goes straight into the state instead.
void StandaloneSoDialog::rebuild_lines() {
    if (lines_box_) retire_widget(lines_box_);
    auto* box = new QWidget();
    lines_box_ = box;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    if (st_->lines.empty()) {
        QLabel* empty = builder_label(
            role_ == UserRole::Sales
                ? QStringLiteral("Chưa có dòng hàng nào. Nhấp chọn vật tư từ Kho ở mục 3 để thêm vào đơn.")
                : QStringLiteral("Chưa có dòng hàng nào. Nhấp chọn vật tư từ Kho hoặc bấm \"+ Dòng tự do\"."),
            TextTone::Muted, 12);
        empty->setObjectName(QStringLiteral("sso-lines-empty"));
        empty->setWordWrap(true);
        grid->addWidget(empty, 0, 0);
        lines_holder_->addWidget(box);
        return;
    }
    // A width of 0 marks the name column, which takes the spare room and keeps at least 150
    // pixels. The widths 58, 64, 100 and 52 are repeated in the field() calls below; change them
    // in both places, or headers and fields no longer line up.
    const std::array<std::pair<const char*, int>, 7> columns = {
        {{"#", 20}, {"Tên hàng hóa", 0}, {"ĐVT", 58}, {"SL", 64}, {"Đơn giá (VNĐ)", 100}, {"VAT%", 52}, {"", 24}}};
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        QLabel* h = builder_label(QString::fromUtf8(columns[c].first), TextTone::Muted, 11, 600);
        if (columns[c].second > 0) h->setFixedWidth(columns[c].second);
        grid->addWidget(h, 0, c);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(1, 150);
    for (std::size_t i = 0; i < st_->lines.size(); ++i) {
        const StandaloneSoLine& l = st_->lines[i];
        // Row 0 holds the headers, so the line at index 0 sits in grid row 1, and the same number
        // serves as its visible position.
        const int row = static_cast<int>(i) + 1;
        grid->addWidget(builder_label(QString::number(row), TextTone::Muted, 12), row, 0);
        using Field = std::string StandaloneSoLine::*;
        // One helper makes the five text fields of a line, with the member pointer saying which
        // string each one edits. The strings are kept as typed, half-finished numbers included;
        // they are read as numbers when the totals or the request are worked out.
        const auto field = [&](const char* id, const QString& placeholder, Field member, int width, int column) {
            QLineEdit* e = line_input(indexed_id(id, i), placeholder, l.*member, width);
            // The index and the member are captured by value because this handler outlives the
            // loop. The bounds check covers a field of a retired grid that still reports a change
            // after lines were removed.
            connect(e, &QLineEdit::textChanged, this, [this, i, member](const QString& t) {
                if (i >= st_->lines.size()) return;
                st_->lines[i].*member = t.toStdString();
                redraw();
            });
            grid->addWidget(e, row, column);
        };
        field("sso-line-name", l.free_line ? QStringLiteral("Tên hàng hóa / dịch vụ") : QStringLiteral("Tên hàng hóa"),
              &StandaloneSoLine::name, 0, 1);
        field("sso-line-unit", QStringLiteral("ĐVT"), &StandaloneSoLine::unit, 58, 2);
        field("sso-line-qty", QStringLiteral("SL"), &StandaloneSoLine::qty, 64, 3);
        field("sso-line-price", QStringLiteral("Đơn giá"), &StandaloneSoLine::price, 100, 4);
        field("sso-line-vat", l.free_line ? QStringLiteral("VAT") : QStringLiteral("VAT%"), &StandaloneSoLine::vat, 52, 5);
        auto* del = make_builder_button(indexed_id("sso-del-line", i), QStringLiteral("×"), "ghost", "xs");
        // Room for its mark with the small button's padding in the theme's font.
        del->setFixedWidth(28);
        connect(del, &QPushButton::clicked, this, [this, i] {
            if (i >= st_->lines.size()) return;
            // Positions shift after an erase: with lines A, B and C, removing B puts C at index 1
            // while its old field and button still hold 2. Rebuilding at once gives each row its
            // right index again.
            st_->lines.erase(st_->lines.begin() + static_cast<std::ptrdiff_t>(i));
            rebuild_lines();
            redraw();
        });
        grid->addWidget(del, row, 6);
    }
    lines_holder_->addWidget(box);
}

void StandaloneSoDialog::rebuild_deposit_chips(std::int64_t total) {
    // With the same total the chips stay, so typing a name or a unit does not replace them.
    // Pressing a chip does not retire it either: the deposit is no part of totals(), so the redraw
    // it causes comes with an unchanged total.
    if (deposit_chips_total_ == total) return;
    deposit_chips_total_ = total;
    for (QPushButton* chip : deposit_chips_) retire_widget(chip);
    // The amount becomes plain text in the field. If the total changes later, the chips get new
    // amounts but the field keeps what it has. The redraw is explicit as no handler is connected
    // to the deposit field.
    deposit_chips_ = render_standalone_so_deposit_chips(kDepositChipPercents, total, false, [this](std::int64_t amount) {
        deposit_->setText(deposit_input_text(amount));
        redraw();
    });
    auto* row = static_cast<QHBoxLayout*>(deposit_chips_box_->layout());
    for (std::size_t i = 0; i < deposit_chips_.size(); ++i) row->insertWidget(static_cast<int>(i), deposit_chips_[i]);
}

// Brings what depends on the figures up to date: header, credit line, chips, deposit amounts and
// totals. It leaves the customer rows, catalog rows and line fields alone, which is why it can
// follow each key typed into them.
void StandaloneSoDialog::refresh_controls() {
    const StandaloneSoTotals t = totals();
    const std::string title = preset_.title.value_or("Tạo Đơn đặt hàng trực tiếp (SO)");
    if (header_) retire_widget(header_);
    auto* h = new QWidget();
    auto* hl = new QVBoxLayout(h);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(dialog_title_header(
        QStringLiteral("SO"), qstr(title),
        QStringLiteral("Lập SO không qua báo giá — hệ thống tự động giữ chỗ tồn khả dụng (72h)"),
        {{QStringLiteral("Số dòng"), QString::fromStdString(format_count(st_->lines.size()))},
         {QStringLiteral("Tổng dự kiến"), qstr(fmt::format("{} đ", format_thousands_dot(t.total)))}}));
    std::optional<b2b::CustomerCreditSummary> summary;
    if (st_->selected_customer)
        if (auto it = st_->credit_summaries.find(st_->selected_customer->id); it != st_->credit_summaries.end())
            summary = it->second;
    const auto mode = static_cast<std::uint8_t>(role_);
    const auto warning = build_credit_warning_text(mode, summary, t.total);
    // The largest 64-bit total, 19 digits long, is used to measure the warning, so the room does
    // not grow as the order's own total gains digits. Lengths are compared in bytes of text, not
    // in pixels.
    auto widest = build_credit_warning_text(mode, summary, std::numeric_limits<std::int64_t>::max());
    // The room is kept for the longest warning any customer on offer would
    // bring (the figures come for all of them with the opening load), so
    // that picking, changing or clearing the customer moves nothing below.
    for (const auto& [id, any] : st_->credit_summaries)
        if (auto text = build_credit_warning_text(mode, any, std::numeric_limits<std::int64_t>::max());
            text && (!widest || text->size() > widest->size()))
            widest = std::move(text);
    // While none is due the room says so in a quiet line rather than
    // standing empty above the customer.
    const QString quiet = st_->selected_customer
                              ? QStringLiteral("Công nợ / tín dụng: không có cảnh báo cho khách hàng này.")
                              : QStringLiteral("Công nợ / tín dụng: chưa chọn khách hàng.");
    if (QWidget* panel = build_so_credit_room_with_quiet_line(qstr(warning.value_or(std::string())),
                                                              qstr(widest.value_or(std::string())), quiet))
        hl->addWidget(panel);
    header_ = h;
    header_holder_->addWidget(h);

    // The offer outlives changes to the lines and goes away only when submit() next gets past its
    // own reading of the form. Without lines the button is shown disabled, matching the check in
    // escalate_to_quote.
    escalate_->setVisible(st_->offer_quote_escalation);
    escalate_->setEnabled(!st_->lines.empty());
    set_builder_chip_state(disc_pct_, !st_->discount_is_amount, false);
    set_builder_chip_state(disc_amt_, st_->discount_is_amount, false);
    for (std::size_t i = 0; i < vat_chips_.size() && i < kSoVatRates.size(); ++i)
        set_builder_chip_state(vat_chips_[i], kSoVatRates[i] == st_->default_vat_percent, false);
    rebuild_deposit_chips(t.total);
    lines_heading_->setText(qstr(fmt::format("4. Danh sách hạng mục đơn hàng ({} dòng)", format_count(st_->lines.size()))));
    const bool any = !st_->lines.empty();
    for (QLabel* l : {subtotal_, discount_total_, vat_total_, total_}) l->setVisible(any);
    subtotal_->setText(qstr(fmt::format("Tạm tính: {} đ", format_thousands_dot(t.subtotal))));
    // Nothing taken off reads "0", never "-0".
    discount_total_->setText(qstr(t.discount > 0 ? fmt::format("CK: -{} đ", format_thousands_dot(t.discount))
                                                 : std::string("CK: 0 đ")));
    vat_total_->setText(qstr(fmt::format("VAT: {} đ", format_thousands_dot(t.vat))));
    total_->setText(qstr(fmt::format("Tổng: {} đ", format_thousands_dot(t.total))));
    int line = 0;
    for (QLabel* l : {subtotal_, discount_total_, vat_total_, total_}) line = std::max(line, l->sizeHint().height());
    // Room for two rows of labels and the gap between them: labels 18 pixels high with a spacing
    // of 12 give 2 * 18 + 12 = 48. Size hints are used because they also hold for hidden labels,
    // so the box keeps its height while the order has no lines.
    totals_box_->setMinimumHeight(2 * line + totals_box_->layout()->spacing());
    // A long order scrolls; its sections never squeeze into the window's height.
    // Measured once the rebuilt pieces have their style (an unstyled piece
    // reports a smaller height): a long order then scrolls instead of
    // squeezing its sections.
    QTimer::singleShot(0, this, [this] {
        // The minimum is replaced rather than only raised, so the content also gets shorter again
        // after lines are removed.
        if (QWidget* content = body()->parentWidget()) content->setMinimumHeight(body()->sizeHint().height());
    });
}

void StandaloneSoDialog::submit() {
    QuotesView* v = view();
    if (!v) return;
    StandaloneSoForm form;
    form.customer = st_->selected_customer;
    form.po = po_->text().toStdString();
    form.deposit = deposit_->text().toStdString();
    form.discount = discount_->text().toStdString();
    form.note = note_->toPlainText().toStdString();
    form.discount_is_amount = st_->discount_is_amount;
    form.default_vat = st_->default_vat_percent;
    std::string at_fault;
    // The form is read before any task starts, so a bad entry costs no database work. On refusal
    // at_fault may hold the object name of the field concerned, which is how the error finds its
    // widget; when it is empty the message is shown without one. Renaming a field's object name
    // can break this link.
    auto request = read_standalone_so_request(st_->lines, form, &at_fault);
    if (!request) {
        show_error(request.error().message,
                   at_fault.empty() ? nullptr : findChild<QWidget*>(QString::fromStdString(at_fault)));
        return;
    }
    // Cleared only once the form could be read. A refusal of the form above leaves an earlier
    // offer standing, while a real new attempt decides afresh whether to make it.
    st_->offer_quote_escalation = false;
    // The request, the actor and the display name are taken here and owned by the task, so edits
    // made in the dialog while it runs cannot reach the order being created.
    start_task(
        this,
        [db = v->database, actor = quotes_view_actor(*v), display = display_name_, req = std::move(*request)] {
            return run_standalone_so_create_task(db, actor, display, req);
        },
        [role = role_](StandaloneSoDialog& d, Result<b2b::SalesOrderBundle> r) {
            if (!r) {
                // The message is filtered for the role before it is shown or tested. The margin
                // check works on the filtered text, so a filter that removed the words it looks
                // for would also remove the offer to turn the order into a quote.
                const std::string text = filter_text_lines_for_role(role, r.error().message);
                d.st_->offer_quote_escalation = is_margin_approval_error(text);
                d.show_error(text);
                if (d.st_->offer_quote_escalation) push_warning_toast(d.toast_window(), qstr(text));
                else push_error_toast(d.toast_window(), qstr(fmt::format("Không thể tạo Đơn hàng trực tiếp: {}", text)));
                return;
            }
            // The view may have gone while the task ran. The order exists all the same, so only
            // the refreshes are skipped and the dialog still closes with its success message. The
            // catalog is reloaded as well because the new order holds stock.
            if (QuotesView* view = d.view()) {
                switch_quotes_view_tab(*view, kSalesOrderTab);
                reload_sales_order_list(*view);
                reload_builder_catalog(*view);
            }
            // Asked for before accept() closes the dialog, as the message goes up afterwards and
            // must belong to a window that stays.
            QWidget* window = d.toast_window();
            d.accept();
            push_success_toast(window, qstr(fmt::format("Đã tạo Đơn hàng trực tiếp {}.", r->order.so_code)));
        });
}

void StandaloneSoDialog::escalate_to_quote() {
    QPointer<QuotesView> v = view();
    // Nothing happens while a create task is running: it could still succeed, and the same lines
    // would then end up both as an order and as a quote.
    if (!v || busy() || st_->lines.empty()) return;
    const std::string discount_text = discount_->text().toStdString();
    std::string at_fault;
    // Only the lines, the VAT rate and the discount are checked. The PO number and the deposit are
    // neither checked nor carried over, and the customer may be missing, so an order form that
    // submit() refuses can still become a quote.
    if (const Status checked = check_standalone_so_escalation(st_->lines, st_->default_vat_percent, discount_text,
                                                              st_->discount_is_amount, &at_fault);
        !checked) {
        show_error(checked.error().message,
                   at_fault.empty() ? nullptr : findChild<QWidget*>(QString::fromStdString(at_fault)));
        return;
    }
    std::vector<QuoteItem> lines =
        standalone_so_escalation_lines(st_->lines, st_->default_vat_percent, can_view_cost_);
    // Everything the quote needs is copied out before accept(). The queued function below runs
    // after the dialog has closed and uses nothing of it, only these values and the view.
    const std::optional<Customer> customer = st_->selected_customer;
    const std::int32_t vat = st_->default_vat_percent;
    const bool is_amount = st_->discount_is_amount;
    // The same text went through the check above. Should it still not read as a number here, the
    // quote starts without a discount.
    const std::int64_t discount = read_discount_field(discount_text, is_amount, "Chiết khấu").value_or(0);
    const std::string note = trim_text(note_->toPlainText().toStdString());
    accept();
    // After the dialog is gone, so the builder is not rebuilt under the click.
    QMetaObject::invokeMethod(
        v.data(),
        [v, lines = std::move(lines), customer, vat, is_amount, discount, note]() mutable {
            // The view can be destroyed between the click and this queued call; the QPointer is
            // null then and the lines are dropped.
            if (!v) return;
            QuotesView& view = *v;
            // The reset comes first, or it would wipe the values set after it. The builder's data
            // is filled next and its inputs are written from that data, not the other way round.
            // The status change comes last so that it acts on the complete quote.
            reset_builder_to_new_quote(view);
            if (customer) set_builder_customer(view, *customer);
            view.builder().set_discount(is_amount, discount);
            view.builder().set_vat_percent(vat);
            view.builder().set_notes(note);
            renumber_quote_lines(lines);
            view.builder().set_lines(std::move(lines));
            view.builder().reset_line_pager();
            write_quote_into_builder_inputs(view);
            rebuild_line_inputs_for_page(view);
            view.builder().set_dirty(true);
            switch_quotes_view_tab(view, kBuilderTab);
            change_quote_status(view, QuoteStatus::Sent, true, true);
        },
        Qt::QueuedConnection);
}

// Uses nothing of the dialog, so it can run away from the UI. If no session is granted for a local
// write, ZTRY returns that error before anything is created. The actor is taken by value because
// its name is filled in here from the display name and the session.
Result<b2b::SalesOrderBundle> run_standalone_so_create_task(const db::SharedDatabase& shared, zarem::Actor actor,
                                                            const std::string& display_name,
                                                            const b2b::DirectSalesOrderRequest& request) {
    const cloud::CloudSession session = ZTRY(session_for_local_write(kStandaloneSoActionLabel));
    actor.name = actor_name_or_local(display_name, session);
    auto done = b2b::create_direct_sales_order(shared, actor, request);
    // A sync is scheduled only for an order that was really created, and its outcome is no part of
    // the result: the caller learns about the local order alone.
    if (done) cloud::schedule_cloud_auto_sync();
    return done;
}

// The right to create orders is checked before the dialog is built, so a user without it gets a
// warning on the main window and no form. The constructor makes no such check, which is why
// callers come through here.
void open_standalone_so_dialog(QuotesView& view, StandaloneSoPreset preset) {
    if (!quote_builder_permissions_for_role(view.role).can_create_sales_order) {
        push_warning_toast_static(view.window(), b2b::kDirectOrderNotAllowedMessage);
        return;
    }
    (new StandaloneSoDialog(view, std::move(preset)))->open();
}

// Opens the form without lines taken from elsewhere. A given customer id is matched against the
// opening list once that has loaded, so the customer may appear a moment after the dialog does.
void open_blank_standalone_so_dialog(QuotesView& view, std::optional<std::int64_t> customer_id) {
    open_standalone_so_dialog(view, blank_standalone_so_preset(customer_id));
}

}  // namespace zarem::ui::quote_builder
