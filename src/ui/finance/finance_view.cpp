/*
 * Holds the finance view's lists, filters and pages and fills them from background reads.
 * reload_finance_data() starts a full load and, beside it, a quicker read of the open tab; their
 * results come back to the apply functions, which swap the new lists in and call notify() for a
 * redraw. Generation numbers taken at the start of a read are compared at its end, so late results
 * are dropped. Cash book and report filters have rereads of their own, while customer, supplier
 * and invoice filters work on the lists in memory. Workers get copies and never touch the view's
 * members.
 */
#include "ui/finance/finance_view.h"

#include "ui/common/stepped_apply.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include <QLineEdit>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/session.h"
#include "ui/common/toast.h"
#include "ui/finance/finance_documents.h"
#include "ui/finance/ar_statement_document.h"
#include "ui/finance/finance_action_modals.h"
#include "ui/finance/finance_exports.h"
#include "ui/finance/finance_modals.h"
#include "ui/finance/partner_dialogs.h"
#include "ui/finance/voucher_modal.h"
#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/payable_summaries.h"
#include "ui/finance/logic/cash_book.h"
#include "utils/clock.h"
#include "utils/search.h"
#include "utils/text.h"

namespace zarem::ui::finance {
namespace {

// Both texts are passed through fmt::runtime, so their placeholder is not checked at compile time:
// each has to keep exactly one {} for the error message.
constexpr const char* kLoadErrorPrefix = "Không thể tải dữ liệu Tài chính & Công nợ: {}";
constexpr const char* kCashBookErrorPrefix = "Không thể tải sổ quỹ Thu – Chi: {}";

std::string text_of(const QLineEdit* input) { return input ? input->text().toStdString() : std::string(); }

// Corrects the stored index in place but leaves the stored size alone, with 0 counted as 1. With
// 45 rows at 20 a page the last index is 2, so a stored 5 becomes 2.
void clamp_pager(FinancePager& pager, std::size_t rows) {
    clamp_page_index(pager.page_index, std::max<std::size_t>(pager.page_size, 1), rows);
}

// Gives two empty strings unless the session is both online and signed in, which lets
// finance_actor_label() pass on to its next candidate.
std::pair<std::string, std::string> session_names() {
    const cloud::CloudSession session = cloud::load_cloud_session();
    if (!cloud::is_cloud_online_mode(session) || !cloud::has_cloud_sign_in(session)) return {};
    return {session.full_name, session.user_email};
}

}  // namespace

FinanceView::FinanceView(db::SharedDatabase db, UserRole initial_role, QWidget* parent, FinanceLoaders given)
    : QWidget(parent), role(initial_role), database(std::move(db)), loaders(std::move(given)) {
    setObjectName(QStringLiteral("finance-view"));
    // A loader given by the caller is kept; only those left empty get the default reads.
    if (!loaders.full) loaders.full = load_finance_data;
    if (!loaders.cash_book) loaders.cash_book = load_cash_book;
    if (!loaders.report) loaders.report = load_profit_report;
    if (!loaders.first_part) loaders.first_part = load_finance_first_part;
    if (!loaders.customer_summaries) loaders.customer_summaries = b2b::load_customer_credit_summaries_all;
    if (!loaders.supplier_summaries) loaders.supplier_summaries = b2b::compute_supplier_ap_summaries;
    hooks.signed_in_names = session_names;

    auto make_input = [this](const char* id, const char* placeholder) {
        auto* input = new QLineEdit(this);
        input->setObjectName(QString::fromLatin1(id));
        input->setPlaceholderText(QString::fromUtf8(placeholder));
        input->hide();  // placed by the tab that shows it
        return input;
    };
    cash_from_input = make_input("fin-cash-from", "Từ ngày (DD/MM/YYYY)");
    cash_to_input = make_input("fin-cash-to", "Đến ngày (DD/MM/YYYY)");
    cash_search_input = make_input("fin-cash-search", "Tìm mã phiếu, đối tác, nội dung...");
    ar_search_input = make_input("fin-ar-search", "Tìm khách hàng, MST, SĐT...");
    ap_search_input = make_input("fin-ap-search", "Tìm nhà cung cấp, STK...");
    report_from_input = make_input("fin-report-from", "Từ ngày (DD/MM/YYYY)");
    report_to_input = make_input("fin-report-to", "Đến ngày (DD/MM/YYYY)");
    einvoice_search_input = make_input("fin-einv-search", "Tìm DN, SO, khách hàng, số HĐĐT...");
    // Connects the inputs made just above, so it cannot come earlier. Their reactions use
    // cash_load_ and report_load_, which are created further down; this holds because no input is
    // edited during construction.
    subscribe_inputs();
    // The hooks are the view's way out to toasts, dialogs and exports. The methods below test a
    // hook before calling it, so one can be replaced or left empty.
    hooks.warn = [this](const QString& text) { push_warning_toast(window(), text); };
    hooks.open_void_payment_modal = [this](const PaymentRecord& record, const std::string& actor,
                                           const std::string& code, const std::string& title) {
        finance::open_void_payment_modal(*this, record, actor, code, title);
    };
    hooks.open_multi_alloc_voucher_modal = [this](const std::string& direction,
                                                  std::optional<std::int64_t> partner_id) {
        finance::open_multi_alloc_voucher_modal(*this, direction, partner_id);
    };
    hooks.export_payment_voucher_document = [this](const PaymentRecord& record, bool pdf) {
        finance::export_payment_voucher_document(*this, record, pdf);
    };
    hooks.open_customer_ar_dialog = [this](const CustomerCreditSummary& summary) {
        finance::open_customer_ar_dialog(*this, summary);
    };
    hooks.open_supplier_ap_dialog = [this](const SupplierApSummary& summary) {
        finance::open_supplier_ap_dialog(*this, summary);
    };
    hooks.export_ar_statement_document = [this](const CustomerCreditSummary& summary, bool pdf) {
        finance::export_ar_statement_document(*this, summary, pdf);
    };
    hooks.open_credit_terms_modal = [this](const Customer& customer) {
        finance::open_credit_terms_modal(*this, customer);
    };
    hooks.open_supplier_invoice_modal = [this](const PurchaseOrderBundle& order) {
        finance::open_supplier_invoice_modal(*this, order.order);
    };
    hooks.open_einvoice_number_modal = [this](const std::vector<std::int64_t>& dn_ids) {
        finance::open_einvoice_number_modal(*this, dn_ids);
    };
    hooks.open_unlock_einvoice_modal = [this](const DeliveryNoteWithItems& note, const EinvoiceProfitRow&) {
        finance::open_unlock_einvoice_modal(*this, note.note);
    };
    hooks.start_cash_book_export = [this](const CashBookExport& r) { finance::start_cash_book_export(*this, r); };
    hooks.start_ar_ap_aging_export = [this](const AgingExport& r) { finance::start_ar_ap_aging_export(*this, r); };
    hooks.start_profit_einvoice_export = [this](const ProfitEinvoiceExport& r) {
        finance::start_profit_einvoice_export(*this, r);
    };

    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(20, 16, 20, 16);
    root_->setSpacing(12);

    auto shared_database = [this] { return database; };
    // The cash book's own reread, for when only its filters change. Query and loader are copied
    // into the returned function, so the read itself does not look at the inputs.
    cash_load_ = std::make_unique<ListLoad<std::vector<PaymentRecord>>>(
        this, shared_database,
        [this] {
            return [query = build_cash_book_query(), body = loaders.cash_book](const db::SharedDatabase& d) {
                return body(d, query);
            };
        },
        [this](Result<std::vector<PaymentRecord>> result) {
            // A failed reread keeps the old entries and shows the error beside them.
            if (!result) {
                load_error = fmt::format(fmt::runtime(kCashBookErrorPrefix), result.error().message);
            } else {
                // The list, its version and the totals change together: without the reset
                // cash_book_totals() would go on giving the sums of the old list. The page is
                // clamped last, against the new count, as the new filters may leave fewer pages.
                release_off_ui_thread(std::exchange(cash_entries, std::move(*result)));
                ++cash_entries_version;
                cash_totals_cache.reset();
                mark_cash_entries_complete();
                clamp_pager(cash_page, cash_entries.size());
                load_error.reset();
            }
            notify();
        });
    // The report's own reread, for when its date range changes. It replaces only the period's
    // figures; orders and delivery notes stay as the last load left them.
    report_load_ = std::make_unique<ListLoad<ProfitReportData>>(
        this, shared_database,
        [this] {
            return [range = report_range(), body = loaders.report](const db::SharedDatabase& d) {
                return body(d, range.first, range.second);
            };
        },
        [this](Result<ProfitReportData> result) {
            if (result) {
                profit_report = *result;
            } else {
                // The old period's figures would read as the new period's:
                // show none, and say why.
                profit_report = {};
                load_error = fmt::format(fmt::runtime(kLoadErrorPrefix), result.error().message);
            }
            notify();
        });

    // The reload notifies by itself. Without the right to view nothing is read, yet the view still
    // has to be drawn once.
    if (permissions().can_view)
        reload_finance_data();
    else
        schedule_render();
}

FinanceView::~FinanceView() = default;

// The count rises before the signal goes out, so a receiver of changed() already reads the new
// value.
void FinanceView::notify() {
    ++notify_count;
    Q_EMIT changed();
    schedule_render();
}

void FinanceView::schedule_render() { redraw_.request(); }

void FinanceView::subscribe_inputs() {
    // Enter reacts as well as an edit, so the user can repeat a read without changing the text.
    auto on_edit = [this](QLineEdit* input, auto react) {
        connect(input, &QLineEdit::textChanged, this, [react] { react(); });
        connect(input, &QLineEdit::returnPressed, this, [react] { react(); });
    };
    // New filters give other rows, so the list starts again at its first page. These inputs are
    // part of the database query and therefore need a reread.
    auto cash = [this] {
        cash_page.page_index = 0;
        reload_cash_book();
    };
    on_edit(cash_from_input, cash);
    on_edit(cash_to_input, cash);
    on_edit(cash_search_input, cash);
    // Filtered from the summaries in memory, without a read, so the rows are ready before the
    // redraw is asked for.
    on_edit(ar_search_input, [this] {
        ar_page.page_index = 0;
        refresh_ar_aging_rows();
        notify();
    });
    on_edit(ap_search_input, [this] {
        ap_page.page_index = 0;
        refresh_ap_aging_rows();
        notify();
    });
    auto report = [this] {
        einvoice_page.page_index = 0;
        reload_profit_report();
    };
    on_edit(report_from_input, report);
    on_edit(report_to_input, report);
    // Only a redraw is asked for: the search text is part of the key that
    // einvoice_rows_for_inputs() compares, so the rows are worked out again when they are next
    // fetched.
    on_edit(einvoice_search_input, [this] {
        einvoice_page.page_index = 0;
        notify();
    });
}

// Pending work is cancelled first, or a waiting apply step or reread could fill the lists again
// after they were emptied. A running full load is not stopped here: callers first begin a new load
// generation, which makes its result stale. The versions go up so that nothing kept under an old
// number is taken for current.
void FinanceView::clear_loaded_data() {
    stepped_apply_.cancel();
    cash_load_->cancel();
    report_load_->cancel();
    ++cash_entries_version;
    ++ar_rows_version;
    ++ap_rows_version;
    loading = false;
    load_error.reset();
    cash_entries.clear();
    cash_entries_complete = false;
    release_off_ui_thread(std::exchange(cash_glance, std::nullopt));
    cash_totals_cache.reset();
    customer_summaries.clear();
    supplier_summaries.clear();
    purchase_orders.clear();
    delivery_notes.clear();
    sales_orders.clear();
    einvoice_index = {};
    ++einvoice_data_version;
    einvoice_rows_cache = {};
    rma_tickets.clear();
    customers_by_id.clear();
    suppliers_by_id.clear();
    goods_receipts_by_po.clear();
    return_adjust_dn_ids.clear();
    einvoice_selection.clear();
    profit_report = {};
    ar_search_rows.clear();
    ap_search_rows.clear();
    ar_page_rows.clear();
    ap_page_rows.clear();
    ar_filtered_count = 0;
    ap_filtered_count = 0;
    company_settings = default_company_settings();
}

// The flag of a pending reset goes along with the texts because the inputs may still hold what was
// typed before reset_finance_view().
CashBookQuery FinanceView::build_cash_book_query() const {
    return finance::build_cash_book_query(cash_direction_filter, cash_method_filter, reset_inputs_pending,
                                          text_of(cash_from_input), text_of(cash_to_input),
                                          text_of(cash_search_input));
}

std::pair<std::string, std::string> FinanceView::report_range() const {
    return {normalize_date_filter_text(text_of(report_from_input)), normalize_date_filter_text(text_of(report_to_input))};
}

// Setting the same role again does nothing, so it costs no reload. A role that may view gets fresh
// data, and one that may not loses what was loaded.
void FinanceView::set_finance_user_role(UserRole new_role) {
    if (new_role == role) return;
    role = new_role;
    cash_page.page_index = ar_page.page_index = ap_page.page_index = einvoice_page.page_index = 0;
    if (permissions().can_view) {
        reload_finance_data();
        return;
    }
    // Both numbers move on before the clearing: the first makes a running load stale, the second a
    // pending partner lookup. Otherwise either could bring data or a dialog back to a role that
    // may not see it.
    load_generation.begin();
    ++partner_request_;
    clear_loaded_data();
    notify();
}

// Only the names behind finance_actor_label() change, so a redraw is enough and nothing is read.
void FinanceView::set_finance_session_texts(const std::string& user_id, const std::string& name,
                                            const std::string& email) {
    actor_id = user_id;
    actor_name = name;
    actor_email = email;
    notify();
}

// Returns data, filters and page indexes to their start but leaves the open tab and the page sizes
// alone. Receivables and payables go back to partners with debt, not to all of them.
void FinanceView::reset_finance_view() {
    load_generation.begin();
    ++partner_request_;
    clear_loaded_data();
    // The inputs are not cleared here. While the flag is set, a load takes an empty date range for
    // the report in place of their text.
    reset_inputs_pending = true;
    cash_method_filter = PaymentMethodFilter::All;
    cash_direction_filter = CashBookDirectionFilter::All;
    ar_filter = ArAgingFilter::WithDebt;
    ap_filter = ApAgingFilter::WithDebt;
    einvoice_filter = kEinvoiceAll;
    cash_page.page_index = ar_page.page_index = ap_page.page_index = einvoice_page.page_index = 0;
    if (permissions().can_view)
        reload_finance_data();
    else
        notify();
}

// A value above 3 counts as 3, so 7 opens the same tab as 3. The partner request moves on too, so
// a dialog still waiting for its lookup does not open over a tab the user has since chosen.
void FinanceView::set_finance_tab(std::uint8_t value) {
    tab = static_cast<FinanceTab>(std::min<std::uint8_t>(value, 3));
    ++partner_request_;
    if (!permissions().can_view) {
        notify();
        return;
    }
    // A full load under way reads every tab: switching tabs meanwhile reads
    // only the new tab's part instead of starting the whole load again, so
    // clicking through the tabs never restarts the seconds-long read.
    if (loading && load_generation.is_current(full_load_generation_)) {
        start_finance_first_part(full_load_generation_, build_cash_book_query());
        notify();
        return;
    }
    reload_finance_data();
}

void FinanceView::focus_finance_search() {
    QLineEdit* input = cash_search_input;
    switch (tab) {
        case FinanceTab::CashBook: input = cash_search_input; break;
        case FinanceTab::Receivables: input = ar_search_input; break;
        case FinanceTab::Payables: input = ap_search_input; break;
        case FinanceTab::EinvoiceProfit: input = einvoice_search_input; break;
    }
    // The view makes its inputs hidden and a page shows them when it places them, so the box of a
    // tab that is not on screen gets no focus.
    if (input->isVisible()) {
        input->setFocus(Qt::ShortcutFocusReason);
        input->selectAll();
    }
}

// Starts the full load and the open tab's quicker read side by side. The inputs are read here, on
// the UI thread, and passed on as copies; the lists now shown stay until one of the two reads
// delivers.
void FinanceView::reload_finance_data() {
    if (!permissions().can_view) return;
    const CashBookQuery query = build_cash_book_query();
    const auto [from, to] = reset_inputs_pending ? std::pair<std::string, std::string>{} : report_range();
    loading = true;
    load_error.reset();
    // From here on the result of an earlier full load or first part no longer matches the current
    // generation and is dropped when it arrives.
    const std::uint64_t mine = load_generation.begin();
    // The full load reads the cash book and the report as they are asked now.
    cash_load_->cancel();
    report_load_->cancel();
    // Noted after the cancel. A cash book reread asked for from here on makes the two numbers
    // differ, and this load then leaves the cash book to it.
    cash_generation_at_full_ = cash_load_->generation();
    notify();
    // The profit/VAT tab's rows of the inputs as they are now are worked out
    // with the load, off the UI thread.
    EinvoiceRowsCache inputs = einvoice_inputs();
    // Filled by the worker and emptied by the callback, which runs only once the work is done, so
    // it needs no lock. If the load fails it stays empty.
    auto prepared = std::make_shared<EinvoicePrepared>();
    // The open tab's part starts first, on a reader of its own, so the
    // tab shows its rows while the rest loads.
    full_load_generation_ = mine;
    // Cleared before the first part starts: the marks belong to the previous load and would
    // otherwise stop this one from reading the open tab early.
    first_parts_started_ = 0;
    start_finance_first_part(mine, query);
    run_in_background(
        this,
        load_generation.cancellable([shared = database, query, from = from, to = to, body = loaders.full, prepared,
                                     inputs = std::move(inputs)]() mutable {
            auto loaded =
                db::read_on_reader(shared, [&](const db::SharedDatabase& d) { return body(d, query, from, to); });
            if (loaded) {
                prepare_einvoice(*prepared, std::move(inputs), loaded->sales_orders, loaded->delivery_notes);
                prepared->cash_totals = compute_cash_book_totals(loaded->cash_entries);
            }
            return loaded;
        }),
        [mine, prepared](FinanceView& view, Result<FinanceLoadResult> result) {
            view.apply_finance_load_result(mine, std::move(result), std::move(*prepared));
        });
}

// A snapshot of the filter and the texts that decide the rows. Its data version is left for
// adopt_einvoice_lists() to set, because the version the rows will belong to does not exist yet.
EinvoiceRowsCache FinanceView::einvoice_inputs() const {
    EinvoiceRowsCache inputs;
    inputs.filter = einvoice_filter;
    inputs.from = normalize_date_filter_text(report_from_input ? report_from_input->text().toStdString() : "");
    inputs.to = normalize_date_filter_text(report_to_input ? report_to_input->text().toStdString() : "");
    inputs.search = trim_text(einvoice_search_input ? einvoice_search_input->text().toStdString() : "");
    return inputs;
}

// Runs on a worker and uses its arguments only. The order is fixed: the rows need the index and
// the totals need the rows.
void FinanceView::prepare_einvoice(EinvoicePrepared& prepared, EinvoiceRowsCache inputs,
                                   const std::vector<SalesOrderBundle>& orders,
                                   const std::vector<DeliveryNoteWithItems>& notes) {
    prepared.index = build_einvoice_order_index(orders);
    inputs.rows = einvoice_profit_rows(notes, inputs.filter, inputs.from, inputs.to, inputs.search, *prepared.index);
    inputs.totals = einvoice_profit_totals(inputs.rows);
    prepared.rows = std::move(inputs);
}

void FinanceView::start_finance_first_part(std::uint64_t mine, const CashBookQuery& query) {
    // One bit for each tab, so each part is read once at most during a full load. Going from tab 0
    // to tab 2 and back takes the mask from 1 to 5, and the return to tab 0 finds its bit set and
    // starts nothing.
    const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(tab));
    if (first_parts_started_ & bit) return;
    first_parts_started_ |= bit;
    if (tab == FinanceTab::EinvoiceProfit) {
        // The orders and notes the rows are made of, and the rows themselves
        // worked out on the pool as the full load does.
        const auto [from, to] = reset_inputs_pending ? std::pair<std::string, std::string>{} : report_range();
        auto prepared = std::make_shared<EinvoicePrepared>();
        run_in_background(
            this,
            load_generation.cancellable([shared = database, from = from, to = to, body = loaders.einvoice_part,
                                         prepared, inputs = einvoice_inputs()]() mutable {
                auto loaded =
                    db::read_on_reader(shared, [&](const db::SharedDatabase& d) { return body(d, from, to); });
                if (loaded)
                    prepare_einvoice(*prepared, std::move(inputs), loaded->sales_orders, loaded->delivery_notes);
                return loaded;
            }),
            [mine, prepared](FinanceView& view, Result<FinanceFirstPart> result) {
                view.apply_finance_first_part(mine, std::move(result), std::move(*prepared));
            });
        return;
    }
    const FinancePart part = tab == FinanceTab::Receivables ? FinancePart::Receivables
                             : tab == FinanceTab::Payables  ? FinancePart::Payables
                                                            : FinancePart::CashBook;
    // Once the whole list is held the glance has nothing to add. Otherwise it reads every row up
    // to the end of the page shown: with 20 a page and index 2 that is 20 * 3 = 60 rows.
    if (part == FinancePart::CashBook && !cash_entries_complete && loaders.cash_glance) {
        // Reading and building every voucher of a large book takes most of
        // a second; the page the user looks at first comes from a read of
        // its own rows alone, before the whole list.
        const std::size_t limit = std::max<std::size_t>(cash_page.page_size, 1) * (cash_page.page_index + 1);
        run_in_background(
            this,
            load_generation.cancellable([shared = database, query, limit, body = loaders.cash_glance] {
                return db::read_on_reader(shared, [&](const db::SharedDatabase& d) { return body(d, query, limit); });
            }),
            [mine, at = cash_load_->generation()](FinanceView& view,
                                                  Result<std::optional<b2b::PaymentRecordsGlance>> result) {
                view.apply_cash_glance(mine, at, std::move(result));
            });
    }
    // For the cash book this runs beside the glance and brings the whole list.
    run_in_background(
        this,
        load_generation.cancellable([shared = database, query, part, body = loaders.first_part] {
            auto loaded = db::read_on_reader(shared, [&](const db::SharedDatabase& d) { return body(d, part, query); });
            // The totals are summed here on the worker when the loader gave none, so the UI thread
            // need not go through a large book for them.
            if (loaded && part == FinancePart::CashBook && !loaded->cash_totals)
                loaded->cash_totals = compute_cash_book_totals(loaded->cash_entries);
            return loaded;
        }),
        [mine](FinanceView& view, Result<FinanceFirstPart> result) {
            view.apply_finance_first_part(mine, std::move(result));
        });
}

