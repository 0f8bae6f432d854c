/*
 * Lets the user pick quotation lines for purchasing to price and sends them from a background
 * task. The opener checks rights, derives the starting ticks and shows the dialog, which keeps a
 * snapshot of the lines and addresses them by position. On submit it validates, copies all the
 * task needs out of the view and starts the send; the send saves first if needed, writes the
 * requests and reads the quotation back. The completion then updates the builder only if the view
 * still has the epoch the task began with. A landed save is handed back even when a later step
 * fails, so its ids have to be installed before the error is shown.
 */
#include "ui/quote_builder/dialogs/quote_sourcing_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "db/b2b_ops/sourcing_requests.h"
#include "db/company_settings_store.h"
#include "db/quotes.h"
#include "models/permissions.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_ui/banners.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/dialogs/dialog_tasks.h"
#include "ui/quote_builder/dialogs/view_dialog.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

// The result has the same length as `lines`, so a tick and its line share an index. With four
// lines and `single` = 2 the ticks are {false, false, true, false}. A `single` of 9 names no line,
// so the function falls through and ticks by need as if none had been given.
std::vector<bool> initial_sourcing_ticks(const std::vector<QuoteItem>& lines, const AvailableStockMap& stock,
                                         std::optional<std::size_t> single) {
    std::vector<bool> ticks(lines.size(), false);
    if (single && *single < lines.size()) {
        ticks[*single] = true;
        return ticks;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) ticks[i] = quote_line_needs_sourcing(lines[i], stock);
    return ticks;
}

// A catalog line without an entry in the stock map counts as zero, so it reads as available 0
// rather than as off-catalog. Only a missing catalog id gives the off-catalog text.
std::string sourcing_line_availability_text(const QuoteItem& line, const AvailableStockMap& stock) {
    if (!line.catalog_item_id) return "Hàng mới ngoài danh mục";
    double available = 0.0;
    if (auto it = stock.find(*line.catalog_item_id); it != stock.end()) available = it->second;
    return fmt::format("Khả dụng: {} {}", format_quantity(available), line.unit);
}

// Works only from its arguments and touches no widget, which lets the dialog run it in the
// background. Failures come back in the outcome instead of as an error result, because a failure
// after the save must still carry the saved ids.
QuoteSourcingOutcome send_quote_lines_for_sourcing(const db::SharedDatabase& shared, const Actor& actor,
                                                   const QuoteSourcingInput& input, const QuoteBuilderJobs& jobs) {
    QuoteSourcingOutcome out;
    // The guard comes before both writes, so a refused session leaves the quotation unsaved and no
    // request written.
    if (auto guard = session_for_local_write(kQuoteSourcingActionLabel); !guard) {
        out.error = guard.error().message;
        return out;
    }
    std::int64_t quote_id = input.header.id;
    // Points at the caller's lines until a save runs, then at the lines the save returned. Both
    // outlive the loop that reads the ids.
    const std::vector<QuoteItem>* lines = &input.lines;
    if (input.needs_save) {
        // The stored status stays: a status picked but not saved belongs to
        // the builder's own save, with its price check and lost reason.
        b2b::SaveQuoteInput save;
        // The header is copied whole and its status then overwritten. If the builder shows a newly
        // picked status over a stored Draft, both the header and the target given to the save say
        // Draft.
        save.header = input.header;
        save.header.status = input.stored_status;
        save.lines = input.lines;
        save.target = input.stored_status;
        save.redact = input.hide_costs;
        save.cloud = quote_cloud_of(installed_quote_cloud_calls(), shared);
        auto saved = jobs.save(shared, actor, save);
        if (!saved) {
            out.error = saved.error().message;
            return out;
        }
        // Asked for here as well as after the requests, because a failure while writing them
        // returns early and the saved quotation would otherwise go without a sync request.
        cloud::schedule_cloud_auto_sync();
        quote_id = saved->saved_id;
        // The id is read before this move empties the local result. `lines` must then point into
        // `out.saved`, not into `saved`, since a line that was new in the builder has its stored
        // id only in the save's result.
        out.saved = std::move(*saved);
        lines = &out.saved->lines;
    }
    // Positions become stored line ids here. With ticked {0, 2} and line ids {11, 12, 0}, only 11
    // is sent: position 2 has no stored id and is skipped, as is a position past the end. This
    // relies on the saved lines keeping the order of the input lines.
    std::vector<std::int64_t> ids;
    for (std::size_t i : input.ticked)
        if (i < lines->size() && (*lines)[i].id > 0) ids.push_back((*lines)[i].id);
    auto written = jobs.request_sourcing(shared, actor, quote_id, ids, input.needed_by, input.requester_name,
                                         input.requester_id);
    // Returning here keeps `out.saved`, so the caller can tell "saved but not sent" from "nothing
    // saved".
    if (!written) {
        out.error = written.error().message;
        return out;
    }
    out.written = written->size();
    cloud::schedule_cloud_auto_sync();

    // Written: a failing read-back is told beside the success.
    auto bundle = db::load_quote_with_customer_and_items(shared, quote_id);
    // Three outcomes are told apart: the read failed, the read worked but found no row, or the
    // quotation came back. The first two set only the warning and leave `bundle` empty; `error`
    // stays unset because the requests are already written.
    if (!bundle)
        out.reload_warning = bundle.error().message;
    else if (!*bundle)
        out.reload_warning = fmt::format("Không tìm thấy báo giá (ID #{})", quote_id);
    else
        out.bundle = std::move(**bundle);
    // Unreadable settings fall back to the defaults and an unreadable request list leaves
    // `sourcing` empty. Neither counts as a failure nor sets the warning.
    auto settings = load_company_settings(shared);
    out.settings = settings ? std::move(*settings) : default_company_settings();
    if (auto sourcing = b2b::list_sourcing_requests_for_quote(shared, actor.role, quote_id, input.hide_costs))
        out.sourcing = std::move(*sourcing);
    return out;
}

