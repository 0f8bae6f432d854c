/*
 * Keeps the whole customer list in memory, shows one page of it and reads it again when the
 * search, filter, role or session user changes. A request goes through the list loader:
 * prepare_load copies the current state into a read, and apply_load stores the result, fills the
 * table model and redraws. render derives the header, chips, body state and pager from the
 * members, then rebuilds the row buttons from the model's rows, so the model must hold the right
 * page before render runs. Turning a page only slices the rows already held. Clicks on row buttons
 * and row menu entries are put off to a later event-loop turn, because their handling may replace
 * the very widgets that were clicked.
 */
#include "ui/customers/customers_view.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <array>
#include <utility>

#include "ui/common/flow_layout.h"
#include "ui/common/form_labels.h"
#include "ui/common/list_pager.h"
#include "ui/common/list_states.h"
#include "ui/common/retire.h"
#include "ui/common/row_cells.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/customers/customers_table.h"
#include "ui/customers/reassign_portfolio_dialog.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::customers {

namespace {

// The length is passed on, so the view needs no terminating NUL; the bytes are read as UTF-8.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The chips in the order of CustomerListFilter's values.
constexpr std::array<const char*, 5> kChipIds = {"cust-filter-all", "cust-filter-has-ar", "cust-filter-overdue",
                                                 "cust-filter-overlimit", "cust-filter-mine"};

}  // namespace

