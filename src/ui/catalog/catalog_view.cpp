/*
 * Runs the catalog screen from a small set of fields: the filters, the page position, the counts
 * and the full list of loaded rows. A filter change updates those fields and requests a load;
 * prepare_load snapshots them into a request and apply_load later stores what comes back. The
 * model holds just the current page, cut from rows_, so turning a page needs no new load. render
 * derives texts, visibility, the body state and the row buttons from the same fields, and has to
 * run after the model has received its rows. Row buttons and group choices act through defer,
 * because a redraw replaces the very widgets that were clicked.
 */
#include "ui/catalog/catalog_view.h"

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

#include <utility>

#include "ui/catalog/catalog_table.h"
#include "ui/common/flow_layout.h"
#include "ui/common/list_frame.h"
#include "ui/common/row_cells.h"
#include "ui/common/list_pager.h"
#include "ui/common/form_labels.h"
#include "ui/common/list_states.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::catalog {

namespace {

// The length is passed explicitly, so the view need not end in a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// Names the filters in force for the no-match line, in a fixed order. The search "van" with group
// "Ống" and the low-stock chip gives: Từ khóa "van" · Nhóm "Ống" · Vận hành "Tồn thấp / Hết hàng".
// A blank search adds no part.
std::string catalog_active_filters_text(std::string_view search, const std::optional<std::string>& group,
                                        CatalogOpFilter chip) {
    std::vector<std::string> parts;
    const std::string text = trim_text(search);
    if (!text.empty()) parts.push_back(fmt::format("Từ khóa \"{}\"", text));
    if (group) parts.push_back(fmt::format("Nhóm \"{}\"", *group));
    if (chip == CatalogOpFilter::LowStock) parts.push_back("Vận hành \"Tồn thấp / Hết hàng\"");
    if (chip == CatalogOpFilter::StaleCost) parts.push_back("Vận hành \"Giá vốn >30 ngày\"");
    // With no filter to name, the result still has to work as the subject of the sentence render
    // builds around it, so a general phrase stands in.
    if (parts.empty()) return "Bộ lọc hiện tại";
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += " · ";
        out += p;
    }
    return out;
}

