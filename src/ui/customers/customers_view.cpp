#include "ui/customers/customers_view.h"

#include "db/reader_pool.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "ui/common/flow_layout.h"
#include "ui/common/row_cells.h"
#include "ui/common/list_pager.h"
#include "ui/common/form_labels.h"
#include "ui/common/list_states.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/customers/customers_table.h"
#include "ui/customers/reassign_portfolio_dialog.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "ui/voucher_form/tones.h"
#include "utils/search.h"
#include "utils/text.h"

namespace zarem::ui::customers {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QLabel* title_label(const QString& text, QWidget* parent, const char* id = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (id) l->setObjectName(QString::fromLatin1(id));
    bind_theme_style(l, [] {
        return QStringLiteral("font-size: 15px; font-weight: 600; color: %1;").arg(current_theme().foreground.css());
    });
    return l;
}

}  // namespace

CustomersView::CustomersView(db::SharedDatabase database, QWidget* parent, CustomerListLoader loader)
    : QWidget(parent), database_(std::move(database)), loader_(std::move(loader)),
      summaries_(std::make_shared<const CreditSummaryMap>()) {
    setObjectName(QStringLiteral("customers-view"));
    if (!loader_) loader_ = run_customer_list_load;
    // The owner quick pick and the hand-over dialog see the same staff: the
    // cloud's, Online and signed in; none otherwise.
    staff_source_ = [] { return load_reassign_staff().rows; };
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 12);
    col->setSpacing(10);

    // Header: title, subtitle, mode badge, the Excel menu and "Thêm khách hàng".
    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Khách hàng"), this);
    title->setObjectName(QStringLiteral("customers-title"));
    bind_theme_style(title, [] {
        return QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(current_theme().foreground.css());
    });
    titles->addWidget(title);
    subtitle_ = muted_label({}, this, "customers-subtitle");
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    auto* badge = new QLabel(this);
    badge->setObjectName(QStringLiteral("customers-mode-badge"));
    bind_theme_style(badge, [] {
        const ToneColors c = theme_tone_colors(BadgeTone::Info);
        return QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3; border-radius: 10px; "
                              "padding: 2px 10px; font-size: 11px; font-weight: 600; }")
            .arg(c.background.css(), c.border.css(), c.text.css());
    });
    mode_badge_host_ = badge;
    header->addWidget(badge);
    reassign_ = new QPushButton(QStringLiteral("Bàn giao phụ trách Sales"), this);
    reassign_->setObjectName(QStringLiteral("reassign-sales-portfolio-btn"));
    set_button_style(reassign_, "outline", "md");
    connect(reassign_, &QPushButton::clicked, this, [this] { defer([this] { open_reassign_portfolio_dialog(); }); });
    header->addWidget(reassign_);
    excel_menu_ = new QToolButton(this);
    excel_menu_->setObjectName(QStringLiteral("customers-csv-menu"));
    excel_menu_->setText(QStringLiteral("Excel"));
    excel_menu_->setPopupMode(QToolButton::InstantPopup);
    set_button_style(excel_menu_, "outline", "md");
    auto* excel = new QMenu(excel_menu_);
    excel->setObjectName(QStringLiteral("customers-csv-menu-list"));
    excel_import_ = excel->addAction(QStringLiteral("Nhập Excel (.xlsx)"));
    excel_import_->setObjectName(QStringLiteral("customers-import-xlsx"));
    excel_export_ = excel->addAction(QStringLiteral("Xuất Excel (.xlsx)"));
    excel_export_->setObjectName(QStringLiteral("customers-export-xlsx"));
    excel_separator_ = excel->addSeparator();
    excel_template_ = excel->addAction(QStringLiteral("File mẫu (.xlsx)"));
    excel_template_->setObjectName(QStringLiteral("customers-template-xlsx"));
    // Menu entries run after the menu has closed.
    connect(excel_import_, &QAction::triggered, this, [this] { defer([this] { start_customer_import(); }); });
    connect(excel_export_, &QAction::triggered, this, [this] { defer([this] { start_customer_export(); }); });
    connect(excel_template_, &QAction::triggered, this,
            [this] { defer([this] { start_customer_template_download(); }); });
    excel_menu_->setMenu(excel);
    header->addWidget(excel_menu_);
    add_ = new QPushButton(QStringLiteral("Thêm khách hàng"), this);
    add_->setObjectName(QStringLiteral("add-customer"));
    set_button_style(add_, "primary", "md");
    connect(add_, &QPushButton::clicked, this, [this] { defer([this] { open_customer_form(std::nullopt); }); });
    header->addWidget(add_);
    col->addLayout(header);

    // Search row.
    auto* bar = new QHBoxLayout();
    bar->setSpacing(6);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("customers-search"));
    search_->setPlaceholderText(QStringLiteral("Tìm theo tên liên hệ, công ty, mã số thuế, SĐT..."));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(320);
    bar->addWidget(search_);
    subscribe_list_input(search_, [this] {
        search_clear_pending_ = false;
        page_index_ = 0;
        reload_customer_list();
        render();
    });
    summary_ = muted_label({}, this, "customers-filter-summary");
    summary_->setWordWrap(false);
    bar->addWidget(summary_);
    clear_ = new QPushButton(QStringLiteral("Xóa lọc"), this);
    clear_->setObjectName(QStringLiteral("cust-clear-search"));
    set_button_style(clear_, "ghost", "sm");
    connect(clear_, &QPushButton::clicked, this, [this] { clear_customer_search(); });
    bar->addWidget(clear_);
    bar->addStretch(1);
    col->addLayout(bar);

    // Filter row: wraps in a narrow window.
    auto* chips = new FlowLayout(nullptr, 6);
    auto* caption = muted_label({}, this, "customers-filter-caption");
    caption->setText(QStringLiteral("Bộ lọc"));
    caption->setWordWrap(false);
    chips->addWidget(caption);
    auto chip = [&](const char* id, CustomerListFilter value) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(id));
        connect(b, &QPushButton::clicked, this, [this, value] { click_filter_chip(value); });
        chips->addWidget(b);
        return b;
    };
    chip_all_ = chip("cust-filter-all", CustomerListFilter::All);
    chip_has_ar_ = chip("cust-filter-has-ar", CustomerListFilter::HasAr);
    chip_overdue_ = chip("cust-filter-overdue", CustomerListFilter::Overdue);
    chip_over_limit_ = chip("cust-filter-overlimit", CustomerListFilter::OverLimit);
    chip_mine_ = chip("cust-filter-mine", CustomerListFilter::Mine);
    col->addLayout(chips);

    // Body: table, error callout, no-match and empty states.
    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("customers-body"));
    model_ = new CustomersTableModel(this);
    table_ = new QTableView(body_);
    table_->setObjectName(QStringLiteral("customers-table"));
    table_->setModel(model_);
    delegate_ = new CustomersTableDelegate(model_, table_);
    table_->setItemDelegate(delegate_);
    set_up_list_table(table_);
    apply_column_set(table_, model_->columns());
    body_->addWidget(table_);

    const LoadErrorCallout error = make_load_error_callout(body_, QStringLiteral("customers-load-error"),
                                                           QStringLiteral("Không thể tải danh sách khách hàng"),
                                                           QStringLiteral("cust-retry-load"), [this] { reload_customer_list(); });
    error_box_ = error.box;
    error_text_ = error.text;
    body_->addWidget(error_box_);

    no_match_box_ = new QWidget(body_);
    no_match_box_->setObjectName(QStringLiteral("customers-no-match"));
    {
        auto* l = new QVBoxLayout(no_match_box_);
        l->addStretch(1);
        no_match_title_ = title_label({}, no_match_box_, "customers-no-match-title");
        no_match_title_->setAlignment(Qt::AlignHCenter);
        l->addWidget(no_match_title_);
        auto* hint = muted_label({}, no_match_box_, "customers-no-match-hint");
        hint->setText(QStringLiteral(
            "Hãy thử kiểm tra lại chính tả hoặc tìm theo tên công ty, mã số thuế, số điện thoại."));
        hint->setAlignment(Qt::AlignHCenter);
        l->addWidget(hint);
        auto* reset = new QPushButton(QStringLiteral("Xóa lọc"), no_match_box_);
        reset->setObjectName(QStringLiteral("empty-clear-cust-search"));
        set_button_style(reset, "outline", "sm");
        connect(reset, &QPushButton::clicked, this, [this] { clear_customer_search(); });
        l->addWidget(reset, 0, Qt::AlignHCenter);
        l->addStretch(2);
    }
    body_->addWidget(no_match_box_);

    empty_box_ = new QWidget(body_);
    empty_box_->setObjectName(QStringLiteral("customers-empty"));
    {
        auto* l = new QVBoxLayout(empty_box_);
        l->addStretch(1);
        auto* t = title_label(QStringLiteral("Danh sách khách hàng đang trống"), empty_box_, "customers-empty-title");
        t->setAlignment(Qt::AlignHCenter);
        l->addWidget(t);
        auto* text = muted_label({}, empty_box_, "customers-empty-text");
        text->setText(QStringLiteral("Lưu sẵn người liên hệ, tên doanh nghiệp, mã số thuế, hạn mức công nợ và địa "
                                     "chỉ để chọn nhanh khi lập báo giá."));
        text->setAlignment(Qt::AlignHCenter);
        l->addWidget(text);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        empty_template_ = new QPushButton(QStringLiteral("File mẫu (.xlsx)"), empty_box_);
        empty_template_->setObjectName(QStringLiteral("empty-download-customer-csv-template"));
        set_button_style(empty_template_, "outline", "sm");
        connect(empty_template_, &QPushButton::clicked, this,
                [this] { defer([this] { start_customer_template_download(); }); });
        buttons->addWidget(empty_template_);
        empty_import_ = new QPushButton(QStringLiteral("Nhập từ Excel"), empty_box_);
        empty_import_->setObjectName(QStringLiteral("empty-import-customers"));
        set_button_style(empty_import_, "outline", "sm");
        connect(empty_import_, &QPushButton::clicked, this, [this] { defer([this] { start_customer_import(); }); });
        buttons->addWidget(empty_import_);
        empty_add_ = new QPushButton(QStringLiteral("Thêm khách hàng"), empty_box_);
        empty_add_->setObjectName(QStringLiteral("empty-add-customer"));
        set_button_style(empty_add_, "primary", "sm");
        connect(empty_add_, &QPushButton::clicked, this,
                [this] { defer([this] { open_customer_form(std::nullopt); }); });
        buttons->addWidget(empty_add_);
        buttons->addStretch(1);
        l->addLayout(buttons);
        l->addStretch(2);
    }
    body_->addWidget(empty_box_);
    col->addWidget(body_, 1);

    pager_ = new ListPagerBar(QStringLiteral("customers"),
                              [this](std::size_t page, std::size_t size) { set_page(page, size); }, this, true);
    col->addWidget(pager_);

    render();
    reload_customer_list();
}