namespace {

// The code as typed in the builder, which a new quotation's save will store.
std::string shown_quote_code(const QuotesView& view) {
    // The input may not exist, and a blank one counts as nothing typed; both cases fall back to
    // the code held in the quotation.
    if (view.builder().code_input()) {
        std::string typed = trim_text(view.builder().code_input()->text().toStdString());
        if (!typed.empty()) return typed;
    }
    return view.builder().quote().quote_code;
}

// Shared by the checks in submit() that find the ticks no longer match the builder or the right to
// send is gone.
constexpr const char* kSourcingViewReloadedMessage =
    "Báo giá đã được tải lại — vui lòng mở lại hộp thoại gửi hỏi giá.";

// Ticks, line snapshot and opening epoch belong together: they are taken at opening and compared
// with the live builder on submit, so changed lines are refused rather than sent by stale
// position.
class QuoteSourcingDialog final : public ViewDialog {
public:
    QuoteSourcingDialog(QuotesView& view, std::vector<bool> ticks)
        : QuoteSourcingDialog(view, std::move(ticks), std::make_shared<ViewDialogState>()) {}

    // The public constructor delegates here so that one state object reaches both the base class
    // and `own_state_`. The base is initialized first and gets a copy of the pointer; only then is
    // the parameter moved from.
    QuoteSourcingDialog(QuotesView& view, std::vector<bool> ticks, std::shared_ptr<ViewDialogState> state)
        : ViewDialog(view, QString::fromLatin1(kQuoteSourcingDialogId), 640, state),
          own_state_(std::move(state)),
          ticked_(std::move(ticks)),
          lines_(view.builder().lines()),
          opening_epoch_(view.view_epoch),
          quote_label_(fmt::format("{}.{}", shown_quote_code(view), view.builder().quote().version)) {
        setWindowTitle(QStringLiteral("Gửi hỏi giá Mua hàng (Cấp dòng)"));
        header_slot_ = new QWidget;
        auto* header_layout = new QVBoxLayout(header_slot_);
        header_layout->setContentsMargins(0, 0, 0, 0);
        body()->addWidget(header_slot_);

        body()->addWidget(form_section_heading(QStringLiteral("Thời hạn phản hồi")));
        needed_by_ = new QLineEdit;
        needed_by_->setObjectName(QStringLiteral("quote-sr-needed"));
        needed_by_->setPlaceholderText(QStringLiteral("DD/MM/YYYY hoặc YYYY-MM-DD (Hạn cần báo giá NCC)"));
        if (view.builder().response_deadline_input())
            needed_by_->setText(view.builder().response_deadline_input()->text().trimmed());
        // Connected after the builder's deadline has been filled in, so the prefill does not
        // trigger it. It returns early without an error, which spares a redraw for each key typed.
        connect(needed_by_, &QLineEdit::textChanged, this, [this] {
            if (!own_state_->error) return;
            own_state_->error.reset();
            redraw();
        });
        body()->addWidget(
            required_label_input_field(QStringLiteral("Hạn cần phản hồi giá (DD/MM/YYYY)"), false, needed_by_));
        auto* chips = new QWidget;
        auto* chip_row = new QHBoxLayout(chips);
        chip_row->setContentsMargins(0, 0, 0, 0);
        chip_row->setSpacing(6);
        for (QPushButton* chip : quick_date_chips(QStringLiteral("quote-sr-needed"),
                                                  [this](const QString& date) {
                                                      // Ignored while the task runs, as the date being
                                                      // sent was already parsed and copied. Setting the
                                                      // text also fires the handler above, so picking a
                                                      // chip clears an old error just like typing does.
                                                      if (!busy()) needed_by_->setText(date);
                                                  },
                                                  chips))
            chip_row->addWidget(chip);
        chip_row->addStretch(1);
        body()->addWidget(chips);
        body()->addWidget(error_box());

        lines_heading_ = builder_label(QString(), TextTone::Foreground, 13, 600);
        lines_heading_->setObjectName(QStringLiteral("src-lines-heading"));
        body()->addWidget(lines_heading_);
        // Stock is read once while the rows are built, so the availability texts show the figures
        // at opening and do not follow later changes.
        const AvailableStockMap& stock = view.builder().builder_catalog();
        for (std::size_t i = 0; i < lines_.size(); ++i) body()->addWidget(line_row(i, stock));
        body()->addStretch(1);
        set_footer({QStringLiteral("src-cancel"), QStringLiteral("Hủy"), QStringLiteral("src-confirm"),
                    QStringLiteral("Gửi hỏi giá Mua hàng"), QStringLiteral("Đang gửi...")});
        // Enter in the date input sends, never presses a date chip.
        for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
        // The loop before this must run after set_footer(), so that it reaches the footer's
        // buttons as well as the chips. The primary button is then made the default explicitly.
        primary_button()->setDefault(true);
    }

protected:
    // submit() repeats this test, so an empty selection is refused even if submit is reached some
    // other way.
    bool can_submit() const override { return ticked_count() > 0; }