// Takes over a finished full load. A failed one ends the loading state and shows its error, with
// the old lists left in place.
void FinanceView::apply_finance_load_result(std::uint64_t generation, Result<FinanceLoadResult> result,
                                            EinvoicePrepared prepared) {
    if (!load_generation.is_current(generation)) {
        // A stale result is freed on the pool: on a large file freeing its
        // lists here is the longest stall of a tab switch.
        release_off_ui_thread(std::pair(std::move(result), std::move(prepared)));
        return;
    }
    loading = false;
    if (!result) {
        load_error = fmt::format(fmt::runtime(kLoadErrorPrefix), result.error().message);
        notify();
        return;
    }
    // In slices of a frame each: the lists are taken over at once (moves),
    // the open tab's rows worked out first, the other tabs' on the next turns.
    auto held = std::make_shared<std::pair<FinanceLoadResult, EinvoicePrepared>>(std::move(*result),
                                                                                std::move(prepared));
    // The adopting step has to come first, since the two others filter the lists it installs. All
    // share `held`, because they run on later turns, after this function has returned.
    std::vector<SteppedApply::Step> steps;
    steps.push_back(single_step([this, held] { adopt_finance_lists(held->first, held->second); }));
    // Each step notifies on its own, so its tab shows the new rows without waiting for the step
    // after it.
    auto receivables = single_step([this] {
        refresh_ar_aging_rows();
        notify();
    });
    auto payables = single_step([this] {
        refresh_ap_aging_rows();
        notify();
    });
    // Payables go first only when that tab is open; for the other three tabs receivables lead.
    if (tab == FinanceTab::Payables) {
        steps.push_back(std::move(payables));
        steps.push_back(std::move(receivables));
    } else {
        steps.push_back(std::move(receivables));
        steps.push_back(std::move(payables));
    }
    stepped_apply_.start(std::move(steps));
}