// The load callbacks use members declared after load_, such as role_, filter_ and search_, so the
// first request waits until the end of the constructor body. By then the model, the labels and the
// body states that apply_load and render write to exist as well.
CustomersView::CustomersView(db::SharedDatabase database, QWidget* parent, CustomerListLoader loader)
    : QWidget(parent),
      database_(std::move(database)),
      loader_(std::move(loader)),
      frame_(this, new QVBoxLayout(this)),
      load_(this, [this] { return database_; }, [this] { return prepare_load(); },
            [this](Result<CustomerListResult> result) { apply_load(std::move(result)); }),
      summaries_(std::make_shared<const CreditSummaryMap>()) {
    setObjectName(QStringLiteral("customers-view"));
    // An empty loader means the standard list read. It is filled in before the first reload, since
    // prepare_load copies loader_ into the read and calls it without a check.
    if (!loader_) loader_ = run_customer_list_load;
    // The owner quick pick and the hand-over dialog see the same staff: the
    // cloud's, Online and signed in; none otherwise.
    staff_source_ = [] { return load_reassign_staff().rows; };
    // The cast holds because frame_'s initializer created a QVBoxLayout on this widget; layout()
    // returns that same object.
    auto* col = static_cast<QVBoxLayout*>(layout());
    col->setContentsMargins(20, 16, 20, 12);
    col->setSpacing(10);

    // Header: title, subtitle, mode badge, hand-over, the Excel menu and "Thêm khách hàng".
    QHBoxLayout* header =
        frame_.add_header(QStringLiteral("customers-title"), QStringLiteral("Khách hàng"), "customers-subtitle");
    mode_badge_ = new QLabel(this);
    mode_badge_->setObjectName(QStringLiteral("customers-mode-badge"));
    // The style is given as a function rather than a finished string, so the colours are looked up
    // from the theme when the function runs.
    bind_theme_style(mode_badge_, [] {
        const ToneColors c = theme_tone_colors(BadgeTone::Info);
        return QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3; border-radius: 10px; "
                              "padding: 2px 10px; font-size: 11px; font-weight: 600; }")
            .arg(c.background.css(), c.border.css(), c.text.css());
    });
    header->addWidget(mode_badge_);
    reassign_ = new QPushButton(QStringLiteral("Bàn giao phụ trách Sales"), this);
    reassign_->setObjectName(QStringLiteral("reassign-sales-portfolio-btn"));
    set_button_style(reassign_, "outline", "md");
    connect(reassign_, &QPushButton::clicked, this, [this] { defer([this] { open_reassign_portfolio_dialog(); }); });
    header->addWidget(reassign_);
    excel_ = make_excel_menu(this, QStringLiteral("customers"),
                             {[this] { start_customer_import(); }, [this] { start_customer_export(); },
                              [this] { start_customer_template_download(); }});
    header->addWidget(excel_.button);
    add_ = new QPushButton(QStringLiteral("Thêm khách hàng"), this);
    add_->setObjectName(QStringLiteral("add-customer"));
    set_button_style(add_, "primary", "md");
    connect(add_, &QPushButton::clicked, this, [this] { defer([this] { open_customer_form(std::nullopt); }); });
    header->addWidget(add_);

    // Search row: the box, the summary and "Xóa lọc".
    QHBoxLayout* search_row = frame_.add_search_row(
        QStringLiteral("customers-search"), QStringLiteral("Tìm theo tên liên hệ, công ty, mã số thuế, SĐT..."), 320);
    search_.attach(frame_.search());
    // A new text can shorten the list, so the view goes back to the first page. The render right
    // after the request shows the new filter state over the old rows; apply_load renders again
    // when the result arrives.
    subscribe_list_input(frame_.search(), [this] {
        search_.keep();
        page_index_ = 0;
        reload_customer_list();
        render();
    });
    summary_ = muted_label({}, this, "customers-filter-summary");
    summary_->setWordWrap(false);
    search_row->addWidget(summary_);
    clear_ = make_chip(QStringLiteral("cust-clear-search"), QStringLiteral("Xóa lọc"), this, false);
    set_button_style(clear_, "ghost", "sm");
    connect(clear_, &QPushButton::clicked, this, [this] { clear_customer_search(); });
    search_row->addWidget(clear_);
    search_row->addStretch(1);

    // Filter row: "Bộ lọc" and the chips, wrapping in a narrow window.
    auto* caption = muted_label(QStringLiteral("Bộ lọc"), this, "customers-filter-caption");
    caption->setWordWrap(false);
    frame_.bar()->addWidget(caption);
    // A chip's position doubles as its filter value: index 2 is cast to the third
    // CustomerListFilter value and carries the overdue id. render uses the same positions for
    // labels, counts and visibility, so the enum, kChipIds and the two arrays in render must
    // change together.
    for (std::size_t i = 0; i < kChipIds.size(); ++i) {
        const auto value = static_cast<CustomerListFilter>(i);
        frame_.add_chip(QString::fromLatin1(kChipIds[i]), {}, [this, value] { click_filter_chip(value); }, false);
    }

    // Body: table, error callout, no-match and empty states.
    frame_.body(QStringLiteral("customers-body"));
    model_ = new CustomersTableModel(this);
    QTableView* table = frame_.add_table(QStringLiteral("customers-table"), model_, ListTableLook::Compact);
    // setItemDelegate does not take ownership, so the delegate is made a child of the table and
    // goes away with it.
    table->setItemDelegate(new CustomersTableDelegate(model_, table));
    apply_column_set(table, model_->columns());
    error_ = frame_.add_error_callout(QStringLiteral("customers-load-error"),
                                      QStringLiteral("Không thể tải danh sách khách hàng"),
                                      QStringLiteral("cust-retry-load"), [this] { reload_customer_list(); });
    no_match_ = add_no_match_state(frame_, QStringLiteral("customers-no-match"), {}, "customers-no-match-title",
                                   "customers-no-match-hint", QStringLiteral("empty-clear-cust-search"),
                                   [this] { clear_customer_search(); });
    no_match_.line->setText(
        QStringLiteral("Hãy thử kiểm tra lại chính tả hoặc tìm theo tên công ty, mã số thuế, số điện thoại."));
    empty_ = add_empty_list_state(
        frame_, {.id = QStringLiteral("customers-empty"),
                 .title = QStringLiteral("Danh sách khách hàng đang trống"),
                 .title_id = "customers-empty-title",
                 .line_id = "customers-empty-text",
                 .template_id = QStringLiteral("empty-download-customer-csv-template"),
                 .import_id = QStringLiteral("empty-import-customers"),
                 .add_id = QStringLiteral("empty-add-customer"),
                 .add_label = QStringLiteral("Thêm khách hàng"),
                 .on_template = [this] { start_customer_template_download(); },
                 .on_import = [this] { start_customer_import(); },
                 .on_add = [this] { open_customer_form(std::nullopt); }});
    empty_.state.line->setText(QStringLiteral("Lưu sẵn người liên hệ, tên doanh nghiệp, mã số thuế, hạn mức công nợ "
                                              "và địa chỉ để chọn nhanh khi lập báo giá."));

    frame_.add_pager(QStringLiteral("customers"), [this](std::size_t page, std::size_t size) { set_page(page, size); });

    // The first render runs with loaded_ still false, which selects the plain table instead of the
    // empty-list state; that one needs a finished load.
    render();
    reload_customer_list();
}