    // The title header is rebuilt only when the number of ticks changes, while the list heading is
    // set on each call. The number alone is enough as a key because the size of the snapshot does
    // not change while the dialog lives.
    void refresh_controls() override {
        const std::size_t n = ticked_count();
        const std::string key = fmt::format("{}", n);
        // `header_key_` starts without a value, which differs from any string, even "0", so the
        // first call always builds the header.
        if (header_key_ != key) {
            header_key_ = key;
            QLayout* l = header_slot_->layout();
            while (QLayoutItem* item = l->takeAt(0)) {
                // takeAt() hands over the layout item but not the widget it holds, so the widget
                // has to be retired separately before the item is deleted.
                retire_widget(item->widget());
                delete item;
            }
            l->addWidget(dialog_title_header(
                QStringLiteral("RFQ"), QStringLiteral("Gửi hỏi giá Mua hàng (Cấp dòng)"),
                QStringLiteral(
                    "Chỉ chọn các dòng thiếu tồn, hàng mới ngoài danh mục hoặc cần giá dự án đặc biệt"),
                {{QStringLiteral("Báo giá"), qstr(quote_label_)},
                 {QStringLiteral("Đã chọn"), qstr(fmt::format("{}/{} dòng", format_count(n), format_count(lines_.size())))}}));
        }
        lines_heading_->setText(qstr(fmt::format("Danh sách hạng mục ({}/{} dòng đã chọn)", format_count(n), format_count(lines_.size()))));
    }

