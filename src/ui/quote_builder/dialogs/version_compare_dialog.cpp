/*
 * Opens a window-modal dialog that sets two versions of one quotation against each other and shows
 * what changed in their items, totals, dates and status. The opener gathers the versions of the
 * code held by the builder from the quote list, and the dialog turns them into two rows of chips.
 * A chip click stores an id and starts a load of both sides; its answer comes back later, is
 * turned into diff rows and is drawn. The widgets are refreshed from the dialog's fields by one
 * redraw, so a handler changes a field first and then redraws or reloads. Loads are numbered,
 * because a slow answer may arrive after a newer choice.
 */
#include "ui/quote_builder/dialogs/version_compare_dialog.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "models/codes.h"
#include "ui/common/column_sets.h"
#include "ui/common/retire.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/builder_ui/header_bar.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/dialogs/version_compare_rows.h"
#include "ui/quote_builder/quote_tasks.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

namespace {

// A table whose rows wrap to different heights and whose view ends below a
// whole row, never through one: the band a cut row would take stays blank
// under the last whole row, as the view opens and as it scrolls.
class WholeRowTable : public QTableView {
public:
    // Scrolling and a changed row height both move the place where the bottom edge cuts a row, so
    // each asks for a new fit.
    WholeRowTable() {
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refit_later(); });
        connect(verticalHeader(), &QHeaderView::sectionResized, this, [this] { refit_later(); });
    }
    void setModel(QAbstractItemModel* model) override {
        QTableView::setModel(model);
        connect(model, &QAbstractItemModel::modelReset, this, [this] { refit_later(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { refit_later(); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { refit_later(); });
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTableView::resizeEvent(event);
        refit_later();
    }
    // The table sets its margins for its headers: the blank band goes under them.
    void updateGeometries() override {
        // The base call sets the margins anew for the headers, which would lose the band, so the
        // bottom margin is put back after it. The comparison avoids a needless margin change,
        // since that resizes the viewport again.
        QTableView::updateGeometries();
        const QMargins m = viewportMargins();
        if (m.bottom() != blank_) setViewportMargins(m.left(), m.top(), m.right(), blank_);
    }

private:
    void refit_later() {
        // Many signals in one go, such as one for each row resized, end in a single fit.
        if (queued_) return;
        queued_ = true;
        // The fit waits for the event loop, when the row heights and the viewport have settled.
        // With the table as context, a queued call is dropped if the table is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the fit, so a resize caused by the fit itself can queue another
                // pass; that pass finds the same band and stops.
                queued_ = false;
                refit();
            },
            Qt::QueuedConnection);
    }
    void refit() {
        const QMargins m = viewportMargins();
        // The height with no band at all: the present band is added back, so the result does not
        // depend on the last fit. A viewport of 270 with a band of 30 measures as 300.
        const int full = viewport()->height() + m.bottom();
        int blank = 0;
        // No row at the bottom edge gives -1: the rows end above it, nothing is cut and the band
        // stays 0.
        const int last = rowAt(full - 1);
        if (last >= 0) {
            const int top = rowViewportPosition(last);
            // With a full height of 300, a last row at 270 that is 44 high would end at 314, so
            // the band becomes 30. A row that starts at or above the top edge is left cut, because
            // blanking it would leave nothing to read.
            if (top > 0 && top + rowHeight(last) > full) blank = full - top;
        }
        // Ends the circle of fit, margin change, resize and fit.
        if (blank == blank_) return;
        blank_ = blank;
        updateGeometries();
    }
    bool queued_ = false;
    // Height in pixels of the blank band; updateGeometries applies it as the bottom margin.
    int blank_ = 0;
};

}  // namespace
namespace {

std::string version_label(std::int32_t version) { return fmt::format(".{}", version); }

std::string date_or_dash(const std::string& date) { return is_blank(date) ? "—" : format_date_dmy(date); }

// The diff table: only the texts of the rows shown.
class VersionCompareModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The rows are replaced as a whole inside a model reset, which makes the view drop its old
    // indexes and also triggers the table's fit.
    void set_rows(std::vector<VersionCompareRowTexts> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    // The table is flat, so a valid parent has no columns. This 5, the heads below, the cases in
    // data() and the dialog's column widths share one order and must change together.
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* kHeads[] = {"Loại", "Hàng hóa", "Số lượng", "Đơn giá (VNĐ)", "Δ Thành tiền"};
        return section >= 0 && section < 5 ? QString::fromUtf8(kHeads[section]) : QVariant();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const VersionCompareRowTexts& r = rows_[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
                case 0: return qstr(r.badge);
                // The item cell holds one to three lines, which is why the rows differ in height.
                // An empty SKU or VAT text adds no line break, so no blank line appears.
                case 1: {
                    std::string text = r.name;
                    if (!r.sku_line.empty()) text += "\n" + r.sku_line;
                    if (!r.vat_note.empty()) text += "\n" + r.vat_note;
                    return qstr(text);
                }
                case 2: return qstr(r.quantity);
                case 3: return qstr(r.unit_price);
                case 4: return qstr(r.change);
            }
        }
        // Only the change column is coloured, by the sign of the change; a sign of 0 keeps the
        // view's own colour.
        if (role == Qt::ForegroundRole && index.column() == 4 && r.change_sign != 0)
            return text_tone_colour(r.change_sign > 0 ? TextTone::Success : TextTone::Danger).to_qcolor();
        return {};
    }

