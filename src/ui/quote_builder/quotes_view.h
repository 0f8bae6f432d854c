#pragma once
// The quotations view: one widget behind the sidebar's quotation module with
// four tabs (quote list, builder, sales orders, sourcing requests). Each of
// the three lists keeps its rows, search input, filters, pager and load
// generation behind a class of its own (`QuoteListTab`, `SalesOrdersTab`,
// `SourcingRequestsTab`), and the builder keeps the open quotation with its
// lines, header inputs, caches, flags and load generations behind
// `QuoteBuilder`; the view holds the four apart. What they share stays on
// the view: the signed-in user, the tab shown, the database, the load
// bodies, the panels' hooks, the builder's jobs and dialogs, the busy flag
// of a running job and the epoch. The panels of other files work through
// the free functions below and the tabs' own operations. All of it runs on
// the UI thread. Every database read is one background task that
// copies what it needs and hands one result back; a result is applied only
// while the view's epoch (bumped by `reset_quotes_view`) and the list's
// generation still hold the values the task took, so the newest request
// always wins and nothing started before a sign-in change lands after it.
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "models/actor.h"
#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "db/b2b_ops/quote_builder_reads.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/money.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/list/quote_list.h"
#include "ui/quote_builder/list/quote_list_tab.h"
#include "ui/quote_builder/list/sales_orders_tab.h"
#include "ui/quote_builder/list/so_list.h"
#include "ui/quote_builder/list/sourcing_list.h"
#include "ui/quote_builder/list/sourcing_requests_tab.h"
#include "ui/quote_builder/quote_builder.h"
#include "ui/quote_builder/quote_tasks.h"
#include "utils/media_pins.h"
#include "utils/search.h"

