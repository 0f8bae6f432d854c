#pragma once
// The finance view: cash book, receivables and payables aging, and the
// e-invoice list with the profit and VAT figures. It holds the loaded lists
// and the filters; three background loads fill it under one generation
// counter, so an older load never overwrites a newer one.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "db/connection.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/permissions.h"
#include "ui/app/shell_actions.h"
#include "ui/app/shell_controller.h"
#include "ui/common/background_task.h"
#include "ui/common/list_frame.h"
#include "ui/common/queued_call.h"
#include "ui/common/stepped_apply.h"
#include "ui/finance/finance_page.h"
#include "ui/finance/finance_pager.h"
#include "ui/finance/logic/cash_book.h"
#include "ui/finance/logic/einvoice_profit.h"
#include "ui/finance/logic/finance_loads.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zarem::ui::finance {

enum class FinanceTab : std::uint8_t { CashBook = 0, Receivables = 1, Payables = 2, EinvoiceProfit = 3 };

// One row of the AR aging page: the summary and its customer when known.
struct ArAgingRow {
    std::optional<Customer> customer;
    CustomerCreditSummary summary;
};

// The bodies the view runs on the pool; tests replace them.
struct FinanceLoaders {
    std::function<Result<FinanceLoadResult>(const db::SharedDatabase&, const CashBookQuery&, const std::string&,
                                            const std::string&)>
        full = load_finance_data;
    std::function<Result<std::vector<PaymentRecord>>(const db::SharedDatabase&, const CashBookQuery&)> cash_book =
        load_cash_book;
    std::function<Result<ProfitReportData>(const db::SharedDatabase&, const std::string&, const std::string&)>
        report = load_profit_report;
    std::function<Result<FinanceFirstPart>(const db::SharedDatabase&, FinancePart, const CashBookQuery&)> first_part =
        load_finance_first_part;
    std::function<Result<FinanceFirstPart>(const db::SharedDatabase&, const std::string&, const std::string&)>
        einvoice_part = load_finance_einvoice_part;
    std::function<Result<std::optional<b2b::PaymentRecordsGlance>>(const db::SharedDatabase&, const CashBookQuery&,
                                                                   std::size_t)>
        cash_glance = load_cash_book_glance;
    std::function<Result<std::vector<CustomerCreditSummary>>(const db::SharedDatabase&)> customer_summaries;
    std::function<Result<std::vector<SupplierApSummary>>(const db::SharedDatabase&)> supplier_summaries;
};

// What an export is handed: a copy of what the user sees, so it writes the
// loaded and filtered rows without a new query.
struct CashBookExport {
    CompanySettings settings;
    std::vector<PaymentRecord> entries;
    std::string from_date;
    std::string to_date;
    std::string proposed_name;  // "SoQuy_ThuChi_YYYYMMDD.xlsx"
};
struct AgingExport {
    CompanySettings settings;
    std::vector<CustomerCreditSummary> ar_rows;
    std::vector<SupplierApSummary> ap_rows;
    std::string proposed_name;  // "BaoCao_CongNo_AR_AP_YYYYMMDD.xlsx"
};
struct ProfitEinvoiceExport {
    CompanySettings settings;
    std::vector<DeliveryNoteWithItems> notes;  // as the e-invoice list shows them
    std::vector<SalesOrderBundle> orders;      // every loaded order
    std::string from_date;
    std::string to_date;
    std::string proposed_name;  // "BaoCao_LaiGop_HDDT_YYYYMMDD.xlsx"
};

// What the view asks of others: dialogs, exports and documents (filled by
// the modules that build them; an empty entry does nothing), warnings, and
// the cloud session's names for the acting user.
struct FinanceHooks {
    std::function<void(const std::string& direction, std::optional<std::int64_t> partner_id)>
        open_multi_alloc_voucher_modal;
    std::function<void(const PaymentRecord& record, const std::string& actor_label,
                       const std::string& voucher_code, const std::string& title)>
        open_void_payment_modal;
    std::function<void(const PaymentRecord& record, bool pdf)> export_payment_voucher_document;
    std::function<void(const CashBookExport& request)> start_cash_book_export;
    std::function<void(const AgingExport& request)> start_ar_ap_aging_export;
    std::function<void(const ProfitEinvoiceExport& request)> start_profit_einvoice_export;
    // The e-invoice number dialog for these notes, and the unlock dialog.
    std::function<void(const std::vector<std::int64_t>& dn_ids)> open_einvoice_number_modal;
    std::function<void(const DeliveryNoteWithItems& note, const EinvoiceProfitRow& row)> open_unlock_einvoice_modal;
    // A warning notification; by default a toast on the window.
    std::function<void(const QString& text)> warn;
    std::function<void(const CustomerCreditSummary&)> open_customer_ar_dialog;
    std::function<void(const SupplierApSummary&)> open_supplier_ap_dialog;
    // Reached from the aging rows and the partner dialogs.
    std::function<void(const Customer& customer)> open_credit_terms_modal;
    std::function<void(const PurchaseOrderBundle& order)> open_supplier_invoice_modal;
    std::function<void(const CustomerCreditSummary& summary, bool pdf)> export_ar_statement_document;
    // The signed-in session's full name and e-mail when Online and signed in.
    std::function<std::pair<std::string, std::string>()> signed_in_names;
};

