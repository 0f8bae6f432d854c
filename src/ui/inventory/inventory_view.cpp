/*
 * Runs the warehouse screen: four tabs for stock, ledger, delivery notes and return tickets, each
 * with search, filters, a paged table and row buttons. Background loads fill the lists in memory;
 * filters reduce them to lists of positions; the refresh functions copy the current page into the
 * table models and place widgets over it; render() then updates chips, counters and pagers.
 * Generation numbers decide whether a finished load may still be applied, because newer loads
 * supersede older ones. Clicks are deferred to the next turn of the event loop, and renders are
 * merged so that several changes cost one. The position lists refer into the loaded lists, so the
 * two must always be replaced together.
 */
#include "ui/inventory/inventory_view.h"

#include "ui/inventory/dn_dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <tuple>
#include <utility>

#include "db/b2b_ops/vendor_returns.h"
#include "ui/common/flow_layout.h"
#include "ui/common/list_frame.h"
#include "ui/common/row_cells.h"
#include "ui/common/list_pager.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/inventory/inventory_tables.h"
#include "ui/inventory/rma_codes.h"
#include "ui/inventory/rma_dialogs.h"
#include "ui/inventory/dn_cancel_job.h"
#include "ui/inventory/stock_actions.h"
#include "ui/inventory/stock_card_dialog.h"
#include "ui/inventory/stocktake_dialog.h"
#include "ui/quote_builder/list/off_thread_release.h"
#include "ui/inventory/stock_workbook_export.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "ui/voucher_form/tones.h"
#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::inventory {

namespace {

// Takes the length from the view, since a string_view need not end in a null character.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// A chip shows that it is selected by its button style alone; the button is not checkable and
// holds no state of its own.
void mark_selected(QPushButton* b, bool selected) { set_button_style(b, selected ? "primary" : "outline", "sm"); }

// The id is read as Latin-1 and the placeholder as UTF-8, because the placeholders hold Vietnamese
// letters.
QLineEdit* input(const char* id, const char* placeholder, QWidget* parent) {
    return make_search_input(QString::fromLatin1(id), QString::fromUtf8(placeholder), parent);
}

}  // namespace

// The full, stock and ledger loaders are called from background work. The other two are called
// directly by navigate_inventory_view, on the UI thread, when a link names a note or ticket that
// is not in memory.
InventoryLoaders default_inventory_loaders() {
    InventoryLoaders l;
    l.full = [](const db::SharedDatabase& db, const InventoryLoadRequest& r) { return load_inventory_view_data_task(db, r); };
    l.stock = [](const db::SharedDatabase& db, StockPillFilter pill, std::string search) {
        return load_stock_list(db, pill, search);
    };
    l.ledger = [](const db::SharedDatabase& db, const InventoryLoaders::LedgerArgs& a) {
        return load_stock_ledger(db, a.from, a.to, a.kind, a.filter, a.role, a.search);
    };
    // No database, a failed read and an unknown id all come back as nullopt, so the caller cannot
    // tell them apart.
    l.note_by_id = [](const db::SharedDatabase& shared, std::int64_t id) -> std::optional<b2b::DeliveryNoteBundle> {
        auto db = db::lock_database(shared);
        if (!db) return std::nullopt;
        auto note = b2b::load_delivery_note_with_items(**db, id);
        return note ? *note : std::nullopt;
    };
    // A failed read gives an empty list, which the caller treats as a ticket that was not found.
    l.rma_tickets = [](const db::SharedDatabase& db, UserRole role, const std::string& user) {
        return b2b::list_customer_rma_tickets_scoped(db, role, user).value_or(std::vector<RmaTicket>{});
    };
    return l;
}

// One object serves the whole program and is created on the first call. The recorder is assigned
// in the initialiser of a static, so that happens once; a recorder set later is not overwritten by
// further calls.
InventoryViewDialogs& default_inventory_dialogs() {
    static DnInventoryDialogs dialogs;
    // The program records movements through the database; tests give their own recorder.
    static const bool recorder_installed = (dialogs.stock_movement_recorder = &record_stock_movement, true);
    (void)recorder_installed;
    return dialogs;
}

Result<b2b::CancelledDeliveryNote> InventoryDialogs::cancel_delivery_note(const db::SharedDatabase& shared, UserRole role,
                                                                        const b2b::CancelDeliveryNoteRequest& request) {
    // The namespace prefix picks the free function. Without it the name would resolve to this very
    // member.
    return inventory::cancel_delivery_note(shared, role, request);
}

void InventoryViewDialogs::export_stocktake_template(InventoryView& view) { start_stocktake_template_export(view); }
void InventoryViewDialogs::import_stocktake_file(InventoryView& view) { start_stocktake_import(view); }

void InventoryViewDialogs::open_stock_card_dialog(InventoryView& view, const CatalogItem& item) {
    inventory::open_stock_card_dialog(view, item);
}

void InventoryViewDialogs::open_stock_movement_dialog(InventoryView& view, const CatalogItem& item, MovementKind kind) {
    // Passes along the recorder held by this object, so the dialog writes movements through
    // whatever was installed there.
    inventory::open_stock_movement_dialog(view, item, kind, stock_movement_recorder);
}

void InventoryViewDialogs::open_rma_detail_dialog(InventoryView& view, const RmaTicket& ticket) {
    inventory::open_rma_detail_dialog(view, ticket);
}

void InventoryViewDialogs::open_rma_progress_dialog(InventoryView& view, const RmaTicket& ticket) {
    inventory::open_rma_progress_dialog(view, ticket);
}

void InventoryViewDialogs::open_create_rma_dialog(InventoryView& view) { inventory::open_create_rma_dialog(view); }

// When the creation dialog does not open, the pointer is null and there is nothing to preselect.
void InventoryViewDialogs::open_create_rma_dialog_for_note(InventoryView& view, std::int64_t dn_id) {
    if (CreateRmaDialog* d = inventory::open_create_rma_dialog(view)) d->preselect_delivery_note(dn_id);
}

// Exports every row that passes the current filters, not just the visible page. The busy flag lets
// one export run at a time and is lowered again by the completion callback.
void InventoryView::export_filtered_ledger() {
    if (busy) return;
    if (filtered_ledger_entries.empty()) {
        push_info_toast_static(window(), "Không có dòng Sổ cái nào khớp bộ lọc để xuất Excel.");
        return;
    }
    StockWorkbookRequest req;
    // Each row as the role sees it: the prepared rows are already described for it.
    req.rows = filtered_ledger_rows();
    // Cost columns follow the permission at the moment the export starts.
    req.with_costs = permissions().can_view_ledger_costs;
    const std::string label(ledger_filter_label(ledger_type_filter));
    const std::string search = trim_text(text_of(ledger_search_input));
    // The keyword part appears only when a search is active. With the search "abc" and 12 rows,
    // the brackets hold the filter label, the quoted abc and "12 giao dịch".
    req.title = search.empty() ? fmt::format("Sổ cái kho ({} · {} giao dịch)", label, format_count(req.rows.size()))
                               : fmt::format("Sổ cái kho ({} · Từ khóa: \"{}\" · {} giao dịch)", label, search,
                                             format_count(req.rows.size()));
    req.default_name = fmt::format("SoCaiKho_{}.xlsx", today_compact_date_text());
    req.dialog_title = QStringLiteral("Xuất Sổ cái Biến động Kho ra Excel");
    req.success_text = QStringLiteral("Đã xuất Excel Sổ cái kho: %1");
    req.failure_text = QStringLiteral("Lỗi xuất Excel Sổ cái kho: %1");
    req.database = db_;
    // The flag goes up before the task starts, so a second click returns at the top. render() is
    // called directly here, so the screen is updated before the export begins and not on a later
    // turn.
    set_busy(true);
    render();
    // The view may be gone by the time the workbook is written; the guarded pointer then turns the
    // callback into nothing.
    QPointer<InventoryView> self(this);
    stock_workbook_export_task(window(), std::move(req), [self] {
        if (self) self->set_busy(false);
    });
}

// The ledger loader is wired with three callbacks: where the database is, how to prepare a read
// from the current inputs, and what to do with the result. They run later, after the widgets they
// use have been built.
InventoryView::InventoryView(db::SharedDatabase database, UserRole r, QWidget* parent, InventoryLoaders loaders,
                             InventoryDialogs* dialogs)
    : QWidget(parent),
      db_(std::move(database)),
      loaders_(std::move(loaders)),
      dialogs_(dialogs),
      ledger_load_(
          this, [this] { return db_; }, [this] { return prepare_ledger_read(); },
          [this](Result<LedgerData> result) { finish_ledger_read(std::move(result)); }) {
    setObjectName(QStringLiteral("inventory-view"));
    role = r;
    // The order matters from here on. The models need the role for their columns, build() attaches
    // the models to views, render() writes to the widgets that build() made, and the first load
    // reads the search boxes.
    stock_table = new InventoryStockDelegate(role, this);
    ledger_table = new InventoryLedgerDelegate(role, this);
    dn_table = new DnTableDelegate(this);
    rma_table = new RmaTableDelegate(this);
    build();
    render();
    reload_inventory_view();
}

InventoryView::~InventoryView() = default;

// Which row buttons exist is settled when a page is placed, so the pages with row actions are
// rebuilt for the new dialogs. The ledger has no row actions and is left alone.
void InventoryView::set_dialogs(InventoryDialogs* dialogs) {
    dialogs_ = dialogs;
    refresh_stock_table();
    refresh_delivery_note_table();
    refresh_rma_table();
    schedule_render();
}

// ---------------------------------------------------------------------------
// Layout

void InventoryView::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    root->setSpacing(8);
    // The sidebar's sub-items pick the tab; the header above it follows.
    headers_ = new QStackedWidget(this);
    // Headers are added in the numeric order of InventoryTab, because show_tab uses that number as
    // the stack index.
    for (int t = 0; t < 4; ++t) headers_->addWidget(build_header(static_cast<InventoryTab>(t)));
    // The header may not grow beyond its size hint; the spare height goes to the pages, which have
    // the stretch.
    headers_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    root->addWidget(headers_);
    // Pages must be added in the same order as the headers: stock, ledger, delivery notes, return
    // tickets.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(build_stock_tab());
    pages_->addWidget(build_ledger_tab());
    pages_->addWidget(build_dn_tab());
    pages_->addWidget(build_rma_tab());
    root->addWidget(pages_, 1);
}