// The three callables given to load_ supply the database, build the read and take the result. They
// look at members when they are called, not here, so the body can still settle loader_ before the
// first request.
CatalogView::CatalogView(db::SharedDatabase database, QWidget* parent, CatalogLoader loader)
    : QWidget(parent),
      database_(std::move(database)),
      loader_(std::move(loader)),
      frame_(this, new QVBoxLayout(this)),
      load_(this, [this] { return database_; }, [this] { return prepare_load(); },
            [this](Result<CatalogLoadResult> result) { apply_load(std::move(result)); }) {
    setObjectName(QStringLiteral("catalog-view"));
    // Has to happen before the reload at the end of the constructor, since prepare_load copies
    // loader_ into the read.
    if (!loader_) loader_ = run_catalog_list_load;
    // The cast holds because the initializer list installed a QVBoxLayout on this widget when it
    // built frame_.
    auto* col = static_cast<QVBoxLayout*>(layout());
    col->setContentsMargins(20, 16, 20, 12);
    col->setSpacing(10);

    // Header: title, subtitle, the Excel menu and "Thêm vật tư".
    QHBoxLayout* header = frame_.add_header(QStringLiteral("catalog-title"), QStringLiteral("Vật tư & Hàng hóa"),
                                             "catalog-subtitle");
    excel_ = make_excel_menu(this, QStringLiteral("catalog"),
                             {[this] { start_excel_import(); }, [this] { start_excel_export(); },
                              [this] { start_excel_template(); }});
    header->addWidget(excel_.button);
    add_ = new QPushButton(QStringLiteral("Thêm vật tư"), this);
    add_->setObjectName(QStringLiteral("add-catalog-item"));
    set_button_style(add_, "primary", "md");
    connect(add_, &QPushButton::clicked, this,
            [this] { defer([this] { open_item_form(CatalogFormMode::Add, std::nullopt); }); });
    header->addWidget(add_);

    // Filter bar: search, the group dropdown, the three chips and "Xóa lọc".
    search_.attach(frame_.add_search(QStringLiteral("catalog-search"),
                                    QStringLiteral("Tìm theo mã SKU, tên vật tư, nhóm, thuộc tính..."), 300));
    // A new search may return fewer rows, so it starts again at the first page. clear_filters also
    // relies on this handler for its reload when clearing the box changes the text.
    subscribe_list_input(search_.box(), [this] {
        page_index_ = 0;
        reload_catalog_items();
    });
    group_dropdown_ = new QToolButton(this);
    group_dropdown_->setObjectName(QStringLiteral("cat-group-dropdown"));
    group_dropdown_->setPopupMode(QToolButton::InstantPopup);
    group_menu_ = new QMenu(group_dropdown_);
    group_menu_->setObjectName(QStringLiteral("cat-group-menu"));
    group_dropdown_->setMenu(group_menu_);
    frame_.bar()->addWidget(group_dropdown_);
    // Chips are created without text; render fills in their counts. The click handler copies value
    // because it outlives this local helper.
    auto chip = [&](const char* id, CatalogOpFilter value) {
        return frame_.add_chip(QString::fromLatin1(id), {}, [this, value] { toggle_chip(value); }, false);
    };
    chip_all_ = chip("cat-op-all", CatalogOpFilter::All);
    chip_low_ = chip("cat-op-low", CatalogOpFilter::LowStock);
    chip_stale_ = chip("cat-op-stale-cost", CatalogOpFilter::StaleCost);
    clear_ = frame_.add_clear(QStringLiteral("cat-clear-filters"), "ghost", [this] { clear_filters(); });
    summary_ = muted_label({}, this, "catalog-filter-summary");
    summary_->setWordWrap(false);
    frame_.bar()->addWidget(summary_);

    // Body: table, error callout, no-match and empty states.
    frame_.body(QStringLiteral("catalog-body"));
    // labels(), render and apply_load all go through model_, so it is created before any of them
    // can run.
    model_ = new CatalogTableModel(this);
    QTableView* table = frame_.add_table(QStringLiteral("catalog-table"), model_, ListTableLook::Compact);
    table->setItemDelegate(new CatalogTableDelegate(model_, table));
    apply_column_set(table, model_->columns());

    error_ = frame_.add_error_callout(QStringLiteral("catalog-load-error"),
                                     QStringLiteral("Không thể tải danh mục vật tư"), QStringLiteral("cat-retry-load"),
                                     [this] { reload_catalog_items(); });
    no_match_ = add_no_match_state(frame_, QStringLiteral("catalog-no-match"),
                                   QStringLiteral("Không tìm thấy vật tư khớp bộ lọc"), nullptr,
                                   "catalog-no-match-text", QStringLiteral("empty-clear-cat-filter"),
                                   [this] { clear_filters(); });
    empty_ = add_empty_list_state(frame_, {.id = QStringLiteral("catalog-empty"),
                                          .title = QStringLiteral("Danh mục vật tư đang trống"),
                                          .line_id = "catalog-empty-text",
                                          .template_id = QStringLiteral("empty-download-catalog-csv-template"),
                                          .import_id = QStringLiteral("empty-import-catalog"),
                                          .add_id = QStringLiteral("empty-add-catalog"),
                                          .add_label = QStringLiteral("Thêm vật tư"),
                                          .on_template = [this] { start_excel_template(); },
                                          .on_import = [this] { start_excel_import(); },
                                          .on_add = [this] { open_item_form(CatalogFormMode::Add, std::nullopt); }});

    frame_.add_pager(QStringLiteral("catalog"), [this](std::size_t page, std::size_t size) { set_page(page, size); });

    // Comes last because render touches the header, chips, body states and pager built above. This
    // first draw shows the screen before the requested load has delivered anything.
    render();
    reload_catalog_items();
}

CatalogView::~CatalogView() = default;

// The labels are kept in the model alone; they change with each successful load and go back to the
// built-in ones on a reset.
const CatalogLabelMap& CatalogView::labels() const { return model_->labels(); }