CustomersView::~CustomersView() {
    if (dialog_) delete dialog_.data();
}

void CustomersView::defer(std::function<void()> fn) { QTimer::singleShot(0, this, std::move(fn)); }

std::string CustomersView::current_user_display_name() const {
    if (!user_.name.empty()) return user_.name;
    if (!user_.email.empty()) return user_.email;
    return std::string(user_role_label(role_));
}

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

void CustomersView::reload_customer_list() {
    load_generation_.begin();
    if (in_flight_) {
        // Runs when the current read ends, with the filters as they are then.
        load_waiting_ = true;
        return;
    }
    start_load();
}

void CustomersView::start_load() {
    CustomerListRequest request;
    request.search = search_clear_pending_ ? std::string() : search_->text().toStdString();
    request.filter = filter_;
    request.role = role_;
    request.user = user_;
    request.search_cache = search_cache_;
    const std::uint64_t generation = load_generation_.value();
    in_flight_ = true;
    db::SharedDatabase shared = database_;
    CustomerListLoader loader = loader_;
    run_in_background(
        this,
        [shared, loader, request = std::move(request)]() mutable {
            // A reader of its own: the list never queues behind another view's load or a write.
            return db::read_on_reader(shared,
                                      [&](const db::SharedDatabase& d) { return loader(d, std::move(request)); });
        },
        [generation](CustomersView& view, Result<CustomerListResult> result) {
            view.apply_load(generation, std::move(result));
        });
}