QWidget* InventoryView::build_stock_tab() {
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("inv-stock-tab"));
    auto* col = new QVBoxLayout(tab);
    col->setContentsMargins(0, 0, 0, 0);
    auto* kpis = new QHBoxLayout();
    // Creates one flat button for the figures row. The text is left empty, as render_stock_tab
    // writes it from the loaded totals.
    auto figure = [tab, kpis](const char* id) {
        auto* b = new QPushButton(tab);
        b->setObjectName(QString::fromLatin1(id));
        b->setFlat(true);
        kpis->addWidget(b);
        return b;
    };
    kpi_reserved_ = figure("inv-kpi-reserved");
    kpi_incoming_ = figure("inv-kpi-incoming");
    kpi_warranty_ = figure("inv-kpi-warranty-hold");
    kpi_value_ = figure("inv-kpi-stock-value");
    // Figures, not buttons: only the warranty figure reacts to a click.
    for (QPushButton* b : {kpi_reserved_, kpi_incoming_, kpi_value_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::ArrowCursor);
    }
    kpi_warranty_->setCursor(Qt::PointingHandCursor);
    // Clicking the warranty figure acts like its chip: set_stock_pill switches the filter on, and
    // a second click switches it off again.
    connect(kpi_warranty_, &QPushButton::clicked, this,
            [this] { defer([this] { set_stock_pill(StockPillFilter::WarrantyHold); }); });
    kpis->addStretch(1);
    col->addLayout(kpis);

    // Pills, search and "Xóa lọc" wrap in a narrow window.
    ListFrame frame(tab, col);
    // Position in this list equals the numeric value of StockPillFilter. render_stock_tab uses the
    // same positions for labels and counts, so all three have to stay in step.
    const char* ids[] = {"inv-pill-all", "inv-pill-low", "inv-pill-instock", "inv-pill-warranty"};
    for (int i = 0; i < 4; ++i)
        frame.add_chip(QString::fromLatin1(ids[i]), {},
                       [this, i] { defer([this, i] { set_stock_pill(static_cast<StockPillFilter>(i)); }); });
    stock_pills_ = frame.chips();
    stock_search_input = frame.add_search(QStringLiteral("inv-stock-search"),
                                          QStringLiteral("Tìm theo mã SKU, tên vật tư, nhóm, kệ / vị trí..."), 300);
    stock_search_input->setMaximumWidth(380);
    // Typing starts no read: it goes back to the first page and filters the list in memory. Only
    // the render is put off, so fast typing does not repaint the chips once per key.
    connect(stock_search_input, &QLineEdit::textChanged, this, [this] {
        stock_pager.page = 0;
        collect_filtered_stock_items();
        schedule_render();
    });
    // Clearing is deferred because it ends in a table refresh, and the click should have finished
    // by then.
    stock_clear_ = frame.add_clear(QStringLiteral("inv-clear-filters"), "outline",
                                   [this] { defer([this] { clear_stock_filters(); }); });

    stock_body_ = frame.body();
    stock_body_->setMinimumHeight(180);
    // The stacked body is addressed by number in render_stock_tab: error panel 0, table 1, empty
    // state 2. Adding these in another order would show the wrong page.
    stock_error_ = frame.add_error_panel(QStringLiteral("Không thể tải dữ liệu kho hàng"), QStringLiteral("inv-retry-load"),
                                         [this] { defer([this] { reload_inventory_view(); }); });
    stock_view_ = frame.add_table(QStringLiteral("inv-stock-table"), stock_table, ListTableLook::Wrapped);
    // Headings and widths come from the model's current columns. A change of role changes the
    // columns, so set_inventory_view_role has to apply them again.
    apply_column_set(stock_view_, stock_table->columns());
    const EmptyState empty = frame.add_empty_state(QStringLiteral("inv-empty-clear"), true,
                                                   [this] { defer([this] { clear_stock_filters(); }); });
    stock_empty_title_ = empty.title;
    stock_empty_line_ = empty.line;
    stock_empty_clear_ = empty.clear;
    // The pager reports page and page size together, and both are stored by set_stock_page.
    stock_pager_bar_ = frame.add_pager(QStringLiteral("inv-stock"), [this](std::size_t p, std::size_t s) {
        defer([this, p, s] { set_stock_page(p, s); });
    });
    return tab;
}

QWidget* InventoryView::build_ledger_tab() {
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("inv-ledger-tab"));
    auto* col = new QVBoxLayout(tab);
    col->setContentsMargins(0, 0, 0, 0);
    ListFrame frame(tab, col);
    // Type and date chips wrap in a narrow window.
    for (int i = 0; i < 5; ++i)
        frame.add_chip(QStringLiteral("ledger-type-%1").arg(i), q(ledger_filter_label(static_cast<LedgerTypeFilter>(i))),
                       [this, i] { defer([this, i] { set_ledger_type(static_cast<LedgerTypeFilter>(i)); }); });
    // Taken before the date chips join the same bar, so the type chips are held on their own at
    // positions 0 to 4, the numbers of LedgerTypeFilter.
    ledger_type_chips_ = frame.chips();
    auto* range = new QLabel(QStringLiteral("Khoảng ngày:"), tab);
    range->setContentsMargins(12, 0, 0, 0);
    frame.bar()->addWidget(range);
    ledger_preset_chips_.resize(4, nullptr);
    // Display order and storage differ on purpose: the chips appear as 1, 2, 3, 0 but each is kept
    // at its own enum value, which lets render_ledger_tab compare the index with the preset
    // directly.
    for (int v : {1, 2, 3, 0}) {
        const auto preset = static_cast<LedgerDatePreset>(v);
        ledger_preset_chips_[static_cast<std::size_t>(v)] =
            frame.add_chip(QStringLiteral("ledger-date-preset-%1").arg(v), q(ledger_date_preset_label(preset)),
                           [this, preset] { defer([this, preset] { apply_ledger_date_preset(preset); }); });
    }
    // The dates and the search share a line under the chips, the search taking the room left.
    auto* row2 = new QHBoxLayout();
    ledger_from_input = input("inv-ledger-from", "Từ DD/MM/YYYY", tab);
    ledger_to_input = input("inv-ledger-to", "Đến DD/MM/YYYY", tab);
    ledger_from_input->setMaximumWidth(140);
    ledger_to_input->setMaximumWidth(140);
    // Each box says which one was edited, because on_date_edited has to look at the other one when
    // the text is emptied.
    connect(ledger_from_input, &QLineEdit::textChanged, this, [this] { on_date_edited(true); });
    connect(ledger_to_input, &QLineEdit::textChanged, this, [this] { on_date_edited(false); });
    row2->addWidget(ledger_from_input);
    row2->addWidget(new QLabel(QStringLiteral("–"), tab));
    row2->addWidget(ledger_to_input);
    ledger_search_input =
        input("inv-ledger-search", "Tìm sổ cái theo SKU, tên hàng, mã chứng từ, ghi chú, người tạo...", tab);
    // As on the stock tab, a search filters the prepared rows in memory; a date, in contrast,
    // starts a new read.
    connect(ledger_search_input, &QLineEdit::textChanged, this, [this] {
        ledger_pager.page = 0;
        collect_filtered_ledger_entries();
        schedule_render();
    });
    row2->addWidget(ledger_search_input, 1);
    ledger_clear_ = make_chip(QStringLiteral("inv-ledger-clear-filters"), QStringLiteral("Xóa lọc"), tab);
    // Comes with the first key of a search or a date: its room is kept from the first frame.
    keep_room_when_hidden(ledger_clear_);
    connect(ledger_clear_, &QPushButton::clicked, this, [this] { defer([this] { clear_ledger_filters(); }); });
    row2->addWidget(ledger_clear_);
    col->addLayout(row2);

    ledger_body_ = frame.body();
    ledger_body_->setMinimumHeight(180);
    // Retry here reads just the ledger. The body has the same page order as on the stock tab:
    // error, table, empty state.
    ledger_error_ = frame.add_error_panel(QStringLiteral("Không thể tải sổ cái kho hàng"), QStringLiteral("inv-ledger-retry"),
                                          [this] { defer([this] { reload_stock_ledger(); }); });
    ledger_view_ = frame.add_table(QStringLiteral("inv-ledger-table"), ledger_table, ListTableLook::Wrapped);
    apply_column_set(ledger_view_, ledger_table->columns());
    const EmptyState empty = frame.add_empty_state(QStringLiteral("inv-ledger-empty-clear"), false,
                                                   [this] { defer([this] { clear_ledger_filters(); }); });
    empty.title->setText(QStringLiteral("Chưa có giao dịch nhập / xuất hoặc kiểm kê kho nào khớp bộ lọc."));
    ledger_empty_clear_ = empty.clear;
    // Changing page works on rows already loaded and causes no read.
    ledger_pager_bar_ = frame.add_pager(QStringLiteral("inv-ledger"), [this](std::size_t p, std::size_t s) {
        defer([this, p, s] { set_ledger_page(p, s); });
    });
    return tab;
}