// Runs fn on a later event-loop turn, after the current signal handler has returned. The view is
// the timer's context object, so a call still pending when the view is destroyed is dropped and a
// captured this cannot dangle.
void CatalogView::defer(std::function<void()> fn) {
    QTimer::singleShot(0, this, std::move(fn));
}

// ---------------------------------------------------------------------------
// Loads

void CatalogView::reload_catalog_items() { load_.request(); }

// Collects everything the read needs into a request, so the returned closure refers to no member
// of the view. Later filter changes therefore do not alter a read already prepared; they need a
// new request.
ListLoad<CatalogLoadResult>::Read CatalogView::prepare_load() {
    CatalogLoadRequest request;
    request.search = search_.text();
    request.group = group_filter_;
    request.chip = op_filter_;
    // Sales gets no suppliers, matching apply_catalog_user_role, which empties the list on a
    // switch to that role.
    request.load_suppliers = role_ != UserRole::Sales;
    request.check_cost_age = permissions().check_cost_age;
    request.known_images = image_cache_;
    // The closure is mutable because the call moves the request out of it, which makes it good for
    // one run.
    return [loader = loader_, request = std::move(request)](const db::SharedDatabase& d) mutable {
        return loader(d, std::move(request));
    };
}

// Takes the outcome of a load. A failure sets the error text and leaves rows, counts, filters and
// page as they were; a success replaces them. Both mark the view as loaded and redraw.
void CatalogView::apply_load(Result<CatalogLoadResult> result) {
    loaded_ = true;
    if (!result) {
        load_error_ = "Không thể tải danh mục vật tư: " + result.error().message;
    } else {
        CatalogLoadResult& r = *result;
        load_error_.reset();
        // The rows replaced are freed on the pool, not on the UI thread.
        load_.retire(std::exchange(rows_, std::move(r.rows)));
        groups_ = std::move(r.groups);
        load_.retire(std::exchange(suppliers_, std::move(r.suppliers)));
        attribute_definitions_ = std::move(r.attribute_definitions);
        // The load has the last word on the group: whatever it returns becomes the filter,
        // including none, so the dropdown matches the rows shown.
        group_filter_ = std::move(r.group);
        total_count_ = r.total_count;
        low_stock_count_ = r.low_stock_count;
        stale_cost_count_ = r.stale_cost_count;
        // Paths are merged rather than replaced, so pictures found by earlier loads stay known and
        // go along with the next request as known_images.
        for (auto& [hash, path] : r.image_paths) image_cache_.insert_or_assign(hash, std::move(path));
        // Must precede the slice: the new list may be shorter than the old one. With 20 rows a
        // page, a view on its third page has nothing to show there once only 25 rows remain.
        clamp_page_index(page_index_, page_size_, rows_.size());
        model_->set_page(slice_catalog_page_rows(page_index_, page_size_, rows_), &image_cache_, std::move(r.labels));
    }
    render();
}

// ---------------------------------------------------------------------------
// Operations

void CatalogView::reset_catalog_filters() {
    group_filter_.reset();
    op_filter_ = CatalogOpFilter::All;
    total_count_ = low_stock_count_ = stale_cost_count_ = 0;
    groups_.clear();
    // A session change drops a whole catalog: freed on the pool.
    load_.retire(std::exchange(rows_, {}));
    load_.retire(std::exchange(suppliers_, {}));
    attribute_definitions_.clear();
    page_index_ = 0;
    // While this is false render shows the table, not the empty or no-match state, so zero rows
    // are not reported as an empty catalog before the load answers.
    loaded_ = false;
    load_error_.reset();
    search_.clear_later(this);
    model_->clear();
    reload_catalog_items();
    render();
}