    // Checks run from cheap to intrusive: ticks, date, match with the live builder, refused
    // inputs. Only then are the builder's inputs read into the quotation, so an earlier refusal
    // leaves the builder as it was.
    void submit() override {
        QuotesView* v = view();
        if (!v) return;
        if (ticked_count() == 0) {
            show_error(kNoSourcingLineTickedMessage);
            return;
        }
        auto needed = parse_optional_date_input(needed_by_->text().trimmed().toStdString());
        if (!needed) {
            show_error(fmt::format("Hạn cần phản hồi: {}", needed.error().message), needed_by_);
            return;
        }
        // The ticks are positions in the lines shown at opening.
        if (v->view_epoch != opening_epoch_ || v->builder().lines().size() != lines_.size() ||
            !quote_builder_permissions_for_role(v->role).can_request_sourcing ||
            !can_edit_builder_quote(*v)) {
            // For example, a dialog opened on five lines is refused when the builder now has four,
            // since position 4 would name nothing and lower positions might name other lines.
            show_error(kSourcingViewReloadedMessage);
            return;
        }
        // A typed quantity or price the builder refused would be sent as
        // the last value it accepted.
        if (!v->builder().marks().invalid_qty_lines.empty()) {
            const std::size_t i = *std::min_element(v->builder().marks().invalid_qty_lines.begin(),
                                                    v->builder().marks().invalid_qty_lines.end());
            show_error(fmt::format(kInvalidQtyFormat, i + 1));
            return;
        }
        if (!v->builder().marks().invalid_price_lines.empty()) {
            const std::size_t i = *std::min_element(v->builder().marks().invalid_price_lines.begin(),
                                                    v->builder().marks().invalid_price_lines.end());
            show_error(fmt::format(kInvalidPriceFormat, i + 1));
            return;
        }
        // Both calls change the builder's quotation, so they must come before the header is copied
        // below; otherwise the task would save values from before the inputs were read.
        read_builder_inputs_into_quote(*v);
        ensure_quote_sales_owner(*v, v->user_id, v->user_name);
        QuoteSourcingInput input;
        input.header = v->builder().quote();
        input.lines = v->builder().lines();
        for (std::size_t i = 0; i < ticked_.size(); ++i)
            if (ticked_[i]) input.ticked.push_back(i);
        input.needed_by = *needed;
        input.requester_name = current_user_display_name(v->user_name, v->user_email, v->role);
        input.requester_id = v->user_id;
        // One of three conditions is enough: a quotation without a stored id, unsaved changes, or
        // a line without a stored id. A clean quotation with line ids 5 and 0 is still saved,
        // because a request can only be written against a stored line.
        input.needs_save = v->builder().quote().id <= 0 || v->builder().dirty() ||
                           std::any_of(v->builder().lines().begin(), v->builder().lines().end(),
                                       [](const QuoteItem& l) { return l.id <= 0; });
        // With no saved status, as a quotation that was not stored may have, the save writes
        // Draft.
        input.stored_status = v->builder().saved_status().value_or(QuoteStatus::Draft);
        input.hide_costs = !quote_builder_permissions_for_role(v->role).can_view_internal_cost;
        // Tested on the copied header, after the inputs were read into it, so a code just typed is
        // taken into account.
        if (is_blank(input.header.quote_code)) {
            show_error(kSourcingQuoteCodeMissingMessage);
            return;
        }
        // Remembered now because installing the save and reloading the quotation both replace what
        // the builder holds, including a status that was picked but not saved.
        const QuoteStatus picked = v->builder().quote().status;
        // The database handle, actor, input and jobs are captured by value, so the background work
        // does not reach back into the view, which may close or switch quotation in the meantime.
        start_task(
            this,
            [db = v->database, actor = quotes_view_actor(*v), input = std::move(input), jobs = v->jobs] {
                return send_quote_lines_for_sourcing(db, actor, input, jobs);
            },
            [picked](QuoteSourcingDialog& d, QuoteSourcingOutcome done) {
                QuotesView* view = d.view();
                // When the view is gone or has moved on, its builder is left alone: the result
                // belongs to a quotation it may no longer show. The error or the toast is still
                // given.
                const bool same_view = view && d.view_epoch_unchanged();
                // The save's ids first, so a retry or the next save updates
                // the quotation just stored.
                if (same_view && done.saved) {
                    install_saved_quote(*view, *done.saved);
                    // Must follow the install, which brings in the stored status that the picked
                    // one has to replace.
                    keep_picked_status(*view, picked);
                    view->request_redraw();
                }
                if (done.error) {
                    // The requests failed but the save landed, so the list is reloaded to match
                    // the stored quotation. The dialog stays open for another try.
                    if (same_view && done.saved) reload_quote_list(*view);
                    d.show_error(fmt::format("Lỗi gửi hỏi giá: {}", *done.error));
                    return;
                }
                if (same_view) {
                    // Without a bundle the builder keeps its current content, and the two lists
                    // are still reloaded because the requests exist.
                    if (done.bundle) {
                        load_quote_into_builder(*view, std::move(*done.bundle), std::move(done.settings),
                                                done.sourcing);
                        // Repeated after the reload, since the loaded bundle again carries the
                        // stored status over the one restored after the save.
                        keep_picked_status(*view, picked);
                    }
                    reload_quote_list(*view);
                    reload_sourcing_request_list(*view);
                    view->request_redraw();
                }
                // Fetched before accept() closes the dialog, because the toast is shown on the
                // window that stays behind.
                QWidget* window = d.toast_window();
                d.accept();
                const std::string sent = fmt::format("Đã gửi {} dòng hỏi giá sang bộ phận Mua hàng", done.written);
                if (done.reload_warning)
                    push_warning_toast(
                        window, qstr(fmt::format("{} nhưng không tải lại được báo giá: {}", sent, *done.reload_warning)));
                else
                    push_success_toast(window, qstr(sent + "."));
            });
    }

private:
    // A status picked in the builder but not saved is picked again over
    // what the reload installed, for the builder's own save to store.
    static void keep_picked_status(QuotesView& view, QuoteStatus picked) {
        // Skipping an equal status avoids running the pick, and whatever it changes in the
        // builder, when there is nothing to restore.
        if (view.builder().quote().status != picked) pick_quote_status(view, picked);
    }