namespace {

// The delivery-note and return-ticket tabs share one body: a search with
// filter chips and "Xóa lọc" over a table that gives way to an empty state
// with its own clear button, then the pager.
struct FilteredListTabSpec {
    // The texts are plain pointers used while the tab is being built, so string literals fit;
    // nothing here is copied or freed.
    const char* tab_id;
    const char* search_id;
    const char* search_placeholder;
    // Order carries meaning: the position of an id is the number handed to the chip callback,
    // which the tabs cast to their filter enum.
    std::vector<const char*> chip_ids;
    const char* clear_id;
    const char* table_id;
    const char* empty_clear_id;
    const char* empty_text;
    const char* pager_id;
};

struct FilteredListTab {
    // Handles to the finished widgets for the view to keep. Qt's parent chain owns the widgets, so
    // dropping this struct frees none of them.
    QWidget* tab = nullptr;
    QLineEdit* search = nullptr;
    std::vector<QPushButton*> chips;
    QPushButton* clear = nullptr;
    QStackedWidget* body = nullptr;
    QTableView* table = nullptr;
    QPushButton* empty_clear = nullptr;
    ListPagerBar* pager = nullptr;
};

// The callbacks run from the widgets' own signals; the caller defers what
// redraws the tab.
FilteredListTab build_filtered_list_tab(QWidget* owner, const FilteredListTabSpec& spec, QAbstractItemModel* model,
                                        std::function<void()> on_search, std::function<void(int)> on_chip,
                                        std::function<void()> on_clear,
                                        std::function<void(std::size_t, std::size_t)> on_page) {
    FilteredListTab t;
    t.tab = new QWidget(owner);
    t.tab->setObjectName(QString::fromLatin1(spec.tab_id));
    auto* col = new QVBoxLayout(t.tab);
    col->setContentsMargins(0, 0, 0, 0);
    ListFrame frame(t.tab, col);
    t.search = frame.add_search(QString::fromLatin1(spec.search_id), QString::fromUtf8(spec.search_placeholder), 320);
    // The owner is the context of the connection, so Qt drops it when the view is destroyed and
    // the callback cannot run on a dead view.
    QObject::connect(t.search, &QLineEdit::textChanged, owner, std::move(on_search));
    for (std::size_t i = 0; i < spec.chip_ids.size(); ++i)
        frame.add_chip(QString::fromLatin1(spec.chip_ids[i]), {}, [on_chip, i] { on_chip(static_cast<int>(i)); });
    t.chips = frame.chips();
    // The clear callback is copied here because the button in the empty state needs it again
    // below. The page callback has a single user and is moved.
    t.clear = frame.add_clear(QString::fromLatin1(spec.clear_id), "outline", on_clear);
    t.body = frame.body();
    t.body->setMinimumHeight(180);
    // There is no error panel in this body, so the table is page 0 and the empty state page 1, one
    // lower than on the stock and ledger tabs.
    t.table = frame.add_table(QString::fromLatin1(spec.table_id), model, ListTableLook::Wrapped);
    const EmptyState empty = frame.add_empty_state(QString::fromLatin1(spec.empty_clear_id), false, on_clear);
    empty.title->setText(QString::fromUtf8(spec.empty_text));
    t.empty_clear = empty.clear;
    t.pager = frame.add_pager(QString::fromLatin1(spec.pager_id), std::move(on_page));
    return t;
}

}  // namespace

QWidget* InventoryView::build_dn_tab() {
    // The chips stand in the order of DnListFilter: all, pending, not invoiced, invoiced.
    // render_dn_tab relies on the same order for labels and counts.
    const FilteredListTabSpec spec{"inv-dn-tab",
                                   "inv-dn-search",
                                   "Tìm theo mã SO, mã DN, PO KH, khách hàng, số/ngày HĐĐT...",
                                   {"dn-filter-all", "dn-filter-pending", "dn-filter-uninv", "dn-filter-inv"},
                                   "dn-clear-filters",
                                   "inv-dn-table",
                                   "dn-empty-clear-filters",
                                   "Chưa có Phiếu xuất kho (DN) nào khớp bộ lọc hiện tại.",
                                   "inv-dn"};
    // The search handler refreshes directly, while chips, clear buttons and pager go through
    // defer().
    FilteredListTab t = build_filtered_list_tab(
        this, spec, dn_table,
        [this] {
            dn_pager.page = 0;
            refresh_delivery_note_table();
            schedule_render();
        },
        [this](int i) { defer([this, i] { set_dn_filter(static_cast<DnListFilter>(i)); }); },
        [this] { defer([this] { clear_dn_filters(); }); },
        [this](std::size_t p, std::size_t s) { defer([this, p, s] { set_dn_page(p, s); }); });
    // Keeps the widgets that later code reads or updates; render_dn_tab expects all of them to be
    // set.
    dn_search_input = t.search;
    dn_chips_ = std::move(t.chips);
    dn_clear_ = t.clear;
    dn_body_ = t.body;
    dn_view_ = t.table;
    apply_column_set(dn_view_, dn_table->columns());
    dn_empty_clear_ = t.empty_clear;
    dn_pager_bar_ = t.pager;
    return t.tab;
}

QWidget* InventoryView::build_rma_tab() {
    // The chip order is that of RmaTypeFilter. The fifth chip, for RTV, is always created, and
    // render_rma_tab hides it for roles that may not see those tickets.
    const FilteredListTabSpec spec{"inv-rma-tab",
                                   "inv-rma-search",
                                   "Tra cứu nhanh theo Mã RMA, Mã DN, Mã SO, SKU, tên hàng hoặc Khách hàng...",
                                   {"rma-flt-all", "rma-flt-good", "rma-flt-def", "rma-flt-war", "rma-flt-rtv"},
                                   "rma-clear-filters",
                                   "inv-rma-table",
                                   "rma-empty-clear-filters",
                                   "Chưa có phiếu Trả hàng / Bảo hành (RMA) nào khớp bộ lọc hiện tại.",
                                   "inv-rma"};
    FilteredListTab t = build_filtered_list_tab(
        this, spec, rma_table,
        [this] {
            rma_pager.page = 0;
            refresh_rma_table();
            schedule_render();
        },
        [this](int i) { defer([this, i] { set_rma_type_filter(static_cast<RmaTypeFilter>(i)); }); },
        [this] { defer([this] { clear_rma_filters(); }); },
        [this](std::size_t p, std::size_t s) { defer([this, p, s] { set_rma_page(p, s); }); });
    rma_search_input = t.search;
    rma_chips_ = std::move(t.chips);
    rma_clear_ = t.clear;
    rma_body_ = t.body;
    rma_view_ = t.table;
    apply_column_set(rma_view_, rma_table->columns());
    rma_empty_clear_ = t.empty_clear;
    rma_pager_bar_ = t.pager;
    return t.tab;
}

// ---------------------------------------------------------------------------
// Helpers

void InventoryView::defer(std::function<void()> fn) {
    // A zero timer runs the function once control is back in the event loop. Handlers often
    // rebuild a table and so delete the very button that was clicked, which must not happen while
    // its signal is still being delivered. If the view dies first, the function does not run.
    QPointer<InventoryView> self(this);
    QTimer::singleShot(0, this, [self, fn = std::move(fn)] {
        if (self) fn();
    });
}

// Merges requests: the first one queues a render and the others return until it has run. Three
// changes in one turn of the event loop therefore cost one render.
void InventoryView::schedule_render() {
    if (render_pending_) return;
    render_pending_ = true;
    defer([this] { render(); });
}

// After a reset the boxes still hold old text until the next render clears them. In that interval
// they count as empty, so a load started at once does not use an outdated search.
std::string InventoryView::text_of(const QLineEdit* e) const {
    if (inputs_stale || !e) return {};
    return e->text().toStdString();
}

void InventoryView::request_route(const app::ShellRoute& route) { emit_route(route); }

void InventoryView::emit_route(app::ShellRoute route) {
    // Queued: the click that asked for it has finished before the shell switches views.
    QPointer<InventoryView> self(this);
    QTimer::singleShot(0, this, [self, route] {
        if (self) Q_EMIT self->route_requested(route);
    });
}

// Delivery notes and return tickets are refreshed because their rows are built with the busy flag,
// which disables buttons. The stock and ledger pages do not depend on it.
void InventoryView::set_busy(bool b) {
    busy = b;
    refresh_delivery_note_table();
    refresh_rma_table();
    schedule_render();
}

// Each end is read on its own. A box that is empty or holds no valid date leaves its end unset:
// with a good first date and "abc" in the second box, just the start is limited.
LedgerDateRange InventoryView::read_ledger_date_range() const {
    if (inputs_stale) return {};
    LedgerDateRange r;
    if (auto d = parse_user_date_input(ledger_from_input->text().trimmed().toStdString())) r.from = *d;
    if (auto d = parse_user_date_input(ledger_to_input->text().trimmed().toStdString())) r.to = *d;
    return r;
}

// Resolves positions into the role-masked rows. The positions must come from the same prepared
// ledger, or they would point at other rows or past the end.
std::vector<db::InventoryMovement> InventoryView::filtered_ledger_rows() const {
    std::vector<db::InventoryMovement> out;
    out.reserve(filtered_ledger_entries.size());
    for (std::size_t i : filtered_ledger_entries) out.push_back(prepared_ledger.masked[i]);
    return out;
}

// ---------------------------------------------------------------------------
// Loads