CustomersView::~CustomersView() = default;

// A zero timer runs fn on a later event-loop turn, after the clicked widget's signal handling has
// returned. With this as the context object, Qt drops the call if the view is destroyed first.
void CustomersView::defer(std::function<void()> fn) { QTimer::singleShot(0, this, std::move(fn)); }

std::string CustomersView::current_user_display_name() const {
    if (!user_.name.empty()) return user_.name;
    if (!user_.email.empty()) return user_.email;
    return std::string(user_role_label(role_));
}

// A copy of the session as it is at the call; later role or user changes do not reach it. user_id
// is empty while signed out.
Actor CustomersView::acting_user() const {
    Actor a;
    a.role = role_;
    a.user_id = user_.id;
    a.name = user_.name;
    a.email = user_.email;
    return a;
}

// ---------------------------------------------------------------------------
// Loads

void CustomersView::reload_customer_list() { load_.request(); }

// Copies all the read needs into the request, so the returned function captures no pointer to the
// view and later changes of filter or user cannot alter a read under way. The search cache is the
// exception: it goes along as a shared pointer, so successive reads work with the same cache
// object.
ListLoad<CustomerListResult>::Read CustomersView::prepare_load() {
    CustomerListRequest request;
    request.search = search_.text();
    request.filter = filter_;
    request.role = role_;
    request.user = user_;
    request.search_cache = search_cache_;
    // The lambda is mutable because it moves its request into the loader. The returned read is
    // therefore good for one call.
    return [loader = loader_, request = std::move(request)](const db::SharedDatabase& d) mutable {
        return loader(d, std::move(request));
    };
}

// A failed load also counts as loaded, but it leaves the earlier rows, counts and page in place
// and only sets load_error_; render then shows the callout instead of the table. The next
// successful load clears the error and replaces everything.
void CustomersView::apply_load(Result<CustomerListResult> result) {
    loaded_ = true;
    if (!result) {
        load_error_ = "Không thể tải danh sách khách hàng: " + result.error().message;
    } else {
        CustomerListResult& r = *result;
        load_error_.reset();
        // The rows replaced are freed on the pool, not on the UI thread.
        load_.retire(std::exchange(rows_, std::move(r.rows)));
        // A result without figures becomes an empty map, so summaries_ is never null here.
        summaries_ = r.summaries ? std::move(r.summaries) : std::make_shared<const CreditSummaryMap>();
        owner_options_ = std::move(r.owner_options);
        total_count_ = r.total_count;
        count_has_ar_ = r.count_has_ar;
        count_overdue_ = r.count_overdue;
        count_over_limit_ = r.count_over_limit;
        count_mine_ = r.count_mine;
        // The new list may be shorter than the old one. With 20 rows a page, index 2 is valid for
        // 45 rows but past the end for 25, so the index is clamped before the slice is taken.
        clamp_page_index(page_index_, page_size_, rows_.size());
        // The model gets just the shown page together with the figures, while rows_ keeps the full
        // list for later page turns.
        model_->set_page(slice_page_rows(page_index_, page_size_, rows_), summaries_);
    }
    render();
}

// ---------------------------------------------------------------------------
// Operations