class FinanceView;

// The tabs' pages (finance_page.h), each made on its tab's first visit.
FinanceTabPage* make_cash_book_page(FinanceView& view, QWidget* parent);
FinanceTabPage* make_ar_aging_page(FinanceView& view, QWidget* parent);
FinanceTabPage* make_ap_aging_page(FinanceView& view, QWidget* parent);
FinanceTabPage* make_profit_vat_page(FinanceView& view, QWidget* parent);

class FinanceView : public QWidget, public app::ModuleViewPort {
    Q_OBJECT
public:
    FinanceView(db::SharedDatabase database, UserRole role, QWidget* parent = nullptr,
                FinanceLoaders loaders = {});
    ~FinanceView() override;

    // The shell's port.
    void reload_view() override { reload_finance_data(); }
    void reset_view() override { reset_finance_view(); }
    void apply_session(const app::ModuleSession& session) override {
        set_finance_user_role(session.role);
        set_finance_session_texts(session.identity.user_id, session.identity.full_name, session.identity.email);
    }
    void navigate(const app::Navigation& n) override {
        const auto tab = static_cast<std::uint8_t>(app::navigation_tab<app::FinanceTab>(n));
        if (n.search)
            open_finance_tab_for_partner(tab, *n.search, n.record_id, n.flag);
        else
            set_finance_tab(tab);
    }
    void focus_search() override { focus_finance_search(); }

    void set_finance_tab(std::uint8_t tab);
    void open_finance_tab_for_partner(std::uint8_t tab, const std::string& search,
                                      std::optional<std::int64_t> partner_id, bool flag);
    void reload_finance_data();
    void reset_finance_view();
    void set_finance_user_role(UserRole role);
    void set_finance_session_texts(const std::string& user_id, const std::string& name,
                                   const std::string& email);
    void focus_finance_search();

    void reload_cash_book();
    void reload_profit_report();
    void refresh_ar_aging_rows();
    void refresh_ap_aging_rows();
    // The full form of the partner entry point.
    void open_finance_tab_for_partner(FinanceTab tab, const std::string& text, bool open_customer,
                                      std::int64_t customer_id, bool open_supplier, std::int64_t supplier_id,
                                      bool overdue_only, bool einvoice_pending_only);
    std::string finance_actor_label() const;

    // The triggers of the tabs, with the checks each makes first.
    void set_cash_direction_filter(CashBookDirectionFilter filter);
    void set_cash_method_filter(PaymentMethodFilter filter);
    void clear_cash_book_filters();
    void set_cash_page(FinancePager pager);
    void set_ar_filter(ArAgingFilter filter);
    void set_ap_filter(ApAgingFilter filter);
    void set_ar_page(FinancePager pager);
    void set_ap_page(FinancePager pager);
    void void_payment_requested(const PaymentRecord& record);
    void export_voucher_requested(const PaymentRecord& record, bool pdf);
    void new_voucher_requested(const std::string& direction, std::optional<std::int64_t> partner_id);
    void export_cash_book_requested();
    void export_aging_requested();
    bool cash_filters_active() const;
    CashBookQuery build_cash_book_query() const;
    FinancePermissions permissions() const { return finance_permissions_for_role(role); }

    // The e-invoice tab's triggers (einvoice_profit_tab.cpp, finance_exports.cpp).
    void set_einvoice_filter(EinvoiceListFilter filter);
    void set_einvoice_page(FinancePager pager);
    void set_einvoice_selected(std::int64_t dn_id, bool selected);
    void set_einvoice_page_selected(const std::vector<std::int64_t>& dn_ids, bool selected);
    void clear_einvoice_selection();
    void clear_einvoice_filters();
    void export_profit_requested();
    void export_einvoice_data(const std::vector<std::int64_t>& dn_ids);
    void mark_einvoice_requested(const std::vector<std::int64_t>& dn_ids);
    void unlock_einvoice_requested(const DeliveryNoteWithItems& note, const EinvoiceProfitRow& row);
    void open_delivery_note_requested(const DeliveryNote& note);
    void open_sales_order_requested(const DeliveryNote& note);