// Shared by the full load and by the first part of the invoice tab, which differ only in `retire`,
// the way the replaced lists are given away to be freed. Lists are moved out of the arguments,
// while the report is copied.
template <class Retire>
void FinanceView::adopt_einvoice_lists(std::vector<SalesOrderBundle>& orders, std::vector<DeliveryNoteWithItems>& notes,
                                       std::set<std::int64_t>& return_adjust_ids, CompanySettings& settings,
                                       const ProfitReportData& report, EinvoicePrepared& prepared, Retire&& retire) {
    retire(std::pair(std::exchange(sales_orders, std::move(orders)), std::exchange(delivery_notes, std::move(notes))));
    // The orders were taken over just above, so an index built here already describes the new
    // ones. Normally the worker has prepared it.
    retire(std::exchange(einvoice_index,
                         prepared.index ? std::move(*prepared.index) : build_einvoice_order_index(sales_orders)));
    ++einvoice_data_version;
    // The prepared rows are stamped with the version just raised. If the filter and inputs are
    // still those of the snapshot, einvoice_rows_for_inputs() uses them as they are; if not, or if
    // none were prepared, it works them out on demand.
    if (prepared.rows) {
        prepared.rows->data_version = einvoice_data_version;
        retire(std::exchange(einvoice_rows_cache, std::move(*prepared.rows)));
    } else {
        retire(std::exchange(einvoice_rows_cache, EinvoiceRowsCache{}));
    }
    company_settings = std::move(settings);
    retire(std::exchange(return_adjust_dn_ids, std::move(return_adjust_ids)));
    profit_report = report;

    // A ticked note that was cancelled or sent back to dispatch meanwhile is no
    // longer selectable.
    std::set<std::int64_t> kept;
    // The set is rebuilt from the new notes, so a tick on a note that is no longer loaded goes as
    // well. With 4, 7 and 9 ticked, 7 now cancelled and 9 not in the list, only 4 stays.
    for (const auto& note : delivery_notes) {
        const std::string status = trim_text(note.note.status);
        if (einvoice_selection.contains(note.note.id) && !equals_ignore_ascii_case(status, "cancelled") &&
            !equals_ignore_ascii_case(status, "pending_dispatch"))
            kept.insert(note.note.id);
    }
    einvoice_selection = std::move(kept);
    // Clamped by the count of all notes, not by that of the rows the current filter keeps.
    clamp_pager(einvoice_page, delivery_notes.size());
}

