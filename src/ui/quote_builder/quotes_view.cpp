/*
 * Runs the quotations screen: four stacked tabs whose state sits in the view, its builder and its
 * list objects. Functions here change that state and then ask for a redraw, and render_quotes_view
 * brings inputs, line rows, totals and the visible tab into step with it in one queued frame. Text
 * typed in the header stays in the input widgets until read_builder_inputs_into_quote copies it
 * into the quotation, so code that judges what the user typed has to look at the box as well. Work
 * that finishes late compares the view_epoch it began under with the current one, and a reset
 * raises that number.
 */
#include "ui/quote_builder/quotes_view.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QString>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/quote_builder/builder_ui/builder_page.h"
#include "ui/quote_builder/list/list_tabs.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/voucher_form/form_utils.h"
#include "ui/voucher_form/tones.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {
namespace {

// The length is passed along, so the view need not end in a zero byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// A null input reads as empty text, so a caller cannot tell a missing box from an empty one.
std::string text_of(const QLineEdit* input) { return input ? input->text().toStdString() : std::string(); }
std::string text_of(const QPlainTextEdit* input) {
    return input ? input->toPlainText().toStdString() : std::string();
}

// Equal text is not written again, because setText moves the cursor to the end and clears the
// selection and the undo history.
void set_input_text(QLineEdit* input, std::string_view text) {
    if (!input) return;
    const QString q = qs(text);
    if (input->text() != q) input->setText(q);
}
// The same comparison as for a line edit; setPlainText would also throw away the undo history and
// the cursor position.
void set_input_text(QPlainTextEdit* input, std::string_view text) {
    if (!input) return;
    const QString q = qs(text);
    if (input->toPlainText() != q) input->setPlainText(q);
}

// Only the key is compared below. A kept column is copied from the quotation itself, so its own
// title and flags survive.
const ColumnDef kLeadTimeColumn{"lead_time", "Tiến độ", true};

bool has_lead_time_column(const std::vector<ColumnDef>& columns) {
    return std::any_of(columns.begin(), columns.end(),
                       [](const ColumnDef& c) { return c.key == kLeadTimeColumn.key; });
}

// The default columns, keeping a lead-time column the quotation already had.
std::vector<ColumnDef> default_columns_keeping_lead_time(const std::vector<ColumnDef>& defaults,
                                                         const std::vector<ColumnDef>& current) {
    std::vector<ColumnDef> columns = defaults;
    // With defaults {a, b} and current {a, lead_time} the result is {a, b, lead_time}: the kept
    // column goes last wherever it stood before. Defaults that already hold the key get no second
    // one.
    if (has_lead_time_column(current) && !has_lead_time_column(columns)) {
        auto it = std::find_if(current.begin(), current.end(),
                               [](const ColumnDef& c) { return c.key == kLeadTimeColumn.key; });
        columns.push_back(*it);
    }
    return columns;
}

// The blank quotation of the current settings and user, before its defaults
// load gives it its real code.
Quote new_blank_quote(const QuotesView& view) {
    Quote q;
    // Id 0 stands for a quotation not yet stored; the defaults load, the user change and the
    // rights check all branch on it.
    q.id = 0;
    // A provisional code: prefix "Q-" gives "Q-001". The defaults load remembers it and later
    // compares against it to see whether the user has typed another.
    q.quote_code = view.builder().settings().quote_prefix + "001";
    q.customer_name = "Chưa chọn khách hàng";
    q.customer_id.reset();
    q.issue_date = today_date_text();
    // Counted from the issue date, so a quotation issued on the 1st runs until the 16th.
    q.valid_until = add_days_to_date_text(q.issue_date, 15);
    q.column_config = view.builder().settings().default_custom_columns;
    q.terms = view.builder().settings().default_terms;
    q.created_by_id = view.user_id;
    q.created_by_name = view.user_name;
    q.sender_name = view.user_name;
    q.sender_email = view.user_email;
    q.sender_phone = view.user_phone;
    q.version = 1;
    q.vat_percent = 10;
    q.discount_is_amount = false;
    q.discount_value = 0;
    q.inventory_deducted = false;
    q.image_mode = QuoteImageMode::None;
    q.status = QuoteStatus::Draft;
    return q;
}

void drop_line_rows(QuotesView& view) {
    for (auto& [index, row] : view.builder().take_line_rows()) {
        for (QLineEdit* input : {row.qty_input.data(), row.price_input.data()}) {
            // A cell can be null here and is skipped; its partner in the row is still handled.
            if (!input) continue;
            // Inert at once; the widget itself goes at the next turn of the
            // event loop, in case a handler of its own is still on the stack.
            // Only the view's own subscriptions are cut: a bare disconnect()
            // also cuts the style sheet's watch on the widget's destruction,
            // and the next style sheet change then touches the deleted input.
            QObject::disconnect(input, nullptr, &view, nullptr);
            // Rebuilt rows reuse names such as line-qty-input-0 while this widget still waits for
            // deletion, so the name is given up now and a lookup by name finds only the new cell.
            input->setObjectName(QString());
            input->hide();
            input->deleteLater();
        }
    }
}

// Installs a blank quotation: the builder's part of a reset, without loads.
void install_new_quote(QuotesView& view) {
    view.builder().forget_quote_side_data();
    view.builder().set_saved_status(std::nullopt);
    // The blank copies its prefix, columns, terms and sender from the settings and user held at
    // this moment, so a caller that replaces those has to do it first.
    view.builder().set_quote(new_blank_quote(view));
    view.builder().set_customer(std::nullopt);
    // A credit load still running for the previous customer must not land
    // on the blank quotation.
    view.builder().drop_credit_loads();
    view.builder().clear_lines();
    view.builder().reset_line_pager();
    drop_line_rows(view);
    view.builder().clear_marks();
    // Both callers write the header inputs straight after this function, so no later frame has to
    // do it.
    view.builder().set_sync_header_inputs(false);
    view.builder().set_lines_changed(false);
}

void write_sender_inputs(QuotesView& view) {
    // The guard has to live until the last write. Without it each textChanged would reach
    // mark_builder_dirty and a mere refresh would count as an unsaved change.
    QuoteBuilder::ProgramWrite guard(view.builder());
    set_input_text(view.builder().sender_name_input(), view.builder().quote().sender_name);
    set_input_text(view.builder().sender_phone_input(), view.builder().quote().sender_phone);
    set_input_text(view.builder().sender_email_input(), view.builder().quote().sender_email);
}

void write_header_inputs(QuotesView& view) {
    QuoteBuilder::ProgramWrite guard(view.builder());
    // The sender inputs are among those written below, so a pending sender sync is settled here
    // too.
    view.builder().set_sync_sender_inputs(false);
    const Quote& q = view.builder().quote();
    set_input_text(view.builder().code_input(), q.quote_code);
    // Dates are shown day first but kept in the quotation in their stored form; date_input_value
    // makes the way back.
    set_input_text(view.builder().issue_date_input(), format_date_dmy(q.issue_date));
    set_input_text(view.builder().valid_until_input(), format_date_dmy(q.valid_until));
    set_input_text(view.builder().response_deadline_input(), format_date_dmy(q.response_deadline));
    set_input_text(view.builder().discount_input(), std::to_string(q.discount_value));
    // The stored discount becomes the value that frames fall back on while the box holds text that
    // does not read.
    view.builder().set_committed_discount(q.discount_value);
    set_input_text(view.builder().sender_name_input(), q.sender_name);
    set_input_text(view.builder().sender_phone_input(), q.sender_phone);
    set_input_text(view.builder().sender_email_input(), q.sender_email);
    set_input_text(view.builder().notes_input(), q.notes);
    set_input_text(view.builder().terms_input(), q.terms);
}

// A typed date is stored as YYYY-MM-DD when it reads as a date, else as typed.
std::string date_input_value(const QLineEdit* input) {
    std::string typed = text_of(input);
    // The parser gets the text untrimmed; trimming applies only to the fallback, so " soon " is
    // kept as "soon".
    if (auto iso = parse_user_date_input(typed)) return *iso;
    return trim_text(typed);
}

// Remembers what the blank quotation was built from, loads the defaults in the background and
// merges them on arrival. A stored quotation opened meanwhile receives only the settings; an
// untouched blank takes code, columns and terms; an edited blank takes only the parts that still
// match what was remembered.
void start_new_quote_defaults_load(QuotesView& view) {
    const std::uint64_t epoch = view.view_epoch;
    const std::string sent_code = view.builder().quote().quote_code;
    const std::string sent_terms = view.builder().settings().default_terms;
    std::vector<std::string> sent_column_keys;
    for (const auto& c : view.builder().settings().default_custom_columns) sent_column_keys.push_back(c.key);
    // The loader and the database handle are copied into the job, so the background part does not
    // reach into the view.
    auto loader = view.loaders.new_quote_defaults;
    auto shared = view.database;
    run_in_background(
        &view, [loader, shared]() { return loader(shared); },
        [epoch, sent_code, sent_terms, sent_column_keys](QuotesView& v, NewQuoteDefaults defaults) {
            // A reset since the start makes the whole result stale, so this test comes before the
            // settings are taken over.
            if (v.view_epoch != epoch) return;
            // Settings belong to the company rather than to one quotation, so they are taken
            // before the id is checked. Only that member is moved from; defaults.code stays usable
            // below.
            v.builder().set_settings(std::move(defaults.settings));
            if (v.builder().quote().id != 0) {
                v.request_redraw();
                return;
            }
            bool write_code = false;
            bool write_terms = false;
            // Read after set_settings, so these are the columns that just arrived, while
            // sent_column_keys still holds the earlier ones.
            const std::vector<ColumnDef>& new_columns = v.builder().settings().default_custom_columns;
            // No unsaved change means nothing of the user's can be lost, so all three parts are
            // replaced without comparing.
            if (!v.builder().dirty()) {
                v.builder().set_quote_code(defaults.code);
                v.builder().set_columns(
                    default_columns_keeping_lead_time(new_columns, v.builder().quote().column_config));
                v.builder().set_terms(v.builder().settings().default_terms);
                write_code = write_terms = true;
            } else {
                // The code the user sees is the input's: a code typed there
                // is the user's even before it is read back into the quote.
                const bool code_untouched = v.builder().quote().quote_code == sent_code &&
                                            trim_text(text_of(v.builder().code_input())) == sent_code;
                // A changed code keeps terms and columns as well. If "Q-001" was sent and "Q-045"
                // arrives, an untouched box moves on to "Q-045", while a box holding "Q-9" ends
                // here; the redraw is still needed for the new settings.
                if (!code_untouched) {
                    v.request_redraw();
                    return;
                }
                v.builder().set_quote_code(defaults.code);
                write_code = true;
                // Both copies must match, since terms typed in the box reach the quotation only
                // when the inputs are read back.
                if (v.builder().quote().terms == sent_terms &&
                    text_of(v.builder().terms_input()) == sent_terms) {
                    v.builder().set_terms(v.builder().settings().default_terms);
                    write_terms = true;
                }
                // One column from elsewhere keeps the whole set. With {a, b} sent, {b, lead_time}
                // is replaced but {a, c} stays. An empty set passes the test too.
                const bool only_default_columns =
                    std::all_of(v.builder().quote().column_config.begin(),
                                v.builder().quote().column_config.end(), [&](const ColumnDef& c) {
                                    return c.key == kLeadTimeColumn.key ||
                                           std::find(sent_column_keys.begin(), sent_column_keys.end(),
                                                     c.key) != sent_column_keys.end();
                                });
                if (only_default_columns)
                    v.builder().set_columns(
                        default_columns_keeping_lead_time(new_columns, v.builder().quote().column_config));
            }
            {
                // The new values go into the boxes under the guard, so an unedited quotation stays
                // unedited; the block ends the guard before the redraw is asked for.
                QuoteBuilder::ProgramWrite guard(v.builder());
                if (write_code) set_input_text(v.builder().code_input(), v.builder().quote().quote_code);
                if (write_terms) set_input_text(v.builder().terms_input(), v.builder().quote().terms);
            }
            v.request_redraw();
        });
}

// The fallback of refilter_quote_list for a view without a filter hook; the next function does the
// same for orders.
void show_all_rows_filter_quotes(QuotesView& view) {
    view.quote_list().show_all_rows();
}

void show_all_rows_filter_orders(QuotesView& view) {
    view.sales_orders().show_all_rows();
}

// The discount box in the danger colours with the refusal as its tooltip,
// or back to plain; the style is touched only when the state flips.
void mark_discount_input(QLineEdit* input, const std::optional<std::string>& refusal) {
    if (!input) return;
    const bool invalid = refusal.has_value();
    // Runs on each frame of the builder tab, so an unchanged state returns before the costly style
    // sheet update. A refusal with a different message still passes, to renew the tooltip. A
    // property never set reads as false, so a good first value changes nothing.
    if (input->property("invalid").toBool() == invalid &&
        (!invalid || input->toolTip() == QString::fromStdString(*refusal)))
        return;
    input->setProperty("invalid", invalid);
    if (invalid) {
        const ToneColors c = theme_tone_colors(BadgeTone::Danger);
        input->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; color: %3; }")
                                 .arg(c.background.css(), c.border.css(), c.text.css()));
        input->setToolTip(QString::fromStdString(*refusal));
    } else {
        input->setStyleSheet(QString());
        input->setToolTip(QString());
    }
}

}  // namespace