    // Identity from the shell.
    std::string actor_id;
    std::string actor_name;
    std::string actor_email;
    UserRole role = UserRole::Admin;

    // Loaded data.
    std::vector<PaymentRecord> cash_entries;
    // False until the cash book's whole list for the view's data has come
    // (a first visit, after a reset): its empty list and zero cards would
    // otherwise read as a book without vouchers. Meanwhile the first page
    // may show from the glance, read in a few milliseconds.
    bool cash_entries_complete = false;
    std::optional<b2b::PaymentRecordsGlance> cash_glance;
    // The cards' figures over every entry, worked out once per change of
    // cash_entries (each assignment resets the cache): over 100,000 vouchers
    // they cost more than drawing the page that shows them.
    const CashBookTotals& cash_book_totals();
    std::optional<CashBookTotals> cash_totals_cache;
    std::vector<CustomerCreditSummary> customer_summaries;
    std::vector<SupplierApSummary> supplier_summaries;
    std::vector<PurchaseOrderBundle> purchase_orders;
    std::vector<DeliveryNoteWithItems> delivery_notes;
    std::vector<SalesOrderBundle> sales_orders;
    std::vector<RmaTicket> rma_tickets;
    CompanySettings company_settings;
    CustomersById customers_by_id;
    SuppliersById suppliers_by_id;
    ReceiptsByPo goods_receipts_by_po;
    std::set<std::int64_t> return_adjust_dn_ids;
    ProfitReportData profit_report;
    EinvoiceOrderIndex einvoice_index;  // over `sales_orders`, rebuilt when they load
    std::uint64_t einvoice_data_version = 0;  // bumped whenever the notes or the index change
    EinvoiceRowsCache einvoice_rows_cache;
    std::optional<std::string> load_error;
    bool loading = false;
    bool reset_inputs_pending = false;

    // Search texts folded once per load, one per summary.
    std::vector<PreparedSearchRow> ar_search_rows;
    std::vector<PreparedSearchRow> ap_search_rows;

    // The current pages of the aging tables.
    std::vector<ArAgingRow> ar_page_rows;
    std::vector<SupplierApSummary> ap_page_rows;
    std::size_t ar_filtered_count = 0;
    std::size_t ap_filtered_count = 0;

    // Inputs.
    QLineEdit* cash_from_input = nullptr;
    QLineEdit* cash_to_input = nullptr;
    QLineEdit* cash_search_input = nullptr;
    QLineEdit* ar_search_input = nullptr;
    QLineEdit* ap_search_input = nullptr;
    QLineEdit* report_from_input = nullptr;
    QLineEdit* report_to_input = nullptr;
    QLineEdit* einvoice_search_input = nullptr;

    // Filters and pages.
    FinanceTab tab = FinanceTab::CashBook;
    CashBookDirectionFilter cash_direction_filter = CashBookDirectionFilter::All;
    PaymentMethodFilter cash_method_filter = PaymentMethodFilter::All;
    ArAgingFilter ar_filter = ArAgingFilter::WithDebt;
    ApAgingFilter ap_filter = ApAgingFilter::WithDebt;
    EinvoiceListFilter einvoice_filter = kEinvoiceAll;
    FinancePager cash_page;
    FinancePager ar_page;
    FinancePager ap_page;
    FinancePager einvoice_page;
    std::set<std::int64_t> einvoice_selection;

    db::SharedDatabase database;
    FinanceLoaders loaders;
    FinanceHooks hooks;
    LoadGeneration load_generation;

    // Applies a full load of `generation`; a stale one changes nothing.
    // What the load works out on the pool for the profit/VAT tab: the order
    // index over its orders and the rows of the list inputs it started with.
    struct EinvoicePrepared {
        std::optional<EinvoiceOrderIndex> index;
        std::optional<EinvoiceRowsCache> rows;
        // The cash book's cards over the loaded vouchers.
        std::optional<CashBookTotals> cash_totals;
    };
    void apply_finance_load_result(std::uint64_t generation, Result<FinanceLoadResult> result,
                                   EinvoicePrepared prepared = {});
    // Shows the open tab's part of the load of `generation` while the rest
    // still loads; once the full load has landed it changes nothing.
    void apply_finance_first_part(std::uint64_t generation, Result<FinanceFirstPart> part,
                                  EinvoicePrepared prepared = {});
    // Reads the open tab's part for the full load `generation`.
    void start_finance_first_part(std::uint64_t generation, const CashBookQuery& query);
    void apply_cash_glance(std::uint64_t generation, std::uint64_t cash_generation,
                           Result<std::optional<b2b::PaymentRecordsGlance>> result);
    void mark_cash_entries_complete();
    // The profit/VAT tab's rows for the list inputs as they are now, from the
    // cache when the inputs and the loaded list are unchanged.
    const EinvoiceRowsCache& einvoice_rows_for_inputs();