// The first step of a full load's apply. Summaries, lookup maps and search rows all go in within
// this one step, so the filter steps after it never see new summaries beside old search rows.
void FinanceView::adopt_finance_lists(FinanceLoadResult& r, EinvoicePrepared& prepared) {
    // The lists replaced are freed on the pool once the apply ends: on a
    // large file freeing the old orders and notes alone would stall the UI.
    // A cash book reread asked for since the load began holds the newer filters.
    if (cash_load_->generation() == cash_generation_at_full_) {
        stepped_apply_.retire(std::exchange(cash_entries, std::move(r.cash_entries)));
        ++cash_entries_version;
        cash_totals_cache = prepared.cash_totals;
        mark_cash_entries_complete();
    } else {
        // The reread's entries, or the ones it is about to replace, stay in place, and this load's
        // copy is only given away to be freed.
        stepped_apply_.retire(std::move(r.cash_entries));
    }
    stepped_apply_.retire(std::tuple(std::exchange(customer_summaries, std::move(r.customer_summaries)),
                                     std::exchange(supplier_summaries, std::move(r.supplier_summaries)),
                                     std::exchange(purchase_orders, std::move(r.purchase_orders)),
                                     std::exchange(rma_tickets, std::move(r.rma_tickets)),
                                     std::exchange(customers_by_id, std::move(r.customers_by_id)),
                                     std::exchange(suppliers_by_id, std::move(r.suppliers_by_id)),
                                     std::exchange(goods_receipts_by_po, std::move(r.goods_receipts_by_po))));
    adopt_einvoice_lists(r.sales_orders, r.delivery_notes, r.return_adjust_dn_ids, r.company_settings,
                         r.profit_report, prepared, [this](auto&& old) { stepped_apply_.retire(std::move(old)); });

    // Has to follow the swaps above: the stored pages are checked against the new counts, which
    // may be smaller.
    clamp_pager(cash_page, cash_entries.size());
    clamp_pager(ar_page, customer_summaries.size());
    clamp_pager(ap_page, supplier_summaries.size());
    // Folded by the load when it could; a result built elsewhere is folded here.
    stepped_apply_.retire(std::exchange(ar_search_rows, r.ar_search_rows.size() == customer_summaries.size()
                                                             ? std::move(r.ar_search_rows)
                                                             : prepare_ar_search_rows(customer_summaries,
                                                                                      customers_by_id)));
    // There is one search row for each summary, so equal sizes show that the load has folded them.
    // With 300 suppliers and no folded rows they are prepared here instead. The comparison needs
    // the new summaries, which were installed above.
    stepped_apply_.retire(std::exchange(ap_search_rows, r.ap_search_rows.size() == supplier_summaries.size()
                                                             ? std::move(r.ap_search_rows)
                                                             : prepare_ap_search_rows(supplier_summaries)));
    load_error.reset();
    notify();
}

