#pragma once
// "Kho vận": stock, stock ledger, delivery notes and return tickets in four
// tabs. Three loads run on the thread pool, each with its own generation:
// a full load (all tabs; it makes older stock and ledger loads stale), a
// stock load and the ledger's list load (one read at a time, the newest
// request waiting behind it); only the newest result of each is applied. Filters, searches and pages work on the loaded lists in memory;
// only the ledger dates, the stocktake type filter, a role or user change and
// explicit reloads reach the database.
//
// The dialogs opened from the rows (movements, stock card, delivery notes,
// return tickets) are entries of `InventoryDialogs`; without them the rows
// offer only what the view does itself (opening the order or the e-invoice
// list in their modules).
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/b2b_ops/delivery_note_actions.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/permissions.h"
#include "ui/app/shell_actions.h"
#include "ui/app/shell_controller.h"
#include "ui/common/background_task.h"
#include "ui/common/list_frame.h"
#include "ui/common/stepped_apply.h"
#include "ui/inventory/inventory_loads.h"
#include "ui/inventory/stock_movement_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableView;

namespace zarem::ui {
class ListPagerBar;
}

namespace zarem::ui::inventory {

class InventoryStockDelegate;
class InventoryLedgerDelegate;
class DnTableDelegate;
class RmaTableDelegate;
class InventoryView;

enum class InventoryAction : std::uint8_t {
    StockMovement,
    StockCard,
    DeliveryNote,
    CreateDeliveryNote,
    DispatchDeliveryNote,
    CancelDeliveryNote,
    DeliveryNotePdf,
    DeliveryNoteXlsx,
    RmaDetail,
    RmaProgress,
    CreateRma,
    StocktakeTemplate,
    StocktakeImport,
};

// The dialogs and jobs the rows and buttons open. A row offers an action
// only when its entry is there (`offers`).
class InventoryDialogs {
public:
    virtual ~InventoryDialogs() = default;
    virtual bool offers(InventoryAction) const { return true; }
    virtual void open_stock_movement_dialog(InventoryView& view, const CatalogItem& item, MovementKind kind) = 0;
    virtual void open_stock_card_dialog(InventoryView& view, const CatalogItem& item) = 0;
    virtual void open_delivery_note_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note) = 0;
    virtual void open_create_delivery_note_dialog(InventoryView& view, std::optional<std::int64_t> so_id) = 0;
    virtual void confirm_delivery_note_dispatch_strict(InventoryView& view, const b2b::DeliveryNoteBundle& note) = 0;
    virtual void open_cancel_delivery_note_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note) = 0;
    virtual void export_delivery_note_pdf_without_prices(InventoryView& view, const b2b::DeliveryNoteBundle& note) = 0;
    virtual void export_delivery_note_xlsx(InventoryView& view, const b2b::DeliveryNoteBundle& note) = 0;
    virtual void open_rma_detail_dialog(InventoryView& view, const RmaTicket& ticket) = 0;
    virtual void open_rma_progress_dialog(InventoryView& view, const RmaTicket& ticket) = 0;
    virtual void open_create_rma_dialog(InventoryView&) {}
    // The commercial return of one delivered note.
    virtual void open_create_rma_dialog_for_note(InventoryView&, std::int64_t /*dn_id*/) {}
    // The stocktake workbook: the blank template and the import of a counted one.
    virtual void export_stocktake_template(InventoryView&) {}
    virtual void import_stocktake_file(InventoryView&) {}
    // The background body of a delivery-note cancellation (runs on the pool;
    // the database action frame and the operation, which checks the role).
    virtual Result<b2b::CancelledDeliveryNote> cancel_delivery_note(const db::SharedDatabase& shared, UserRole role,
                                                                    const b2b::CancelDeliveryNoteRequest& request);
};

// The loads, replaceable in tests (slow or failing loads).
struct InventoryLoaders {
    std::function<Result<InventoryViewData>(const db::SharedDatabase&, const InventoryLoadRequest&)> full;
    std::function<Result<StockListData>(const db::SharedDatabase&, StockPillFilter, std::string)> stock;
    struct LedgerArgs {
        std::string from, to;
        std::optional<std::string> kind;
        LedgerTypeFilter filter = LedgerTypeFilter::All;
        UserRole role = UserRole::Sales;
        std::string search;
    };
    std::function<Result<LedgerData>(const db::SharedDatabase&, const LedgerArgs&)> ledger;
    // Reads one note by id (navigation to a note not in the loaded list).
    std::function<std::optional<b2b::DeliveryNoteBundle>(const db::SharedDatabase&, std::int64_t)> note_by_id;
    std::function<std::vector<RmaTicket>(const db::SharedDatabase&, UserRole, const std::string&)> rma_tickets;
};
InventoryLoaders default_inventory_loaders();