void InventoryView::reload_inventory_view() {
    // Starting a new generation makes any earlier full load stale, so its result is dropped on
    // arrival. The number is also remembered so that a tab switch can tell that a full load is
    // running.
    const std::uint64_t mine = full_load_generation.begin();
    full_load_in_flight_ = mine;
    // The full load brings the stock list as well, so a separate stock read still under way loses
    // its right to be applied.
    stock_load_generation.begin();
    // The full load brings the ledger too: a ledger read under way or waiting is superseded.
    ledger_load_.cancel();
    InventoryLoadRequest r;
    // The inputs are copied into the request now. The background work may not touch widgets, and
    // the values are needed again later to see whether the user changed something meanwhile.
    r.stock_search = text_of(stock_search_input);
    r.stock_filter = stock_pill;
    const LedgerDateRange range = read_ledger_date_range();
    r.ledger_date_from = range.from;
    r.ledger_date_to = range.to;
    // The row cap applies while another tab is open. Switching to the ledger later starts its own
    // read, which takes no cap from here.
    if (active_tab != InventoryTab::Ledger) r.ledger_limit = kLedgerRowLimit;
    r.ledger_kind = ledger_query_movement_type(ledger_type_filter);
    r.ledger_search = text_of(ledger_search_input);
    r.ledger_type_filter = ledger_type_filter;
    r.role = role;
    r.user_id = scope_user_id;
    // Suppliers are not requested for the sales role.
    r.load_suppliers = role != UserRole::Sales;
    // The open tab's list is shown as soon as the load has read it; a stock
    // or ledger load started after this one (a search typed meanwhile) wins.
    QPointer<InventoryView> self(this);
    if (active_tab == InventoryTab::Stock) {
        // Carries two numbers. The full generation guards against a newer full load, and the stock
        // generation against a stock read started meanwhile, which apply_inventory_stock_result
        // checks. The data is copied because the loader still owns it while the rest is being
        // read.
        r.stock_ready = [self, mine, stock = stock_load_generation.value()](const StockListData& d) {
            ui::detail::post_to_ui_thread([self, mine, stock, copy = d]() mutable {
                if (self && self->full_load_generation.is_current(mine))
                    self->apply_inventory_stock_result(stock, std::move(copy));
            });
        };
    } else if (active_tab == InventoryTab::Ledger) {
        // The same early delivery for the ledger. The generation is taken after the cancel above,
        // so the number belongs to this load and changes when a newer ledger read begins.
        r.ledger_ready = [self, mine, ledger = ledger_load_.generation()](const LedgerData& d) {
            ui::detail::post_to_ui_thread([self, mine, ledger, copy = d]() mutable {
                if (self && self->full_load_generation.is_current(mine))
                    self->apply_inventory_ledger_result(ledger, std::move(copy));
            });
        };
    }
    // Captures copies of the loader, the database handle and the request, and not the view, since
    // the work runs on another thread and can outlast it.
    auto work = full_load_generation.cancellable([loader = loaders_.full, db = db_, r] {
        return db::read_on_reader(db, [&](const db::SharedDatabase& d) { return loader(d, r); });
    });
    run_in_background(this, std::move(work),
                      [mine, pill = r.stock_filter, search = r.stock_search, ledger_filter = r.ledger_type_filter,
                       ledger_search = r.ledger_search](InventoryView& v, Result<InventoryViewData> result) {
                          v.apply_inventory_full_result(mine, std::move(result));
                          // As for the stock load: inputs changed while loading
                          // refilter the positions the load computed.
                          if (v.stock_pill != pill || v.text_of(v.stock_search_input) != search)
                              v.collect_filtered_stock_items();
                          if (v.ledger_type_filter != ledger_filter || v.text_of(v.ledger_search_input) != ledger_search)
                              v.collect_filtered_ledger_entries();
                      });
}

// Reads the stock list alone, for a return to the tab once something has been loaded. A full load
// still running keeps its own generation and is not cancelled by this.
void InventoryView::start_stock_load() {
    const std::uint64_t mine = stock_load_generation.begin();
    // Pill and search are captured twice by value: here for the read, and in the completion below
    // to compare with what the boxes say when the list arrives.
    auto work = stock_load_generation.cancellable(
        [loader = loaders_.stock, db = db_, pill = stock_pill, search = text_of(stock_search_input)] {
            return db::read_on_reader(db, [&](const db::SharedDatabase& d) { return loader(d, pill, search); });
        });
    run_in_background(this, std::move(work),
                      [mine, pill = stock_pill, search = text_of(stock_search_input)](InventoryView& v,
                                                                                      Result<StockListData> result) {
                          v.apply_inventory_stock_result(mine, std::move(result));
                          // A pill picked or a text typed while the list loaded: the
                          // loaded positions follow the inputs the load started with.
                          if (v.stock_pill != pill || v.text_of(v.stock_search_input) != search)
                              v.collect_filtered_stock_items();
                      });
}

// No inputs are read at this point. The loader calls prepare_ledger_read when it needs them and
// hands the outcome to finish_ledger_read.
void InventoryView::reload_stock_ledger() { ledger_load_.request(); }

ListLoad<LedgerData>::Read InventoryView::prepare_ledger_read() {
    // Reads the widgets here and returns a function that holds just copies, so the read itself can
    // run away from the UI thread.
    InventoryLoaders::LedgerArgs a;
    const LedgerDateRange range = read_ledger_date_range();
    a.from = range.from;
    a.to = range.to;
    a.kind = ledger_query_movement_type(ledger_type_filter);
    a.filter = ledger_type_filter;
    a.role = role;
    a.search = text_of(ledger_search_input);
    // Remembers what the read was filtered with, for the comparison in finish_ledger_read. This
    // has to come before the return, which moves the arguments away.
    ledger_read_filter_ = a.filter;
    ledger_read_search_ = a.search;
    return [loader = loaders_.ledger, a = std::move(a)](const db::SharedDatabase& d) { return loader(d, a); };
}

void InventoryView::finish_ledger_read(Result<LedgerData> result) {
    // Passing the loader's own current generation means the result is not rejected as stale. Dates
    // are not compared below because editing a date requests a new read by itself, whereas the
    // type and the search can be redone in memory.
    apply_inventory_ledger_result(ledger_load_.generation(), std::move(result));
    // A chip or a search typed while loading refilters the rows the read
    // filtered with the inputs it began with.
    if (ledger_type_filter != ledger_read_filter_ || text_of(ledger_search_input) != ledger_read_search_)
        collect_filtered_ledger_entries();
}

void InventoryView::apply_inventory_full_result(std::uint64_t generation, Result<InventoryViewData> result) {
    if (!full_load_generation.is_current(generation)) {
        // A stale result is freed on the pool: on a large file freeing its
        // lists here is the longest stall of a tab switch.
        quote_builder::release_off_ui_thread(std::move(result));
        return;
    }
    // Set on failure as well: from here on the tabs treat an empty list as a real answer and not
    // as one still to come.
    loaded_once = true;
    full_load_in_flight_ = 0;
    if (!result) {
        // On failure the lists of the previous load stay in memory. The message is a single field
        // that the stock and ledger tabs both show in place of their tables.
        load_error = "Không thể tải dữ liệu tồn kho: " + result.error().message;
        schedule_render();
        return;
    }
    load_error.reset();
    // In slices of a frame each: the lists are taken over at once (moves),
    // the open tab's table first, the other tables on the next turns. The
    // lists replaced are freed on the pool once the tables left them.
    auto d = std::make_shared<InventoryViewData>(std::move(*result));
    // Every step shares ownership of the result, so it lives until the last one has read the names
    // of the failed parts.
    std::vector<SteppedApply::Step> steps;
    steps.push_back(single_step([this, d] {
        // All lists change in a single step. The filtered positions index into the stock list and
        // the prepared ledger, and other events can run between steps, so replacing one without
        // the other would let a refresh read the wrong row or beyond the end.
        stepped_apply_.retire(std::tuple(
            std::exchange(stock_items, std::move(d->stock.items)),
            std::exchange(stock_search_rows, std::move(d->stock.search_rows)),
            std::exchange(sales_orders, std::move(d->sales_orders)),
            std::exchange(delivery_notes, std::move(d->delivery_notes)),
            std::exchange(filtered_stock_items, std::move(d->stock.filtered)),
            std::exchange(incoming_qty_by_item, std::move(d->stock.incoming)),
            std::exchange(ledger_entries, std::move(d->ledger.movements)),
            std::exchange(prepared_ledger, std::move(d->ledger.prepared)),
            std::exchange(filtered_ledger_entries, std::move(d->ledger.filtered)),
            std::exchange(delivery_note_haystacks, std::move(d->delivery_note_haystacks)),
            std::exchange(rma_tickets, std::move(d->rma_tickets)),
            std::exchange(rma_haystacks, std::move(d->rma_haystacks)),
            std::exchange(rma_items_by_ticket, std::move(d->rma_items_by_ticket)),
            std::exchange(suppliers, std::move(d->suppliers))));
        stock_kpis = d->stock.kpis;
        credit_control_mode = d->credit_control_mode;
        bank_fee_tolerance_vnd = d->bank_fee_tolerance_vnd;
        // A first clamp against the full lists; the refresh functions clamp again against the
        // filtered ones.
        clamp_page_index(dn_pager, delivery_notes.size());
        clamp_page_index(rma_pager, rma_tickets.size());
    }));
    const std::array<InventoryTab, 4> tabs = {InventoryTab::Stock, InventoryTab::Ledger, InventoryTab::DeliveryNotes,
                                              InventoryTab::Rma};
    // The open tab is first and the others keep their usual order: with Ledger open the steps run
    // ledger, stock, delivery notes, return tickets.
    std::vector<InventoryTab> order{active_tab};
    for (InventoryTab t : tabs)
        if (t != active_tab) order.push_back(t);
    for (InventoryTab t : order)
        steps.push_back(single_step([this, t] {
            switch (t) {
                case InventoryTab::Stock: refresh_stock_table(); break;
                case InventoryTab::Ledger: refresh_ledger_table(); break;
                case InventoryTab::DeliveryNotes:
                    // The chip counts are taken over the new notes before the table refresh, so
                    // the render scheduled below shows counts and rows of the same load.
                    recount_delivery_notes();
                    refresh_delivery_note_table();
                    break;
                case InventoryTab::Rma: refresh_rma_table(); break;
            }
            schedule_render();
        }));
    steps.push_back(single_step([this, d] {
        // A load can succeed in part. Everything that arrived is shown by now, and one warning
        // lists the failed parts separated by commas.
        if (!d->failed_reads.empty()) {
            std::string names;
            for (const std::string& n : d->failed_reads) names += (names.empty() ? "" : ", ") + n;
            push_warning_toast(window(), q(fmt::format("Không tải được một phần dữ liệu kho: {}", names)));
        }
        schedule_render();
    }));
    stepped_apply_.start(std::move(steps));
}

// Has two callers: the stock read itself and the early delivery of a full load. Whichever holds an
// outdated generation is dropped here, and its data is freed away from the UI thread.
void InventoryView::apply_inventory_stock_result(std::uint64_t generation, Result<StockListData> result) {
    if (!stock_load_generation.is_current(generation)) {
        quote_builder::release_off_ui_thread(std::move(result));
        return;
    }
    loaded_once = true;
    if (!result) {
        // The old rows are kept, and the message takes their place until a later load succeeds and
        // clears it.
        load_error = "Không thể tải dữ liệu tồn kho: " + result.error().message;
    } else {
        load_error.reset();
        // The list replaced is freed on the pool: 100,000 items take tens of
        // milliseconds to free.
        quote_builder::release_off_ui_thread(std::pair(std::exchange(stock_items, std::move(result->items)),
                                                       std::exchange(stock_search_rows, std::move(result->search_rows))));
        // The new positions belong to the list just taken over and must be in place before
        // refresh_stock_table looks items up through them.
        filtered_stock_items = std::move(result->filtered);
        stock_kpis = result->kpis;
        incoming_qty_by_item = std::move(result->incoming);
        refresh_stock_table();
    }
    schedule_render();
}