private:
    std::vector<VersionCompareRowTexts> rows_;
};

// The dialog deletes itself on close, so work that may finish later holds it by QPointer. It keeps
// its own copy of the versions, which must not be empty because the constructor reads the first
// one.
class VersionCompareDialog final : public QDialog {
public:
    VersionCompareDialog(QuotesView& view, std::vector<Quote> versions, std::int64_t left_id, std::int64_t right_id)
        : QDialog(view.window()), view_(&view), versions_(std::move(versions)), left_id_(left_id), right_id_(right_id) {
        setObjectName(QString::fromLatin1(kVersionCompareDialogId));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::WindowModal);
        setFixedWidth(760);
        // The versions were grouped by trimmed code, so the first one's code stands for them all.
        code_ = trim_text(versions_.front().quote_code);
        setWindowTitle(qstr(fmt::format("So sánh phiên bản — {}", code_)));

        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(16, 16, 16, 16);
        outer->setSpacing(10);
        header_holder_ = new QVBoxLayout;
        outer->addLayout(header_holder_);
        error_ = new QLabel;
        error_->setObjectName(QStringLiteral("cmp-error"));
        error_->setWordWrap(true);
        error_->setStyleSheet(QStringLiteral("color: #b42318;"));
        keep_room_for_two_lines(error_);
        error_->hide();
        outer->addWidget(error_);
        outer->addWidget(form_section_heading(QStringLiteral("Chọn 2 phiên bản cần so sánh")));
        outer->addWidget(chip_row(QStringLiteral("Phiên bản trái:"), "cmp-left", true));
        outer->addWidget(chip_row(QStringLiteral("Phiên bản phải:"), "cmp-right", false));

        status_ = new QLabel;
        status_->setObjectName(QStringLiteral("cmp-status"));
        outer->addWidget(status_);
        summary_holder_ = new QVBoxLayout;
        outer->addLayout(summary_holder_);

        auto* detail = new QHBoxLayout;
        detail_title_ = builder_label(QStringLiteral("CHI TIẾT CHÊNH LỆCH HẠNG MỤC"), TextTone::Muted, 11, 600);
        detail->addWidget(detail_title_);
        detail->addStretch(1);
        toggle_ = make_builder_chip(QStringLiteral("cmp-only-changed-toggle"),
                                    QStringLiteral("Chỉ hiện dòng thay đổi"), false, false);
        // The filter works on the diff already held, so a toggle redraws without a load.
        connect(toggle_, &QPushButton::clicked, this, [this] {
            only_changed_ = !only_changed_;
            redraw();
        });
        detail->addWidget(toggle_);
        outer->addLayout(detail);

