#pragma once
// The purchasing module: sourcing requests, backorders, purchase orders and
// suppliers. The view holds everything the four tabs show and two
// background loads fill it: the full load raises both generation counters
// and checks its own, the supplier reload raises its own and checks both, so
// a newer full load wins over every load started before it and a newer
// supplier search over an older one.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "db/connection.h"
#include "models/codes.h"
#include "models/permissions.h"
#include "ui/app/shell_actions.h"
#include "ui/app/shell_controller.h"
#include "ui/common/background_task.h"
#include "ui/common/stepped_apply.h"
#include "ui/procurement/logic/backorder_rules.h"
#include "ui/procurement/logic/procurement_helpers.h"
#include "ui/procurement/logic/procurement_loads.h"
#include "ui/procurement/logic/po_tab_logic.h"
#include "ui/procurement/logic/sourcing_rules.h"
#include "ui/procurement/po_hooks.h"

class QLineEdit;
class QVBoxLayout;

namespace zarem::ui {
class TextRowsModel;
}
namespace zarem::ui::procurement {
class SuppliersTableModel;
}

namespace zarem::ui::procurement {
class PurchaseOrdersTableDelegate;
class BackorderTableDelegate;
}

namespace zarem::ui::procurement {

enum class ProcurementTab : std::uint8_t { Sourcing = 0, Backorders = 1, PurchaseOrders = 2, Suppliers = 3 };

struct ListPager {
    std::size_t page = 0;
    std::size_t page_size = 20;
    bool operator==(const ListPager&) const = default;
};

// The bodies the view runs on the pool; tests replace them.
struct ProcurementLoaders {
    std::function<Result<ProcurementSnapshot>(const db::SharedDatabase&, const std::string&)> full =
        load_procurement_data;
    // The open tab's part, read beside the full load; none reads only the full load.
    std::function<Result<ProcurementSnapshot>(const db::SharedDatabase&, ProcurementPart, const std::string&)>
        first_part = load_procurement_part;
    std::function<Result<std::vector<Supplier>>(const db::SharedDatabase&, const std::string&)> suppliers =
        load_supplier_list;
    std::function<Result<std::optional<b2b::PurchaseOrderBundle>>(const db::SharedDatabase&, std::int64_t)>
        purchase_order;
    std::function<Result<std::optional<Supplier>>(const db::SharedDatabase&, std::int64_t)> supplier;
    // The supplier form's duplicate warning (tax code, phone, edited id).
    std::function<std::optional<std::string>(const db::SharedDatabase&, const std::string&, const std::string&,
                                             std::int64_t)>
        supplier_duplicate;
};

// What the view asks of the dialogs and jobs that other modules build; an
// empty entry leaves its button out.
struct ProcurementHooks {
    std::function<void(const b2b::PurchaseOrderBundle&)> open_po_detail_dialog;
    std::function<void(const Supplier&)> open_supplier_detail_dialog;
    std::function<void(const Supplier&)> open_supplier_form_dialog;
    std::function<void(const Supplier&)> open_supplier_finance_dialog;
    std::function<void(const Supplier&)> open_supplier_ap_ledger_dialog;
    // The display name and the id.
    std::function<void(const std::string&, std::int64_t)> open_supplier_delete_dialog;
    std::function<void()> open_standalone_po_dialog;
    std::function<void()> open_new_supplier_form;
    std::function<void()> start_supplier_excel_export;
    std::function<void()> start_supplier_excel_import;
    std::function<void()> start_supplier_template_export;
    // The backorders tab's "Tạo PO" and "Tách PO theo NCC".
    std::function<void()> open_create_po_from_shortage;
    std::function<void()> start_shortage_split;
    // A warning notification; by default a toast on the window.
    std::function<void(const QString& text)> warn;
    std::function<void(const QString& text)> notify_error;
    std::function<void(const QString& text)> notify_success;
};

class ProcurementView : public QWidget, public app::ModuleViewPort {
    Q_OBJECT
public:
    // The role is the stored session's until the shell hands over its own.
    ProcurementView(db::SharedDatabase database, std::optional<UserRole> role = std::nullopt,
                    QWidget* parent = nullptr, ProcurementLoaders loaders = {});
    ~ProcurementView() override;

