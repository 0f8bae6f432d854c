// The background loads of the quotations view: what each reads, and how its
// result is applied back on the UI thread under the stale-result rule.
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QMetaObject>
#include <QString>

#include <future>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "db/company_settings_store.h"
#include "db/b2b_ops/price_history.h"
#include "db/b2b_ops/quote_conversion.h"
#include "db/b2b_ops/quote_line_costing.h"
#include "db/b2b_ops/settlement.h"
#include "db/b2b_ops/sourcing_requests.h"
#include "db/catalog.h"
#include "db/document_codes.h"
#include "db/b2b_ops/quote_builder_reads.h"
#include "db/quotes.h"
#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/dialogs/dispatch_request_dialog.h"
#include "ui/quote_builder/list/off_thread_release.h"
#include "ui/quote_builder/quotes_view.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {
namespace {

// The length comes from the view itself, since a string_view need not end in a null byte; the
// bytes are taken as UTF-8, which the Vietnamese messages below need.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A failed settings read falls back to the defaults, so a quotation can still be opened or started
// when the settings cannot be read. Callers get no sign that the fallback was used.
CompanySettings settings_or_defaults(const db::SharedDatabase& shared) {
    auto loaded = load_company_settings(shared);
    return loaded ? std::move(*loaded) : default_company_settings();
}

// A list load as it reaches the UI thread: the rows and the index the
// background task built from them.
struct QuoteListLoaded {
    // The two travel as a pair: the index is built from exactly these rows, so they must be
    // applied together and never mixed with those of another load.
    std::vector<Quote> rows;
    QuoteListIndex index;
};
// The index sits apart from `load.index`: the loader may or may not have built one, and the
// background task settles that before the UI thread sees the result. `table_extras` is a second
// copy of `load.extras`, made on the pool because the tab takes two.
struct SoListLoaded {
    SoListLoad load;
    SoListIndex index;
    SoListExtras table_extras;
    // The receivables, read on the pool while the index is built.
    std::shared_future<CreditMap> credit_ahead;
};

// Whether the sales-order list load of `generation` is still the newest.
using SoListStillNewest = std::shared_ptr<const std::atomic<std::uint64_t>>;
// A null flag counts as newest, so a caller without one still gets its read. Otherwise the flag
// holds the number of the latest load: with generation 5 and a flag of 6, load 5 has been
// overtaken and the answer is false.
bool still_newest(const SoListStillNewest& newest, std::uint64_t generation) {
    return !newest || newest->load() == generation;
}

// Starts the receivables read on the pool and gives its future. A promise
// rather than std::async: dropping the future of a stale load must never
// wait for the read. A load overtaken before the read starts reads nothing:
// its result is never applied.
std::shared_future<CreditMap> read_credit_ahead(
    const std::function<CreditMap(const db::SharedDatabase&, UserRole, const std::string&)>& loader,
    const db::SharedDatabase& shared, UserRole role, const std::string& user_id, SoListStillNewest newest,
    std::uint64_t generation) {
    // The promise is shared because the job must be copyable and outlives this function; the last
    // copy of the job frees it.
    auto promise = std::make_shared<std::promise<CreditMap>>();
    std::shared_future<CreditMap> future = promise->get_future().share();
    // Everything is captured by value: this function returns before the job need have started, so
    // a reference to a parameter could dangle by then.
    background_pool().start([promise, loader, shared, role, user_id, newest, generation] {
        try {
            // The flag is tested when the job runs, not when it is queued, so a load overtaken
            // while waiting for a pool thread skips the database. The promise still gets an empty
            // map, as a waiter on the future would otherwise see a broken promise.
            promise->set_value(still_newest(newest, generation)
                                   ? db::read_on_reader(shared, [&](const db::SharedDatabase& d) {
                                         return loader(d, role, user_id);
                                     })
                                   : CreditMap{});
        } catch (...) {
            // The exception is kept in the shared state and thrown again by `get()` in the credit
            // task. Without this catch it would escape into the thread pool.
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}
struct SourcingListLoaded {
    std::vector<SourcingRequest> rows;
    SourcingListIndex index;
};

// Decides by permission, not by role name, so a change to the role table carries through to the
// redaction of sourcing requests, quotation refreshes and sales-order lines here.
bool hides_costs(UserRole role) {
    return !quote_builder_permissions_for_role(role).can_view_internal_cost;
}

// The pattern shared by the list loads: number the load, copy what the task needs out of the view,
// read on the pool, then apply on the UI thread if nothing newer has begun. `toast_on_failure`
// separates a reload of this list alone from the bulk reload, which reports failure in the tab and
// raises no toast.
void start_quote_list_load(QuotesView& view, bool toast_on_failure) {
    const std::uint64_t epoch = view.view_epoch;
    // Numbered before the task is queued, so the order of the numbers is the order of the
    // requests. If loads 7 and 8 overlap and 7 finishes last, 7 is no longer the newest and its
    // rows are dropped.
    const std::uint64_t generation = view.quote_list().start_load();
    auto loader = view.loaders.quote_list;
    auto shared = view.database;
    const UserRole role = view.role;
    const std::string user_id = view.user_id;
    run_in_background(
        &view,
        view.quote_list().cancellable([loader, shared, role, user_id]() -> Result<QuoteListLoaded> {
            auto rows = ZTRY(db::read_on_reader(
                shared, [&](const db::SharedDatabase& d) { return loader(d, role, user_id); }));
            // The folding and counting of every row happens here, under the
            // user and the day this load ran for, never on the UI thread.
            QuoteListLoaded loaded;
            // The index must be built before the rows are moved on the next line; the other way
            // round it would be built from a moved-from vector.
            loaded.index.load(rows, user_id, today_date_text());
            loaded.rows = std::move(rows);
            return loaded;
        }),
        // The result is taken by reference: a superseded one is left in the
        // task and freed on the pool. Taken by value it was destroyed here, on
        // the UI thread (100k quotes with their index: a 60 ms stall).
        [epoch, generation, toast_on_failure](QuotesView& v, Result<QuoteListLoaded>&& loaded) {
            QuoteListTab& tab = v.quote_list();
            // Both tests are needed: the epoch rejects a result started under an earlier state of
            // the whole view, the generation one overtaken by a newer load of this list alone.
            if (v.view_epoch != epoch || !tab.is_newest_load(generation)) return;
            if (!loaded) {
                tab.apply_load_error(loaded.error().message);
                if (toast_on_failure)
                    push_error_toast(&v, qs(fmt::format("Không thể tải danh sách báo giá: {}",
                                                        loaded.error().message)));
            } else {
                // The rows and index go in first, because the filter then has to run over the new
                // rows; rows filtered earlier belong to the list just replaced.
                tab.apply_load(std::move(loaded->rows), std::move(loaded->index));
                refilter_quote_list(v);
            }
            v.request_redraw();
        });
}

void open_dispatch_request_waiting_for_credit(QuotesView& view) {
    // Called after the list is applied and again after the credit is applied. While the credit is
    // still pending the first call does nothing and leaves the waiting request in place for the
    // second.
    if (view.sales_orders().credit_pending()) return;
    if (auto bundle = view.sales_orders().take_dispatch_waiting())
        open_request_dispatch_dialog(view, *bundle);
}

// The receivables of a list whose rows are shown: the second step of the
// load of `generation`, applied only while that load is still the newest.
struct SoCreditLoaded {
    // Two equal maps, since the tab takes one for itself and one for its table. The copy is made
    // in the background task, so the UI thread has just two moves to do.
    CreditMap for_view;
    CreditMap for_table;
};

// Runs on the UI thread once the rows are shown. It keeps the list load's `generation` rather than
// calling `start_load()`, which would number a new load and make the list just applied look
// overtaken.
void start_sales_order_credit_load(QuotesView& view, std::uint64_t generation,
                                   std::shared_future<CreditMap> ahead) {
    const std::uint64_t epoch = view.view_epoch;
    auto loader = view.loaders.sales_order_credit;
    auto shared = view.database;
    const UserRole role = view.role;
    const std::string user_id = view.user_id;
    run_in_background(
        &view,
        [loader, shared, role, user_id, ahead]() -> Result<SoCreditLoaded> {
            // An invalid future means no early read was started, and the task then reads the
            // receivables itself. A valid one is waited for here, on a background thread, and an
            // exception stored by the early read is thrown again at this point.
            SoCreditLoaded loaded;
            // Started before this task was queued, so it never waits for a
            // pool thread this task holds.
            loaded.for_view = ahead.valid() ? ahead.get()
                                            : db::read_on_reader(shared, [&](const db::SharedDatabase& d) {
                                                  return loader(d, role, user_id);
                                              });
            loaded.for_table = loaded.for_view;
            return loaded;
        },
        [epoch, generation](QuotesView& v, Result<SoCreditLoaded>&& loaded) {
            SalesOrdersTab& tab = v.sales_orders();
            // The third test covers a list load that is still the newest but no longer expects
            // credit, for instance after `end_credit_wait()`; its figures are then dropped.
            if (v.view_epoch != epoch || !tab.is_newest_load(generation) || !tab.credit_pending()) return;
            // A failure leaves the list without credit figures, as a failed
            // summary read always has.
            SoCreditLoaded got = loaded ? std::move(*loaded) : SoCreditLoaded{};
            // Credit goes in before the filter is run again and before the waiting dispatch
            // request is tried, since the latter returns at once while credit is still pending.
            tab.apply_credit(std::move(got.for_view), std::move(got.for_table));
            refilter_sales_orders(v);
            open_dispatch_request_waiting_for_credit(v);
            v.request_redraw();
        });
}

}  // namespace

// Reads one order with its lines and hands it to `then` on the UI thread. `then` is not called
// when the read fails, the order is absent, the view has moved on or a later order read has begun.
// `code` is used for messages alone; the read goes by `so_id`.
void read_whole_sales_order_then(QuotesView& view, std::int64_t so_id, std::optional<std::string> code,
                                 WholeSalesOrderReady then) {
    const std::uint64_t epoch = view.view_epoch;
    // Order reads have a counter of their own, so reloading the list does not cancel one. Of two
    // orders clicked quickly, just the second reaches its `then`, even if the first is read later.
    const std::uint64_t generation = view.sales_orders().start_order_read();
    auto loader = view.loaders.sales_order_detail;
    auto shared = view.database;
    const UserRole role = view.role;
    const std::string user_id = view.user_id;
    // On the pool, on a reader of its own: the writer's lock may be held by
    // a long load or write, and a click never queues behind it.
    run_in_background(
        &view,
        [loader, shared, so_id, role, user_id] {
            return db::read_on_reader(
                shared, [&](const db::SharedDatabase& d) { return loader(d, so_id, role, user_id); });
        },
        [epoch, generation, so_id, code = std::move(code), then = std::move(then)](
            QuotesView& v, Result<std::optional<b2b::SalesOrderBundle>> order) {
            if (v.view_epoch != epoch || !v.sales_orders().is_newest_order_read(generation)) return;
            if (!order) {
                // A failed read is reported with or without a code: for order 42 with no code the
                // message names "#42".
                push_error_toast(&v, qs(fmt::format("Không đọc được đơn hàng {}: {}",
                                                    code.value_or(fmt::format("#{}", so_id)),
                                                    order.error().message)));
                return;
            }
            if (!*order) {
                // An order that is gone or not visible to the user is reported only if the caller
                // gave a code; without one the request ends silently. The loader returns the same
                // empty result for both cases, so the message names both.
                if (code)
                    push_error_toast(&v, qs(fmt::format("Không đọc được đơn hàng {}: đơn hàng không còn "
                                                        "hoặc bạn không có quyền xem.",
                                                        *code)));
                return;
            }
            // The bundle lives in this callback's argument and is passed by reference, so `then`
            // must copy whatever it wants to keep after returning.
            if (then) then(v, **order);
        });
}

// ---------------------------------------------------------------------------
// Load bodies

Result<std::vector<Quote>> load_quote_list_rows(const db::SharedDatabase& shared, UserRole role,
                                                const std::string& user_id) {
    return db::list_quote_summaries(shared, role, user_id);
}

namespace {

// Shared by both list loaders, which differ in the read they pass in. `read_data` is given a
// callback to call as soon as the order rows are there, and goes on reading the rest while the
// index is built from them.
template <class Read>
Result<SoListLoad> read_sales_order_list(Read read_data) {
    // The index copies and folds the orders on its own thread while the
    // settings, side maps and receivables are read: on 100,000 orders the
    // two take about as long as each other.
    std::future<SoListIndex> index;
    auto read = read_data([&index](std::span<const b2b::SalesOrderListRow> rows) {
        try {
            // The async policy is named because the default one may defer the work until `get()`,
            // and then nothing would run in parallel. The lambda copies the span, not the orders
            // behind it, which is why the wait below is needed.
            index = std::async(std::launch::async, [rows] {
                SoListIndex built;
                built.load_copy(rows);
                return built;
            });
        } catch (const std::system_error&) {
            // No thread to spare: the load's task builds the index after the reads.
        }
    });
    // The rows are read in place: wait before anything can free them.
    if (index.valid()) index.wait();
    // The read's error is returned after the wait, and an index already built is dropped with it:
    // a list is given whole or not at all.
    if (!read) return std::unexpected(std::move(read).error());
    db::SalesOrderListData& data = *read;
    SoListLoad load;
    // An invalid future means no thread could be started or the callback never ran. `load.index`
    // then stays empty and `reload_sales_order_list` builds the index itself. `get()` also
    // rethrows anything thrown while building.
    if (index.valid()) load.index = index.get();
    load.orders = std::move(data.orders);
    load.settings = std::move(data.settings);
    load.extras.po_arrivals = std::move(data.po_arrivals);
    load.extras.returned_credit = std::move(data.returned_credit);
    load.extras.credit_by_customer = std::move(data.credit_by_customer);
    return load;
}

}  // namespace

// The one-step variant: receivables come with the rows, `credit_follows` is left as constructed,
// and the index is built alongside the remaining reads.
Result<SoListLoad> load_sales_order_list(const db::SharedDatabase& shared, UserRole role,
                                         const std::string& user_id) {
    return read_sales_order_list([&](const db::SalesOrderRowsReady& on_orders) {
        return db::load_sales_order_list_data(shared, role, user_id, on_orders);
    });
}

Result<SoListLoad> load_sales_order_list_before_credit(const db::SharedDatabase& shared, UserRole role,
                                                       const std::string& user_id) {
    // The index is built on its own thread while the side maps are read.
    SoListLoad load = ZTRY(read_sales_order_list([&](const db::SalesOrderRowsReady& on_orders) {
        return db::load_sales_order_list_data_before_credit(shared, role, user_id, on_orders);
    }));
    // Tells the reload whether a second step is due. For a role and user whose list shows no
    // credit it is false, so no receivables are read and a waiting dispatch request need not be
    // held back.
    load.credit_follows = db::sales_order_list_shows_credit(role, user_id);
    return load;
}

CreditMap load_sales_order_list_credit_map(const db::SharedDatabase& shared, UserRole role,
                                           const std::string& user_id) {
    return db::load_sales_order_list_credit(shared, role, user_id);
}

Result<std::vector<SourcingRequest>> load_sourcing_request_list(const db::SharedDatabase& shared,
                                                                UserRole role,
                                                                const std::string& user_id,
                                                                bool redact) {
    // A Sales user goes through a query bound to their own user id; `redact` has a part only in
    // the query for the other roles.
    if (role == UserRole::Sales) return db::list_sourcing_requests_for_sales_user(shared, user_id);
    return b2b::list_sourcing_requests_redactable(shared, role, redact);
}

AvailableStockMap load_builder_stock(const db::SharedDatabase& shared) {
    // A failed read becomes an empty map, as this loader has no error to return and the step that
    // applies it has no failure branch.
    auto available = db::load_available_stock_by_item(shared);
    return available ? std::move(*available) : AvailableStockMap{};
}

// Brings an open quotation up to date in independent parts: a failed read leaves its own field as
// constructed and the others still run. `reload` is false when the builder holds unsaved edits,
// and then the quotation itself is not read.
OpenQuoteRefresh load_open_quote_refresh(const db::SharedDatabase& shared, UserRole role,
                                         std::int64_t quote_id, bool redact, bool reload) {
    OpenQuoteRefresh refresh;
    if (auto sourcing = b2b::list_sourcing_requests_for_quote(shared, role, quote_id, redact))
        refresh.sourcing = std::move(*sourcing);
    if (auto ordered = b2b::load_ordered_qty_by_quote_item(shared, quote_id))
        refresh.ordered = std::move(*ordered);
    if (reload) {
        auto bundle = db::load_quote_with_customer_and_items(shared, quote_id);
        // Two layers are tested: the read must have succeeded and the quotation must exist.
        // Otherwise `refresh.bundle` stays empty, which the applying step takes as leaving the
        // header and lines alone.
        if (bundle && *bundle) {
            refresh.bundle = std::move(**bundle);
            if (!redact) (void)b2b::fill_quote_lines_for_review(shared, refresh.bundle->items);
            refresh.settings = settings_or_defaults(shared);
        }
    }
    return refresh;
}

// Three outcomes: an error if the quotation cannot be read, an empty optional if it does not
// exist, and otherwise a full load. The settings, sourcing and ordered quantities are extras whose
// failure does not stop the quotation from opening.
Result<std::optional<OpenQuoteLoad>> load_quote_for_builder(const db::SharedDatabase& shared,
                                                            UserRole role, std::int64_t quote_id,
                                                            bool redact) {
    auto bundle = ZTRY(db::load_quote_with_customer_and_items(shared, quote_id));
    if (!bundle) return std::optional<OpenQuoteLoad>{};
    OpenQuoteLoad load;
    load.bundle = std::move(*bundle);
    // A role that holds costs reviews a Sales user's lines (stored without
    // a cost) against the costs it holds; without this the margin read 100 %
    // and a waiting quotation gave no reason. A failed read leaves the lines.
    if (!redact) (void)b2b::fill_quote_lines_for_review(shared, load.bundle.items);
    load.settings = settings_or_defaults(shared);
    if (auto sourcing = b2b::list_sourcing_requests_for_quote(shared, role, quote_id, redact))
        load.sourcing = std::move(*sourcing);
    if (auto ordered = b2b::load_ordered_qty_by_quote_item(shared, quote_id))
        load.ordered = std::move(*ordered);
    return std::optional<OpenQuoteLoad>(std::move(load));
}

NewQuoteDefaults load_new_quote_defaults(const db::SharedDatabase& shared) {
    NewQuoteDefaults defaults;
    // The settings come first because the code is built from their prefix. If the next code cannot
    // be read, the number 001 is used: a prefix of "Q-" gives "Q-001".
    defaults.settings = settings_or_defaults(shared);
    auto code = db::next_quote_code(shared, defaults.settings.quote_prefix);
    defaults.code = code ? std::move(*code) : fmt::format("{}001", defaults.settings.quote_prefix);
    return defaults;
}

std::optional<Customer> load_customer_for_new_quote(const db::SharedDatabase& shared,
                                                    std::int64_t customer_id) {
    auto customer = db::load_customer_by_id(shared, customer_id);
    // A failed read and an unknown customer both give an empty optional, so callers cannot tell
    // them apart.
    return customer ? std::move(*customer) : std::nullopt;
}

std::optional<b2b::CustomerCreditSummary> load_customer_credit_for_quote(
    const db::SharedDatabase& shared, std::int64_t customer_id, UserRole role,
    const std::string& user_id) {
    // Purchasing gets no credit figures, and ids below 1 name no stored customer.
    // `reload_customer_credit` makes the same test before it starts a task; it is repeated here
    // because this loader can be called on its own.
    if (role == UserRole::Purchasing || customer_id < 1) return std::nullopt;
    if (role == UserRole::Sales) {
        // Sales users get figures through the summaries for their own user id, so a customer
        // outside that set gives nothing, even when the id is valid. The id is trimmed first, so "
        // u7 " reads as "u7", and a blank one ends here without a query.
        const std::string uid = trim_text(user_id);
        if (uid.empty()) return std::nullopt;
        auto summaries = b2b::load_customer_credit_summaries_for_role(shared, role, uid);
        if (!summaries) return std::nullopt;
        for (auto& s : *summaries)
            if (s.customer_id == customer_id) return std::move(s);
        return std::nullopt;
    }
    // The remaining roles are not limited to a set of customers, so the one customer is read
    // directly.
    auto exposure = b2b::load_customer_credit_exposure(shared, customer_id);
    return exposure ? std::optional(std::move(*exposure)) : std::nullopt;
}

ThumbnailMap load_line_thumbnails(const db::SharedDatabase& shared,
                                  const std::vector<std::string>& keys) {
    ThumbnailMap found;
    for (const std::string& key : keys) {
        // A key whose picture fails to load or does not exist is left out of the map; the others
        // are still returned.
        auto file = db::load_media_asset_as_cached_file(shared, key);
        if (file && *file) found.emplace(key, std::move(**file));
    }
    return found;
}

Result<std::optional<b2b::SalesOrderBundle>> load_sales_order_detail(const db::SharedDatabase& shared,
                                                                     std::int64_t so_id, UserRole role,
                                                                     const std::string& user_id) {
    // Ownership is checked before the order is read. An order of another user gives an empty
    // optional, the same as an absent one, while a failed check is returned as an error and never
    // taken as ownership.
    if (role == UserRole::Sales && !ZTRY(db::sales_order_owned_by_user(shared, so_id, user_id)))
        return std::optional<b2b::SalesOrderBundle>{};
    auto order = ZTRY(b2b::load_sales_order_with_customer_locked(shared, so_id));
    // Costs are zeroed here on the background thread, so a role without the permission never has
    // them in the bundle that reaches the UI thread.
    if (order && hides_costs(role))
        for (auto& item : order->items) item.estimated_cost_price = 0;
    return order;
}

Result<ReservationExtension> extend_reservation_job(const db::SharedDatabase& shared,
                                                    const zarem::Actor& actor, std::int64_t so_id) {
    ReservationExtension done;
    // The extension is the step that can fail the job: on an error the function returns here,
    // before a sync is scheduled.
    done.new_end = ZTRY(b2b::extend_sales_order_reservation(shared, actor, so_id));
    cloud::schedule_cloud_auto_sync();
    auto code = db::load_sales_order_code(shared, so_id);
    // The extension is already done by now, so a failed code lookup must not turn it into an
    // error. The message then names order 42 as "#42".
    done.so_code = code && *code ? std::move(**code) : fmt::format("#{}", so_id);
    return done;
}

// ---------------------------------------------------------------------------
// Reloads of the view

void reload_quotes_view_data(QuotesView& view) {
    // Several callers may ask for a full reload within one turn of the event loop; the epoch, role
    // and user id together say whether a second request would load the same thing.
    QuotesView::ReloadInputs inputs{view.view_epoch, view.role, view.user_id};
    if (view.reloaded_this_turn == inputs) return;  // those loads are just starting
    // The reset is queued once per turn, as a stored value means one is already on its way. If the
    // role changes within the turn, the inputs differ, the loads run again and the earlier reset
    // still clears the new value. With the view as context, Qt drops the call if the view is
    // destroyed first.
    if (!view.reloaded_this_turn)
        QMetaObject::invokeMethod(&view, [&view] { view.reloaded_this_turn.reset(); }, Qt::QueuedConnection);
    view.reloaded_this_turn = std::move(inputs);
    // These calls start loads without waiting for one another, so no result may rely on another
    // having arrived. The quotation list is loaded without a toast on failure.
    start_quote_list_load(view, false);
    reload_sales_order_list(view);
    reload_sourcing_request_list(view);
    reload_builder_catalog(view);
    refresh_open_quote(view);
}

void reload_quote_list(QuotesView& view) { start_quote_list_load(view, true); }

void reload_sales_order_list(QuotesView& view) {
    const std::uint64_t epoch = view.view_epoch;
    // The load is numbered before the flag is fetched. The flag is shared with the background
    // work, which can then see a newer load without touching the view, an object of the UI thread.
    const std::uint64_t generation = view.sales_orders().start_load();
    SoListStillNewest newest = view.sales_orders().newest_load_flag();
    auto loader = view.loaders.sales_orders;
    auto credit_loader = view.loaders.sales_order_credit;
    auto shared = view.database;
    const UserRole role = view.role;
    const std::string user_id = view.user_id;
    run_in_background(
        &view,
        view.sales_orders().cancellable([loader, credit_loader, shared, role, user_id, newest,
                                         generation]() -> Result<SoListLoaded> {
            SoListLoaded loaded;
            loaded.load = ZTRY(db::read_on_reader(
                shared, [&](const db::SharedDatabase& d) { return loader(d, role, user_id); }));
            // The lock is free now: the receivables are read while the rows
            // are applied (and the index built, when the load did not build
            // it), and handed on when the rows are shown; a load a newer one
            // has overtaken is never shown, and reads none.
            if (loaded.load.credit_follows && still_newest(newest, generation))
                loaded.credit_ahead =
                    read_credit_ahead(credit_loader, shared, role, user_id, newest, generation);
            // The index is moved out and the optional emptied in one step, so no moved-from index
            // stays behind in `load`. Without one, it is built from a copy of the orders, because
            // the orders themselves still have to go to the tab.
            if (loaded.load.index)
                loaded.index = std::move(*std::exchange(loaded.load.index, std::nullopt));
            else
                loaded.index.load_copy(loaded.load.orders);
            // Copied here, while still in the background, so that the UI thread can move both sets
            // of side maps into the tab.
            loaded.table_extras = loaded.load.extras;
            return loaded;
        }),
        [epoch, generation](QuotesView& v, Result<SoListLoaded>&& loaded) {
            SalesOrdersTab& tab = v.sales_orders();
            if (v.view_epoch != epoch || !tab.is_newest_load(generation)) return;
            if (!loaded) {
                tab.apply_load_error(loaded.error().message);
            } else {
                // This list load also refreshes the builder's settings, so the builder follows a
                // change of settings without a read of its own.
                v.builder().set_settings(std::move(loaded->load.settings));
                tab.apply_load(std::move(loaded->load.orders), std::move(loaded->load.extras),
                               std::move(loaded->index), std::move(loaded->table_extras),
                               loaded->load.credit_follows);
                refilter_sales_orders(v);
                // The second step starts after the rows are in place, so the list is usable before
                // the credit is known. The future read ahead is passed on, and the credit task
                // waits for it instead of reading again.
                if (tab.credit_pending())
                    start_sales_order_credit_load(v, generation, std::move(loaded->credit_ahead));
            }
            // A load that brings no receivables of its own (or failed) lets
            // a waiting dispatch request open as things stand.
            if (!loaded || !tab.credit_pending()) {
                // The wait is ended first because the helper below returns while credit is
                // pending; after a failed load no credit step follows that would try the request
                // again.
                tab.end_credit_wait();
                open_dispatch_request_waiting_for_credit(v);
            }
            v.request_redraw();
        });
}

void reload_sourcing_request_list(QuotesView& view) {
    const std::uint64_t epoch = view.view_epoch;
    const std::uint64_t generation = view.sourcing_requests().start_load();
    auto loader = view.loaders.sourcing;
    auto shared = view.database;
    const UserRole role = view.role;
    const std::string user_id = view.user_id;
    // Worked out on the UI thread from the same role the task is given, so the two cannot disagree
    // if the view's role changes while the load runs.
    const bool redact = hides_costs(role);
    run_in_background(
        &view,
        view.sourcing_requests().cancellable([loader, shared, role, user_id, redact]() -> Result<SourcingListLoaded> {
            SourcingListLoaded loaded;
            loaded.rows = ZTRY(db::read_on_reader(
                shared, [&](const db::SharedDatabase& d) { return loader(d, role, user_id, redact); }));
            // The index is built from the rows in place on the pool, and both are then moved into
            // the tab together.
            loaded.index.load(loaded.rows);
            return loaded;
        }),
        [epoch, generation](QuotesView& v, Result<SourcingListLoaded>&& loaded) {
            SourcingRequestsTab& tab = v.sourcing_requests();
            if (v.view_epoch != epoch || !tab.is_newest_load(generation)) return;
            if (!loaded) {
                tab.apply_load_error(loaded.error().message);
            } else {
                tab.apply_load(std::move(loaded->rows), std::move(loaded->index));
                refilter_sourcing_list(v);
            }
            v.request_redraw();
        });
}

void reload_builder_catalog(QuotesView& view) {
    const std::uint64_t epoch = view.view_epoch;
    // The stock has its own counter, so a newer stock load replaces this one without affecting the
    // list loads.
    const std::uint64_t generation = view.builder().start_catalog_load();
    auto loader = view.loaders.builder_stock;
    auto shared = view.database;
    run_in_background(
        &view,
        [loader, shared] {
            return db::read_on_reader(shared, [&](const db::SharedDatabase& d) { return loader(d); });
        },
        [epoch, generation](QuotesView& v, AvailableStockMap available) {
            if (v.view_epoch != epoch || !v.builder().is_newest_catalog_load(generation)) return;
            v.builder().set_builder_catalog(std::move(available));
            v.request_redraw();
        });
}

void refresh_open_quote(QuotesView& view) {
    // A quotation not saved yet has no positive id and nothing stored to refresh from. While the
    // view is busy, an action is under way that a refresh could interfere with.
    if (view.builder().quote().id <= 0 || view.busy) return;
    const std::uint64_t epoch = view.view_epoch;
    const std::int64_t quote_id = view.builder().quote().id;
    const UserRole role = view.role;
    const bool redact = hides_costs(role);
    // Unsaved edits rule out replacing the quotation, so it is then not read at all; sourcing and
    // ordered quantities are refreshed either way.
    const bool reload = !view.builder().dirty();
    auto loader = view.loaders.open_quote_refresh;
    auto shared = view.database;
    run_in_background(
        &view,
        [loader, shared, role, quote_id, redact, reload] {
            return loader(shared, role, quote_id, redact, reload);
        },
        [epoch, quote_id](QuotesView& v, OpenQuoteRefresh refresh) {
            // The quotation id takes the place of a generation here: if the user has opened
            // another quotation meanwhile, nothing of this result may reach it.
            if (v.view_epoch != epoch || v.builder().quote().id != quote_id) return;
            v.builder().set_sourcing(refresh.sourcing);
            v.builder().set_ordered_qty_by_line(std::move(refresh.ordered));
            // Tested again although `reload` was decided at the start: the user may have begun
            // editing, or an action may have started, while the read ran. The stored version would
            // then overwrite that work.
            if (!v.busy && !v.builder().dirty() && refresh.bundle) {
                QuoteBundle& bundle = *refresh.bundle;
                // Decided before anything is replaced: the rows stay when the
                // user would see no difference, so the cursor stays put.
                const bool rows_match = line_rows_still_match(v, bundle.items);
                // An empty `updated_at` proves nothing, so two empty stamps count as a change. A
                // matching stamp is not enough either: the status and the visible rows must agree
                // as well before the builder is left alone.
                const bool unchanged = !bundle.quote.updated_at.empty() &&
                                       bundle.quote.updated_at == v.builder().quote().updated_at &&
                                       bundle.quote.status == v.builder().quote().status && rows_match;
                v.builder().set_settings(std::move(refresh.settings));
                if (!unchanged) {
                    v.builder().set_saved_status(bundle.quote.id > 0 ? std::optional(bundle.quote.status)
                                                                     : std::nullopt);
                    v.builder().set_quote(std::move(bundle.quote));
                    v.builder().set_customer(std::move(bundle.customer));
                    v.builder().set_lines(std::move(bundle.items));
                    v.builder().set_sync_header_inputs(true);
                    // Marks are dropped when the rows really differ. With the same rows but a new
                    // status or stamp, the header is replaced and the marks stay.
                    if (!rows_match) {
                        v.builder().clear_marks();
                        v.builder().set_lines_changed(true);
                    }
                }
            }
            // Both calls come after the replacement, since they read the lines and the customer id
            // from the builder; earlier they would work from the old quotation.
            load_missing_line_thumbnails(v);
            reload_customer_credit(v);
            v.request_redraw();
        });
}

void reload_customer_credit(QuotesView& view) {
    // The number is taken before the early return. Clearing the customer thus also overtakes a
    // read still running for the previous one, whose late summary would otherwise reappear.
    const std::uint64_t generation = view.builder().start_credit_load();
    const std::optional<std::int64_t> customer_id = view.builder().quote().customer_id;
    if (view.role == UserRole::Purchasing || !customer_id || *customer_id <= 0) {
        view.builder().set_customer_credit(std::nullopt);
        view.request_redraw();
        return;
    }
    const std::uint64_t epoch = view.view_epoch;
    auto loader = view.loaders.customer_credit;
    auto shared = view.database;
    const UserRole role = view.role;
    const std::string user_id = view.user_id;
    const std::int64_t id = *customer_id;
    run_in_background(
        &view,
        [loader, shared, id, role, user_id] {
            return db::read_on_reader(shared,
                                      [&](const db::SharedDatabase& d) { return loader(d, id, role, user_id); });
        },
        [epoch, generation](QuotesView& v, std::optional<b2b::CustomerCreditSummary> summary) {
            if (v.view_epoch != epoch || !v.builder().is_newest_credit_load(generation)) return;
            v.builder().set_customer_credit(std::move(summary));
            v.request_redraw();
        });
}

void load_missing_line_thumbnails(QuotesView& view) {
    std::unordered_set<std::string> loaded;
    loaded.reserve(view.builder().thumbnails().size());
    for (const auto& [key, path] : view.builder().thumbnails()) loaded.insert(key);
    // The keys already held are passed along so that pictures loaded before are not read again;
    // with none left to fetch, no task is started.
    std::vector<std::string> keys = missing_line_image_keys(view.builder().lines(), loaded);
    if (keys.empty()) return;
    auto loader = view.loaders.thumbnails;
    auto shared = view.database;
    // Pictures are keyed by their content, so a late result is still right.
    run_in_background(
        &view, [loader, shared, keys = std::move(keys)] { return loader(shared, keys); },
        [](QuotesView& v, ThumbnailMap found) {
            for (auto& [key, path] : found) v.builder().add_thumbnail(key, std::move(path));
            v.request_redraw();
        });
}

void show_sales_orders_with_search(QuotesView& view, std::optional<std::string_view> search,
                                   bool awaiting_deposit, std::optional<std::int64_t> order_id) {
    view.tab = kSalesOrderTab;
    view.sales_orders().show_search(search, awaiting_deposit);
    // An order looked for from elsewhere shows from the list's left edge:
    // the offset the list was last scrolled to cut "SO-…" to its last digits.
    if (auto* table = view.findChild<QTableView*>(QStringLiteral("so-table"))) {
        table->horizontalScrollBar()->setValue(0);
        table->verticalScrollBar()->setValue(0);
    }
    // The new search is applied at once to the rows already held, and the reload then brings fresh
    // ones; the user need not wait for the database to see the filter work.
    refilter_sales_orders(view);
    reload_sales_order_list(view);
    view.request_redraw();
    if (!order_id || *order_id <= 0) return;
    // The list's rows hold no lines: the order is read whole, shown or not.
    read_whole_sales_order_then(view, *order_id, std::nullopt, [](QuotesView& v, const b2b::SalesOrderBundle& order) {
        if (v.hooks.open_so_detail_dialog) v.hooks.open_so_detail_dialog(v, order);
    });
}

void start_reservation_extension(QuotesView& view, std::int64_t so_id) {
    const auto perms = quote_builder_permissions_for_role(view.role);
    // Either permission is enough. The `busy` test keeps a second click from starting another
    // extension while the first is running.
    if (so_id < 1 || !(perms.can_create_sales_order || perms.can_release_reservation) || view.busy)
        return;
    // Set before the task is queued, so there is no gap in which a second request could pass the
    // test above. The completion clears it for success and failure alike.
    view.busy = true;
    view.request_redraw();
    const std::uint64_t epoch = view.view_epoch;
    auto loader = view.loaders.extend_reservation;
    auto shared = view.database;
    const zarem::Actor actor = quotes_view_actor(view);
    run_in_background(
        &view, [loader, shared, actor, so_id] { return loader(shared, actor, so_id); },
        [epoch](QuotesView& v, Result<ReservationExtension> done) {
            if (v.view_epoch != epoch) return;
            v.busy = false;
            if (!done) {
                push_error_toast(&v, qs(fmt::format("Không thể gia hạn giữ kho: {}", done.error().message)));
            } else {
                reload_sales_order_list(v);
                // The new end is shown in the local format when it can be parsed; otherwise the
                // stored text is shown as it is, since the extension has succeeded either way.
                auto shown = format_timestamp_vn(done->new_end);
                push_success_toast(&v, qs(fmt::format("Đã gia hạn giữ kho +72h cho đơn {} đến {}.",
                                                      done->so_code,
                                                      shown ? shown->text : done->new_end)));
            }
            v.request_redraw();
        });
}

}  // namespace zarem::ui::quote_builder