// Shows one tab's lists early. `loading` stays set, because the full load is still on its way and
// will replace these lists with its own.
void FinanceView::apply_finance_first_part(std::uint64_t generation, Result<FinanceFirstPart> part,
                                           EinvoicePrepared prepared) {
    // The full load landed first, or a newer one began: nothing to show
    // early. A failed part waits for the full load, which reports it.
    if (!load_generation.is_current(generation) || !loading || !part) {
        release_off_ui_thread(std::pair(std::move(part), std::move(prepared)));
        return;
    }
    FinanceFirstPart& p = *part;
    const auto release = [](auto&& old) { release_off_ui_thread(std::move(old)); };
    switch (p.part) {
        case FinancePart::EinvoiceProfit:
            adopt_einvoice_lists(p.sales_orders, p.delivery_notes, p.return_adjust_dn_ids, p.company_settings,
                                 p.profit_report, prepared, release);
            // What the lists left (moved-from shells) goes with the part.
            release(std::move(prepared));
            break;
        case FinancePart::CashBook:
            if (cash_load_->generation() != cash_generation_at_full_) break;  // a newer reread holds them
            release_off_ui_thread(std::exchange(cash_entries, std::move(p.cash_entries)));
            ++cash_entries_version;
            cash_totals_cache = p.cash_totals;
            mark_cash_entries_complete();
            clamp_pager(cash_page, cash_entries.size());
            break;
        // Summaries, customers and search rows are swapped together, as the filter matches them
        // with each other. The visible rows are then worked out at once, since this tab is what
        // the early read was for.
        case FinancePart::Receivables:
            release_off_ui_thread(std::tuple(std::exchange(customer_summaries, std::move(p.customer_summaries)),
                                             std::exchange(customers_by_id, std::move(p.customers_by_id)),
                                             std::exchange(ar_search_rows, std::move(p.ar_search_rows))));
            clamp_pager(ar_page, customer_summaries.size());
            refresh_ar_aging_rows();
            break;
        case FinancePart::Payables:
            release_off_ui_thread(std::tuple(std::exchange(supplier_summaries, std::move(p.supplier_summaries)),
                                             std::exchange(suppliers_by_id, std::move(p.suppliers_by_id)),
                                             std::exchange(ap_search_rows, std::move(p.ap_search_rows))));
            clamp_pager(ap_page, supplier_summaries.size());
            refresh_ap_aging_rows();
            break;
    }
    notify();
}