// Moves the view to another role. Filters the new role may not use are dropped before the reload,
// so the request never asks for them.
void CatalogView::apply_catalog_user_role(UserRole role) {
    if (role == role_) return;
    role_ = role;
    if (!permissions().check_cost_age && op_filter_ == CatalogOpFilter::StaleCost) op_filter_ = CatalogOpFilter::All;
    if (role_ == UserRole::Sales) suppliers_.clear();
    // The role goes to the model first, because the columns applied next are read back from it.
    // The reload is needed too, as suppliers and the cost-age check depend on the role.
    model_->set_role(role_);
    apply_column_set(table(), model_->columns());
    reload_catalog_items();
    render();
}

// Shows the results of a search requested from outside. Group and chip are dropped so that they
// cannot hide matches, and the reload is requested here explicitly.
void CatalogView::show_catalog_search(const std::string& search) {
    search_.set_quietly(search);
    group_filter_.reset();
    op_filter_ = CatalogOpFilter::All;
    page_index_ = 0;
    reload_catalog_items();
    render();
}

void CatalogView::focus_catalog_search() { search_.focus(); }

// Group, chip and page are reset before the search box is touched, since the box's change handler
// requests a load that has to see the cleared values.
void CatalogView::clear_filters() {
    group_filter_.reset();
    op_filter_ = CatalogOpFilter::All;
    page_index_ = 0;
    if (!search_.clear()) {  // else its change event reloads
        reload_catalog_items();
        render();
    }
}

// Pressing the active chip switches it off: LowStock pressed twice ends at All. Pressing All while
// it is active keeps it and simply reloads.
void CatalogView::toggle_chip(CatalogOpFilter chip) {
    if (chip == CatalogOpFilter::StaleCost && !permissions().check_cost_age) return;
    op_filter_ = op_filter_ == chip ? CatalogOpFilter::All : chip;
    page_index_ = 0;
    reload_catalog_items();
    render();
}

// Handles three cases. No group clears the filter, or does nothing if none was set; the current
// group chosen again also clears it; another group replaces it.
void CatalogView::select_group(const std::optional<std::string>& group) {
    if (!group) {
        if (!group_filter_) return;
        group_filter_.reset();
    } else if (group_filter_ == group) {
        group_filter_.reset();
    } else {
        group_filter_ = group;
    }
    page_index_ = 0;
    reload_catalog_items();
    render();
}

// Changing the page size goes back to the first page, because the old index would point at other
// rows. For example, set_page(3, 50) on a view with 20 rows a page ends at page 0 with 50 rows. A
// size of 0 is taken as 20.
void CatalogView::set_page(std::size_t page, std::size_t size) {
    if (size != page_size_) page = 0;
    page_size_ = size == 0 ? 20 : size;
    page_index_ = page;
    clamp_page_index(page_index_, page_size_, rows_.size());
    // The model gets the new page before render, which builds the row buttons from the model's
    // rows.
    render_page();
    render();
}

// The view does not navigate itself; it emits the route with the item code and leaves the move to
// whoever is connected.
void CatalogView::request_stock_card(const std::string& item_code) {
    Q_EMIT route_requested(app::ShellRoute::of(app::ShellRoute::Kind::StockLedger, item_code));
}

void CatalogView::request_purchase_orders(const std::string& item_code) {
    Q_EMIT route_requested(app::ShellRoute::of(app::ShellRoute::Kind::PurchaseOrder, item_code));
}

// While busy, the Excel menu and the template and import buttons of the empty state are disabled.
// Adding and editing items stay available.
void CatalogView::set_excel_busy(bool busy) {
    excel_busy_ = busy;
    render();
}

// ---------------------------------------------------------------------------
// Render

void CatalogView::render_page() {
    // Replaces the model's rows alone; labels and pictures from the last load still apply, since
    // the page is cut from the same rows_.
    model_->set_rows(slice_catalog_page_rows(page_index_, page_size_, rows_));
}