    // Redraw requests (the next issue's render listens); counted for tests.
    std::uint64_t notify_count = 0;
    // Bumped whenever the loaded vouchers or a page of the aging lists
    // change, so a page redraws its rows only when they changed.
    std::uint64_t cash_entries_version = 0;
    std::uint64_t ar_rows_version = 0;
    std::uint64_t ap_rows_version = 0;

    // Updates the view's widgets from its state (built once: the screen on
    // first use, each tab's page on its first visit); runs queued after each
    // change.
    void render_finance_view();
    QWidget* content() const { return content_; }

Q_SIGNALS:
    void changed();
    void route_requested(const app::ShellRoute& route);

private:
    // The generation of the full load last started (a tab switch while it
    // runs reads only its own part).
    std::uint64_t full_load_generation_ = 0;
    // The tabs whose part that full load has read or is reading: the
    // session and the navigation of a first visit each ask for the open
    // tab, and every ask would read the whole list again beside the others.
    std::uint8_t first_parts_started_ = 0;
    void notify();
    void schedule_render();
    void clear_loaded_data();
    void subscribe_inputs();
    std::pair<std::string, std::string> report_range() const;
    void find_summary_then(bool customer, std::int64_t id, std::uint64_t request);
    // The first slice of a full load's apply: every list taken over (moves).
    void adopt_finance_lists(FinanceLoadResult& r, EinvoicePrepared& prepared);
    // The e-invoice tab's lists taken over (moves); what they replace goes
    // to `retire` to be freed off the UI thread.
    template <class Retire>
    void adopt_einvoice_lists(std::vector<SalesOrderBundle>& orders, std::vector<DeliveryNoteWithItems>& notes,
                              std::set<std::int64_t>& return_adjust_ids, CompanySettings& settings,
                              const ProfitReportData& report, EinvoicePrepared& prepared, Retire&& retire);
    // The profit/VAT tab's list inputs as they are now (no rows yet).
    EinvoiceRowsCache einvoice_inputs() const;
    // Works out on the pool, for a load that read `orders` and `notes`, the
    // order index and the rows of `inputs` (both point into the lists, whose
    // storage moves into the view unchanged).
    static void prepare_einvoice(EinvoicePrepared& prepared, EinvoiceRowsCache inputs,
                                 const std::vector<SalesOrderBundle>& orders,
                                 const std::vector<DeliveryNoteWithItems>& notes);

    // The cash book's own reread (filters changed) and the profit report's
    // (report range changed); a full load supersedes both.
    std::unique_ptr<ListLoad<std::vector<PaymentRecord>>> cash_load_;
    std::unique_ptr<ListLoad<ProfitReportData>> report_load_;
    // The cash book generation a full load started under: a reread asked
    // for meanwhile keeps its vouchers over the full load's.
    std::uint64_t cash_generation_at_full_ = 0;

    // The widgets, built once: the screen (header, load error, the tab
    // pages) or the refusal, whichever the role allows.
    void build_screen();
    void drop_screen();
    void update_header(const FinancePermissions& perms);
    QWidget* denied_ = nullptr;
    ListFrame::TabHeader header_;
    QWidget* danger_badge_ = nullptr;
    QWidget* warning_badge_ = nullptr;
    QPushButton* new_voucher_button_ = nullptr;
    QPushButton* export_cash_button_ = nullptr;
    QPushButton* export_aging_button_ = nullptr;
    QPushButton* refresh_button_ = nullptr;
    QLabel* error_notice_ = nullptr;
    // The notes awaiting their e-invoice, for the notes of a data version.
    std::optional<std::pair<std::uint64_t, std::size_t>> awaiting_badge_;
    QStackedWidget* pages_ = nullptr;
    std::array<FinanceTabPage*, 4> tab_pages_{};
    std::array<QWidget*, 4> tab_slots_{};

    // A full load's result goes in over several turns, the open tab's first.
    SteppedApply stepped_apply_{this};
    std::uint64_t partner_request_ = 0;  // newest partner dialog request
    // The redraw, run queued after each change.
    QueuedCall redraw_{this, [this] { render_finance_view(); }};
    QVBoxLayout* root_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace zarem::ui::finance