    // The shell's port.
    void reload_view() override { reload_procurement_data(); }
    void reset_view() override { reset_procurement_filters(); }
    void apply_session(const app::ModuleSession& session) override { apply_procurement_user_role(session.role); }
    void navigate(const app::Navigation& n) override {
        const auto tab = static_cast<std::uint8_t>(app::navigation_tab<app::ProcurementTab>(n));
        if (n.search)
            navigate_procurement_view(tab, *n.search, n.record_id);
        else
            set_procurement_tab(tab);
    }
    void focus_search() override { focus_procurement_search(); }

    void set_procurement_tab(std::uint8_t tab);
    void reload_procurement_data();
    void navigate_procurement_view(std::uint8_t tab, const std::string& search,
                                   std::optional<std::int64_t> record_id);
    void reset_procurement_filters();
    void apply_procurement_user_role(UserRole role);
    void focus_procurement_search();

    void navigate_procurement_view(ProcurementTab tab, const std::string& search,
                                   std::optional<std::int64_t> po_id, std::optional<std::int64_t> supplier_id);
    void reload_supplier_list();
    // "Xóa lọc" of the suppliers tab: the search emptied, the first page, a reload.
    void clear_supplier_search();
    void clear_procurement_data();
    ProcurementPermissions permissions() const { return procurement_permissions_for_role(role); }

    // Pagers (the pager bars and the tabs' own controls call these).
    void set_sourcing_page(ListPager pager);
    void set_backorder_page(ListPager pager);
    void set_po_page(ListPager pager);
    void set_supplier_page(ListPager pager);
    // The row lists of the tabs, rebuilt from the loaded data (pages clamped).
    void rebuild_backorder_rows();
    void rebuild_purchase_order_rows();
    void rebuild_supplier_rows();

    // The four events, as the shell's routes.
    void open_purchase_order_event(std::optional<std::int64_t> po_id, const std::string& po_code);
    void open_sales_order_event(std::optional<std::int64_t> so_id, const std::string& so_code);
    void open_quote_event(std::int64_t quote_id);
    void show_delivery_notes_event();

    // One database action of a dialog in the common frame, on the pool; the
    // completion runs on the UI thread while the view lives. The frame
    // checks the role this view holds when the action starts.
    template <class T, class Done>
    void start_procurement_action(ProcurementAction action,
                                  std::function<Result<T>(const ProcurementActionContext&)> work, Done done) {
        run_in_background(
            this,
            [action, role = role, work = std::move(work)] { return run_procurement_action<T>(action, role, work); },
            std::move(done));
    }

    // Loaded data.
    std::vector<SourcingRequest> sourcing_requests;
    std::vector<b2b::StockShortageLine> backorder_lines;
    std::vector<b2b::ReorderSuggestionLine> reorder_suggestions;
    std::vector<b2b::PurchaseOrderBundle> purchase_orders;
    std::vector<CatalogItem> catalog_items;
    std::vector<Supplier> all_suppliers;
    std::vector<Supplier> suppliers;
    SoCodeBySoItem so_code_by_so_item;
    ReceiptsByPo receipts_by_po;
    ApBySupplier ap_by_supplier;
    std::optional<std::string> load_error;
    std::optional<std::int64_t> bank_fee_tolerance_vnd;
    std::set<std::int64_t> selected_backorder_ids;

    // Inputs and the three list models (one per table, current page only).
    QLineEdit* sourcing_search_input = nullptr;
    QLineEdit* backorder_search_input = nullptr;
    QLineEdit* po_search_input = nullptr;
    QLineEdit* supplier_search_input = nullptr;
    BackorderTableDelegate* backorder_table = nullptr;
    TextRowsModel* po_model = nullptr;
    SuppliersTableModel* supplier_model = nullptr;