// Keeps the last rows under a key of data version, filter, both dates and search text. Redraws
// with an unchanged key reuse them, while one more letter in the search box builds them anew. The
// reference returned is to the cache itself, so it shows other rows after the next rebuild or
// load.
const EinvoiceRowsCache& FinanceView::einvoice_rows_for_inputs() {
    const std::string from =
        normalize_date_filter_text(report_from_input ? report_from_input->text().toStdString() : "");
    const std::string to = normalize_date_filter_text(report_to_input ? report_to_input->text().toStdString() : "");
    const std::string search = trim_text(einvoice_search_input ? einvoice_search_input->text().toStdString() : "");
    if (!einvoice_rows_cache.matches(einvoice_data_version, einvoice_filter, from, to, search)) {
        EinvoiceRowsCache fresh;
        fresh.data_version = einvoice_data_version;
        fresh.filter = einvoice_filter;
        fresh.from = from;
        fresh.to = to;
        fresh.search = search;
        fresh.rows = einvoice_profit_rows(delivery_notes, einvoice_filter, from, to, search, einvoice_index);
        fresh.totals = einvoice_profit_totals(fresh.rows);
        release_off_ui_thread(std::exchange(einvoice_rows_cache, std::move(fresh)));
    }
    return einvoice_rows_cache;
}

// To be called wherever a whole cash list is taken over. It drops the glance, whose few rows the
// full list now covers, and keeps later tab reads from asking for another.
void FinanceView::mark_cash_entries_complete() {
    cash_entries_complete = true;
    release_off_ui_thread(std::exchange(cash_glance, std::nullopt));
}

void FinanceView::apply_cash_glance(std::uint64_t generation, std::uint64_t cash_generation,
                                    Result<std::optional<b2b::PaymentRecordsGlance>> result) {
    // Only until the whole list comes, and only for the filters it was read
    // with; a failed glance says nothing (the whole read reports).
    if (!load_generation.is_current(generation) || cash_entries_complete ||
        cash_generation != cash_load_->generation() || !result || !result->has_value()) {
        release_off_ui_thread(std::move(result));
        return;
    }
    cash_glance = std::move(**result);
    // The entries themselves have not changed, but the rows to show have, so the version has to
    // rise for them to be noticed.
    ++cash_entries_version;
    notify();
}

// Sums the entries on the first call after the cache was emptied. A load usually brings the totals
// along, so this is the path after a reread by filter.
const CashBookTotals& FinanceView::cash_book_totals() {
    if (!cash_totals_cache) cash_totals_cache = compute_cash_book_totals(cash_entries);
    return *cash_totals_cache;
}

// Only the glance goes at once. The entries already held stay until the reread answers, which
// avoids an empty list after each letter typed.
void FinanceView::reload_cash_book() {
    if (!permissions().can_view) return;
    if (cash_glance) {
        // Its rows are those of the filters before.
        release_off_ui_thread(std::exchange(cash_glance, std::nullopt));
        ++cash_entries_version;
    }
    cash_load_->request();
}

void FinanceView::reload_profit_report() {
    if (!permissions().can_view) return;
    report_load_->request();
}

// Filters the summaries in memory and copies out just the rows of the current page. With 45 rows
// kept at 20 a page, index 2 gives rows 40 to 44. Run it after any change to the summaries,
// filter, search text or page, as the page's rows are not derived again by themselves.
void FinanceView::refresh_ar_aging_rows() {
    const auto kept = filter_ar_summaries(customer_summaries, ar_search_rows, ar_filter, text_of(ar_search_input));
    ar_filtered_count = kept.size();
    ++ar_rows_version;
    // The clamp stands before the range is taken, so a page beyond the new end falls back to the
    // last one and does not come out empty.
    clamp_pager(ar_page, kept.size());
    const auto [first, end] = page_row_range(ar_page.page_index, std::max<std::size_t>(ar_page.page_size, 1), kept.size());
    ar_page_rows.clear();
    for (std::size_t i = first; i < end; ++i) {
        ArAgingRow row;
        // A copy: `kept` only refers into customer_summaries, which the next load replaces. A
        // customer missing from the map still gets a row, just without its record.
        row.summary = kept[i].get();
        if (auto it = customers_by_id.find(row.summary.customer_id); it != customers_by_id.end())
            row.customer = it->second;
        ar_page_rows.push_back(std::move(row));
    }
}

// The suppliers' counterpart of refresh_ar_aging_rows(). The summary alone makes the row, so no
// supplier record is looked up.
void FinanceView::refresh_ap_aging_rows() {
    const auto kept = filter_ap_summaries(supplier_summaries, ap_search_rows, ap_filter, text_of(ap_search_input));
    ap_filtered_count = kept.size();
    ++ap_rows_version;
    clamp_pager(ap_page, kept.size());
    const auto [first, end] = page_row_range(ap_page.page_index, std::max<std::size_t>(ap_page.page_size, 1), kept.size());
    ap_page_rows.clear();
    for (std::size_t i = first; i < end; ++i) ap_page_rows.push_back(kept[i].get());
}

// Translates one partner id and one flag by the tab they are meant for. Receivables with partner
// 12 and the flag set open customer 12 among the overdue, while the same flag on the invoice tab
// means awaiting an invoice. A partner id is ignored on the cash book and invoice tabs.
void FinanceView::open_finance_tab_for_partner(std::uint8_t tab_code, const std::string& search,
                                               std::optional<std::int64_t> partner_id, bool flag) {
    const auto t = static_cast<FinanceTab>(std::min<std::uint8_t>(tab_code, 3));
    open_finance_tab_for_partner(t, search, t == FinanceTab::Receivables && partner_id.has_value(),
                                 partner_id.value_or(0), t == FinanceTab::Payables && partner_id.has_value(),
                                 partner_id.value_or(0), flag && t != FinanceTab::EinvoiceProfit,
                                 flag && t == FinanceTab::EinvoiceProfit);
}