// The entries built so far: the stock card, the return tickets, and the
// manual movement dialog once a recorder of movements is installed.
class InventoryViewDialogs : public InventoryDialogs {
public:
    bool offers(InventoryAction action) const override {
        return action == InventoryAction::StockCard || action == InventoryAction::RmaDetail ||
               action == InventoryAction::RmaProgress || action == InventoryAction::CreateRma ||
               action == InventoryAction::StocktakeTemplate || action == InventoryAction::StocktakeImport ||
               (action == InventoryAction::StockMovement && static_cast<bool>(stock_movement_recorder));
    }
    void open_stock_movement_dialog(InventoryView& view, const CatalogItem& item, MovementKind kind) override;
    void open_stock_card_dialog(InventoryView& view, const CatalogItem& item) override;
    void open_delivery_note_dialog(InventoryView&, const b2b::DeliveryNoteBundle&) override {}
    void open_create_delivery_note_dialog(InventoryView&, std::optional<std::int64_t>) override {}
    void confirm_delivery_note_dispatch_strict(InventoryView&, const b2b::DeliveryNoteBundle&) override {}
    void open_cancel_delivery_note_dialog(InventoryView&, const b2b::DeliveryNoteBundle&) override {}
    void export_delivery_note_pdf_without_prices(InventoryView&, const b2b::DeliveryNoteBundle&) override {}
    void export_delivery_note_xlsx(InventoryView&, const b2b::DeliveryNoteBundle&) override {}
    void open_rma_detail_dialog(InventoryView& view, const RmaTicket& ticket) override;
    void open_rma_progress_dialog(InventoryView& view, const RmaTicket& ticket) override;
    void open_create_rma_dialog(InventoryView& view) override;
    void open_create_rma_dialog_for_note(InventoryView& view, std::int64_t dn_id) override;
    void export_stocktake_template(InventoryView& view) override;
    void import_stocktake_file(InventoryView& view) override;

    StockMovementRecorder stock_movement_recorder;
};
// The one instance the program's views share (it holds no state).
InventoryViewDialogs& default_inventory_dialogs();

// Where a return ticket's links lead: its sales order and its delivery note.
app::ShellRoute rma_sales_order_route(const RmaTicket& ticket);
app::ShellRoute rma_delivery_note_route(const RmaTicket& ticket);

class InventoryView : public QWidget, public app::ModuleViewPort {
    Q_OBJECT
public:
    InventoryView(db::SharedDatabase database, UserRole role, QWidget* parent = nullptr,
                  InventoryLoaders loaders = default_inventory_loaders(),
                  InventoryDialogs* dialogs = &default_inventory_dialogs());
    ~InventoryView() override;

    // The shell's port.
    void reload_view() override { reload_inventory_view(); }
    void reset_view() override { reset_and_reload_inventory_view(); }
    void apply_session(const app::ModuleSession& session) override {
        set_inventory_view_role(session.role);
        set_inventory_scope_user(session.scope_key);
    }
    void navigate(const app::Navigation& n) override {
        const app::InventoryTab tab = app::navigation_tab<app::InventoryTab>(n);
        const auto index = static_cast<std::uint8_t>(tab);
        if (!n.search)
            switch_inventory_tab(index);
        else if (tab == app::InventoryTab::DeliveryNotes)
            // A delivery note is found by its sales order first.
            navigate_inventory_view(index, *n.search, n.parent_id, n.record_id, n.flag);
        else
            navigate_inventory_view(index, *n.search, n.record_id, n.parent_id, n.flag);
    }
    void focus_search() override { focus_inventory_search(); }

    void switch_inventory_tab(std::uint8_t tab);
    void navigate_inventory_view(std::uint8_t tab, const std::string& search, std::optional<std::int64_t> first_ref,
                                 std::optional<std::int64_t> second_ref, bool flag);
    void reload_inventory_view();
    void reset_and_reload_inventory_view();
    void set_inventory_view_role(UserRole role);
    // The session's scope key, which scopes the view's loads (never a search text).
    void set_inventory_scope_user(const std::string& scope_key);
    void focus_inventory_search();