    std::size_t ticked_count() const {
        return static_cast<std::size_t>(std::count(ticked_.begin(), ticked_.end(), true));
    }

    // Changing a tick drops the shown error, whichever check raised it, since the next submit runs
    // all the checks again.
    void toggle(std::size_t i, bool on) {
        if (i >= ticked_.size() || busy()) return;
        ticked_[i] = on;
        own_state_->error.reset();
        redraw();
    }

    // The row and its tick are tied by the index captured in the handler, so `lines_` and
    // `ticked_` must keep their order and length for the life of the dialog.
    QWidget* line_row(std::size_t i, const AvailableStockMap& stock) {
        const QuoteItem& line = lines_[i];
        auto* row = new QWidget;
        row->setObjectName(indexed_id("src-line", i));
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 4, 0, 4);
        l->setSpacing(8);
        auto* check = new QCheckBox;
        check->setObjectName(indexed_id("src-line-chk", i));
        // Set before the signal is connected, so the starting tick does not run toggle() and its
        // redraw while the footer is not yet built.
        check->setChecked(ticked_[i]);
        connect(check, &QCheckBox::toggled, this, [this, i](bool on) { toggle(i, on); });
        l->addWidget(check, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A long name wraps onto more lines rather than losing its end.
        QLabel* name = builder_label(qstr(fmt::format("#{}: {}", i + 1, line.item_name)), TextTone::Foreground, 13, 500);
        // Forces literal display; otherwise Qt could take a name containing something like <b> for
        // rich text and hide part of it.
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        texts->addWidget(name);
        texts->addWidget(builder_label(qstr(fmt::format("SL cần: {} {} • {}", format_quantity(line.quantity), line.unit,
                                                        sourcing_line_availability_text(line, stock))),
                                       TextTone::Muted, 12));
        l->addLayout(texts, 1);
        l->addWidget(render_sourcing_status_badge(line.sourcing_status), 0, Qt::AlignTop);
        return row;
    }

    // The same object the base class holds, kept here so handlers can clear the error directly.
    std::shared_ptr<ViewDialogState> own_state_;
    std::vector<bool> ticked_;
    // A copy from the moment of opening. It feeds the rows and the counts, while the lines to be
    // sent are read again from the builder on submit.
    std::vector<QuoteItem> lines_;
    // Compared in submit() with the view's current epoch; a difference means the ticks can no
    // longer be trusted to match the lines.
    std::uint64_t opening_epoch_ = 0;
    std::string quote_label_;
    QWidget* header_slot_ = nullptr;
    std::optional<std::string> header_key_;
    QLineEdit* needed_by_ = nullptr;
    QLabel* lines_heading_ = nullptr;
};

}  // namespace

// Missing rights end silently, while an empty quotation gets a warning. An out-of-range
// `line_index` is not an error: initial_sourcing_ticks() then ticks by need.
void open_quote_sourcing_dialog(QuotesView& view, bool single_line, std::size_t line_index) {
    if (!quote_builder_permissions_for_role(view.role).can_request_sourcing || !can_edit_builder_quote(view)) return;
    if (view.builder().lines().empty()) {
        push_warning_toast_static(&view, "Báo giá chưa có hạng mục nào để gửi hỏi giá.");
        return;
    }
    std::vector<bool> ticks = initial_sourcing_ticks(view.builder().lines(), view.builder().builder_catalog(),
                                                     single_line ? std::optional(line_index) : std::nullopt);
    auto* dialog = new QuoteSourcingDialog(view, std::move(ticks));
    dialog->open();
}

}  // namespace zarem::ui::quote_builder