class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace zarem::ui::quote_builder {

inline constexpr const char* kQuotesViewTypeName = "zarem::ui::quote_builder::QuotesView";

// Tabs.
inline constexpr std::uint8_t kQuoteListTab = 0;
inline constexpr std::uint8_t kBuilderTab = 1;
inline constexpr std::uint8_t kSalesOrderTab = 2;
inline constexpr std::uint8_t kSourcingTab = 3;

// Status code byte meaning "no status" in the shell's preset requests.
inline constexpr std::uint8_t kNoStatusCode = 255;

// ---------------------------------------------------------------------------
// Results of the background loads

struct SoListLoad {
    std::vector<b2b::SalesOrderListRow> orders;
    CompanySettings settings;
    SoListExtras extras;
    // The list's index of the orders, when the load built it itself.
    std::optional<SoListIndex> index;
    // The credit map is not in this load: the view shows the rows and asks
    // for the map next, under the same generation.
    bool credit_follows = false;
};

struct OpenQuoteRefresh {
    std::vector<SourcingRequest> sourcing;
    OrderedQtyMap ordered;
    std::optional<QuoteBundle> bundle;  // only when a reload was asked for and it worked
    CompanySettings settings;
};

struct OpenQuoteLoad {
    QuoteBundle bundle;
    CompanySettings settings;
    std::vector<SourcingRequest> sourcing;
    OrderedQtyMap ordered;
};

struct NewQuoteDefaults {
    CompanySettings settings;
    std::string code;
};

struct ReservationExtension {
    std::string so_code;
    std::string new_end;  // RFC 3339
};

// The load bodies. Each runs on the background pool with copies of what it
// needs and never touches the view. Side data never fails a load: it falls
// back to defaults or empty.
Result<std::vector<Quote>> load_quote_list_rows(const db::SharedDatabase& shared, UserRole role,
                                                const std::string& user_id);
Result<SoListLoad> load_sales_order_list(const db::SharedDatabase& shared, UserRole role,
                                         const std::string& user_id);
// The same in two steps: the rows and the side data but the credit map
// (`credit_follows` set when the user sees credit figures at all), then the
// credit map, empty when the summaries cannot be read.
Result<SoListLoad> load_sales_order_list_before_credit(const db::SharedDatabase& shared, UserRole role,
                                                       const std::string& user_id);
CreditMap load_sales_order_list_credit_map(const db::SharedDatabase& shared, UserRole role,
                                           const std::string& user_id);
// For Sales only the requests the user asked for or that belong to the
// user's own quotations, always redacted; a Sales user without an id gets
// none. `redact` can only add redaction.
Result<std::vector<SourcingRequest>> load_sourcing_request_list(const db::SharedDatabase& shared,
                                                                UserRole role,
                                                                const std::string& user_id,
                                                                bool redact);
AvailableStockMap load_builder_stock(const db::SharedDatabase& shared);
OpenQuoteRefresh load_open_quote_refresh(const db::SharedDatabase& shared, UserRole role,
                                         std::int64_t quote_id, bool redact, bool reload);
// None when there is no such quotation.
Result<std::optional<OpenQuoteLoad>> load_quote_for_builder(const db::SharedDatabase& shared,
                                                            UserRole role, std::int64_t quote_id,
                                                            bool redact);
// Fresh settings and the next free code ("<prefix>001" when the code query fails).
NewQuoteDefaults load_new_quote_defaults(const db::SharedDatabase& shared);
std::optional<Customer> load_customer_for_new_quote(const db::SharedDatabase& shared,
                                                    std::int64_t customer_id);
// A Sales user sees only the figures of his own orders, and nothing without an id.
std::optional<b2b::CustomerCreditSummary> load_customer_credit_for_quote(
    const db::SharedDatabase& shared, std::int64_t customer_id, UserRole role,
    const std::string& user_id);
// Keys that fail or are missing are left out.
ThumbnailMap load_line_thumbnails(const db::SharedDatabase& shared, const std::vector<std::string>& keys);
// None when missing; for Sales also when the order is not the user's own,
// and then with every line cost 0.
Result<std::optional<b2b::SalesOrderBundle>> load_sales_order_detail(const db::SharedDatabase& shared,
                                                                     std::int64_t so_id, UserRole role,
                                                                     const std::string& user_id);
// Extends the order's stock hold (the operation checks the actor's role
// itself) and asks for a sync after a success.
Result<ReservationExtension> extend_reservation_job(const db::SharedDatabase& shared,
                                                    const zarem::Actor& actor, std::int64_t so_id);

// The load bodies a view runs; tests replace single members.
struct QuotesLoaders {
    std::function<Result<std::vector<Quote>>(const db::SharedDatabase&, UserRole, const std::string&)>
        quote_list = load_quote_list_rows;
    std::function<Result<SoListLoad>(const db::SharedDatabase&, UserRole, const std::string&)>
        sales_orders = load_sales_order_list_before_credit;
    std::function<CreditMap(const db::SharedDatabase&, UserRole, const std::string&)> sales_order_credit =
        load_sales_order_list_credit_map;
    std::function<Result<std::vector<SourcingRequest>>(const db::SharedDatabase&, UserRole,
                                                       const std::string&, bool)>
        sourcing = load_sourcing_request_list;
    std::function<AvailableStockMap(const db::SharedDatabase&)> builder_stock = load_builder_stock;
    std::function<OpenQuoteRefresh(const db::SharedDatabase&, UserRole, std::int64_t, bool, bool)>
        open_quote_refresh = load_open_quote_refresh;
    std::function<Result<std::optional<OpenQuoteLoad>>(const db::SharedDatabase&, UserRole,
                                                       std::int64_t, bool)>
        open_quote = load_quote_for_builder;
    std::function<NewQuoteDefaults(const db::SharedDatabase&)> new_quote_defaults =
        load_new_quote_defaults;
    std::function<std::optional<Customer>(const db::SharedDatabase&, std::int64_t)>
        customer_for_new_quote = load_customer_for_new_quote;
    std::function<std::optional<b2b::CustomerCreditSummary>(const db::SharedDatabase&, std::int64_t,
                                                            UserRole, const std::string&)>
        customer_credit = load_customer_credit_for_quote;
    std::function<ThumbnailMap(const db::SharedDatabase&, const std::vector<std::string>&)>
        thumbnails = load_line_thumbnails;
    std::function<Result<std::optional<b2b::SalesOrderBundle>>(const db::SharedDatabase&, std::int64_t,
                                                               UserRole, const std::string&)>
        sales_order_detail = load_sales_order_detail;
    std::function<Result<ReservationExtension>(const db::SharedDatabase&, const zarem::Actor&,
                                               std::int64_t)>
        extend_reservation = extend_reservation_job;
};

// ---------------------------------------------------------------------------
// What the panels of the other files plug in

class QuotesView;

// Filters and dialogs that belong to the lists and the sales-order dialogs.
// An empty filter hook shows every loaded row (count, clamped page, page rows).
struct QuotesViewHooks {
    std::function<void(QuotesView&)> apply_quote_list_filter;
    std::function<void(QuotesView&)> apply_so_list_filter;
    std::function<void(QuotesView&)> apply_sourcing_list_filter;
    std::function<void(QuotesView&, const b2b::SalesOrderBundle&)> open_so_detail_dialog;
    // Draws the active tab after the view's own per-frame steps.
    std::function<void(QuotesView&, std::uint8_t tab)> render_tab;
};

// A navigation request to the application shell.
struct ShellRequest {
    enum class Kind : std::uint8_t {
        OpenQuote,                    // id: quotation
        NewQuoteForCustomer,          // id: customer (optional)
        OpenSalesOrder,               // id, code
        NewSalesOrderForCustomer,     // id: customer (optional)
        CreateDeliveryNoteForOrder,   // id: sales order, code: order code
        OpenDeliveryNote,             // secondary_id: sales order (optional), id, code
        OpenPurchaseOrder,            // id, code
        OpenRmaTicket,                // id, code
        OpenCustomerReceivables,      // id: customer (optional), search, the two flags
    };
    Kind kind = Kind::OpenQuote;
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> secondary_id;
    std::string code;
    std::optional<std::string> search;
    bool flag_first = false;
    bool flag_second = false;
    bool operator==(const ShellRequest&) const = default;
};

// A line taken out by `remove_builder_line`, with what its undo must find
// unchanged.
struct RemovedLine {
    QuoteItem line;
    std::size_t index = 0;
    std::int64_t quote_id = 0;
    std::string quote_code;
    std::uint64_t epoch = 0;
};

// ---------------------------------------------------------------------------
// The view

class QuotesView : public QWidget {
    Q_OBJECT
public:
    explicit QuotesView(db::SharedDatabase database, QWidget* parent = nullptr);
    ~QuotesView() override;