void CustomersView::apply_load(std::uint64_t generation, Result<CustomerListResult> result) {
    in_flight_ = false;
    if (load_generation_.is_current(generation)) {
        ++applied_loads_;
        loaded_ = true;
        if (!result) {
            load_error_ = "Không thể tải danh sách khách hàng: " + result.error().message;
        } else {
            CustomerListResult& r = *result;
            load_error_.reset();
            rows_ = std::move(r.rows);
            summaries_ = r.summaries ? std::move(r.summaries) : std::make_shared<const CreditSummaryMap>();
            owner_options_ = std::move(r.owner_options);
            total_count_ = r.total_count;
            count_has_ar_ = r.count_has_ar;
            count_overdue_ = r.count_overdue;
            count_over_limit_ = r.count_over_limit;
            count_mine_ = r.count_mine;
            clamp_page_index(page_index_, page_size_, rows_.size());
            model_->set_page(slice_customer_page_rows(page_index_, page_size_, rows_), summaries_);
        }
        render();
    }
    if (load_waiting_) {
        load_waiting_ = false;
        start_load();
    }
}

// ---------------------------------------------------------------------------
// Operations

void CustomersView::reset_customer_filters() {
    filter_ = CustomerListFilter::All;
    total_count_ = count_has_ar_ = count_overdue_ = count_over_limit_ = count_mine_ = 0;
    owner_options_.clear();
    rows_.clear();
    summaries_ = std::make_shared<const CreditSummaryMap>();
    page_index_ = 0;
    loaded_ = false;
    load_error_.reset();
    search_clear_pending_ = !search_->text().isEmpty();
    model_->clear();
    reload_customer_list();
    render();
    if (search_clear_pending_) {
        // The box is emptied on the next turn; its change event reloads.
        defer([this] {
            if (!search_clear_pending_) return;
            search_clear_pending_ = false;
            search_->clear();
        });
    }
}