void CustomersView::reset_customer_filters() {
    // Returns the list to its state before any load, but keeps role_ and user_, which come from
    // apply_session. The counts are zeroed as well, so the chips do not show the former session's
    // numbers while the new read runs.
    filter_ = CustomerListFilter::All;
    total_count_ = count_has_ar_ = count_overdue_ = count_over_limit_ = count_mine_ = 0;
    owner_options_.clear();
    // A session change drops a whole list: freed on the pool.
    load_.retire(std::exchange(rows_, {}));
    summaries_ = std::make_shared<const CreditSummaryMap>();
    page_index_ = 0;
    // With loaded_ false, render shows the bare table rather than claiming that there are no
    // customers.
    loaded_ = false;
    load_error_.reset();
    search_.clear_later(this);
    model_->clear();
    reload_customer_list();
    render();
}

void CustomersView::set_customer_ar_filter(bool on) {
    // The outcome is either Overdue or All. Switching off therefore also drops a different chip
    // such as Mine, and asking for Overdue without the right to see receivables gives All.
    filter_ = on && permissions().can_view_receivables ? CustomerListFilter::Overdue : CustomerListFilter::All;
    page_index_ = 0;
    reload_customer_list();
    render();
}

void CustomersView::apply_customers_user_role(UserRole role) {
    if (role == role_) return;
    role_ = role;
    page_index_ = 0;
    // render hides these three chips for a role without receivables. A filter left on one of them
    // would keep narrowing the list with no visible chip to switch it off.
    if (!permissions().can_view_receivables &&
        (filter_ == CustomerListFilter::HasAr || filter_ == CustomerListFilter::Overdue ||
         filter_ == CustomerListFilter::OverLimit))
        filter_ = CustomerListFilter::All;
    // The role goes to the model first, since the column set applied to the table next is read
    // from the model.
    model_->set_role(role_);
    apply_column_set(table(), model_->columns());
    reload_customer_list();
    render();
}

void CustomersView::set_customers_session_user(const std::string& user_key, const std::string& name,
                                               const std::string& email) {
    CustomerSessionUser next;
    const std::string key = trim_text(user_key);
    // The signed-out key is a marker, not a user id, so it is turned into an empty id. The rest of
    // the view tests for the empty id: the Mine chip is hidden and cannot be chosen.
    next.signed_out = key == app::kSignedOutScopeKey;
    next.id = next.signed_out ? std::string() : key;
    next.name = trim_text(name);
    next.email = trim_text(email);
    // Compared before user_ is overwritten. The same user again keeps the current page, yet the
    // list is still reloaded.
    const bool changed = !(next == user_);
    user_ = std::move(next);
    // Mine has no meaning without a user id, so the filter falls back to All before the reload
    // picks it up.
    if (user_.id.empty() && filter_ == CustomerListFilter::Mine) filter_ = CustomerListFilter::All;
    if (changed) page_index_ = 0;
    reload_customer_list();
    render();
}

void CustomersView::show_customers(const std::string& search, bool receivables_filter,
                                   std::optional<std::int64_t> customer_id) {
    // Text, filter and page are all set before the single reload below, so one read covers the
    // three changes.
    search_.set_quietly(search);
    filter_ = receivables_filter && permissions().can_view_receivables ? CustomerListFilter::Overdue
                                                                       : CustomerListFilter::All;
    page_index_ = 0;
    reload_customer_list();
    render();
    // Zero and negative ids are ignored like a missing one. The dialog request does not wait for
    // the list read just started and does not depend on the customer being in the filtered rows.
    if (customer_id && *customer_id > 0) open_customer_ar_by_request(*customer_id);
}

void CustomersView::focus_customers_search() { search_.focus(); }