// Redraws everything around the table cells from the current fields. It can be called at any time
// after construction, also while a load is running, and requests no load itself.
void CatalogView::render() {
    const CatalogPermissions perms = permissions();
    if (perms.read_only)
        frame_.subtitle()->setText(qs(fmt::format("{} vật tư · {}", format_count(total_count_), catalog_read_only_label(role_).value_or(""))));
    else
        frame_.subtitle()->setText(
            qs(fmt::format("{} vật tư · Mã SKU, vị trí kho, giá vốn BQGQ và bảng giá bán", format_count(total_count_))));
    excel_.button->setEnabled(!excel_busy_);
    excel_.import_xlsx->setVisible(perms.edit_items);
    excel_.separator->setVisible(perms.edit_items);
    excel_.template_xlsx->setVisible(perms.edit_items);
    add_->setVisible(perms.edit_items);

    // Group dropdown.
    group_dropdown_->setVisible(!groups_.empty());
    // The number here counts groups, while the first menu entry counts items: 8 groups holding 120
    // items give "Tất cả (8)" on the button and "Tất cả nhóm (120)" in the menu.
    group_dropdown_->setText(group_filter_ ? qs(fmt::format("Nhóm hàng: {}", *group_filter_))
                                           : qs(fmt::format("Nhóm hàng: Tất cả ({})", format_count(groups_.size()))));
    set_button_style(group_dropdown_, group_filter_ ? "primary" : "outline", "sm");
    group_menu_->clear();
    {
        QAction* all = group_menu_->addAction(literal_mnemonic_text(qs(fmt::format("Tất cả nhóm ({})", format_count(total_count_)))));
        all->setObjectName(QStringLiteral("cat-group-all"));
        // The menu is rebuilt by the redraw that follows: the choice runs after
        // the triggered action has been left.
        connect(all, &QAction::triggered, this, [this] { defer([this] { select_group(std::nullopt); }); });
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            const CatalogGroup& g = groups_[i];
            // Qt reads a single & in an action's text as a shortcut marker, so group names, which
            // may contain one, are converted before use.
            QAction* a = group_menu_->addAction(literal_mnemonic_text(qs(fmt::format("{} ({})", g.name, format_count(g.count)))));
            a->setObjectName(QStringLiteral("cat-group-%1").arg(i));
            a->setCheckable(true);
            a->setChecked(group_filter_ == g.name);
            // Copied because groups_ can be replaced by a load between the click and the deferred
            // call; a reference to g would dangle.
            const std::string name = g.name;
            connect(a, &QAction::triggered, this, [this, name] { defer([this, name] { select_group(name); }); });
        }
    }

    const std::string search_text = search_.text();
    // A search of spaces alone does not count as filtering, in line with
    // catalog_active_filters_text, which trims it away.
    const bool filtering = group_filter_ || op_filter_ != CatalogOpFilter::All || !is_blank(search_text);
    clear_->setVisible(filtering);
    chip_all_->setText(qs(fmt::format("Tất cả ({})", format_count(total_count_))));
    chip_low_->setText(qs(fmt::format("Tồn thấp/Hết ({})", format_count(low_stock_count_))));
    chip_stale_->setText(qs(fmt::format("Giá vốn >30n ({})", format_count(stale_cost_count_))));
    chip_stale_->setVisible(perms.check_cost_age);
    mark_chip_selected(chip_all_, op_filter_ == CatalogOpFilter::All);
    mark_chip_selected(chip_low_, op_filter_ == CatalogOpFilter::LowStock);
    mark_chip_selected(chip_stale_, op_filter_ == CatalogOpFilter::StaleCost);
    show_list_filter_summary(summary_, filtering, loaded_, rows_.size(), total_count_, "mục");

    // Body.
    if (load_error_) {
        error_.text->setText(qs(*load_error_));
        frame_.show(error_.box);
    } else if (loaded_ && rows_.empty() && (total_count_ > 0 || filtering)) {
        no_match_.line->setText(qs(fmt::format("{} không khớp với vật tư nào trong danh mục.",
                                               catalog_active_filters_text(search_text, group_filter_, op_filter_))));
        frame_.show(no_match_.box);
    } else if (loaded_ && rows_.empty()) {
        // The invitation to fill the catalog is meant for roles that can edit; others are told
        // whom to contact, and the buttons below are hidden from them.
        empty_.state.line->setText(perms.edit_items
                                 ? QStringLiteral("Lưu sẵn mã SKU, giá vốn, giá sàn, giá bán, tồn kho, hình ảnh và thuộc "
                                                  "tính kỹ thuật để tra cứu nhanh khi lập báo giá.")
                                 : QStringLiteral("Chưa có vật tư nào trong danh mục. Liên hệ bộ phận Mua hàng & Kho "
                                                  "hoặc Quản lý để cập nhật."));
        empty_.template_xlsx->setVisible(perms.edit_items);
        empty_.import_xlsx->setVisible(perms.edit_items);
        empty_.add->setVisible(perms.edit_items);
        empty_.template_xlsx->setEnabled(!excel_busy_);
        empty_.import_xlsx->setEnabled(!excel_busy_);
        frame_.show(empty_.state.box);
    } else {
        frame_.show(table());
    }
    // Rows survive a failed load, so the error has to be tested as well, or the pager would stay
    // visible under the error callout.
    frame_.pager()->setVisible(!rows_.empty() && !load_error_);
    frame_.pager()->render(page_index_, page_size_, rows_.size());
    render_row_actions();
}