void FinanceView::open_finance_tab_for_partner(FinanceTab new_tab, const std::string& raw_text, bool open_customer,
                                               std::int64_t customer_id, bool open_supplier, std::int64_t supplier_id,
                                               bool overdue_only, bool einvoice_pending_only) {
    tab = new_tab;
    // The number identifies this call. A later call or a change of tab raises it, and a lookup
    // still running then opens no dialog.
    const std::uint64_t request = ++partner_request_;
    const std::string text = trim_text(raw_text);
    auto set_text = [](QLineEdit* input, const std::string& value) {
        const QSignalBlocker block(input);  // the reload below reads it; no load per keystroke
        input->setText(QString::fromStdString(value));
    };
    // These point into the view's own lists and hold only until the reload further down, so they
    // are copied before it.
    const CustomerCreditSummary* customer_summary = nullptr;
    const SupplierApSummary* supplier_summary = nullptr;
    switch (new_tab) {
        case FinanceTab::Receivables: {
            // A search or a partner widens the filter to all, so that a customer without debt is
            // found too. Overdue wins over both, and with none of the three the user's filter
            // stays as it is.
            if (overdue_only || open_customer || !text.empty())
                ar_filter = overdue_only ? ArAgingFilter::Overdue : ArAgingFilter::All;
            std::string search = text;
            if (open_customer) {
                auto it = std::find_if(customer_summaries.begin(), customer_summaries.end(),
                                       [&](const auto& s) { return s.customer_id == customer_id; });
                if (it != customer_summaries.end()) customer_summary = &*it;
                // The caller's text comes first, then the customer's company name, then the plain
                // name, and last the name in the summary. If none is known the box stays empty,
                // and find_summary_then() can fill it later.
                if (search.empty()) {
                    if (auto c = customers_by_id.find(customer_id); c != customers_by_id.end())
                        search = trim_text(!is_blank(c->second.company_name) ? c->second.company_name : c->second.name);
                    if (search.empty() && customer_summary) search = trim_text(customer_summary->customer_name);
                }
            }
            set_text(ar_search_input, search);
            ar_page.page_index = 0;
            break;
        }
        case FinanceTab::Payables: {
            if (overdue_only || open_supplier || !text.empty())
                ap_filter = overdue_only ? ApAgingFilter::Overdue : ApAgingFilter::All;
            std::string search = text;
            if (open_supplier) {
                auto it = std::find_if(supplier_summaries.begin(), supplier_summaries.end(),
                                       [&](const auto& s) { return s.supplier_id == supplier_id; });
                if (it != supplier_summaries.end()) supplier_summary = &*it;
                if (search.empty()) {
                    if (auto s = suppliers_by_id.find(supplier_id); s != suppliers_by_id.end())
                        search = trim_text(!is_blank(s->second.company_name) ? s->second.company_name : s->second.name);
                    // For a supplier not in the map the summary is asked, again with the company
                    // name before the plain one.
                    if (search.empty() && supplier_summary)
                        search = trim_text(!is_blank(supplier_summary->company_name) ? supplier_summary->company_name
                                                                                     : supplier_summary->name);
                }
            }
            set_text(ap_search_input, search);
            ap_page.page_index = 0;
            break;
        }
        case FinanceTab::EinvoiceProfit:
            // Awaiting wins over a search text. A text alone lifts the filter, so a match cannot
            // be hidden by it, and with neither the filter stays.
            if (einvoice_pending_only)
                einvoice_filter = kEinvoiceAwaiting;
            else if (!text.empty())
                einvoice_filter = kEinvoiceAll;
            set_text(einvoice_search_input, text);
            einvoice_page.page_index = 0;
            break;
        case FinanceTab::CashBook:
            set_text(cash_search_input, text);
            // Direction and method are lifted so that they cannot hide the voucher looked for. The
            // dates in the inputs still apply.
            if (!text.empty()) {
                cash_direction_filter = CashBookDirectionFilter::All;
                cash_method_filter = PaymentMethodFilter::All;
            }
            cash_page.page_index = 0;
            break;
    }
    if (!permissions().can_view) {
        notify();
        return;
    }
    // Copies: the reload below replaces the lists the pointers look into.
    const std::optional<CustomerCreditSummary> found_customer =
        customer_summary ? std::optional(*customer_summary) : std::nullopt;
    const std::optional<SupplierApSummary> found_supplier =
        supplier_summary ? std::optional(*supplier_summary) : std::nullopt;
    // The reload starts before the dialog opens, so the tab behind it is already being refreshed
    // while the user reads.
    reload_finance_data();
    // A partner already in memory gets the dialog at once from the copy; otherwise it has to be
    // read first.
    if (open_customer) {
        if (found_customer) {
            if (hooks.open_customer_ar_dialog) hooks.open_customer_ar_dialog(*found_customer);
        } else {
            find_summary_then(true, customer_id, request);
        }
    } else if (open_supplier) {
        if (found_supplier) {
            if (hooks.open_supplier_ap_dialog) hooks.open_supplier_ap_dialog(*found_supplier);
        } else {
            find_summary_then(false, supplier_id, request);
        }
    }
}

// The summaries of every customer take about a second for a large file: read
// them off the UI thread and open the dialog from the result, unless the user
// moved on meanwhile.
void FinanceView::find_summary_then(bool customer, std::int64_t id, std::uint64_t request) {
    if (customer) {
        run_in_background(
            this, [shared = database, body = loaders.customer_summaries] { return body(shared); },
            [id, request](FinanceView& view, Result<std::vector<CustomerCreditSummary>> result) {
                // A newer request or a failed read ends here without a message, and so does an id
                // that no summary carries: the tab is open, only the dialog stays away.
                if (request != view.partner_request_ || !result) return;
                for (const auto& s : *result) {
                    if (s.customer_id != id) continue;
                    // Filled only if the box is still empty, so that nothing typed meanwhile is
                    // overwritten. With the input's signals blocked its own reaction does not run,
                    // so filtering and redraw are called by hand.
                    if (view.ar_search_input->text().trimmed().isEmpty()) {
                        const QSignalBlocker block(view.ar_search_input);
                        view.ar_search_input->setText(QString::fromStdString(trim_text(s.customer_name)));
                        view.refresh_ar_aging_rows();
                        view.notify();
                    }
                    if (view.hooks.open_customer_ar_dialog) view.hooks.open_customer_ar_dialog(s);
                    return;
                }
            });
    } else {
        // Unlike for a customer, the search box is left alone and only the dialog opens.
        run_in_background(
            this, [shared = database, body = loaders.supplier_summaries] { return body(shared); },
            [id, request](FinanceView& view, Result<std::vector<SupplierApSummary>> result) {
                if (request != view.partner_request_ || !result) return;
                for (const auto& s : *result) {
                    if (s.supplier_id != id) continue;
                    if (view.hooks.open_supplier_ap_dialog) view.hooks.open_supplier_ap_dialog(s);
                    return;
                }
            });
    }
}