// Chips toggle: a click on the active one returns to All, so clicking HasAr twice ends at All. The
// right to see receivables and the user id are tested here too, because the method is public and
// can be called while the chip is hidden.
void CustomersView::click_filter_chip(CustomerListFilter chip) {
    if (chip == CustomerListFilter::Overdue) {
        set_customer_ar_filter(filter_ != CustomerListFilter::Overdue);
        return;
    }
    if ((chip == CustomerListFilter::HasAr || chip == CustomerListFilter::OverLimit) &&
        !permissions().can_view_receivables)
        return;
    if (chip == CustomerListFilter::Mine && user_.id.empty()) return;
    filter_ = filter_ == chip ? CustomerListFilter::All : chip;
    page_index_ = 0;
    reload_customer_list();
    render();
}

void CustomersView::clear_customer_search() {
    // Filter and page are set before the box is cleared, because clearing a non-empty box fires
    // the search handler, whose reload must already see All.
    filter_ = CustomerListFilter::All;
    page_index_ = 0;
    if (!search_.clear()) {  // else its change event reloads
        reload_customer_list();
        render();
    }
}

void CustomersView::set_page(std::size_t page, std::size_t size) {
    // A size of zero falls back to 20. Any change of size returns to the first page, since an
    // index counted in old pages points at other rows: page 3 starts at row 60 with size 20, but
    // at row 150 with size 50.
    if (size == 0) size = 20;
    if (size != page_size_) page = 0;
    page_size_ = size;
    page_index_ = page;
    clamp_page_index(page_index_, page_size_, rows_.size());
    // The model must receive the new slice before render, which builds the action buttons from the
    // model's rows.
    render_page();
    render();
}

// The view opens no quote itself; it emits a route carrying the customer id for whoever is
// connected to the signal.
void CustomersView::request_new_quote(std::int64_t customer_id) {
    Q_EMIT route_requested(app::ShellRoute::of(app::ShellRoute::Kind::NewQuoteForCustomer, {}, customer_id));
}

void CustomersView::request_new_sales_order(std::int64_t customer_id) {
    Q_EMIT route_requested(app::ShellRoute::of(app::ShellRoute::Kind::NewDirectSalesOrder, {}, customer_id));
}

// The flag acts through render, which disables the Excel menu, its entries, the hand-over button
// and the import buttons of the empty state.
void CustomersView::set_excel_busy(bool busy) {
    excel_busy_ = busy;
    render();
}

// ---------------------------------------------------------------------------
// Render

void CustomersView::render_page() { model_->set_rows(slice_page_rows(page_index_, page_size_, rows_)); }