    // Identity and role.
    UserRole role = UserRole::Admin;
    std::string user_id;
    std::string user_name;
    std::string user_email;
    std::string user_phone;

    std::uint8_t tab = kQuoteListTab;
    db::SharedDatabase database;
    QuotesLoaders loaders;
    QuotesViewHooks hooks;
    // The builder's database jobs (save, approval, versions, copies,
    // deletion) and the dialogs it opens.
    QuoteBuilderJobs jobs;
    QuoteBuilderDialogs dialogs;

    // The quote-list tab, which keeps its own state.
    QuoteListTab& quote_list() { return *quote_list_; }
    const QuoteListTab& quote_list() const { return *quote_list_; }

    // The sales-order tab, which keeps its own state. A dispatch request
    // asked for while the receivables are still coming, on an order they
    // decide, waits there and opens when they are in, with the hold they show.
    SalesOrdersTab& sales_orders() { return *sales_orders_; }
    const SalesOrdersTab& sales_orders() const { return *sales_orders_; }

    // The sourcing-request tab, which keeps its own state.
    SourcingRequestsTab& sourcing_requests() { return *sourcing_requests_; }
    const SourcingRequestsTab& sourcing_requests() const { return *sourcing_requests_; }

    // The builder tab, which keeps the open quotation and everything that
    // goes with it.
    QuoteBuilder& builder() { return *builder_; }
    const QuoteBuilder& builder() const { return *builder_; }