    void set_dialogs(InventoryDialogs* dialogs);
    // Asks the shell to open another module (queued after the current event).
    void request_route(const app::ShellRoute& route);
    // The ledger tab's Excel action: the filtered rows as the role sees them.
    void export_filtered_ledger();
    void reload_stock_ledger();
    void start_stock_load();
    void clear_stock_filters();
    void clear_ledger_filters();
    void clear_dn_filters();
    void clear_rma_filters();
    void set_stock_pill(StockPillFilter pill);
    void set_ledger_type(LedgerTypeFilter filter);
    void apply_ledger_date_preset(LedgerDatePreset preset);
    void set_dn_filter(DnListFilter filter);
    void set_rma_type_filter(RmaTypeFilter filter);
    void set_stock_page(std::size_t page, std::size_t size);
    void set_ledger_page(std::size_t page, std::size_t size);
    void set_dn_page(std::size_t page, std::size_t size);
    void set_rma_page(std::size_t page, std::size_t size);
    void collect_filtered_stock_items();
    void collect_filtered_ledger_entries();
    void refresh_stock_table();
    void refresh_ledger_table();
    void refresh_delivery_note_table();
    void refresh_rma_table();
    LedgerDateRange read_ledger_date_range() const;
    // A result as the loads hand it over (also for tests).
    void apply_inventory_full_result(std::uint64_t generation, Result<InventoryViewData> result);
    void apply_inventory_stock_result(std::uint64_t generation, Result<StockListData> result);
    void apply_inventory_ledger_result(std::uint64_t generation, Result<LedgerData> result);
    // The ledger load's newest request (what a current ledger result carries).
    std::uint64_t ledger_generation() const { return ledger_load_.generation(); }
    // The view's one re-render: inputs emptied after a reset, texts, states.
    void render();
    // A pending re-render has run.
    bool render_pending() const { return render_pending_; }
    void set_busy(bool busy);
    // A background task that ended without handing anything back.
    void finish_task_without_result();
    // The stocktake results that come back to the view.
    void finish_stocktake_template(std::size_t rows, const std::string& path, const Status& written);
    void finish_stocktake_file_read(const std::optional<std::string>& read_error);
    // The entries the rows, the header and the detail act through (nullptr: none).
    InventoryDialogs* dialogs() const { return dialogs_; }

    InventoryPermissions permissions() const { return inventory_permissions_for_role(role); }
    bool unmasked() const { return permissions().can_view_full_ledger; }
    const db::SharedDatabase& database() const { return db_; }

    // State (read by the dialogs, the tests and the tab bodies).
    std::string scope_user_id;
    std::vector<CatalogItem> stock_items;
    std::vector<PreparedSearchRow> stock_search_rows;
    std::vector<std::size_t> filtered_stock_items;  // positions in stock_items
    std::vector<db::InventoryMovement> ledger_entries;
    PreparedLedger prepared_ledger;
    std::vector<std::size_t> filtered_ledger_entries;  // positions in prepared_ledger
    std::vector<b2b::SalesOrderBundle> sales_orders;
    std::vector<b2b::DeliveryNoteBundle> delivery_notes;
    std::vector<std::string> delivery_note_haystacks;
    std::vector<RmaTicket> rma_tickets;
    std::vector<std::string> rma_haystacks;
    RmaItemsByTicket rma_items_by_ticket;
    std::vector<Supplier> suppliers;
    std::string credit_control_mode = "strict";
    std::int64_t bank_fee_tolerance_vnd = 0;
    std::optional<std::string> load_error;
    IncomingQtyMap incoming_qty_by_item;
    Pager stock_pager, ledger_pager, dn_pager, rma_pager;
    StockKpis stock_kpis;
    LoadGeneration full_load_generation, stock_load_generation;
    bool loaded_once = false;
    // The full load under way (0: none): a visit to the notes or tickets
    // meanwhile waits for it instead of starting it again.
    std::uint64_t full_load_in_flight_ = 0;
    // A full load's result goes in over several turns, the open tab's table first.
    SteppedApply stepped_apply_{this};
    bool busy = false;
    bool inputs_stale = false;
    InventoryTab active_tab = InventoryTab::Stock;
    StockPillFilter stock_pill = StockPillFilter::All;
    DnListFilter dn_filter = DnListFilter::All;
    UserRole role = UserRole::Sales;
    LedgerTypeFilter ledger_type_filter = LedgerTypeFilter::All;
    LedgerDatePreset ledger_date_preset = LedgerDatePreset::All;
    RmaTypeFilter rma_type_filter = RmaTypeFilter::All;
    std::vector<std::size_t> shown_delivery_notes;  // positions in delivery_notes passing the filters
    std::vector<std::size_t> shown_rma_tickets;     // positions in rma_tickets passing the filters
    // Counted when the lists change, not per redraw: the chips (all, pending,
    // uninvoiced, invoiced) and the orders still waiting for a note.
    std::array<std::size_t, 4> dn_chip_counts{};
    std::size_t waiting_order_count = 0;
    void recount_delivery_notes();
    // The masked ledger rows that pass the filters, in order.
    std::vector<db::InventoryMovement> filtered_ledger_rows() const;