        model_ = new VersionCompareModel(this);
        table_ = new WholeRowTable;
        table_->setObjectName(QStringLiteral("cmp-table"));
        table_->setModel(model_);
        table_->verticalHeader()->hide();
        table_->setSelectionMode(QAbstractItemView::NoSelection);
        table_->setWordWrap(true);
        {
            // The kind, figures and headers read whole; the item takes the rest.
            constexpr auto C = ColumnFit::Content;
            const ColumnSet fits = {{"kind", "", 58, ColumnAlign::Left, false, C},
                                    {"item", "", 160, ColumnAlign::Left, false, ColumnFit::Fill},
                                    {"qty", "", 88, ColumnAlign::Left, false, C},
                                    {"price", "", 146, ColumnAlign::Left, false, C},
                                    {"delta", "", 96, ColumnAlign::Left, false, C}};
            // Sets the starting widths by position; the same list then goes to
            // keep_columns_fitted.
            for (int c = 0; c < static_cast<int>(fits.size()); ++c)
                table_->setColumnWidth(c, fits[static_cast<std::size_t>(c)].width);
            keep_columns_fitted(table_, fits);
        }
        table_->setMinimumHeight(260);
        // The rows, the "nothing changed" line and the blank of a load share
        // one place of one size: a press of "only changed" that empties the
        // list once spread the freed height over the rows above and pushed
        // the version chips and the toggle itself down under the pointer.
        rows_ = new QStackedWidget;
        rows_->setObjectName(QStringLiteral("cmp-rows"));
        rows_->addWidget(table_);
        empty_ = builder_label(QString::fromUtf8("Không có dòng nào thay đổi giữa 2 phiên bản."), TextTone::Muted);
        empty_->setObjectName(QStringLiteral("cmp-empty"));
        empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        rows_->addWidget(empty_);
        no_rows_ = new QWidget;
        rows_->addWidget(no_rows_);
        // The blank page shows until a load has delivered both sides.
        rows_->setCurrentWidget(no_rows_);
        outer->addWidget(rows_, 1);

        auto* footer = new QHBoxLayout;
        footer->addStretch(1);
        open_left_ = make_builder_button(QStringLiteral("cmp-open-left"), {}, "outline", "md");
        open_right_ = make_builder_button(QStringLiteral("cmp-open-right"), {}, "outline", "md");
        auto* close = make_builder_button(QStringLiteral("cmp-close"), QStringLiteral("Đóng"), "primary", "md");
        // The id is read at the click, so the button opens whichever version is chosen on that
        // side by then.
        connect(open_left_, &QPushButton::clicked, this, [this] { open_version(left_id_); });
        connect(open_right_, &QPushButton::clicked, this, [this] { open_version(right_id_); });
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        footer->addWidget(open_left_);
        footer->addWidget(open_right_);
        footer->addWidget(close);
        outer->addLayout(footer);

        // Must stay last: it redraws at once, and redraw uses the widgets created above.
        start_load();
    }

    std::uint64_t load_generation() const { return load_generation_; }