// Builds one host widget of buttons for each row of the shown page, replacing those of the
// previous draw. Row numbers in the ids count within the page, so "edit-cat-0" is the first row of
// whichever page is shown.
void CatalogView::render_row_actions() {
    // A clicked button may belong to the page being replaced: old hosts lose
    // their ids now and go at the next event-loop turn.
    for (const QPointer<QWidget>& old : action_hosts_) retire_widget(old.data());
    action_hosts_.clear();
    const int action_col = model_->column_of("actions");
    // Old hosts are already retired at this point, so a column set without actions ends up with no
    // buttons at all.
    if (action_col < 0) return;
    const CatalogPermissions perms = permissions();
    QTableView* list = table();
    for (int r = 0; r < model_->rowCount(); ++r) {
        // A copy, not a reference: the handlers below keep the item, and the model's rows may have
        // been replaced by the time a click is handled.
        const CatalogItem item = model_->rows()[static_cast<std::size_t>(r)];
        auto* host = new QWidget(list);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(4);
        if (perms.edit_items) {
            auto* edit = row_button(QStringLiteral("Sửa"), QStringLiteral("edit-cat-%1").arg(r), "outline", host);
            connect(edit, &QPushButton::clicked, this,
                    [this, item] { defer([this, item] { open_item_form(CatalogFormMode::Edit, item); }); });
            row->addWidget(edit);
            std::vector<MenuEntry> entries;
            entries.push_back(MenuEntry::action(QStringLiteral("Xem chi tiết"),
                                                [this, item] { defer([this, item] { open_item_detail(item); }); }));
            entries.push_back(MenuEntry::action(QStringLiteral("Nhân bản"), [this, item] {
                defer([this, item] { open_item_form(CatalogFormMode::Clone, prepare_catalog_clone(item)); });
            }));
            // Deleting is offered inside the edit branch, so a role needs both rights to see the
            // entry. Its handler keeps just the id and name, which is all the confirmation takes.
            if (perms.delete_items)
                entries.push_back(MenuEntry::action(
                    QStringLiteral("Xóa vật tư"),
                    [this, id = item.id, name = item.name] {
                        defer([this, id, name] { open_delete_confirmation(id, name); });
                    },
                    {}, true));
            // The helper can return null, in which case the row keeps its edit button alone.
            if (QToolButton* more = more_actions_menu_button(QStringLiteral("cat-more-%1").arg(r), std::move(entries), host))
                row->addWidget(more);
        } else {
            auto* view = row_button(QStringLiteral("Xem"), QStringLiteral("view-cat-%1").arg(r), "outline", host);
            connect(view, &QPushButton::clicked, this,
                    [this, item] { defer([this, item] { open_item_detail(item); }); });
            row->addWidget(view);
        }
        row->addStretch(1);
        place_row_widget(list, model_->index(r, action_col), host);
        // Remembered so that the next draw can retire this host.
        action_hosts_.emplace_back(host);
    }
}

}  // namespace zarem::ui::catalog