    QLineEdit* stock_search_input = nullptr;
    QLineEdit* ledger_search_input = nullptr;
    QLineEdit* ledger_from_input = nullptr;
    QLineEdit* ledger_to_input = nullptr;
    QLineEdit* dn_search_input = nullptr;
    QLineEdit* rma_search_input = nullptr;
    InventoryStockDelegate* stock_table = nullptr;
    InventoryLedgerDelegate* ledger_table = nullptr;
    DnTableDelegate* dn_table = nullptr;
    RmaTableDelegate* rma_table = nullptr;

Q_SIGNALS:
    void route_requested(const zarem::app::ShellRoute& route);

private:
    void build();
    QWidget* build_header(InventoryTab tab);
    void render_header();
    QWidget* build_stock_tab();
    QWidget* build_ledger_tab();
    QWidget* build_dn_tab();
    QWidget* build_rma_tab();
    void schedule_render();
    void defer(std::function<void()> fn);
    void on_date_edited(bool from_box);
    void render_stock_tab();
    void render_ledger_tab();
    void render_dn_tab();
    void render_rma_tab();
    void place_stock_actions();
    void place_ledger_badges();
    void place_dn_actions();
    void place_rma_cells();
    void run_rma_row_entry(const RmaTicket& ticket, int entry);
    void show_tab(InventoryTab tab);
    std::string text_of(const QLineEdit* input) const;
    bool has(InventoryAction action) const { return dialogs_ && dialogs_->offers(action); }
    void emit_route(app::ShellRoute route);

    db::SharedDatabase db_;
    InventoryLoaders loaders_;
    InventoryDialogs* dialogs_ = nullptr;
    bool render_pending_ = false;
    // The ledger's load, and the filters its read in flight began with.
    ListLoad<LedgerData>::Read prepare_ledger_read();
    void finish_ledger_read(Result<LedgerData> result);
    ListLoad<LedgerData> ledger_load_;
    LedgerTypeFilter ledger_read_filter_ = LedgerTypeFilter::All;
    std::string ledger_read_search_;

    QLabel* banner_ = nullptr;
    QTabBar* tabs_ = nullptr;
    // One header per tab (title, subtitle, banner, the tab's toolbar).
    QStackedWidget* headers_ = nullptr;
    std::vector<QLabel*> banners_;
    std::vector<QPushButton*> refresh_buttons_;
    QPushButton* stocktake_template_ = nullptr;
    QPushButton* stocktake_import_ = nullptr;
    QPushButton* dn_einv_hub_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    // stock
    QPushButton* kpi_reserved_ = nullptr;
    QPushButton* kpi_incoming_ = nullptr;
    QPushButton* kpi_warranty_ = nullptr;
    QPushButton* kpi_value_ = nullptr;
    std::vector<QPushButton*> stock_pills_;
    QPushButton* stock_clear_ = nullptr;
    QStackedWidget* stock_body_ = nullptr;
    QLabel* stock_error_ = nullptr;
    QLabel* stock_empty_title_ = nullptr;
    QLabel* stock_empty_line_ = nullptr;
    QPushButton* stock_empty_clear_ = nullptr;
    QTableView* stock_view_ = nullptr;
    ListPagerBar* stock_pager_bar_ = nullptr;
    // ledger
    std::vector<QPushButton*> ledger_type_chips_;
    std::vector<QPushButton*> ledger_preset_chips_;  // by preset value 0..3
    QPushButton* ledger_clear_ = nullptr;
    QPushButton* ledger_export_ = nullptr;
    QStackedWidget* ledger_body_ = nullptr;
    QLabel* ledger_error_ = nullptr;
    QPushButton* ledger_empty_clear_ = nullptr;
    QTableView* ledger_view_ = nullptr;
    ListPagerBar* ledger_pager_bar_ = nullptr;
    // delivery notes
    std::vector<QPushButton*> dn_chips_;
    QPushButton* dn_clear_ = nullptr;
    QPushButton* dn_create_ = nullptr;
    QStackedWidget* dn_body_ = nullptr;
    QPushButton* dn_empty_clear_ = nullptr;
    QTableView* dn_view_ = nullptr;
    ListPagerBar* dn_pager_bar_ = nullptr;
    // return tickets
    std::vector<QPushButton*> rma_chips_;
    QPushButton* rma_clear_ = nullptr;
    QPushButton* rma_create_ = nullptr;
    QStackedWidget* rma_body_ = nullptr;
    QPushButton* rma_empty_clear_ = nullptr;
    QTableView* rma_view_ = nullptr;
    ListPagerBar* rma_pager_bar_ = nullptr;
};

}  // namespace zarem::ui::inventory