void CustomersView::set_customer_ar_filter(bool on) {
    filter_ = on && permissions().can_view_receivables ? CustomerListFilter::Overdue : CustomerListFilter::All;
    page_index_ = 0;
    reload_customer_list();
    render();
}

void CustomersView::apply_customers_user_role(UserRole role) {
    if (role == role_) return;
    role_ = role;
    page_index_ = 0;
    if (!permissions().can_view_receivables &&
        (filter_ == CustomerListFilter::HasAr || filter_ == CustomerListFilter::Overdue ||
         filter_ == CustomerListFilter::OverLimit))
        filter_ = CustomerListFilter::All;
    model_->set_role(role_);
    apply_column_set(table_, model_->columns());
    reload_customer_list();
    render();
}

void CustomersView::set_customers_session_user(const std::string& user_key, const std::string& name,
                                               const std::string& email) {
    CustomerSessionUser next;
    const std::string key = trim_text(user_key);
    next.signed_out = key == app::kSignedOutScopeKey;
    next.id = next.signed_out ? std::string() : key;
    next.name = trim_text(name);
    next.email = trim_text(email);
    const bool changed = !(next == user_);
    user_ = std::move(next);
    if (user_.id.empty() && filter_ == CustomerListFilter::Mine) filter_ = CustomerListFilter::All;
    if (changed) page_index_ = 0;
    reload_customer_list();
    render();
}

void CustomersView::show_customers(const std::string& search, bool receivables_filter,
                                   std::optional<std::int64_t> customer_id) {
    search_clear_pending_ = false;
    filter_ = receivables_filter && permissions().can_view_receivables ? CustomerListFilter::Overdue
                                                                       : CustomerListFilter::All;
    page_index_ = 0;
    {
        QSignalBlocker block(search_);
        search_->setText(qs(search));
    }
    reload_customer_list();
    render();
    if (customer_id && *customer_id > 0) open_customer_ar_by_request(*customer_id);
}

void CustomersView::focus_customers_search() {
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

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
    filter_ = CustomerListFilter::All;
    page_index_ = 0;
    if (search_->text().isEmpty()) {
        reload_customer_list();
        render();
    } else {
        search_->clear();  // its change event reloads
    }
}