// Works like the stock variant, again for two callers, but the generation is that of the ledger
// loader.
void InventoryView::apply_inventory_ledger_result(std::uint64_t generation, Result<LedgerData> result) {
    if (generation != ledger_load_.generation()) {
        quote_builder::release_off_ui_thread(std::move(result));
        return;
    }
    if (!result) {
        // Rows and positions stay as they were, so they still fit each other if a filter is
        // changed while the error is showing.
        load_error = "Không thể tải sổ cái kho: " + result.error().message;
    } else {
        load_error.reset();
        // The rows replaced are freed on the pool: an unlimited ledger holds
        // a hundred thousand movements twice (as read and as shown).
        ledger_load_.retire(std::tuple(std::exchange(ledger_entries, std::move(result->movements)),
                                       std::exchange(prepared_ledger, std::move(result->prepared)),
                                       std::exchange(filtered_ledger_entries, std::move(result->filtered))));
        // Runs after rows, prepared rows and positions have all been exchanged, since the page is
        // looked up through the positions.
        refresh_ledger_table();
    }
    schedule_render();
}

// ---------------------------------------------------------------------------
// Shell operations

void InventoryView::switch_inventory_tab(std::uint8_t t) {
    // Numbers above 3 are taken as the last tab, so 7 opens return tickets.
    const auto tab = static_cast<InventoryTab>(std::min<std::uint8_t>(t, 3));
    active_tab = tab;
    show_tab(tab);
    // The notes and tickets are read afresh on each visit, but a full load
    // under way brings them already: starting it again would only push its
    // rows back by its whole length.
    const bool full_running = full_load_in_flight_ != 0 && full_load_generation.is_current(full_load_in_flight_);
    const bool notes_or_tickets = tab == InventoryTab::DeliveryNotes || tab == InventoryTab::Rma;
    if (notes_or_tickets && full_running) {
        // The running load shows them when it lands.
    } else if (!loaded_once || notes_or_tickets) {
        reload_inventory_view();
    } else if (tab == InventoryTab::Ledger) {
        reload_stock_ledger();
    } else {
        start_stock_load();
    }
    schedule_render();
}

// The enum number serves as index for both stacks, which keeps the header in step with its page.
void InventoryView::show_tab(InventoryTab tab) {
    headers_->setCurrentIndex(static_cast<int>(tab));
    pages_->setCurrentIndex(static_cast<int>(tab));
}

// The meaning of the optional arguments depends on the tab. For delivery notes the first is a
// sales order id and the second a note id; for return tickets the first is a ticket id; on the
// stock tab the flag picks the low-stock filter.
void InventoryView::navigate_inventory_view(std::uint8_t t, const std::string& search,
                                            std::optional<std::int64_t> first, std::optional<std::int64_t> second,
                                            bool flag) {
    // Has to be lowered before the boxes are filled. Otherwise text_of would report them as empty,
    // and the next render would wipe the text set here.
    inputs_stale = false;
    const auto tab = static_cast<InventoryTab>(std::min<std::uint8_t>(t, 3));
    active_tab = tab;
    show_tab(tab);
    auto set_text = [](QLineEdit* e, const std::string& text) {
        // Signals are blocked so that filling a box does not start the filtering or reading that
        // typing would; each case below does that once, explicitly.
        const QSignalBlocker block(e);
        e->setText(QString::fromStdString(text));
    };
    switch (tab) {
        case InventoryTab::Stock:
            // The flag opens the list narrowed to items that need attention, as used by a link
            // that points at low stock.
            stock_pill = flag ? StockPillFilter::Low : StockPillFilter::All;
            stock_pager.page = 0;
            set_text(stock_search_input, search);
            if (loaded_once)
                collect_filtered_stock_items();
            else
                reload_inventory_view();
            break;
        case InventoryTab::Ledger:
            // A link starts from a clean ledger: no type, no preset and no dates, with the given
            // search as the single condition left.
            ledger_type_filter = LedgerTypeFilter::All;
            ledger_date_preset = LedgerDatePreset::All;
            ledger_pager.page = 0;
            set_text(ledger_from_input, {});
            set_text(ledger_to_input, {});
            set_text(ledger_search_input, search);
            if (loaded_once)
                reload_stock_ledger();
            else
                reload_inventory_view();
            break;
        case InventoryTab::DeliveryNotes: {
            dn_filter = DnListFilter::All;
            dn_pager.page = 0;
            const std::optional<std::int64_t> so_id = first;
            const std::optional<std::int64_t> dn_id = second;
            std::optional<b2b::DeliveryNoteBundle> found;
            // The notes in memory are tried first, and the database is asked only for an id that
            // is not among them. That read happens on the UI thread, because the dialog below
            // needs its result right away.
            if (dn_id) {
                for (const auto& n : delivery_notes)
                    if (n.note.id == *dn_id) found = n;
                if (!found && loaders_.note_by_id) found = loaders_.note_by_id(db_, *dn_id);
            }
            // A given search wins; failing that, the code of the note that was found narrows the
            // list to it; failing both, the box is emptied.
            set_text(dn_search_input, !search.empty() ? search : found ? found->note.dn_code : std::string());
            reload_inventory_view();
            // The reload takes time, so the rows at hand are filtered with the new inputs in the
            // meantime.
            refresh_delivery_note_table();
            // A found note opens directly. Creating one is offered when a sales order was given
            // without a note id, so an unknown note id opens nothing and does not turn into a new
            // note.
            if (found) {
                if (has(InventoryAction::DeliveryNote)) dialogs_->open_delivery_note_dialog(*this, *found);
            } else if (!dn_id && so_id && permissions().can_dispatch && has(InventoryAction::CreateDeliveryNote)) {
                dialogs_->open_create_delivery_note_dialog(*this, so_id);
            }
            break;
        }
        case InventoryTab::Rma: {
            rma_type_filter = RmaTypeFilter::All;
            rma_pager.page = 0;
            std::optional<RmaTicket> kept;
            // Looks in memory first, then in the tickets that the current role and user may read.
            if (first) {
                for (const RmaTicket& r : rma_tickets)
                    if (r.id == *first) kept = r;
                if (!kept && loaders_.rma_tickets)
                    for (const RmaTicket& r : loaders_.rma_tickets(db_, role, scope_user_id))
                        if (r.id == *first) kept = r;
                // A ticket that the role may not see is dropped here, so neither its code reaches
                // the search box nor its dialog opens.
                if (kept && !rma_ticket_visible_for_role(kept->ticket_type, unmasked())) kept.reset();
            }
            set_text(rma_search_input, !search.empty() ? search : kept ? kept->rma_code : std::string());
            reload_inventory_view();
            refresh_rma_table();
            // The dialog gets the copy made above, so the running reload may replace the ticket
            // list without affecting it.
            if (kept && has(InventoryAction::RmaDetail)) dialogs_->open_rma_detail_dialog(*this, *kept);
            break;
        }
    }
    schedule_render();
}

void InventoryView::set_inventory_view_role(UserRole r) {
    if (r == role) return;
    role = r;
    // Suppliers are not loaded for this role, so a list left by another role is emptied. The RTV
    // filter is reset along with it, because set_rma_type_filter refuses it to roles that see
    // masked data.
    if (role == UserRole::Sales) {
        suppliers.clear();
        if (rma_type_filter == RmaTypeFilter::Rtv) rma_type_filter = RmaTypeFilter::All;
    }
    stock_pager.page = ledger_pager.page = dn_pager.page = rma_pager.page = 0;
    // Columns change before the rows are refreshed: the refresh places buttons by looking up
    // column positions, and those must already be the ones of the new role.
    stock_table->set_role(role);
    ledger_table->set_role(role);
    apply_column_set(stock_view_, stock_table->columns());
    apply_column_set(ledger_view_, ledger_table->columns());
    refresh_stock_table();
    refresh_ledger_table();
    refresh_delivery_note_table();
    refresh_rma_table();
    // What is read depends on the role, from the masked ledger rows to the scoped tickets and the
    // suppliers, so everything is loaded again.
    reload_inventory_view();
    schedule_render();
}

// The trimmed key is compared, so a difference in surrounding spaces causes no reload. The key
// travels with each full load as its user id.
void InventoryView::set_inventory_scope_user(const std::string& key) {
    const std::string trimmed = trim_text(key);
    if (trimmed == scope_user_id) return;
    scope_user_id = trimmed;
    stock_pager.page = ledger_pager.page = dn_pager.page = rma_pager.page = 0;
    reload_inventory_view();
    schedule_render();
}

void InventoryView::reset_and_reload_inventory_view() {
    stock_pill = StockPillFilter::All;
    dn_filter = DnListFilter::All;
    ledger_type_filter = LedgerTypeFilter::All;
    ledger_date_preset = LedgerDatePreset::All;
    rma_type_filter = RmaTypeFilter::All;
    stock_pager.page = ledger_pager.page = dn_pager.page = rma_pager.page = 0;
    // Positions and the lists they point into are emptied together, before any table is refreshed
    // through them.
    filtered_stock_items.clear();
    incoming_qty_by_item.clear();
    ledger_entries.clear();
    prepared_ledger = {};
    filtered_ledger_entries.clear();
    stock_items.clear();
    stock_search_rows.clear();
    sales_orders.clear();
    delivery_notes.clear();
    delivery_note_haystacks.clear();
    rma_tickets.clear();
    rma_haystacks.clear();
    rma_items_by_ticket.clear();
    suppliers.clear();
    stock_kpis = {};
    // With no notes left, this brings the chip counts back in line before the next render.
    recount_delivery_notes();
    loaded_once = false;
    load_error.reset();
    // Marks the text boxes as outdated. The reload below then sees empty inputs, and the boxes
    // themselves are cleared in the next render.
    inputs_stale = true;
    // Reads already under way would otherwise put rows back into the lists just emptied.
    stock_load_generation.begin();
    ledger_load_.cancel();
    refresh_stock_table();
    refresh_ledger_table();
    refresh_delivery_note_table();
    refresh_rma_table();
    reload_inventory_view();
    schedule_render();
}