private:
    // Builds the chips of one side in the order of versions_. Redraw pairs chip i with version i,
    // so a version skipped here would highlight the wrong chip.
    QWidget* chip_row(const QString& caption, const char* prefix, bool left) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addWidget(builder_label(caption, TextTone::Muted, 12, 500));
        for (std::size_t i = 0; i < versions_.size(); ++i) {
            const Quote& q = versions_[i];
            auto* chip = make_builder_chip(
                indexed_id(prefix, i),
                qstr(fmt::format("{} ({})", version_label(q.version), quote_status_label(q.status))), false, false);
            const std::int64_t id = q.id;
            // The handler keeps the id by value, and stores it before the load because start_load
            // sends both chosen ids.
            connect(chip, &QPushButton::clicked, this, [this, left, id] {
                (left ? left_id_ : right_id_) = id;
                start_load();
            });
            (left ? left_chips_ : right_chips_).push_back(chip);
            h->addWidget(chip);
        }
        h->addStretch(1);
        return row;
    }

    // Gives null for an id outside the list, which the labels turn into "?". The pointer leads
    // into versions_, so it holds only while that vector is unchanged.
    const Quote* version_by_id(std::int64_t id) const {
        for (const Quote& q : versions_)
            if (q.id == id) return &q;
        return nullptr;
    }
    std::string full_label(std::int64_t id) const {
        const Quote* q = version_by_id(id);
        return q ? code_ + version_label(q->version) : code_ + "?";
    }
    std::string short_label(std::int64_t id) const {
        const Quote* q = version_by_id(id);
        return q ? version_label(q->version) : "?";
    }

    // Loads both sides even if one choice changed. The earlier bundles and diff stay in place
    // meanwhile, so the table need not go blank between two comparisons.
    void start_load() {
        QuotesView* v = view_;
        if (!v) return;
        loading_ = true;
        // Two quick clicks may take numbers 2 and 3; when the answer to 2 arrives the counter is
        // 3, and apply_load ignores it whichever comes first.
        const std::uint64_t generation = ++load_generation_;
        // The dialog may be closed and deleted before the answer arrives; the pointer is null then
        // and the answer is dropped.
        QPointer<VersionCompareDialog> self(this);
        spawn_load_compare_version(*v, left_id_, right_id_,
                                   [self, generation](QuotesView&, Result<std::pair<QuoteBundle, QuoteBundle>> r) {
                                       if (self) self->apply_load(generation, std::move(r));
                                   });
        redraw();
    }

    // Takes the answer of the newest load. A failure sets the error text and leaves both bundles
    // and the diff untouched; a success clears the error and replaces them.
    void apply_load(std::uint64_t generation, Result<std::pair<QuoteBundle, QuoteBundle>> loaded) {
        // Overtaken by a newer click: dropped without a trace.
        if (generation != load_generation_) return;
        loading_ = false;
        if (!loaded) {
            error_text_ = fmt::format("Không thể tải dữ liệu phiên bản: {}", loaded.error().message);
        } else {
            error_text_.reset();
            left_ = std::move(loaded->first);
            right_ = std::move(loaded->second);
            // A side deleted meanwhile comes back without an id.
            if (left_ && left_->quote.id <= 0) left_.reset();
            if (right_ && right_->quote.id <= 0) right_.reset();
            // With one side missing the diff is emptied, so rows of an earlier pair cannot remain
            // beside the "not found" status.
            diff_ = left_ && right_ ? compute_version_compare_rows(left_->items, right_->items)
                                    : std::vector<VersionDiffRow>{};
        }
        redraw();
    }

    // Brings the widgets in line with the fields and changes none of the fields, so it can be
    // called after each change: a load started, a load answered or the filter toggled.
    void redraw() {
        for (std::size_t i = 0; i < left_chips_.size(); ++i) {
            // Both chip lists have one entry for each version, so a single index serves all three.
            set_builder_chip_state(left_chips_[i], versions_[i].id == left_id_, false);
            set_builder_chip_state(right_chips_[i], versions_[i].id == right_id_, false);
        }
        set_builder_chip_state(toggle_, only_changed_, false);
        open_left_->setText(qstr(fmt::format("Mở {}", short_label(left_id_))));
        open_right_->setText(qstr(fmt::format("Mở {}", short_label(right_id_))));

        // takeAt hands over the layout item, and deleting that item does not delete its widget;
        // the widget therefore has to be retired separately, or old headers would pile up.
        while (QLayoutItem* item = header_holder_->takeAt(0)) {
            retire_widget(item->widget());
            delete item;
        }
        header_holder_->addWidget(dialog_title_header(
            QStringLiteral("SS"), qstr(fmt::format("So sánh phiên bản — {}", code_)),
            QStringLiteral("Đối chiếu thay đổi hạng mục, số lượng, đơn giá và tổng giá trị giữa 2 phiên bản"),
            {{QStringLiteral("Gốc (Trái)"), qstr(full_label(left_id_))},
             {QStringLiteral("Đối chiếu (Phải)"), qstr(full_label(right_id_))}}));

        error_->setVisible(error_text_.has_value());
        if (error_text_) error_->setText(qstr(*error_text_));

        while (QLayoutItem* item = summary_holder_->takeAt(0)) {
            retire_widget(item->widget());
            delete item;
        }
        // The summary needs a finished load, while the rows may outlive the start of a new one.
        // During a reload with 4 diff rows held, the status line replaces the summary and the 4
        // rows stay; with an empty diff the blank page shows, not the "nothing changed" line.
        const bool shown = !loading_ && left_ && right_;
        if (loading_)
            status_->setText(QStringLiteral("Đang tải dữ liệu 2 phiên bản..."));
        else if (!shown)
            status_->setText(QStringLiteral("Không tìm thấy dữ liệu phiên bản."));
        status_->setVisible(!shown);
        // A failed reload keeps the last comparison on screen.
        const bool have_rows = left_ && right_ && !(loading_ && diff_.empty());
        if (shown) summary_holder_->addWidget(summary());
        detail_title_->setVisible(have_rows);
        toggle_->setVisible(have_rows);
        std::vector<VersionCompareRowTexts> texts =
            have_rows ? version_compare_rows(diff_, only_changed_) : std::vector<VersionCompareRowTexts>{};
        // Has to be worked out before the texts are moved into the model on the next step.
        const bool none = have_rows && texts.empty();
        model_->set_rows(std::move(texts));
        // A reset does not fit the heights to the new wrapped texts, so it is done here; the
        // heights that change make the table recompute its blank band.
        table_->resizeRowsToContents();
        // Three cases: no comparison to show, a comparison with no rows to list, and the rows. The
        // cast gives the label and the table a common pointer type.
        rows_->setCurrentWidget(!have_rows ? no_rows_ : none ? static_cast<QWidget*>(empty_) : table_);
    }

    // Reads both bundles without a check, so call it only when both sides are present. The box has
    // no parent until the caller adds it to the layout.
    QWidget* summary() {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("cmp-summary"));
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(form_section_heading(QStringLiteral("Tổng quan thay đổi")));
        const Quote& l = left_->quote;
        const Quote& r = right_->quote;
        auto* status_row = new QHBoxLayout;
        status_row->addWidget(builder_label(qstr(fmt::format("Trạng thái {}:", short_label(left_id_))), TextTone::Muted, 12));
        status_row->addWidget(tone_badge(qstr(quote_status_label(l.status)), quote_status_badge_tone(l.status)));
        status_row->addWidget(builder_label(QStringLiteral("→"), TextTone::Muted, 12));
        status_row->addWidget(tone_badge(qstr(quote_status_label(r.status)), quote_status_badge_tone(r.status)));
        // Counted over the whole diff, not the filtered rows, so the badges do not change with the
        // toggle. Each comparison adds 0 or 1.
        std::size_t added = 0, changed = 0, removed = 0;
        for (const VersionDiffRow& d : diff_) {
            added += d.kind == VersionDiffKind::Added;
            changed += d.kind == VersionDiffKind::Changed;
            removed += d.kind == VersionDiffKind::Removed;
        }
        status_row->addSpacing(12);
        auto* a = tone_badge(qstr(fmt::format("+{} mới", format_count(added))), BadgeTone::Success);
        a->setObjectName(QStringLiteral("cmp-count-added"));
        auto* c = tone_badge(qstr(fmt::format("~{} sửa", changed)), BadgeTone::Warning);
        c->setObjectName(QStringLiteral("cmp-count-changed"));
        auto* rm = tone_badge(qstr(fmt::format("-{} bỏ", removed)), BadgeTone::Danger);
        rm->setObjectName(QStringLiteral("cmp-count-removed"));
        status_row->addWidget(a);
        status_row->addWidget(c);
        status_row->addWidget(rm);
        status_row->addStretch(1);
        v->addLayout(status_row);
        v->addWidget(builder_label(
            qstr(fmt::format("Hiệu lực: {} → {}  •  Hạn PH: {} → {}  •  VAT: {}% → {}%", date_or_dash(l.valid_until),
                             date_or_dash(r.valid_until), date_or_dash(l.response_deadline),
                             date_or_dash(r.response_deadline), l.vat_percent, r.vat_percent)),
            TextTone::Muted, 12));
        v->addWidget(builder_label(qstr(fmt::format("Tổng cộng: {} đ → {} đ", format_thousands_dot(l.total_amount),
                                                    format_thousands_dot(r.total_amount))),
                                   TextTone::Foreground, 13, 700));
        // Right minus left, as in version_total_difference_text, so the colour and the sign in the
        // text agree: a higher right total is green, a lower one red.
        const std::int64_t d = r.total_amount - l.total_amount;
        auto* diff = builder_label(qstr(version_total_difference_text(l.total_amount, r.total_amount)),
                                   d > 0 ? TextTone::Success : d < 0 ? TextTone::Danger : TextTone::Muted, 13, 600);
        diff->setObjectName(QStringLiteral("cmp-total-diff"));
        v->addWidget(diff);
        return box;
    }

    void open_version(std::int64_t id) {
        // Closing leads to the dialog's deletion, so the task captures a copy of the view pointer
        // and the id, and nothing of the dialog. The pointer is tested again when the task runs,
        // as the view may go in between.
        QPointer<QuotesView> v = view_;
        accept();
        // After the dialog has gone, so the builder's unsaved-changes
        // question is not asked under this click.
        if (v)
            run_after_current_event(v.data(), [v, id] {
                if (v) open_quote_in_builder(*v, id);
            });
    }

    QPointer<QuotesView> view_;
    std::vector<Quote> versions_;
    std::string code_;
    std::int64_t left_id_;
    std::int64_t right_id_;
    // Empty until a load succeeds, and again for a side that came back without an id.
    std::optional<QuoteBundle> left_, right_;
    std::vector<VersionDiffRow> diff_;
    std::optional<std::string> error_text_;
    // Number of the newest load; an answer carrying another number is out of date.
    std::uint64_t load_generation_ = 0;
    bool loading_ = true;
    bool only_changed_ = false;

    QVBoxLayout* header_holder_ = nullptr;
    QVBoxLayout* summary_holder_ = nullptr;
    QLabel* error_ = nullptr;
    QStackedWidget* rows_ = nullptr;
    QWidget* no_rows_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* detail_title_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QPushButton* open_left_ = nullptr;
    QPushButton* open_right_ = nullptr;
    std::vector<QPushButton*> left_chips_, right_chips_;
    VersionCompareModel* model_ = nullptr;
    QTableView* table_ = nullptr;
};

}  // namespace