// ---------------------------------------------------------------------------
// Triggers

bool FinanceView::cash_filters_active() const {
    return cash_book_filters_active(cash_direction_filter, cash_method_filter, text_of(cash_search_input),
                                    text_of(cash_from_input), text_of(cash_to_input));
}

// The reread asks for a redraw when it ends; the notify here shows the chosen filter at once,
// before the new rows are there.
void FinanceView::set_cash_direction_filter(CashBookDirectionFilter filter) {
    cash_direction_filter = filter;
    cash_page.page_index = 0;
    reload_cash_book();
    notify();
}

void FinanceView::set_cash_method_filter(PaymentMethodFilter filter) {
    cash_method_filter = filter;
    cash_page.page_index = 0;
    reload_cash_book();
    notify();
}

// Direction, method and texts are all reset before the one reread, so its query is the unfiltered
// one.
void FinanceView::clear_cash_book_filters() {
    cash_direction_filter = CashBookDirectionFilter::All;
    cash_method_filter = PaymentMethodFilter::All;
    for (QLineEdit* input : {cash_search_input, cash_from_input, cash_to_input}) {
        const QSignalBlocker block(input);  // one reload for the whole clearing
        input->clear();
    }
    cash_page.page_index = 0;
    reload_cash_book();
    notify();
}

// The whole list is in memory, so turning a page needs neither a read nor a filter run. The two
// aging lists keep copies of one page's rows and have to refresh them, as set_ar_page() and
// set_ap_page() do.
void FinanceView::set_cash_page(FinancePager pager) {
    cash_page = pager;
    notify();
}

// The page goes back to the first before the refresh, which uses the index to pick its rows.
void FinanceView::set_ar_filter(ArAgingFilter filter) {
    ar_filter = filter;
    ar_page.page_index = 0;
    refresh_ar_aging_rows();
    notify();
}

void FinanceView::set_ap_filter(ApAgingFilter filter) {
    ap_filter = filter;
    ap_page.page_index = 0;
    refresh_ap_aging_rows();
    notify();
}

void FinanceView::set_ar_page(FinancePager pager) {
    ar_page = pager;
    refresh_ar_aging_rows();
    notify();
}

void FinanceView::set_ap_page(FinancePager pager) {
    ap_page = pager;
    refresh_ap_aging_rows();
    notify();
}

// Checks only and voids nothing itself. The right to void is tested before the voucher's status,
// and each refusal is told to the user; the dialog opened at the end does the rest.
void FinanceView::void_payment_requested(const PaymentRecord& record) {
    if (!permissions().can_void_vouchers) {
        if (hooks.warn) hooks.warn(QStringLiteral("Tài khoản hiện tại không có quyền hủy phiếu thu/chi."));
        return;
    }
    if (is_voided_status(record.status)) {
        if (hooks.warn) hooks.warn(QStringLiteral("Chứng từ thanh toán này đã được hủy (Void) trước đó."));
        return;
    }
    if (hooks.open_void_payment_modal)
        hooks.open_void_payment_modal(record, finance_actor_label(), payment_record_voucher_code(record),
                                      std::string(payment_voucher_title(record.direction)));
}

// Returns without a message when the right is missing, unlike the void request, which warns. The
// new voucher and export requests below do the same.
void FinanceView::export_voucher_requested(const PaymentRecord& record, bool pdf) {
    if (!permissions().can_export) return;
    if (hooks.export_payment_voucher_document) hooks.export_payment_voucher_document(record, pdf);
}

void FinanceView::new_voucher_requested(const std::string& direction, std::optional<std::int64_t> partner_id) {
    if (!permissions().can_record) return;
    if (hooks.open_multi_alloc_voucher_modal) hooks.open_multi_alloc_voucher_modal(direction, partner_id);
}

// Takes every entry held, not just the page shown. Entries and settings are copied into the
// request, so a reload during the export cannot change what is written.
void FinanceView::export_cash_book_requested() {
    if (!permissions().can_export) return;
    CashBookExport request;
    request.settings = company_settings;
    request.entries = cash_entries;
    request.from_date = normalize_date_filter_text(text_of(cash_from_input));
    request.to_date = normalize_date_filter_text(text_of(cash_to_input));
    request.proposed_name = "SoQuy_ThuChi_" + compact_today() + ".xlsx";
    if (hooks.start_cash_book_export) hooks.start_cash_book_export(request);
}

// Filters both lists afresh because ar_page_rows and ap_page_rows hold one page each: with 45
// customers kept and 20 shown, all 45 go out. Both tabs' filters and searches count, whichever of
// them is open.
void FinanceView::export_aging_requested() {
    if (!permissions().can_export) return;
    AgingExport request;
    request.settings = company_settings;
    for (const auto& s : filter_ar_summaries(customer_summaries, ar_search_rows, ar_filter, text_of(ar_search_input)))
        request.ar_rows.push_back(s.get());
    for (const auto& s : filter_ap_summaries(supplier_summaries, ap_search_rows, ap_filter, text_of(ap_search_input)))
        request.ap_rows.push_back(s.get());
    request.proposed_name = "BaoCao_CongNo_AR_AP_" + compact_today() + ".xlsx";
    if (hooks.start_ar_ap_aging_export) hooks.start_ar_ap_aging_export(request);
}

// The first text that is not blank wins: the name and email set on the view, then those of the
// signed-in session, then the user id, and last the label of the role. A name of spaces is trimmed
// to nothing and falls through to the email.
std::string FinanceView::finance_actor_label() const {
    for (const std::string& candidate : {actor_name, actor_email}) {
        std::string t = trim_text(candidate);
        if (!t.empty()) return t;
    }
    if (hooks.signed_in_names) {
        auto [full_name, email] = hooks.signed_in_names();
        for (const std::string& candidate : {full_name, email}) {
            std::string t = trim_text(candidate);
            if (!t.empty()) return t;
        }
    }
    std::string id = trim_text(actor_id);
    if (!id.empty()) return id;
    return std::string(user_role_label(role));
}

}  // namespace zarem::ui::finance