void InventoryView::focus_inventory_search() {
    // Indexed by the active tab, so the order has to follow InventoryTab.
    QLineEdit* inputs[] = {stock_search_input, ledger_search_input, dn_search_input, rma_search_input};
    QLineEdit* e = inputs[static_cast<int>(active_tab)];
    e->setFocus(Qt::ShortcutFocusReason);
    // The old search is selected, so the next key typed replaces it.
    e->selectAll();
}

// ---------------------------------------------------------------------------
// Filters

void InventoryView::set_stock_pill(StockPillFilter pill) {
    // Warranty hold is a toggle: chosen twice, it returns to all items. Choosing any other pill
    // that is already active does nothing and keeps the page.
    if (pill == StockPillFilter::WarrantyHold) {
        stock_pill = stock_pill == StockPillFilter::WarrantyHold ? StockPillFilter::All : StockPillFilter::WarrantyHold;
    } else {
        if (pill == stock_pill) return;
        stock_pill = pill;
    }
    stock_pager.page = 0;
    collect_filtered_stock_items();
    schedule_render();
}

// The pill is reset first, because clearing the text triggers the handler that filters with both.
void InventoryView::clear_stock_filters() {
    stock_pill = StockPillFilter::All;
    stock_pager.page = 0;
    if (!stock_search_input->text().isEmpty()) {
        stock_search_input->clear();  // its change handler refilters
    } else {
        // Clearing a box that is already empty sends no signal, so the filter has to be run by
        // hand in that case.
        collect_filtered_stock_items();
    }
    schedule_render();
}

void InventoryView::set_ledger_type(LedgerTypeFilter filter) {
    if (filter == ledger_type_filter) return;
    // Stock adjustments need their own query, so moving to or from that type reads again. Between
    // other types the rows at hand suffice: from In to Out refilters, from Out to Adjust reloads.
    const bool query = filter == LedgerTypeFilter::Adjust || ledger_type_filter == LedgerTypeFilter::Adjust;
    ledger_pager.page = 0;
    ledger_type_filter = filter;
    if (query)
        reload_stock_ledger();
    else
        collect_filtered_ledger_entries();
    schedule_render();
}

void InventoryView::on_date_edited(bool from_box) {
    QLineEdit* edited = from_box ? ledger_from_input : ledger_to_input;
    QLineEdit* other = from_box ? ledger_to_input : ledger_from_input;
    const std::string text = edited->text().trimmed().toStdString();
    if (!text.empty()) {
        // A half-typed date changes nothing: rows, preset and page stay as they are until the text
        // is a valid date.
        if (!parse_user_date_input(text)) return;
        ledger_date_preset = LedgerDatePreset::Custom;
    } else if (ledger_date_preset != LedgerDatePreset::Custom) {
        // When a preset's box is emptied, the range becomes Custom if the other box still holds a
        // date, and All if both are empty.
        ledger_date_preset = other->text().trimmed().isEmpty() ? LedgerDatePreset::All : LedgerDatePreset::Custom;
    }
    ledger_pager.page = 0;
    reload_stock_ledger();
    schedule_render();
}

void InventoryView::apply_ledger_date_preset(LedgerDatePreset preset) {
    ledger_date_preset = preset;
    const LedgerDateRange r = ledger_date_preset_range(preset, today_date_text());
    {
        // Filled from code: not a typed date, so the preset stays selected.
        const QSignalBlocker a(ledger_from_input);
        const QSignalBlocker b(ledger_to_input);
        // The range comes in storage form, while the boxes hold day-first text. The reload below
        // parses that text back, so it goes through the same path as a typed date. An open end
        // leaves its box empty.
        ledger_from_input->setText(r.from.empty() ? QString() : q(format_date_dmy(r.from)));
        ledger_to_input->setText(r.to.empty() ? QString() : q(format_date_dmy(r.to)));
    }
    ledger_pager.page = 0;
    // Needed because the blocked signals started no read.
    reload_stock_ledger();
    schedule_render();
}

void InventoryView::clear_ledger_filters() {
    ledger_type_filter = LedgerTypeFilter::All;
    ledger_date_preset = LedgerDatePreset::All;
    ledger_pager.page = 0;
    // Unblocked, each box would set off its own read or filter run. This way the three are cleared
    // silently and a single read follows.
    for (QLineEdit* e : {ledger_from_input, ledger_to_input, ledger_search_input}) {
        const QSignalBlocker block(e);
        e->clear();
    }
    reload_stock_ledger();
    schedule_render();
}

// Notes are filtered in memory, so a chip needs no load. Choosing the active chip again just
// returns to the first page.
void InventoryView::set_dn_filter(DnListFilter filter) {
    dn_filter = filter;
    dn_pager.page = 0;
    refresh_delivery_note_table();
    schedule_render();
}

void InventoryView::clear_dn_filters() {
    dn_filter = DnListFilter::All;
    dn_pager.page = 0;
    // As on the stock tab: clearing text refreshes through its signal, and an empty box needs the
    // direct call.
    if (!dn_search_input->text().isEmpty())
        dn_search_input->clear();
    else
        refresh_delivery_note_table();
    schedule_render();
}

void InventoryView::set_rma_type_filter(RmaTypeFilter filter) {
    // Refuses the RTV filter to roles without unmasked data, even if the call does not come from
    // the chip, which those roles do not see.
    if (filter == RmaTypeFilter::Rtv && !unmasked()) return;
    rma_type_filter = filter;
    rma_pager.page = 0;
    refresh_rma_table();
    schedule_render();
}

void InventoryView::clear_rma_filters() {
    rma_type_filter = RmaTypeFilter::All;
    rma_pager.page = 0;
    // The type filter is already reset at this point, so the handler set off by the cleared text
    // filters with the final state.
    if (!rma_search_input->text().isEmpty())
        rma_search_input->clear();
    else
        refresh_rma_table();
    schedule_render();
}

// A larger page size can leave the page number past the end; the refresh clamps it. The other
// three setters rely on this too.
void InventoryView::set_stock_page(std::size_t page, std::size_t size) {
    stock_pager = {page, size};
    refresh_stock_table();
    schedule_render();
}
void InventoryView::set_ledger_page(std::size_t page, std::size_t size) {
    ledger_pager = {page, size};
    refresh_ledger_table();
    schedule_render();
}
void InventoryView::set_dn_page(std::size_t page, std::size_t size) {
    dn_pager = {page, size};
    refresh_delivery_note_table();
    schedule_render();
}
void InventoryView::set_rma_page(std::size_t page, std::size_t size) {
    rma_pager = {page, size};
    refresh_rma_table();
    schedule_render();
}

// The result is a list of positions into stock_items and not a copy of the items. The search rows
// run parallel to the items, so both must come from the same load.
void InventoryView::collect_filtered_stock_items() {
    filtered_stock_items = filter_stock_rows(stock_items, stock_search_rows, stock_pill, text_of(stock_search_input));
    refresh_stock_table();
}

// Filters the prepared rows without reading the database; it can narrow just what the last read
// brought.
void InventoryView::collect_filtered_ledger_entries() {
    filtered_ledger_entries = filter_prepared_ledger(prepared_ledger, ledger_type_filter, text_of(ledger_search_input));
    refresh_ledger_table();
}

// ---------------------------------------------------------------------------
// Tables

void InventoryView::refresh_stock_table() {
    // The clamp comes first because a filter may have shortened the list. With 45 items and 20 per
    // page, page index 2 covers positions 40 up to, but not including, 45.
    clamp_page_index(stock_pager, filtered_stock_items.size());
    const auto [start, end] = page_row_range(stock_pager.page, stock_pager.page_size, filtered_stock_items.size());
    std::vector<CatalogItem> rows;
    rows.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) rows.push_back(stock_items[filtered_stock_items[i]]);
    // The model receives copies of the page's items, which therefore stay valid when the list
    // behind them is replaced.
    stock_table->set_rows(std::move(rows), incoming_qty_by_item);
    // Must follow set_rows, since the model reset removes the widgets of the previous page.
    place_stock_actions();
}

void InventoryView::refresh_ledger_table() {
    clamp_page_index(ledger_pager, filtered_ledger_entries.size());
    const auto [start, end] = page_row_range(ledger_pager.page, ledger_pager.page_size, filtered_ledger_entries.size());
    std::vector<db::InventoryMovement> rows;
    rows.reserve(end - start);
    // Shows the rows prepared for the role and not the movements as read, so masked values stay
    // masked.
    for (std::size_t i = start; i < end; ++i) rows.push_back(prepared_ledger.masked[filtered_ledger_entries[i]]);
    ledger_table->set_rows(std::move(rows));
    place_ledger_badges();
}

void InventoryView::refresh_delivery_note_table() {
    // The query is folded once, outside the loop. An empty query gives no words and skips the text
    // comparison altogether.
    const auto words = folded_query_words(text_of(dn_search_input));
    shown_delivery_notes.clear();
    for (std::size_t i = 0; i < delivery_notes.size(); ++i) {
        const auto& n = delivery_notes[i];
        if (!delivery_note_matches_filter(n.note, dn_filter)) continue;
        if (!words.empty()) {
            // The load delivers folded search texts in the same order as the notes. Where one is
            // missing, the text is built and folded on the spot, which is slower but uses the same
            // matching.
            const bool match = i < delivery_note_haystacks.size()
                                   ? folded_haystack_contains_words(delivery_note_haystacks[i], words)
                                   : folded_haystack_contains_words(
                                         fold_vietnamese_letters(delivery_note_search_haystack(n)), words);
            if (!match) continue;
        }
        // Keeps positions only; full notes are copied below for the visible page.
        shown_delivery_notes.push_back(i);
    }
    clamp_page_index(dn_pager, shown_delivery_notes.size());
    const auto [start, end] = page_row_range(dn_pager.page, dn_pager.page_size, shown_delivery_notes.size());
    std::vector<b2b::DeliveryNoteBundle> page;
    page.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) page.push_back(delivery_notes[shown_delivery_notes[i]]);
    // Role and busy flag go along with the page, and the row buttons placed next are built from
    // the same state.
    dn_table->set_rows(std::move(page), role, busy);
    place_dn_actions();
}