void CustomersView::set_page(std::size_t page, std::size_t size) {
    if (size == 0) size = 20;
    if (size != page_size_) page = 0;
    page_size_ = size;
    page_index_ = page;
    clamp_page_index(page_index_, page_size_, rows_.size());
    render_page();
    render();
}

void CustomersView::request_new_quote(std::int64_t customer_id) {
    Q_EMIT route_requested(app::ShellRoute::of(app::ShellRoute::Kind::NewQuoteForCustomer, {}, customer_id));
}

void CustomersView::request_new_sales_order(std::int64_t customer_id) {
    Q_EMIT route_requested(app::ShellRoute::of(app::ShellRoute::Kind::NewDirectSalesOrder, {}, customer_id));
}

void CustomersView::set_excel_busy(bool busy) {
    excel_busy_ = busy;
    render();
}

// ---------------------------------------------------------------------------
// Render

void CustomersView::render_page() { model_->set_rows(slice_customer_page_rows(page_index_, page_size_, rows_)); }

void CustomersView::render() {
    const CustomerPermissions perms = permissions();
    const auto mode = customers_mode_label(role_);
    if (mode)
        subtitle_->setText(qs(fmt::format("{} khách hàng · {}", total_count_, *mode)));
    else
        subtitle_->setText(qs(fmt::format("{} khách hàng doanh nghiệp & công nợ AR", total_count_)));
    auto* badge = static_cast<QLabel*>(mode_badge_host_);
    badge->setVisible(mode.has_value());
    badge->setText(mode ? qs(*mode) : QString());
    const bool may_import = perms.can_import_and_clone;
    const bool may_export = perms.can_view_receivables;
    excel_menu_->setVisible(may_import || may_export);
    excel_menu_->setEnabled(!excel_busy_);
    excel_import_->setVisible(may_import);
    excel_export_->setVisible(may_export);
    excel_separator_->setVisible(may_import && may_export);
    excel_template_->setVisible(may_import);
    for (QAction* a : {excel_import_, excel_export_, excel_template_}) a->setEnabled(!excel_busy_);
    add_->setVisible(perms.can_edit_customers);
    reassign_->setVisible(perms.can_reassign_owner);
    reassign_->setEnabled(!excel_busy_);

    const std::string search_text = search_clear_pending_ ? std::string() : search_->text().toStdString();
    const bool searching = !is_blank(search_text);
    const bool filtering = searching || filter_ != CustomerListFilter::All;
    clear_->setVisible(filtering);
    if (filtering)
        summary_->setText(qs(fmt::format("Đang lọc: {} / {}", rows_.size(), total_count_)));
    else if (loaded_ && total_count_ > 0)
        summary_->setText(qs(fmt::format("Hiển thị {} hồ sơ", total_count_)));
    else
        summary_->clear();
    summary_->setVisible(!summary_->text().isEmpty());

    chip_all_->setText(qs(fmt::format("Tất cả ({})", total_count_)));
    chip_has_ar_->setText(qs(fmt::format("Có công nợ ({})", count_has_ar_)));
    chip_overdue_->setText(qs(fmt::format("Quá hạn ({})", count_overdue_)));
    chip_over_limit_->setText(qs(fmt::format("Vượt hạn mức ({})", count_over_limit_)));
    chip_mine_->setText(qs(fmt::format("Của tôi ({})", count_mine_)));
    chip_has_ar_->setVisible(perms.can_view_receivables);
    chip_overdue_->setVisible(perms.can_view_receivables);
    chip_over_limit_->setVisible(perms.can_view_receivables);
    chip_mine_->setVisible(!user_.id.empty());
    mark_chip_selected(chip_all_, filter_ == CustomerListFilter::All);
    mark_chip_selected(chip_has_ar_, filter_ == CustomerListFilter::HasAr);
    mark_chip_selected(chip_overdue_, filter_ == CustomerListFilter::Overdue);
    mark_chip_selected(chip_over_limit_, filter_ == CustomerListFilter::OverLimit);
    mark_chip_selected(chip_mine_, filter_ == CustomerListFilter::Mine);

    if (load_error_) {
        error_text_->setText(qs(*load_error_));
        body_->setCurrentWidget(error_box_);
    } else if (loaded_ && rows_.empty() && total_count_ == 0 && !filtering) {
        empty_template_->setVisible(may_import);
        empty_import_->setVisible(may_import);
        empty_add_->setVisible(perms.can_edit_customers);
        empty_template_->setEnabled(!excel_busy_);
        empty_import_->setEnabled(!excel_busy_);
        body_->setCurrentWidget(empty_box_);
    } else if (loaded_ && rows_.empty()) {
        no_match_title_->setText(
            searching ? qs(fmt::format("Không tìm thấy khách hàng khớp từ khóa \"{}\"", trim_text(search_text)))
                      : QStringLiteral("Không tìm thấy khách hàng phù hợp với bộ lọc hiện tại"));
        body_->setCurrentWidget(no_match_box_);
    } else {
        body_->setCurrentWidget(table_);
    }
    pager_->setVisible(!rows_.empty() && !load_error_);
    pager_->render(page_index_, page_size_, rows_.size());
    render_row_actions();
}