// Picks the rows whose trimmed code equals the trimmed code given, case included, from the lowest
// version up: versions 3, 1, 2 come out as 1, 2, 3.
std::vector<Quote> quote_versions_of_code(const std::vector<Quote>& rows, std::string_view code) {
    const std::string key = trim_text(code);
    std::vector<Quote> out;
    // A blank code matches nothing; otherwise quotes without a code would pass for versions of one
    // another.
    if (key.empty()) return out;
    for (const Quote& q : rows)
        if (trim_text(q.quote_code) == key) out.push_back(q);
    // Rows with the same version number keep their order in the list.
    std::stable_sort(out.begin(), out.end(), [](const Quote& a, const Quote& b) { return a.version < b.version; });
    return out;
}

// The sign is written in the text and the amount is formatted as a positive number: 1200000 on the
// left and 1050000 on the right give -150000, shown as a minus sign before the formatted 150000.
std::string version_total_difference_text(std::int64_t left_total, std::int64_t right_total) {
    const std::int64_t d = right_total - left_total;
    if (d > 0) return fmt::format("Chênh lệch: +{} đ", format_thousands_dot(d));
    if (d < 0) return fmt::format("Chênh lệch: -{} đ", format_thousands_dot(-d));
    return "Chênh lệch: 0 đ (Không đổi)";
}

// The candidates come from the rows the quote list holds at this moment. The two ids are not
// checked against them: an id outside the list highlights no chip and is labelled "?".
void open_version_compare_dialog(QuotesView& view, std::int64_t left_id, std::int64_t right_id) {
    std::vector<Quote> versions =
        quote_versions_of_code(view.quote_list().rows(), view.builder().quote().quote_code);
    // Besides sparing the user a comparison with nothing to compare, this guarantees the non-empty
    // list the dialog's constructor relies on.
    if (versions.size() < 2) {
        push_warning_toast_static(&view, kNeedTwoVersionsMessage);
        return;
    }
    auto* dialog = new VersionCompareDialog(view, std::move(versions), left_id, right_id);
    // open() returns at once and the dialog deletes itself when closed, so no pointer to it is
    // kept.
    dialog->open();
}

}  // namespace zarem::ui::quote_builder