void InventoryView::refresh_rma_table() {
    const auto words = folded_query_words(text_of(rma_search_input));
    const bool flag = unmasked();
    shown_rma_tickets.clear();
    // One shared empty list for tickets without recorded lines, so their search text can still be
    // built from the ticket itself.
    static const std::vector<RmaTicketItem> kNoLines;
    for (std::size_t i = 0; i < rma_tickets.size(); ++i) {
        const RmaTicket& t = rma_tickets[i];
        // Visibility is tested before any filter, so a hidden ticket cannot be found through a
        // search either.
        if (!rma_ticket_visible_for_role(t.ticket_type, flag)) continue;
        if (!rma_ticket_matches_type_filter(t.ticket_type, rma_type_filter)) continue;
        if (!words.empty()) {
            std::string built;
            // As with the notes, the prepared search text is used when there is one. Otherwise it
            // is built from the ticket and its lines.
            if (i >= rma_haystacks.size()) {
                auto it = rma_items_by_ticket.find(t.id);
                built = fold_vietnamese_letters(
                    rma_ticket_search_haystack(t, it == rma_items_by_ticket.end() ? kNoLines : it->second));
            }
            if (!folded_haystack_contains_words(i < rma_haystacks.size() ? rma_haystacks[i] : built, words)) continue;
        }
        shown_rma_tickets.push_back(i);
    }
    clamp_page_index(rma_pager, shown_rma_tickets.size());
    const auto [start, end] = page_row_range(rma_pager.page, rma_pager.page_size, shown_rma_tickets.size());
    std::vector<RmaTicket> page;
    page.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) page.push_back(rma_tickets[shown_rma_tickets[i]]);
    rma_table->set_rows(std::move(page), role, busy);
    place_rma_cells();
}

// The layout depends on the role's columns: with an actions column, the movement menu and the card
// button share a cell; without one, the card button goes into its own column if there is one.
void InventoryView::place_stock_actions() {
    const int col_actions = stock_table->column_of("actions");
    const int col_card = stock_table->column_of("stock_card");
    const bool acts = permissions().can_stocktake;
    const bool movements = acts && has(InventoryAction::StockMovement);
    const bool cards = has(InventoryAction::StockCard);
    for (int r = 0; r < stock_table->rowCount(); ++r) {
        // Neither buttons nor menu would appear, so no host widget is created for any row.
        if (!movements && !cards) break;
        // A copy, because the buttons' callbacks may run after the page has been replaced.
        const CatalogItem item = stock_table->rows()[static_cast<std::size_t>(r)];
        auto* host = new QWidget(stock_view_);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(4);
        // The dialogs pointer is tested when the deferred call runs and not when the button is
        // built, as set_dialogs may have changed it in between.
        auto card = [this, item] { defer([this, item] { if (dialogs_) dialogs_->open_stock_card_dialog(*this, item); }); };
        if (acts && col_actions >= 0) {
            std::vector<MenuEntry> entries;
            const std::pair<const char*, MovementKind> kinds[] = {{"+ Nhập kho", MovementKind::In},
                                                                  {"- Xuất kho", MovementKind::Out},
                                                                  {"Kiểm kê / Điều chỉnh", MovementKind::Adjust}};
            if (movements)
                for (const auto& [label, kind] : kinds)
                    entries.push_back(MenuEntry::action(QString::fromUtf8(label), [this, item, kind = kind] {
                    defer([this, item, kind] {
                        // The permission is checked again at click time, because the role can
                        // change while a menu is open.
                        if (dialogs_ && permissions().can_stocktake) dialogs_->open_stock_movement_dialog(*this, item, kind);
                    });
                }));
            // The menu button may come back null, and then the cell simply goes without it.
            if (QToolButton* more = more_actions_menu_button(QStringLiteral("inv-stk-more-%1").arg(r), std::move(entries), host))
                row->addWidget(more);
            if (cards) {
                auto* b = row_button(QStringLiteral("Thẻ kho"), QStringLiteral("inv-btn-card-act-%1").arg(r), "outline", host);
                connect(b, &QPushButton::clicked, this, card);
                row->addWidget(b);
            }
            row->addStretch(1);
            place_row_widget(stock_view_, stock_table->index(r, col_actions), host);
        } else if (col_card >= 0 && cards) {
            auto* b = row_button(QStringLiteral("Thẻ kho"), QStringLiteral("inv-btn-card-%1").arg(r), "outline", host);
            connect(b, &QPushButton::clicked, this, card);
            row->addWidget(b);
            row->addStretch(1);
            place_row_widget(stock_view_, stock_table->index(r, col_card), host);
        } else {
            // The host is already a child of the table and would stay there unplaced, so it is
            // removed at once.
            delete host;
        }
    }
}

void InventoryView::place_ledger_badges() {
    // Without a type column for the role there is nowhere to put a badge.
    const int col = ledger_table->column_of("type");
    if (col < 0) return;
    for (int r = 0; r < ledger_table->rowCount(); ++r) {
        const MovementBadge b = movement_kind_badge(ledger_table->rows()[static_cast<std::size_t>(r)]);
        auto* host = new QWidget(ledger_view_);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(2, 0, 2, 0);
        // The model leaves the type text empty, so this badge is the sole visible content of the
        // cell.
        row->addWidget(tone_badge(q(b.text), b.tone, host));
        row->addStretch(1);
        place_row_widget(ledger_view_, ledger_table->index(r, col), host);
    }
}

void InventoryView::place_dn_actions() {
    const int col_status = dn_table->column_of("status");
    const int col_actions = dn_table->column_of("actions");
    for (int r = 0; r < dn_table->rowCount(); ++r) {
        // Copied for the callbacks below, which can outlive this page of the model.
        const b2b::DeliveryNoteBundle note = dn_table->rows()[static_cast<std::size_t>(r)];
        const auto [label, tone] = dn_status_badge(note.note);
        auto* badge_host = new QWidget(dn_view_);
        auto* brow = new QHBoxLayout(badge_host);
        brow->setContentsMargins(2, 0, 2, 0);
        brow->addWidget(tone_badge(q(label), tone, badge_host));
        brow->addStretch(1);
        place_row_widget(dn_view_, dn_table->index(r, col_status), badge_host);

        // What the row offers is decided by note and role in dn_row_actions; the code below
        // removes whatever the installed dialogs do not support.
        const DnRowActions acts = dn_row_actions(note.note, role);
        auto* host = new QWidget(dn_view_);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(4);
        // The main button has two forms with separate support checks: confirming a dispatch needs
        // another action than viewing the note.
        if (has(acts.confirm ? InventoryAction::DispatchDeliveryNote : InventoryAction::DeliveryNote)) {
            auto* main = row_button(acts.confirm ? QStringLiteral("Xác nhận") : QStringLiteral("Xem"),
                                    acts.confirm ? QStringLiteral("dn-row-confirm") : QStringLiteral("dn-row-view"),
                                    acts.confirm ? "primary" : "outline", host);
            // set_busy rebuilds these rows, so the state set here follows the flag without further
            // updates.
            main->setEnabled(!busy);
            const bool confirm = acts.confirm;
            connect(main, &QPushButton::clicked, this, [this, note, confirm] {
                defer([this, note, confirm] {
                    if (!dialogs_) return;
                    if (confirm)
                        dialogs_->confirm_delivery_note_dispatch_strict(*this, note);
                    else
                        dialogs_->open_delivery_note_dialog(*this, note);
                });
            });
            row->addWidget(main);
        }
        std::vector<MenuEntry> entries;
        for (const std::string& item : acts.menu) {
            std::function<void()> run;
            // Entries are told apart by their text, which must match the labels in dn_row_actions
            // exactly. The two that open another screen need no dialog support and just request a
            // route.
            if (item == "Mở Đơn hàng SO") {
                run = [this, note] { emit_route(sales_order_route_for_note(note.note)); };
            } else if (item == "Mở Bảng kê HĐĐT") {
                run = [this, note] { emit_route(einvoice_route_for_note(note.note)); };
            } else if (has(item == "Xem chi tiết DN"         ? InventoryAction::DeliveryNote
                           : item.starts_with("In ")          ? InventoryAction::DeliveryNotePdf
                           : item == "Hủy Phiếu xuất (Đảo kho)" ? InventoryAction::CancelDeliveryNote
                                                               : InventoryAction::DeliveryNoteXlsx)) {
                // Repeats the same text tests to pick the dialog call, so a new label has to be
                // added in both places.
                run = [this, note, item] {
                    defer([this, note, item] {
                        if (!dialogs_) return;
                        if (item == "Xem chi tiết DN")
                            dialogs_->open_delivery_note_dialog(*this, note);
                        else if (item.starts_with("In "))
                            dialogs_->export_delivery_note_pdf_without_prices(*this, note);
                        else if (item == "Hủy Phiếu xuất (Đảo kho)")
                            dialogs_->open_cancel_delivery_note_dialog(*this, note);
                        else
                            dialogs_->export_delivery_note_xlsx(*this, note);
                    });
                };
            }
            // An entry without a handler is left out of the menu instead of being shown disabled.
            if (!run) continue;
            MenuEntry e = MenuEntry::action(q(item), std::move(run), {}, item == "Hủy Phiếu xuất (Đảo kho)");
            // While an export runs, entries that act on the note are disabled. The two that merely
            // open another screen stay usable.
            e.disabled = busy && item != "Mở Đơn hàng SO" && item != "Mở Bảng kê HĐĐT";
            entries.push_back(std::move(e));
        }
        // A delivered note with something left to return starts a commercial return.
        if (has(InventoryAction::CreateRma) && permissions().can_create_rma &&
            !returnable_delivery_notes(std::span<const b2b::DeliveryNoteBundle>(&note, 1)).empty()) {
            // Only the id is captured, since the creation dialog looks the note up by itself.
            MenuEntry e = MenuEntry::action(QStringLiteral("Tạo phiếu Trả hàng / Bảo hành (RMA)"), [this, id = note.note.id] {
                defer([this, id] {
                    // Busy is tested again because it may have been raised after the menu was
                    // built.
                    if (dialogs_ && !busy) dialogs_->open_create_rma_dialog_for_note(*this, id);
                });
            });
            e.disabled = busy;
            entries.push_back(std::move(e));
        }
        if (QToolButton* more = more_actions_menu_button(QStringLiteral("dn-row-more"), std::move(entries), host))
            row->addWidget(more);
        row->addStretch(1);
        place_row_widget(dn_view_, dn_table->index(r, col_actions), host);
    }
}