// Sets every part from the current members instead of tracking what changed, so it can be called
// after any state change. It starts no load, and calling it twice gives the same screen.
void CustomersView::render() {
    const CustomerPermissions perms = permissions();
    const auto mode = customers_mode_label(role_);
    if (mode)
        frame_.subtitle()->setText(qs(fmt::format("{} khách hàng · {}", format_count(total_count_), *mode)));
    else
        frame_.subtitle()->setText(qs(fmt::format("{} khách hàng doanh nghiệp & công nợ AR", format_count(total_count_))));
    mode_badge_->setVisible(mode.has_value());
    mode_badge_->setText(mode ? qs(*mode) : QString());
    const bool may_import = perms.can_import_and_clone;
    const bool may_export = perms.can_view_receivables;
    excel_.button->setVisible(may_import || may_export);
    excel_.button->setEnabled(!excel_busy_);
    excel_.import_xlsx->setVisible(may_import);
    excel_.export_xlsx->setVisible(may_export);
    // The separator is shown only when there are entries on both sides of it; a role with just
    // import or just export gets no stray line.
    excel_.separator->setVisible(may_import && may_export);
    excel_.template_xlsx->setVisible(may_import);
    for (QAction* a : {excel_.import_xlsx, excel_.export_xlsx, excel_.template_xlsx}) a->setEnabled(!excel_busy_);
    add_->setVisible(perms.can_edit_customers);
    reassign_->setVisible(perms.can_reassign_owner);
    reassign_->setEnabled(!excel_busy_);

    const std::string search = search_.text();
    const bool searching = !is_blank(search);
    const bool filtering = searching || filter_ != CustomerListFilter::All;
    clear_->setVisible(filtering);
    show_list_filter_summary(summary_, filtering, loaded_, rows_.size(), total_count_, "hồ sơ");
    summary_->setVisible(!summary_->text().isEmpty());

    const std::vector<QPushButton*>& chips = frame_.chips();
    // Same order as the filter values: chip 2 gets "Quá hạn" and count_overdue_, so 1 overdue
    // customer reads "Quá hạn (1)". The loop runs over the frame's chips, so their number must not
    // exceed the five entries here.
    const std::array<std::size_t, 5> counts = {total_count_, count_has_ar_, count_overdue_, count_over_limit_,
                                               count_mine_};
    constexpr std::array<const char*, 5> labels = {"Tất cả", "Có công nợ", "Quá hạn", "Vượt hạn mức", "Của tôi"};
    for (std::size_t i = 0; i < chips.size(); ++i) chips[i]->setText(qs(fmt::format("{} ({})", labels[i], format_count(counts[i]))));
    for (auto f : {CustomerListFilter::HasAr, CustomerListFilter::Overdue, CustomerListFilter::OverLimit})
        chips[static_cast<std::size_t>(f)]->setVisible(perms.can_view_receivables);
    chips[static_cast<std::size_t>(CustomerListFilter::Mine)]->setVisible(!user_.id.empty());
    frame_.select_chip(static_cast<std::size_t>(filter_));

    // The order of the tests matters. An error wins even if older rows are still held. The
    // empty-list state needs a finished load, no rows, a zero total and no filter; with 40
    // customers and none overdue, the Overdue chip leads to the no-match state instead. What
    // remains is the table, also before the first load finishes.
    if (load_error_) {
        error_.text->setText(qs(*load_error_));
        frame_.show(error_.box);
    } else if (loaded_ && rows_.empty() && total_count_ == 0 && !filtering) {
        empty_.template_xlsx->setVisible(may_import);
        empty_.import_xlsx->setVisible(may_import);
        empty_.add->setVisible(perms.can_edit_customers);
        empty_.template_xlsx->setEnabled(!excel_busy_);
        empty_.import_xlsx->setEnabled(!excel_busy_);
        frame_.show(empty_.state.box);
    } else if (loaded_ && rows_.empty()) {
        no_match_.title->setText(
            searching ? qs(fmt::format("Không tìm thấy khách hàng khớp từ khóa \"{}\"", trim_text(search)))
                      : QStringLiteral("Không tìm thấy khách hàng phù hợp với bộ lọc hiện tại"));
        frame_.show(no_match_.box);
    } else {
        frame_.show(table());
    }
    // A failed reload can leave rows in memory, so the error is tested too; otherwise the pager
    // would page through a table hidden behind the callout.
    frame_.pager()->setVisible(!rows_.empty() && !load_error_);
    frame_.pager()->render(page_index_, page_size_, rows_.size());
    render_row_actions();
}