    ListPager sourcing_pager;
    // The sourcing tab's counts, haystacks and groups; `sourcing_data_version`
    // moves whenever `sourcing_requests` is replaced.
    SourcingTabCache sourcing_cache;
    std::uint64_t sourcing_data_version = 0;
    ListPager backorder_pager;
    ListPager po_pager;
    ListPager supplier_pager;
    LoadGeneration load_generation;
    LoadGeneration supplier_generation;
    bool loaded = false;
    bool file_job_busy = false;
    std::uint8_t backorder_filter = 0;
    ProcurementTab active_tab = ProcurementTab::Sourcing;
    std::uint8_t sourcing_filter = 0;
    UserRole role = UserRole::Sales;
    std::uint8_t po_status_filter = 0;

    db::SharedDatabase database;
    ProcurementLoaders loaders;
    ProcurementHooks hooks;
    // The purchase-order tab: its table's rows, each order's figures (redone
    // when `po_data_version` moves) and the actions other dialogs bring.
    PurchaseOrdersTableDelegate* po_table = nullptr;
    PoListCache po_cache;
    std::uint64_t po_data_version = 0;
    PoActionHooks po_hooks;
    // The backorders tab: each line's haystack and gate, redone when
    // `backorder_data_version` moves, and the page's filtered indexes.
    BackorderListCache backorder_cache;
    std::uint64_t backorder_data_version = 0;
    std::vector<std::size_t> backorder_matching;
    // A split into draft purchase orders is on its way; its completion clears it.
    bool shortage_split_running = false;

    // Applies a full load of `generation` / a supplier reload of the pair.
    void apply_procurement_load_result(std::uint64_t generation, Result<ProcurementSnapshot> result);
    // Applies the open tab's part of the full load of `generation`, unless
    // that load already landed.
    void apply_procurement_first_part(std::uint64_t generation, ProcurementPart part,
                                      Result<ProcurementSnapshot> result);
    // Whether `tab`'s lists are read: by a full load, or by its part of the
    // running one (until then the tab shows its loading state, not "empty").
    bool tab_loaded(ProcurementTab tab) const {
        return loaded || (early_parts_ & (1u << static_cast<unsigned>(tab))) != 0;
    }
    void apply_supplier_list_result(std::uint64_t load_gen, std::uint64_t supplier_gen,
                                    Result<std::vector<Supplier>> result);

    // Redraw requests; counted for tests.
    std::uint64_t notify_count = 0;
    // Brings the widgets, built once with the view, up to its state: texts,
    // chips, which buttons and states show, the open tab's rows. It deletes
    // nothing a user may be typing in or clicking; it runs queued after each
    // change, and directly where a handler wants the change seen at once.
    void render_procurement_view();
    // A redraw after a change made from outside the view (a tab's chip).
    void request_redraw() { notify(); }
    // The same redraw without telling listeners of a change (a table whose
    // rows were replaced puts its row widgets back).
    void schedule_render();
    QWidget* content() const;
    // The view's widgets (procurement_frame.cpp): built once, or while the
    // state they show holds (the access panel, the toolbar, the load banner).
    struct Frame;

Q_SIGNALS:
    void changed();
    void route_requested(const app::ShellRoute& route);

private:
    void notify();
    void clear_lists(bool loaded_after);
    // Reads `part` for the running full load `generation`, on a reader of its own.
    void start_procurement_part(std::uint64_t generation, ProcurementPart part);
    // Moves one tab's lists of `r` into the view, the replaced ones into `retired`.
    void adopt_procurement_part(ProcurementPart part, ProcurementSnapshot& r, ProcurementSnapshot& retired);
    void subscribe_inputs();
    void finish_navigation(ProcurementTab tab, const std::optional<std::string>& text,
                           std::optional<b2b::PurchaseOrderBundle> po, std::optional<Supplier> supplier);

    std::uint64_t navigation_request_ = 0;  // newest deep link waiting for its record
    std::uint64_t awaiting_full_ = 0;        // the running full load's number, 0 once it landed
    // A full load's result goes in over several turns, the open tab's first.
    SteppedApply stepped_apply_{this};
    std::uint8_t early_parts_ = 0;           // bits of the parts shown ahead of that load
    bool render_pending_ = false;
    // The record of the view's widgets, owned by the view (the widgets are its children).
    Frame* frame_ = nullptr;
    void build_frame();
};

}  // namespace zarem::ui::procurement