// ---------------------------------------------------------------------------
// Render

void InventoryView::render() {
    // Lowered first, so a change made during this render can queue another one.
    render_pending_ = false;
    if (inputs_stale) {
        // Finishes a reset: the boxes are emptied with their signals blocked, because their
        // handlers would start filters and reads that the reset has already taken care of. From
        // here on text_of reads the boxes again.
        for (QLineEdit* e : {stock_search_input, ledger_search_input, ledger_from_input, ledger_to_input,
                             dn_search_input, rma_search_input}) {
            if (e->text().isEmpty()) continue;
            const QSignalBlocker block(e);
            e->clear();
        }
        ledger_date_preset = LedgerDatePreset::All;
        inputs_stale = false;
    }
    show_tab(active_tab);
    render_header();
    render_stock_tab();
    render_ledger_tab();
    render_dn_tab();
    render_rma_tab();
}

void InventoryView::render_stock_tab() {
    const auto perms = permissions();
    const StockKpis& k = stock_kpis;
    kpi_reserved_->setText(q(fmt::format("Đang giữ chỗ: {}", format_quantity(k.reserved_total))));
    kpi_incoming_->setText(q(fmt::format("Đang về PO: {}", format_quantity(k.incoming_total))));
    kpi_warranty_->setText(q(fmt::format("Cách ly BH: {}", format_quantity(k.warranty_hold_total))));
    // The warranty figure is highlighted while its filter is on, even at zero, and whenever a
    // quantity beyond the epsilon is on hold.
    const bool warn = stock_pill == StockPillFilter::WarrantyHold || k.warranty_hold_total > kQtyEpsilon;
    kpi_warranty_->setProperty("tone", warn ? "warning" : "neutral");
    if (warn) {
        const ToneColors c = theme_tone_colors(BadgeTone::Warning);
        kpi_warranty_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border-radius: 6px; padding: 2px 8px; }")
                                         .arg(c.text.css(), c.background.css()));
    } else {
        // An empty sheet removes the highlight left by an earlier render.
        kpi_warranty_->setStyleSheet(QString());
    }
    kpi_value_->setVisible(perms.can_view_delivery_notes);
    kpi_value_->setText(q(fmt::format("Tổng giá trị tồn kho (giá vốn): {} đ", format_thousands_dot(k.stock_value))));
    // Counts and labels follow the order in which the chips were created, which is the order of
    // StockPillFilter.
    const std::size_t counts[] = {k.item_count, k.attention_count, k.healthy_count, k.warranty_item_count};
    const char* labels[] = {"Tất cả ({})", "Sắp hết / Hết hàng ({})", "Còn hàng ({})", "Cách ly BH ({})"};
    for (int i = 0; i < 4; ++i) {
        // fmt::runtime is required because the format string is picked from an array at run time
        // and cannot be checked by the compiler.
        stock_pills_[static_cast<std::size_t>(i)]->setText(q(fmt::format(fmt::runtime(labels[i]), format_count(counts[i]))));
        mark_selected(stock_pills_[static_cast<std::size_t>(i)], static_cast<int>(stock_pill) == i);
    }
    const bool filtered = stock_pill != StockPillFilter::All || !stock_search_input->text().trimmed().isEmpty();
    stock_clear_->setVisible(filtered);
    // The error wins over everything else. Before the first load finishes, the empty table is
    // shown, so the message about missing items does not flash up while data is still on its way.
    if (load_error) {
        stock_error_->setText(q(*load_error));
        stock_body_->setCurrentIndex(0);
    } else if (!loaded_once || !filtered_stock_items.empty()) {
        stock_body_->setCurrentIndex(1);
    } else {
        // Separates an empty warehouse from a filter without matches: the first gets a hint on how
        // to begin, the second a button to clear the filter.
        const bool nothing = !filtered && k.item_count == 0;
        stock_empty_title_->setText(nothing ? QStringLiteral("Chưa có mặt hàng nào trong kho")
                                            : QStringLiteral("Không có mặt hàng khớp bộ lọc"));
        stock_empty_line_->setText(nothing ? QStringLiteral("Thêm vật tư trong mục Danh mục vật tư để bắt đầu theo dõi "
                                                            "tồn kho và sổ cái nhập / xuất.")
                                           : QString());
        stock_empty_line_->setVisible(nothing);
        stock_empty_clear_->setVisible(!nothing);
        stock_body_->setCurrentIndex(2);
    }
    stock_pager_bar_->setVisible(!filtered_stock_items.empty());
    stock_pager_bar_->render(stock_pager.page, stock_pager.page_size, filtered_stock_items.size());
}

void InventoryView::render_ledger_tab() {
    for (int i = 0; i < 5; ++i)
        mark_selected(ledger_type_chips_[static_cast<std::size_t>(i)], static_cast<int>(ledger_type_filter) == i);
    // A preset outside 0 to 3 matches none of these chips, so a hand-typed range leaves all of
    // them unselected.
    for (int v = 0; v < 4; ++v)
        mark_selected(ledger_preset_chips_[static_cast<std::size_t>(v)], static_cast<int>(ledger_date_preset) == v);
    // Any text in a date box counts as a filter, even one that is not yet a valid date, so the
    // clear button shows from the first key.
    const bool active = !ledger_search_input->text().trimmed().isEmpty() || ledger_type_filter != LedgerTypeFilter::All ||
                        !ledger_from_input->text().trimmed().isEmpty() || !ledger_to_input->text().trimmed().isEmpty();
    ledger_clear_->setVisible(active);
    if (load_error) {
        ledger_error_->setText(q(*load_error));
        ledger_body_->setCurrentIndex(0);
    } else if (!filtered_ledger_entries.empty() || !loaded_once) {
        ledger_body_->setCurrentIndex(1);
    } else {
        // An empty ledger without filters gets no clear button, as there would be nothing to
        // clear.
        ledger_empty_clear_->setVisible(active);
        ledger_body_->setCurrentIndex(2);
    }
    // The rows of an earlier read may still be in memory during an error, so the pager has to be
    // hidden explicitly.
    ledger_pager_bar_->setVisible(!filtered_ledger_entries.empty() && !load_error);
    ledger_pager_bar_->render(ledger_pager.page, ledger_pager.page_size, filtered_ledger_entries.size());
}

void InventoryView::render_dn_tab() {
    // These counts come from recount_delivery_notes and not from the filtered list, so the chips
    // keep their figures while a search is typed.
    const auto& counts = dn_chip_counts;
    const char* labels[] = {"Tất cả DN ({})", "Chờ kho xuất ({})", "Chưa xuất HĐĐT ({})", "Đã xuất HĐĐT ({})"};
    for (int i = 0; i < 4; ++i) {
        dn_chips_[static_cast<std::size_t>(i)]->setText(q(fmt::format(fmt::runtime(labels[i]), format_count(counts[i]))));
        mark_selected(dn_chips_[static_cast<std::size_t>(i)], static_cast<int>(dn_filter) == i);
    }
    const bool active = dn_filter != DnListFilter::All || !dn_search_input->text().trimmed().isEmpty();
    dn_clear_->setVisible(active);
    const bool any = !shown_delivery_notes.empty();
    // Page 0 is the table and page 1 the empty state; this body has no error page.
    dn_body_->setCurrentIndex(any ? 0 : 1);
    dn_empty_clear_->setVisible(active);
    dn_pager_bar_->setVisible(any);
    dn_pager_bar_->render(dn_pager.page, dn_pager.page_size, shown_delivery_notes.size());
}

void InventoryView::render_rma_tab() {
    const bool flag = unmasked();
    std::size_t counts[5] = {0, 0, 0, 0, 0};
    // Counted over the tickets the role may see, ignoring the active filter and search. A ticket
    // whose type matches none of the tests adds to the total alone, so the other four need not sum
    // up to it.
    for (const RmaTicket& t : rma_tickets) {
        if (!rma_ticket_visible_for_role(t.ticket_type, flag)) continue;
        ++counts[0];
        if (t.ticket_type == "sales_return_good") ++counts[1];
        if (t.ticket_type == "sales_return_defective") ++counts[2];
        if (is_warranty_claim_ticket_type(t.ticket_type)) ++counts[3];
        if (t.ticket_type == "rtv") ++counts[4];
    }
    const char* labels[] = {"Tất cả ({})", "Trả hàng tốt ({})", "Trả hàng lỗi ({})", "BH / Đổi nóng 0đ ({})",
                            "RTV NCC ({})"};
    for (int i = 0; i < 5; ++i) {
        auto* c = rma_chips_[static_cast<std::size_t>(i)];
        c->setText(q(fmt::format(fmt::runtime(labels[i]), format_count(counts[i]))));
        mark_selected(c, static_cast<int>(rma_type_filter) == i);
    }
    // The RTV chip appears only with unmasked data, in line with the tickets left out of the count
    // above.
    rma_chips_[4]->setVisible(flag);
    const bool active = rma_type_filter != RmaTypeFilter::All || !rma_search_input->text().trimmed().isEmpty();
    rma_clear_->setVisible(active);
    const bool any = !shown_rma_tickets.empty();
    rma_body_->setCurrentIndex(any ? 0 : 1);
    rma_empty_clear_->setVisible(active);
    rma_pager_bar_->setVisible(any);
    // The pager gets the number of tickets left after filtering, the same list that
    // refresh_rma_table cut the page from.
    rma_pager_bar_->render(rma_pager.page, rma_pager.page_size, shown_rma_tickets.size());
}

}  // namespace zarem::ui::inventory