// Parses the box as an amount or a percentage, depending on the quotation's current mode. Failure
// is returned rather than replaced by a number, because callers fall back differently: a frame
// takes the committed discount, reading the inputs back keeps the quotation's present one.
Result<std::int64_t> read_builder_discount(const QuotesView& view) {
    return read_discount_field(text_of(view.builder().discount_input()), view.builder().quote().discount_is_amount,
                               kBuilderDiscountLabel);
}

// ---------------------------------------------------------------------------
// The view

QuotesView::QuotesView(db::SharedDatabase shared, QWidget* parent)
    : QWidget(parent), database(std::move(shared)) {
    setObjectName(QStringLiteral("quotes-view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tab_stack = new QStackedWidget(this);
    tab_stack->setObjectName(QStringLiteral("quotes-tabs"));
    // The order is a contract: render_quotes_view uses the tab number as the stack index, so pages
    // must follow the numbering of the tab constants.
    for (const char* name :
         {"quotes-tab-list", "quotes-tab-builder", "quotes-tab-orders", "quotes-tab-sourcing"}) {
        auto* page = new QWidget(tab_stack);
        page->setObjectName(QString::fromLatin1(name));
        tab_stack->addWidget(page);
    }
    layout->addWidget(tab_stack);

    // Search boxes, header inputs and line cells are created under this hidden parent, which gives
    // them an owner and keeps them out of sight until they are placed on a page. It has to exist
    // before the tabs and the builder below.
    input_holder = new QWidget(this);
    input_holder->setObjectName(QStringLiteral("quotes-unplaced-inputs"));
    input_holder->hide();

    quote_list_ = std::make_unique<QuoteListTab>(make_named_line_input(
        input_holder, "quote-search-input", "Tìm mã BG, khách hàng, người báo giá, SĐT, email..."));
    sales_orders_ = std::make_unique<SalesOrdersTab>(make_named_line_input(
        input_holder, "so-search-input", "Tìm mã SO, mã BG, khách hàng, số PO khách..."));
    sourcing_requests_ = std::make_unique<SourcingRequestsTab>(
        make_named_line_input(input_holder, "sourcing-search-input",
                              "Tìm mã báo giá, SKU, tên hàng, tiến độ, ghi chú Mua hàng..."));
    builder_ = std::make_unique<QuoteBuilder>(input_holder);

    // Typing into a header input marks the quotation changed; the program's
    // own writes run under a `QuoteBuilder::ProgramWrite` and do not.
    auto mark = [this] { mark_builder_dirty(*this); };
    const QuoteBuilder& b = *builder_;
    for (QLineEdit* input :
         {b.code_input(), b.issue_date_input(), b.valid_until_input(), b.response_deadline_input(),
          b.discount_input(), b.sender_name_input(), b.sender_phone_input(), b.sender_email_input()})
        connect(input, &QLineEdit::textChanged, this, mark);
    for (QPlainTextEdit* input : {b.notes_input(), b.terms_input()})
        connect(input, &QPlainTextEdit::textChanged, this, mark);
    // A connection apart from the one for the change mark, so the date check is also called for
    // the program's own writes, where mark_builder_dirty returns early.
    for (QLineEdit* input : {b.issue_date_input(), b.valid_until_input(), b.response_deadline_input()})
        connect(input, &QLineEdit::textChanged, this, [input] { recheck_header_date_mark(input); });
    // Leaving the discount box with a value that reads takes it for good.
    connect(b.discount_input(), &QLineEdit::editingFinished, this, [this] {
        if (const Result<std::int64_t> d = read_builder_discount(*this)) builder_->set_committed_discount(*d);
    });

    quote_list_->set_role(role);
    sales_orders_->set_role(role);
    // Called instead of reset_builder_to_new_quote, so the defaults load is not started from here.
    // The inputs must already exist for the write that follows.
    install_new_quote(*this);
    write_header_inputs(*this);
    // The builder tab's widgets, refreshed after every frame, and the three lists.
    install_builder_page(*this);
    install_list_panels(*this);
}

// The members, builder_ among them, are destroyed right after this body, but the child inputs only
// later in the QWidget destructor.
QuotesView::~QuotesView() {
    // A line cell losing the focus while the view's parts go regroups its
    // text, and that edit would reach a builder already gone.
    for (QLineEdit* input : findChildren<QLineEdit*>()) input->disconnect(this);
}

void QuotesView::request_redraw() {
    // Many requests in one turn of the event loop share one frame: ten calls from a single handler
    // render once.
    if (redraw_pending_) return;
    redraw_pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before rendering, so a request made during the frame queues another one
            // instead of being swallowed by the flag.
            redraw_pending_ = false;
            render_quotes_view(*this);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Frames

std::pair<std::size_t, std::size_t> line_page_window(const QuotesView& view) {
    const Pager& pager = view.builder().line_pager();
    return page_row_range(pager.page, pager.page_size, view.builder().lines().size());
}

// The order within a frame matters: inputs are synced first because the discount is read from its
// box, line rows are brought up to date next, and totals are computed before the hook draws the
// tab.
void render_quotes_view(QuotesView& view) {
    // The header write covers the sender boxes, hence the else: the narrower sync is needed only
    // when the rest of the header should be left alone.
    if (view.builder().sync_header_inputs()) {
        view.builder().set_sync_header_inputs(false);
        write_header_inputs(view);
    } else if (view.builder().sync_sender_inputs()) {
        view.builder().set_sync_sender_inputs(false);
        write_sender_inputs(view);
    }

    // Rows are rebuilt when lines changed, when the page shows other indexes, or when the row
    // count does not fit the window. Otherwise the cells survive the frame, and with them focus
    // and cursor.
    const auto window = line_page_window(view);
    if (view.builder().lines_changed() || window != view.builder().line_rows_window() ||
        view.builder().line_rows().size() != window.second - window.first)
        rebuild_line_inputs_for_page(view);

    // A number above the last tab shows the quotation list, so the stack index stays within the
    // four pages. The hook receives this checked number, not view.tab.
    const std::uint8_t shown = view.tab <= kSourcingTab ? view.tab : kQuoteListTab;
    if (view.tab == kBuilderTab) {
        // A discount that does not read leaves the quotation with the one last
        // taken for good, and the box says so: the totals and the banners
        // judge what is kept, never the "5" typed before "5tr" nor the "12"
        // of "12,5", and never 0 over a kept 10 %.
        const Result<std::int64_t> discount = read_builder_discount(view);
        view.builder().set_discount_value(discount ? *discount : view.builder().committed_discount());
        mark_discount_input(view.builder().discount_input(), discount ? std::nullopt
                                                                      : std::optional(discount.error().message));
        // Computed after the discount is settled, since it is one of the arguments. Other tabs
        // skip this step and leave the last totals standing.
        view.builder().set_totals(compute_quote_totals(
            lines_feeding_totals(view.builder().lines(), view.builder().marks()),
            view.builder().quote().discount_is_amount, view.builder().quote().discount_value));
    }
    if (view.tab_stack && view.tab_stack->currentIndex() != shown) view.tab_stack->setCurrentIndex(shown);
    if (view.hooks.render_tab) view.hooks.render_tab(view, shown);
    // Raised before the signal, so a slot reading the counter already sees this frame included.
    ++view.frames_rendered;
    Q_EMIT view.frame_rendered();
}

std::string builder_header_subtitle(const Quote& quote, std::string_view code_input_text, bool dirty) {
    if (quote.id <= 0) return dirty ? "Báo giá mới • Có thay đổi chưa lưu" : "Tạo báo giá mới";
    // The code in the box wins over the stored one, so the subtitle follows typing before a save.
    // An emptied box falls back to the stored reference.
    std::string typed = trim_text(code_input_text);
    std::string reference = typed.empty() ? quote_document_reference(quote)
                                          : quote_document_reference(typed, quote.version);
    return dirty ? fmt::format("Đang chỉnh sửa {} • Có thay đổi chưa lưu", reference)
                 : fmt::format("Đang chỉnh sửa {}", reference);
}

// ---------------------------------------------------------------------------
// Tabs

void set_quotes_view_tab(QuotesView& view, std::uint8_t tab) {
    // Starts the loads the tab needs but emits no tab_changed, so a slot on that signal may call
    // this without looping.
    view.tab = tab;
    switch (tab) {
        case kBuilderTab:
            reload_builder_catalog(view);
            refresh_open_quote(view);
            break;
        case kSalesOrderTab:
            reload_sales_order_list(view);
            break;
        case kSourcingTab:
            reload_sourcing_request_list(view);
            break;
        default:
            // Reached for the list tab and equally for a number no case knows, which matches the
            // list page a frame shows for numbers above the last tab.
            reload_quotes_view_data(view);
            break;
    }
    view.request_redraw();
}

void switch_quotes_view_tab(QuotesView& view, std::uint8_t tab) {
    // The counterpart for changes made inside the view: it announces the new tab and starts no
    // load of its own.
    view.tab = tab;
    Q_EMIT view.tab_changed(tab);
    view.request_redraw();
}

void refilter_quote_list(QuotesView& view) {
    if (view.hooks.apply_quote_list_filter)
        view.hooks.apply_quote_list_filter(view);
    else
        show_all_rows_filter_quotes(view);
    view.request_redraw();
}

void refilter_sales_orders(QuotesView& view) {
    if (view.hooks.apply_so_list_filter)
        view.hooks.apply_so_list_filter(view);
    else
        show_all_rows_filter_orders(view);
    view.request_redraw();
}

void refilter_sourcing_list(QuotesView& view) {
    // Unlike the other two lists there is no fallback: without a hook the rows stay as they are.
    if (view.hooks.apply_sourcing_list_filter) view.hooks.apply_sourcing_list_filter(view);
    view.request_redraw();
}

// ---------------------------------------------------------------------------
// Reset, role and user

void reset_quotes_view(QuotesView& view) {
    // Raised before anything else, so results of earlier loads are already stale, while the
    // defaults load started further down captures the new number and is accepted.
    ++view.view_epoch;
    view.builder().drop_catalog_loads();
    view.builder().drop_credit_loads();

    view.busy = false;
    view.builder().set_saving(false);
    view.builder().set_sync_sender_inputs(false);
    view.builder().set_sync_header_inputs(false);
    view.builder().set_lines_changed(false);
    view.builder().set_dirty(false);
    view.builder().set_saved_status(std::nullopt);
    sync_builder_inputs_read_only(view);

    view.builder().forget_quote_side_data();
    view.builder().reset_line_pager();
    drop_line_rows(view);
    view.builder().clear_marks();
    view.builder().set_builder_catalog({});
    // Must come before reset_builder_to_new_quote, which copies prefix, columns and terms out of
    // the settings; otherwise the blank quotation would carry over the earlier ones.
    view.builder().set_settings(default_company_settings());

    // Empty indexes, so the panels drop the rows of the previous user now
    // rather than when the new loads land.
    view.quote_list().clear();
    view.sales_orders().clear();
    view.sourcing_requests().clear();
    refilter_quote_list(view);
    refilter_sales_orders(view);
    refilter_sourcing_list(view);
    reset_builder_to_new_quote(view);
    // Only the builder tab is left, and through the announcing variant, so listeners on
    // tab_changed learn of it. The other tabs stay where they are.
    if (view.tab == kBuilderTab) switch_quotes_view_tab(view, kQuoteListTab);
    reload_quotes_view_data(view);
    view.request_redraw();
}

void set_quotes_view_role(QuotesView& view, UserRole role) {
    view.role = role;
    // A role without edit rights should not be left with an unsaved-change mark. The builder
    // itself needs no copy of the role, since the rights check reads view.role each time.
    if (!quote_builder_permissions_for_role(role).can_edit_quote) view.builder().set_dirty(false);
    // Sales only ever sees its own quotations, so the switch means nothing there.
    if (role == UserRole::Sales) view.quote_list().set_mine_only(false);
    view.quote_list().set_role(role);
    view.sales_orders().set_role(role);
    reload_quotes_view_data(view);
    view.request_redraw();
}

void set_quotes_view_current_user(QuotesView& view, std::string_view id, std::string_view name,
                                  std::string_view email, std::string_view phone) {
    std::string new_id = trim_text(id);
    std::string new_name = trim_text(name);
    std::string new_email = trim_text(email);
    std::string new_phone = trim_text(phone);
    // Compared before the id is overwritten, and by id alone: a new phone number for the same user
    // starts no reload.
    const bool changed = new_id != view.user_id;
    view.user_id = new_id;
    view.user_name = new_name;
    view.user_email = new_email;
    view.user_phone = new_phone;

    view.quote_list().set_user_id(view.user_id);

    // Without a user id there is nobody to match "mine" against. The list gains rows when the
    // switch goes off, so it returns to its first page.
    if (view.quote_list().mine_only() && (view.user_id.empty() || view.role == UserRole::Sales)) {
        view.quote_list().set_mine_only(false);
        view.quote_list().first_page();
        refilter_quote_list(view);
    }

    // A stored or edited quotation keeps its sender. Only an untouched blank takes the new user's
    // details, which the next frame writes into the sender boxes without marking a change.
    if (view.builder().quote().id != 0 || view.builder().dirty()) {
        if (changed) reload_quotes_view_data(view);
    } else {
        const bool any = view.builder().fill_session_user(view.user_id, view.user_name, view.user_email,
                                                          view.user_phone, changed);
        if (any) view.builder().set_sync_sender_inputs(true);
        if (changed) reload_quotes_view_data(view);
    }
    view.request_redraw();
}

// ---------------------------------------------------------------------------
// Shell entry points

std::uint8_t quote_list_preset_for_status_code(std::uint8_t status_code) {
    // Status codes and presets are numbered separately: 0, 1 and 4 become 9, 10 and 12, while a
    // code such as 2 passes through unchanged. A new code whose number means another preset needs
    // a case of its own.
    switch (status_code) {
        case kNoStatusCode:
            return kQuotePresetAll;
        case 0:
            return 9;
        case 1:
            return 10;
        case 4:
            return 12;
        default:
            return status_code;
    }
}

void apply_quote_list_preset(QuotesView& view, std::uint8_t status_code) {
    // Assigned directly, so no tab_changed goes out. The search text is left alone here, and the
    // redraw comes from refilter_quote_list.
    view.tab = kQuoteListTab;
    view.quote_list().set_preset(quote_list_preset_for_status_code(status_code));
    refilter_quote_list(view);
    reload_quotes_view_data(view);
}

void show_quote_list_with_search(QuotesView& view, std::uint8_t status_code,
                                 std::optional<std::string_view> search) {
    // Preset and search are both set before the single refilter, which shows the rows already held
    // at once; the reload then fetches newer ones.
    view.tab = kQuoteListTab;
    view.quote_list().set_preset(quote_list_preset_for_status_code(status_code));
    view.quote_list().set_search_text(search);
    refilter_quote_list(view);
    reload_quotes_view_data(view);
}

void show_expiring_quotes(QuotesView& view) {
    view.tab = kQuoteListTab;
    view.quote_list().set_preset(kQuotePresetExpiring);
    view.quote_list().set_search_text(std::nullopt);
    refilter_quote_list(view);
    reload_quotes_view_data(view);
}

void show_sourcing_requests_with_search(QuotesView& view, std::optional<std::string_view> search) {
    view.tab = kSourcingTab;
    view.sourcing_requests().show_search(search);
    reload_sourcing_request_list(view);
    // No refilter runs on this path, so the redraw is asked for explicitly.
    view.request_redraw();
}

// ---------------------------------------------------------------------------
// The open quotation

bool can_edit_builder_quote(const QuotesView& view) {
    // While a save runs the stored quotation is about to replace the open
    // one: an edit made meanwhile would be overwritten and look saved.
    if (view.builder().saving()) return false;
    return builder_quote_editable_by_rights(view);
}

// The rights alone, without regard to a running save. They are judged by the saved status, not by
// quote().status. A stored quotation is also locked once its lines are held by an order; id 0
// skips that test.
bool builder_quote_editable_by_rights(const QuotesView& view) {
    return can_edit_open_quote(view.role, view.builder().quote().id, view.builder().saved_status(),
                               view.builder().quote().created_by_id, view.user_id) &&
           !(view.builder().quote().id >= 1 && quote_lines_held_by_order(view.builder().lines(), view.builder().ordered_qty_by_line()));
}

void mark_builder_dirty(QuotesView& view) {
    // Program writes and edits without rights stop here. The typed text itself is not copied into
    // the quotation, only the mark is set.
    if (view.builder().syncing_inputs() || !can_edit_builder_quote(view)) return;
    view.builder().set_dirty(true);
    view.request_redraw();
}

void reset_builder_to_new_quote(QuotesView& view) {
    install_new_quote(view);
    // The boxes must show the blank before the load starts, because the load later compares the
    // code box with the code it remembered; the mark is cleared first for the same reason, as the
    // merge branches on it.
    write_quote_into_builder_inputs(view);
    view.builder().set_dirty(false);
    start_new_quote_defaults_load(view);
}

void write_quote_into_builder_inputs(QuotesView& view) {
    write_header_inputs(view);
    view.request_redraw();
}

void read_builder_inputs_into_quote(QuotesView& view) {
    QuoteBuilder& b = view.builder();
    QuoteBuilder::HeaderFields fields;
    fields.quote_code = trim_text(text_of(b.code_input()));
    fields.issue_date = date_input_value(b.issue_date_input());
    fields.valid_until = date_input_value(b.valid_until_input());
    fields.response_deadline = date_input_value(b.response_deadline_input());
    // A discount that does not read leaves the quotation's present one in place rather than
    // turning into 0.
    fields.discount_value = read_builder_discount(view).value_or(b.quote().discount_value);
    fields.sender_name = trim_text(text_of(b.sender_name_input()));
    fields.sender_phone = trim_text(text_of(b.sender_phone_input()));
    fields.sender_email = trim_text(text_of(b.sender_email_input()));
    // Notes and terms are taken untrimmed, so blank lines and indents survive; the single-line
    // fields above are trimmed.
    fields.notes = text_of(b.notes_input());
    fields.terms = text_of(b.terms_input());
    b.set_header_fields(std::move(fields));
}

void set_builder_customer(QuotesView& view, const Customer& customer) {
    // Rights are not checked here, so callers must have done so. The customer is attached before
    // the credit reload, which is meant for the new one.
    view.builder().attach_customer(customer);
    view.builder().set_dirty(true);
    reload_customer_credit(view);
    view.request_redraw();
}

void apply_picked_customer(QuotesView& view, std::uint64_t epoch, const Customer& customer) {
    // The epoch is the one from when the picking began. A pick that ends after a reset, or while a
    // save runs, is dropped without a message.
    if (epoch != view.view_epoch || !can_edit_builder_quote(view)) return;
    set_builder_customer(view, customer);
}

void rebuild_line_inputs_for_page(QuotesView& view) {
    view.builder().set_lines_changed(false);
    // Removed lines can leave the pager beyond the end, so the page is corrected before the window
    // is taken from it.
    view.builder().clamp_line_page(view.builder().lines().size());
    const auto window = line_page_window(view);
    QuoteBuilder::ProgramWrite guard(view.builder());
    drop_line_rows(view);
    LineRowMap rows;
    // The index counts over all lines, not within the page: a window starting at 20 begins with
    // line-qty-input-20. The slots below keep this index, so inserting, removing or moving lines
    // has to lead to a rebuild.
    for (std::size_t i = window.first; i < window.second; ++i) {
        const QuoteItem& line = view.builder().lines()[i];
        const LineMarks& marks = view.builder().marks();
        auto marked_text = [i](const LineTextMap& texts) {
            auto it = texts.find(i);
            return it == texts.end() ? std::string() : it->second;
        };
        // A quantity that did not read is shown again as typed, since line.quantity does not hold
        // it; turning the page would otherwise lose the entry. Prices follow the same rule.
        const std::string qty_text = marks.invalid_qty_lines.contains(i)
                                         ? marked_text(marks.invalid_qty_texts)
                                         : line_quantity_input_text(line.quantity);
        const std::string price_text = marks.invalid_price_lines.contains(i)
                                           ? marked_text(marks.invalid_price_texts)
                                           : line_price_input_text(line.unit_price);
        LineRow row;
        row.qty_input = new QLineEdit(view.input_holder);
        row.qty_input->setObjectName(QString::fromLatin1(fmt::format("line-qty-input-{}", i).c_str()));
        row.qty_input->setPlaceholderText(QStringLiteral("SL"));
        // Set before the connections are made, so filling a cell does not run its change handler.
        row.qty_input->setText(qs(qty_text));
        row.price_input = new QLineEdit(view.input_holder);
        row.price_input->setObjectName(
            QString::fromLatin1(fmt::format("line-price-input-{}", i).c_str()));
        row.price_input->setPlaceholderText(QString::fromUtf8("Đơn giá"));
        row.price_input->setText(qs(price_text));
        // New cells take the lock of a running save themselves, as a rebuild can happen while it
        // is under way.
        row.qty_input->setReadOnly(view.builder().saving());
        row.price_input->setReadOnly(view.builder().saving());
        QLineEdit* qty = row.qty_input.data();
        QLineEdit* price = row.price_input.data();
        QuotesView* target = &view;
        // The view is the receiver of these connections, which is what lets drop_line_rows cut
        // them with a disconnect aimed at the view alone.
        QObject::connect(qty, &QLineEdit::textChanged, &view,
                         [target, i, qty] { on_line_qty_input_change(*target, i, qty); });
        QObject::connect(price, &QLineEdit::textChanged, &view,
                         [target, i, price] { on_line_price_input_change(*target, i, price); });
        // Left with raw or misgrouped digits, the cell shows them grouped; the
        // change it makes is read like any other (the redraw it asks for is queued).
        QObject::connect(price, &QLineEdit::editingFinished, &view, [price] {
            // A read-only cell still emits editingFinished when it loses focus, and regrouping
            // would then alter a line during a save.
            if (price->isReadOnly()) return;
            if (auto grouped = regrouped_line_price_text(price->text().toStdString())) price->setText(qs(*grouped));
        });
        rows.emplace(i, std::move(row));
    }
    // The window is stored with the rows; render_quotes_view compares against it, and a stale
    // value would make it rebuild the cells on each frame.
    view.builder().install_line_rows(std::move(rows), window);
}

zarem::Actor quotes_view_actor(const QuotesView& view) {
    zarem::Actor actor;
    actor.role = view.role;
    actor.user_id = view.user_id;
    // The email takes the place of an empty name, so the actor is nameless only when both are
    // empty.
    actor.name = view.user_name.empty() ? view.user_email : view.user_name;
    actor.email = view.user_email;
    return actor;
}

// Slots connected directly run before this returns, so the request has to stay valid only for the
// call.
void emit_shell_event(QuotesView& view, const ShellRequest& request) { Q_EMIT view.shell_event(request); }

}  // namespace zarem::ui::quote_builder