void CustomersView::render_row_actions() {
    // A clicked button may belong to the page being replaced: old hosts lose
    // their ids now and go at the next event-loop turn.
    for (const QPointer<QWidget>& old : action_hosts_) {
        if (!old) continue;
        for (QWidget* w : old->findChildren<QWidget*>()) w->setObjectName(QString());
        old->hide();
        old->deleteLater();
    }
    action_hosts_.clear();
    const int action_col = model_->column_of("actions");
    if (action_col < 0) return;
    const CustomerPermissions perms = permissions();
    for (int r = 0; r < model_->rowCount(); ++r) {
        const Customer c = model_->rows()[static_cast<std::size_t>(r)];
        auto* host = new QWidget(table_);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(2);
        auto button = [&](const char* id, const char* label, const char* style, std::function<void()> fn) {
            auto* b = row_button(QString::fromUtf8(label), QStringLiteral("%1-%2").arg(QLatin1String(id)).arg(r), style, host);
            connect(b, &QPushButton::clicked, this, [this, fn = std::move(fn)] { defer(fn); });
            row->addWidget(b);
        };
        const QString more_id = QStringLiteral("cust-more-%1").arg(r);
        if (perms.can_edit_customers) {
            std::vector<MenuEntry> entries;
            entries.push_back(MenuEntry::action(QStringLiteral("Xem chi tiết"),
                                                [this, c] { defer([this, c] { open_customer_detail(c); }); }));
            entries.push_back(MenuEntry::action(QStringLiteral("Tạo Đơn hàng (SO)"),
                                                [this, id = c.id] { defer([this, id] { request_new_sales_order(id); }); }));
            entries.push_back(MenuEntry::separator());
            if (!customer_locked_for_sales(role_, c.owner_sales_id, user_.id))
                entries.push_back(MenuEntry::action(QStringLiteral("Sửa hồ sơ"),
                                                    [this, c] { defer([this, c] { open_customer_form(c); }); }));
            if (perms.can_import_and_clone)
                entries.push_back(MenuEntry::action(QStringLiteral("Nhân bản"), [this, c] {
                    defer([this, c] { open_customer_form(clone_customer_for_form(c)); });
                }));
            if (perms.can_delete_customers) {
                entries.push_back(MenuEntry::separator());
                entries.push_back(MenuEntry::action(
                    QStringLiteral("Xóa khách hàng"),
                    [this, id = c.id, name = c.name] {
                        defer([this, id, name] { open_customer_delete_dialog(id, name); });
                    },
                    {}, true));
            }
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
            button("credit-cust", "Hạn mức", "outline", [this, c] { open_customer_form(c); });
        } else {
            button("view-cust", "Xem", "outline", [this, c] { open_customer_detail(c); });
        }
        row->addStretch(1);
        // The buttons keep their full labels: the column grows to the widest
        // row's buttons when the theme's fonts need more than its set width.
        if (const int need = host->sizeHint().width() + 4; need > table_->columnWidth(action_col))
            table_->setColumnWidth(action_col, need);
        place_row_widget(table_, model_->index(r, action_col), host);
        action_hosts_.emplace_back(host);
    }
}

void CustomersView::show_dialog(QWidget* dialog) {
    if (dialog_) {
        dialog_->close();
        dialog_->deleteLater();
    }
    dialog_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->show();
}

}  // namespace zarem::ui::customers