// Rebuilds the buttons of the shown page from scratch, because they depend on the role, the user
// and the rows, any of which may have changed since the last render.
void CustomersView::render_row_actions() {
    // A clicked button may belong to the page being replaced: old hosts lose
    // their ids now and go at the next event-loop turn.
    for (const QPointer<QWidget>& old : action_hosts_) retire_widget(old.data());
    action_hosts_.clear();
    // A column set without an actions column gives a negative index. The old hosts have been
    // retired by then, so none stay behind.
    const int action_col = model_->column_of("actions");
    if (action_col < 0) return;
    QTableView* list = table();
    const CustomerPermissions perms = permissions();
    for (int r = 0; r < model_->rowCount(); ++r) {
        // A copy, not a reference: the handlers below run later, when the model's rows may already
        // have been replaced by a load or a page turn. For the same reason they capture the
        // customer or its id by value.
        const Customer c = model_->rows()[static_cast<std::size_t>(r)];
        auto* host = new QWidget(list);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(2);
        // Adds one button to the row. It defers the click itself, so the functions passed in call
        // their target directly, while the menu entries have to wrap their own calls in defer.
        auto button = [&](const char* id, const char* label, const char* style, std::function<void()> fn) {
            // The row number within the page ends the id, so "quote-cust" in row 3 becomes
            // "quote-cust-3". The numbering starts again on the next page.
            auto* b = row_button(QString::fromUtf8(label), QStringLiteral("%1-%2").arg(QLatin1String(id)).arg(r), style, host);
            connect(b, &QPushButton::clicked, this, [this, fn = std::move(fn)] { defer(fn); });
            row->addWidget(b);
        };
        const QString more_id = QStringLiteral("cust-more-%1").arg(r);
        // Three tiers, tested from the widest right down: editors get the full menu and a quote
        // button, roles that may only change credit terms get the receivables and credit buttons,
        // and the rest can just view.
        if (perms.can_edit_customers) {
            std::vector<MenuEntry> entries;
            entries.push_back(MenuEntry::action(QStringLiteral("Xem chi tiết"),
                                                [this, c] { defer([this, c] { open_customer_detail(c); }); }));
            entries.push_back(MenuEntry::action(QStringLiteral("Tạo Đơn hàng (SO)"),
                                                [this, id = c.id] { defer([this, id] { request_new_sales_order(id); }); }));
            entries.push_back(MenuEntry::separator());
            // The lock leaves out just the edit entry. A Sales user facing a colleague's customer
            // still gets the details, sales order and quote actions.
            if (!customer_locked_for_sales(role_, c.owner_sales_id, user_.id))
                entries.push_back(MenuEntry::action(QStringLiteral("Sửa hồ sơ"),
                                                    [this, c] { defer([this, c] { open_customer_form(c); }); }));
            if (perms.can_import_and_clone)
                entries.push_back(MenuEntry::action(QStringLiteral("Nhân bản"), [this, c] {
                    // The form opens on a reduced copy made at the click, so the source customer
                    // stays untouched.
                    defer([this, c] { open_customer_form(clone_customer_for_form(c)); });
                }));
            if (perms.can_delete_customers) {
                entries.push_back(MenuEntry::separator());
                // Deletion needs only the id and the name for its dialog, so the whole record is
                // not captured.
                entries.push_back(MenuEntry::action(
                    QStringLiteral("Xóa khách hàng"),
                    [this, id = c.id, name = c.name] {
                        defer([this, id, name] { open_customer_delete_dialog(id, name); });
                    },
                    {}, true));
            }
            // The helper can return null, in which case the row simply has no menu button.
            if (QToolButton* more = more_actions_menu_button(more_id, std::move(entries), host)) row->addWidget(more);
            button("quote-cust", "+ BG", "primary", [this, id = c.id] { request_new_quote(id); });
            if (perms.can_view_receivables)
                button("ar-cust", "Công nợ", "outline", [this, c] { open_customer_ar_dialog(c); });
        } else if (perms.can_edit_credit_terms) {
            std::vector<MenuEntry> entries;
            entries.push_back(MenuEntry::action(QStringLiteral("Xem chi tiết"),
                                                [this, c] { defer([this, c] { open_customer_detail(c); }); }));
            if (QToolButton* more = more_actions_menu_button(more_id, std::move(entries), host)) row->addWidget(more);
            button("ar-cust", "Công nợ", "primary", [this, c] { open_customer_ar_dialog(c); });
            // Credit terms are changed in the same form that editors use; no separate dialog
            // exists for them here.
            button("credit-cust", "Hạn mức", "outline", [this, c] { open_customer_form(c); });
        } else {
            button("view-cust", "Xem", "outline", [this, c] { open_customer_detail(c); });
        }
        row->addStretch(1);
        // The buttons keep their full labels: the column grows to the widest
        // row's buttons when the theme's fonts need more than its set width.
        if (const int need = host->sizeHint().width() + 4; need > list->columnWidth(action_col))
            list->setColumnWidth(action_col, need);
        place_row_widget(list, model_->index(r, action_col), host);
        // Kept as a QPointer, so a host that the table destroys first turns into null here instead
        // of a dangling pointer at the next rebuild.
        action_hosts_.emplace_back(host);
    }
}

}  // namespace zarem::ui::customers