    // A job of the view runs (a save, an export, a sales-order step): the
    // actions that would start another wait.
    bool busy = false;

    // Bumped by every reset: a load started before one is dropped.
    std::uint64_t view_epoch = 0;
    // The inputs of the whole reload started in this turn of the event loop
    // (cleared at the next turn): building the view on its first visit sets
    // its role, its user and its tab one after the other, and each asked for
    // the same five loads again, the later ones overtaking the earlier.
    struct ReloadInputs {
        std::uint64_t epoch = 0;
        UserRole role = UserRole::Admin;
        std::string user_id;
        bool operator==(const ReloadInputs&) const = default;
    };
    std::optional<ReloadInputs> reloaded_this_turn;

    // The four tab pages, for the panels to fill ("quotes-tab-list",
    // "quotes-tab-builder", "quotes-tab-orders", "quotes-tab-sourcing"),
    // and the hidden holder of the inputs no panel has placed yet.
    QStackedWidget* tab_stack = nullptr;
    QWidget* input_holder = nullptr;

    // Frames drawn so far (a coalesced redraw is one frame).
    std::uint64_t frames_rendered = 0;
    // Asks for one frame at the next turn of the event loop; several requests
    // before it make one frame.
    void request_redraw();
    bool redraw_pending() const { return redraw_pending_; }

Q_SIGNALS:
    // The tab was switched through `switch_quotes_view_tab`.
    void tab_changed(std::uint8_t tab);
    // A navigation request for the shell (`emit_shell_event`).
    void shell_event(const zarem::ui::quote_builder::ShellRequest& request);
    // One frame was drawn: the panels refresh from the state.
    void frame_rendered();

private:
    bool redraw_pending_ = false;
    std::unique_ptr<QuoteListTab> quote_list_;
    std::unique_ptr<SalesOrdersTab> sales_orders_;
    std::unique_ptr<SourcingRequestsTab> sourcing_requests_;
    std::unique_ptr<QuoteBuilder> builder_;
};

// ---------------------------------------------------------------------------
// Tabs, reloads, reset, role and user

void set_quotes_view_tab(QuotesView& view, std::uint8_t tab);
void switch_quotes_view_tab(QuotesView& view, std::uint8_t tab);
void reload_quotes_view_data(QuotesView& view);
// The quote list alone; a failure also shows "Không thể tải danh sách báo giá: {}".
void reload_quote_list(QuotesView& view);
void reload_sales_order_list(QuotesView& view);
void reload_sourcing_request_list(QuotesView& view);
void reload_builder_catalog(QuotesView& view);
void refresh_open_quote(QuotesView& view);
void reload_customer_credit(QuotesView& view);
void reset_quotes_view(QuotesView& view);
void set_quotes_view_role(QuotesView& view, UserRole role);
void set_quotes_view_current_user(QuotesView& view, std::string_view id, std::string_view name,
                                  std::string_view email, std::string_view phone);
void apply_quote_list_preset(QuotesView& view, std::uint8_t status_code);
void show_quote_list_with_search(QuotesView& view, std::uint8_t status_code,
                                 std::optional<std::string_view> search);
void show_expiring_quotes(QuotesView& view);
void show_sales_orders_with_search(QuotesView& view, std::optional<std::string_view> search,
                                   bool awaiting_deposit, std::optional<std::int64_t> order_id);
// Reads one whole order (customer and lines, scoped and cost-masked for the
// view's user as `loaders.sales_order_detail` reads it) on the pool, then
// runs `then` with it on the UI thread, while the view lives, under the same
// user, and no newer such read was asked for. A failed read shows "Không đọc
// được đơn hàng {code}: {error}"; an order that is gone or not the user's
// shows that too when `code` is given, and nothing without one.
using WholeSalesOrderReady = std::function<void(QuotesView&, const b2b::SalesOrderBundle&)>;
void read_whole_sales_order_then(QuotesView& view, std::int64_t so_id, std::optional<std::string> code,
                                 WholeSalesOrderReady then);
void show_sourcing_requests_with_search(QuotesView& view, std::optional<std::string_view> search);

// Re-filtering through the hooks (or showing every row without them).
void refilter_quote_list(QuotesView& view);
void refilter_sales_orders(QuotesView& view);
void refilter_sourcing_list(QuotesView& view);

// One frame: the pending input writes, the line inputs of the visible page,
// the typed discount and the totals, then the active tab.
void render_quotes_view(QuotesView& view);

// The preset of a shell status code: 255 all, 0 draft, 1 pending approval,
// 4 approved, any other value as given.
std::uint8_t quote_list_preset_for_status_code(std::uint8_t status_code);

// "Tạo báo giá mới", "Đang chỉnh sửa BG-1.2 • Có thay đổi chưa lưu", ...
std::string builder_header_subtitle(const Quote& quote, std::string_view code_input_text, bool dirty);

// ---------------------------------------------------------------------------
// The open quotation

bool can_edit_builder_quote(const QuotesView& view);
// The rights alone, whether or not a save runs: the role, the owner, the
// stored status, and no live order holding the quotation's lines (a
// converted quotation's lines are its order's).
bool builder_quote_editable_by_rights(const QuotesView& view);
// Dirty only through typing: nothing while the program writes the inputs or
// when the quotation may not be edited.
void mark_builder_dirty(QuotesView& view);
void reset_builder_to_new_quote(QuotesView& view);
void write_quote_into_builder_inputs(QuotesView& view);
void read_builder_inputs_into_quote(QuotesView& view);
// The builder's discount box read in the quotation's mode, refused naming the
// field when it does not read.
inline constexpr const char* kBuilderDiscountLabel = "Chiết khấu";
Result<std::int64_t> read_builder_discount(const QuotesView& view);
void set_builder_customer(QuotesView& view, const Customer& customer);
// A customer handed back by the customer picker (directly or from its own
// background step): attached only while the view's epoch is the one the
// picker took and the quotation may still be edited; otherwise dropped.
void apply_picked_customer(QuotesView& view, std::uint64_t epoch, const Customer& customer);
// The quantity and price inputs of the visible page's lines.
void rebuild_line_inputs_for_page(QuotesView& view);
// (start, end) of the visible page of lines.
std::pair<std::size_t, std::size_t> line_page_window(const QuotesView& view);

// ---------------------------------------------------------------------------
// Line operations

std::optional<RemovedLine> remove_builder_line(QuotesView& view, std::size_t index);
void reinsert_builder_line(QuotesView& view, const RemovedLine& removed);
void swap_builder_lines(QuotesView& view, std::size_t a, std::size_t b);
void adjust_line_quantity(QuotesView& view, std::size_t index, double delta);
void forget_line_marks(QuotesView& view, std::size_t index);
void clear_line_marks(QuotesView& view);
void jump_to_last_line_page(QuotesView& view);
void load_missing_line_thumbnails(QuotesView& view);
bool line_rows_still_match(const QuotesView& view, const std::vector<QuoteItem>& new_lines);
double remaining_line_qty(const QuotesView& view, const QuoteItem& line);
bool any_line_has_remaining_qty(const QuotesView& view);
void emit_shell_event(QuotesView& view, const ShellRequest& request);

// The change handlers of a line's two inputs.
void on_line_qty_input_change(QuotesView& view, std::size_t index, const QLineEdit* input);
void on_line_price_input_change(QuotesView& view, std::size_t index, const QLineEdit* input);

// The stock-hold extension of a sales order (roles that create or release
// orders, an order id of at least 1, a view that is not busy).
void start_reservation_extension(QuotesView& view, std::int64_t so_id);

// The acting user of the view's database jobs.
zarem::Actor quotes_view_actor(const QuotesView& view);

}  // namespace zarem::ui::quote_builder
