/*
 * Lets a user ask Purchasing for prices of products that belong to no quotation, one row per
 * product. The free functions turn rows, pasted tables and workbook sheets into one another and
 * into the lines to store; the dialog holds the typed texts in its widgets and reads them back
 * when needed. Typing, pasting and file import all end in the same list of rows, which never drops
 * below one once the dialog is built. Handlers change that list or the paste flag and then ask for
 * a redraw, and submitting checks all rows before a background task stores them.
 */
#include "ui/quote_builder/dialogs/standalone_sourcing_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <utility>

#include <cstdlib>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "models/permissions.h"
#include "models/quote_rights.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/widget_text.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/dialogs/dialog_tasks.h"
#include "ui/quote_builder/dialogs/paste_bom_dialog.h"
#include "ui/quote_builder/dialogs/quote_sourcing_dialog.h"
#include "ui/quote_builder/dialogs/view_dialog.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/import_table.h"
#include "utils/numbers.h"
#include "utils/pasted_table.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

// The quantity becomes text again because the rows hold what an input shows, and the note of a
// bill of materials lands in the specification field. The values are placed by position, so their
// order must follow the fields of the row type.
std::vector<StandaloneSourcingRow> sourcing_rows_from_bom_lines(const std::vector<BomLine>& lines) {
    std::vector<StandaloneSourcingRow> rows;
    rows.reserve(lines.size());
    for (const BomLine& l : lines) rows.push_back({l.sku, l.name, l.unit, format_quantity_box(l.qty), l.note});
    return rows;
}

// Imported rows go after the typed ones, except that a single row without name and SKU gives way,
// as that is what the dialog opens with. One blank row plus three imported gives three rows; two
// blank rows plus three give five.
std::vector<StandaloneSourcingRow> merge_imported_sourcing_rows(std::vector<StandaloneSourcingRow> rows,
                                                                std::vector<StandaloneSourcingRow> imported) {
    if (rows.size() == 1 && is_blank(rows.front().name) && is_blank(rows.front().sku)) rows.clear();
    rows.reserve(rows.size() + imported.size());
    for (StandaloneSourcingRow& r : imported) rows.push_back(std::move(r));
    return rows;
}

// The columns are worked out from the table itself and no catalog entries are handed to the
// parser, since these products need not exist there.
std::vector<BomLine> bom_lines_without_catalog(const std::vector<std::vector<std::string>>& rows) {
    const BomColumnMapping mapping = detect_bom_column_mapping(rows);
    return parse_bom_lines(rows, mapping, {}).lines;
}

// "IP67" and "Giao gấp" give "IP67 | Giao gấp". With one side blank the other stands alone without
// the bar, and with both blank the note is empty.
std::string standalone_sourcing_note(std::string_view spec, std::string_view batch_note) {
    const std::string a = trim_text(spec), b = trim_text(batch_note);
    if (!a.empty() && !b.empty()) return a + " | " + b;
    return a.empty() ? b : a;
}

// All or nothing: the first fault ends the reading and no line is handed on. The deadline is read
// once, before the rows, and copied into each line. submit() recognises the fault by how these
// messages begin and by their "#n", so a change of wording here must be made there too.
Result<std::vector<b2b::StandaloneSourcingLine>> standalone_sourcing_lines(
    const std::vector<StandaloneSourcingRow>& rows, const StandaloneSourcingSubmission& submission) {
    auto needed = parse_optional_date_input(trim_text(submission.needed_by_text));
    if (!needed) return fail(fmt::format("Hạn cần phản hồi: {}", needed.error().message));
    std::vector<b2b::StandaloneSourcingLine> lines;
    lines.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const StandaloneSourcingRow& row = rows[i];
        // Every row must be complete: a blank one is never skipped silently.
        if (is_blank(row.name)) return fail(fmt::format("Vui lòng nhập Tên sản phẩm / Model ở dòng #{}.", i + 1));
        // Unlike the name, which is merely tested for blanks, the quantity must parse as a number
        // above 0; an empty field is refused as well.
        const std::optional<double> qty = parse_positive_amount(row.qty);
        if (!qty) return fail(fmt::format("Số lượng dự kiến ở dòng #{} phải lớn hơn 0.", i + 1));
        b2b::StandaloneSourcingLine line;
        line.sku = trim_text(row.sku);
        line.item_name = trim_text(row.name);
        line.unit = trim_text(row.unit);
        line.requested_qty = *qty;
        line.needed_by = *needed;
        line.public_note = standalone_sourcing_note(row.spec, submission.batch_note);
        line.requested_by = submission.requester_name;
        line.requested_by_id = submission.requester_id;
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

constexpr const char* kPastePlaceholder =
    "Dán bảng sản phẩm từ Excel / tài liệu / chat (hỗ trợ cả dòng không có SKU):\n"
    "Tên vật tư / Quy cách [Tab] ĐVT [Tab] SL\n"
    "Hoặc: Mã SKU [Tab] Tên hàng [Tab] ĐVT [Tab] SL";

// What reading a workbook gives back to the dialog.
struct SourcingWorkbookRead {
    // Set when the file could not be read; `lines` then stays empty.
    std::optional<std::string> error;
    // The file was read but holds no table, which is kept apart from a table without usable lines.
    bool no_table = false;
    std::vector<BomLine> lines;
};

// Touches no widget, as it runs in the background; everything the dialog has to know travels in
// the returned value.
SourcingWorkbookRead read_sourcing_workbook(const std::filesystem::path& path) {
    SourcingWorkbookRead out;
    auto read = read_import_table_file(path);
    if (!read) {
        out.error = fmt::format("Không thể đọc tệp: {}", read.error().message);
        return out;
    }
    if (read->empty()) {
        out.no_table = true;
        return out;
    }
    // The first sheet that looks like a bill of materials, else the first.
    const ImportTable* chosen = &read->front();
    // A sheet counts when it has at least two rows and a recognised header. With a cover page
    // first and the product table second, the second is read; if no sheet qualifies, the first one
    // is still tried.
    for (const ImportTable& t : *read)
        if (t.rows.size() >= 2 && detect_bom_column_mapping(t.rows).has_header) {
            chosen = &t;
            break;
        }
    out.lines = bom_lines_without_catalog(chosen->rows);
    return out;
}

// Plain pointers to one row's widgets. The struct may be copied freely, as it owns nothing: the
// block holds the others as its children, and retiring the block retires the whole row.
struct RowWidgets {
    QWidget* block = nullptr;
    QLabel* number = nullptr;
    QLineEdit* sku = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* unit = nullptr;
    QLineEdit* qty = nullptr;
    QLineEdit* spec = nullptr;
    QPushButton* remove = nullptr;
};

// The part of the state the base class also sees: the dialog and ViewDialog share one object, so
// an error cleared here is cleared for both.
struct StandaloneSourcingState : ViewDialogState {
    bool show_paste = false;
};

class StandaloneSourcingDialog final : public ViewDialog {
public:
    // The state is made before the real constructor runs, because the base class and `st_` must
    // receive the same object.
    explicit StandaloneSourcingDialog(QuotesView& view)
        : StandaloneSourcingDialog(view, std::make_shared<StandaloneSourcingState>()) {}

    StandaloneSourcingDialog(QuotesView& view, std::shared_ptr<StandaloneSourcingState> state)
        : ViewDialog(view, QString::fromLatin1(kStandaloneSourcingDialogId), 760, state),
          st_(std::move(state)),
          requester_name_(current_user_display_name(view.user_name, view.user_email, view.role)),
          requester_id_(view.user_id) {
        setWindowTitle(QStringLiteral("Hỏi giá sản phẩm mới (BOM nhiều dòng)"));
        // The slots fix the order of header, error text and section card now; refresh_controls()
        // later swaps what is inside them without disturbing the layout around them.
        header_slot_ = slot(body());
        body()->addWidget(error_box());
        section_slot_ = slot(body());

        // The rows scroll inside a band two rows tall, and the paste box
        // takes that band's place while it shows: a row added, taken away or
        // the box opened moves nothing under them (the deadline, the note,
        // the buttons).
        auto* band = new QWidget;
        band->setObjectName(QStringLiteral("sr-bom-band"));
        band_ = new QStackedLayout(band);
        auto* rows_host = new QWidget;
        rows_host->setObjectName(QStringLiteral("sr-bom-rows"));
        rows_layout_ = new QVBoxLayout(rows_host);
        rows_layout_->setContentsMargins(0, 0, 0, 0);
        rows_layout_->setSpacing(8);
        // append_row() counts on this stretch being the last item of the layout.
        rows_layout_->addStretch(1);
        int row_height = 0;
        {
            // An empty row built just to be measured. It gets the real parent and is polished
            // first, so that the size hint reflects the style it will have there, and it is
            // deleted by hand because it never joins `rows_`.
            RowWidgets probe = make_row({});
            probe.block->setParent(rows_host);
            probe.block->ensurePolished();
            row_height = probe.block->sizeHint().height();
            delete probe.block;
        }
        // Two rows and the gap between them: with a row 60 pixels tall and the spacing of 8 that
        // makes 128.
        rows_area_ = fixed_rows_area(rows_host, 2 * row_height + rows_layout_->spacing());
        rows_area_->setObjectName(QStringLiteral("sr-bom-rows-area"));
        band_->addWidget(rows_area_);

        paste_box_ = new QWidget;
        paste_box_->setObjectName(QStringLiteral("sr-bom-paste-box"));
        auto* paste = new QVBoxLayout(paste_box_);
        paste->setContentsMargins(0, 0, 0, 0);
        paste->setSpacing(6);
        paste_input_ = new QPlainTextEdit;
        paste_input_->setObjectName(QStringLiteral("sr-bom-paste-input"));
        paste_input_->setMinimumHeight(48);
        // Plain text only: a rich paste arrives as its tab-separated text.
        paste_input_->setPlaceholderText(QString::fromUtf8(kPastePlaceholder));
        paste->addWidget(paste_input_, 1);
        auto* apply_paste = make_builder_button(QStringLiteral("sr-bom-apply-paste"),
                                                QStringLiteral("Nạp các dòng đã dán"), "outline");
        connect(apply_paste, &QPushButton::clicked, this, [this] { apply_pasted_rows(); });
        paste->addWidget(apply_paste, 0, Qt::AlignLeft);
        band_->addWidget(paste_box_);
        // Taken from the rows area, so that switching to the paste box keeps the same height.
        band->setFixedHeight(rows_area_->maximumHeight());
        body()->addWidget(band);

        body()->addWidget(form_section_heading(QStringLiteral("Hạn cần phản hồi & Ghi chú chung")));
        needed_by_ = new QLineEdit;
        needed_by_->setObjectName(QStringLiteral("standalone-sr-needed"));
        needed_by_->setPlaceholderText(QStringLiteral("DD/MM/YYYY hoặc YYYY-MM-DD (tùy chọn)"));
        auto* date_field = new QWidget;
        auto* date_col = new QVBoxLayout(date_field);
        date_col->setContentsMargins(0, 0, 0, 0);
        date_col->setSpacing(6);
        date_col->addWidget(needed_by_);
        auto* chip_row = new QHBoxLayout;
        chip_row->setSpacing(6);
        // The chips write into the same input the user types in, so there is a single source for
        // the deadline. While a task is running a click on them does nothing.
        for (QPushButton* chip : quick_date_chips(QStringLiteral("standalone-sr-needed"), [this](const QString& date) {
                 if (!busy()) needed_by_->setText(date);
             }))
            chip_row->addWidget(chip);
        chip_row->addStretch(1);
        date_col->addLayout(chip_row);
        body()->addWidget(required_label_field(QStringLiteral("Hạn cần phản hồi (DD/MM/YYYY)"), false, date_field));
        batch_note_ = new QPlainTextEdit;
        batch_note_->setObjectName(QStringLiteral("standalone-sr-note"));
        batch_note_->setFixedHeight(72);
        batch_note_->setPlaceholderText(
            QStringLiteral("Ghi chú chung áp dụng cho cả đợt hỏi giá (tùy chọn)..."));
        body()->addWidget(
            required_label_textarea_field(QStringLiteral("Ghi chú chung gửi Mua hàng"), false, batch_note_));
        body()->addStretch(1);

        // The first row. From here on `rows_` is never left empty: remove_row() refuses to take
        // the last one, and both imports stop before replacing rows when they found no lines.
        set_rows({StandaloneSourcingRow{}});
        set_footer({QStringLiteral("standalone-sr-cancel"), QStringLiteral("Hủy"),
                    QStringLiteral("standalone-sr-confirm"), QStringLiteral("Gửi hỏi giá Mua hàng"),
                    QStringLiteral("Đang gửi...")});
        // The label follows the count of rows: as wide as its widest from
        // the first frame, so adding or taking away a row moves neither it
        // nor "Hủy" beside it.
        {
            QPushButton* primary = primary_button();
            primary->ensurePolished();
            const QString shown = primary->text();
            int widest = 0;
            // These must be the same texts that primary_label() and the footer use; a longer label
            // missing from this list could still widen the button later.
            for (const QString& label : {QStringLiteral("Gửi tất cả dòng hỏi giá"), QStringLiteral("Gửi hỏi giá Mua hàng"),
                                         QStringLiteral("Đang gửi...")}) {
                primary->setText(literal_mnemonic_text(label));
                widest = std::max(widest, primary->sizeHint().width());
            }
            primary->setMinimumWidth(widest);
            // Measuring changed the visible text, so the one shown before is put back.
            primary->setText(shown);
        }
        // Runs last, when the buttons built so far can be found. Those made later, in
        // section_card() and make_row(), switch it off themselves.
        no_auto_default();
    }

    // The rows as typed, in order.
    std::vector<StandaloneSourcingRow> rows() const {
        std::vector<StandaloneSourcingRow> out;
        out.reserve(rows_.size());
        // Same order of values as in sourcing_rows_from_bom_lines(): SKU, name, unit, quantity,
        // specification.
        for (const RowWidgets& r : rows_)
            out.push_back({r.sku->text().toStdString(), r.name->text().toStdString(), r.unit->text().toStdString(),
                           r.qty->text().toStdString(), r.spec->text().toStdString()});
        return out;
    }

protected:
    QString primary_label() const override {
        return rows_.size() >= 2 ? QStringLiteral("Gửi tất cả dòng hỏi giá") : QStringLiteral("Gửi hỏi giá Mua hàng");
    }

    // The band and the "×" buttons are set on each call, but the header and the card are rebuilt
    // only when the row count or the paste flag differs from the last drawing. That avoids
    // replacing buttons for nothing, for instance when just an error is shown.
    void refresh_controls() override {
        band_->setCurrentWidget(st_->show_paste ? paste_box_ : static_cast<QWidget*>(rows_area_));
        for (const RowWidgets& r : rows_) r.remove->setVisible(rows_.size() >= 2);
        const std::pair<std::size_t, bool> key{rows_.size(), st_->show_paste};
        // `drawn_key_` is empty at first and so equals no key, which makes the first call draw.
        // Going from one row to two changes the key from {1, false} to {2, false} and draws again.
        if (drawn_key_ == key) return;
        drawn_key_ = key;
        const QString count = qstr(fmt::format("{} dòng", format_count(rows_.size())));
        replace_in(header_slot_,
                   dialog_title_header(
                       QStringLiteral("RFQ"), QStringLiteral("Hỏi giá sản phẩm mới (Multi-row BOM)"),
                       QStringLiteral("Gửi 1 hoặc nhiều mã sản phẩm mới sang bộ phận Mua hàng khảo sát giá NCC. "
                                      "Sau khi có giá, có thể chọn nhiều dòng để \"Gộp vào 1 Báo giá\"."),
                       {{QStringLiteral("Người yêu cầu"), qstr(requester_name_)}, {QStringLiteral("Số dòng BOM"), count}}));
        replace_in(section_slot_, section_card());
    }

    // Reads the widgets, checks everything on the UI thread and starts the task only with complete
    // lines. On a refusal the dialog stays open with the texts as typed.
    void submit() override {
        QuotesView* v = view();
        if (!v) return;
        StandaloneSourcingSubmission submission;
        submission.needed_by_text = needed_by_->text().toStdString();
        submission.batch_note = trim_text(batch_note_->toPlainText().toStdString());
        submission.requester_name = requester_name_;
        submission.requester_id = requester_id_;
        auto lines = standalone_sourcing_lines(rows(), submission);
        if (!lines) {
            // A refused date names the deadline; a refused line its number ("dòng #2").
            const std::string& message = lines.error().message;
            // The date is tested first, so that a number inside its message can't be taken for a
            // row number.
            QWidget* at_fault = message.starts_with("Hạn cần phản hồi") ? static_cast<QWidget*>(needed_by_) : nullptr;
            // The message counts from 1 and the object names from 0: "dòng #2" about a quantity
            // looks for "sr-bom-qty-1". This works because name_row() keeps the names in step with
            // the positions.
            if (const std::optional<std::size_t> line = read_line_number_in_message(message); !at_fault && line)
                at_fault = findChild<QLineEdit*>(
                    QStringLiteral("sr-bom-%1-%2")
                        .arg(message.starts_with("Vui lòng nhập Tên") ? QStringLiteral("name") : QStringLiteral("qty"))
                        .arg(*line - 1));
            show_error(message, at_fault);
            return;
        }
        // The task gets its own database handle, actor and lines, so its body reads neither the
        // view nor a widget while it runs.
        start_task(
            this,
            [db = v->database, actor = quotes_view_actor(*v),
             lines = std::move(*lines)]() -> Result<std::vector<SourcingRequest>> {
                // Comes before the write: if the session check fails, nothing is stored and no
                // sync is asked for. The sync in turn is scheduled only after the requests have
                // been created.
                ZTRY(session_for_local_write(kQuoteSourcingActionLabel));
                auto stored = ZTRY(b2b::create_standalone_sourcing_requests(db, actor, lines));
                cloud::schedule_cloud_auto_sync();
                return stored;
            },
            [](StandaloneSourcingDialog& d, Result<std::vector<SourcingRequest>> stored) {
                if (!stored) {
                    d.show_error(fmt::format("Không thể gửi hỏi giá: {}", stored.error().message));
                    return;
                }
                // The new requests belong to no quotation: the list is
                // reloaded whatever the view did meanwhile.
                if (QuotesView* view = d.view()) reload_sourcing_request_list(*view);
                // Fetched before accept() ends the dialog, as the toast is shown after it.
                QWidget* window = d.toast_window();
                d.accept();
                const std::string text =
                    stored->size() == 1
                        ? fmt::format("Đã gửi yêu cầu hỏi giá \"{}\" sang bộ phận Mua hàng.", stored->front().item_name)
                        : fmt::format("Đã gửi {} dòng sản phẩm hỏi giá sang bộ phận Mua hàng.", stored->size());
                push_success_toast(window, qstr(text));
            });
    }

private:
    // An empty holder with a layout of its own, which is what replace_in() later fills.
    static QWidget* slot(QVBoxLayout* into) {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        into->addWidget(w);
        return w;
    }

    // The slot's widget replaced; the old one may be inside its own click.
    static void replace_in(QWidget* slot, QWidget* widget) {
        QLayout* l = slot->layout();
        // takeAt() hands over the layout item but leaves its widget alive, so the widget is
        // retired and the item deleted separately.
        while (QLayoutItem* item = l->takeAt(0)) {
            retire_widget(item->widget());
            delete item;
        }
        l->addWidget(widget);
    }

    void no_auto_default() {
        // Enter in a row's input never presses a button of the dialog.
        for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    }

    // Built anew for each drawing, since its title carries the row count and the toggle's label
    // the paste flag. It must therefore keep no state of its own; whatever has to survive belongs
    // in `st_` or the members.
    QWidget* section_card() {
        auto* buttons = new QWidget;
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto add = [&](const char* id, const QString& label, auto on_click) {
            QPushButton* b = make_builder_button(QString::fromLatin1(id), label, "outline");
            b->setAutoDefault(false);
            // The busy test is made at the moment of the click, which blocks all these buttons
            // during a task without having to disable them one by one.
            connect(b, &QPushButton::clicked, this, [this, on_click] {
                if (!busy()) on_click();
            });
            row->addWidget(b);
            return b;
        };
        add("sr-bom-download-template", QStringLiteral("File mẫu (.xlsx)"), [this] {
            if (QuotesView* v = view()) save_bom_template_xlsx(toast_window(), v->database);
        });
        add("sr-bom-pick-file", QStringLiteral("Chọn file Excel (.xlsx)"), [this] { pick_workbook(); });
        QPushButton* toggle =
            add("sr-bom-toggle-paste", st_->show_paste ? QStringLiteral("Ẩn ô dán nhanh") : QStringLiteral("Dán nhanh BOM"),
                [this] {
                    // Flipping the flag changes the key refresh_controls() compares, and that is
                    // what replaces this very button by one with the other label.
                    st_->show_paste = !st_->show_paste;
                    st_->error.reset();
                    redraw();
                });
        // As wide as its wider label: pressing it moves neither it nor its neighbours.
        {
            toggle->ensurePolished();
            const QString shown = toggle->text();
            int widest = 0;
            for (const QString& label : {QStringLiteral("Ẩn ô dán nhanh"), QStringLiteral("Dán nhanh BOM")}) {
                toggle->setText(label);
                widest = std::max(widest, toggle->sizeHint().width());
            }
            toggle->setText(shown);
            toggle->setMinimumWidth(widest);
        }
        add("sr-bom-add-row", QStringLiteral("Thêm dòng sản phẩm"), [this] {
            append_row(StandaloneSourcingRow{});
            // The new row is where the next key goes, shown also while pasting.
            st_->show_paste = false;
            st_->error.reset();
            redraw();
            // Focus and scrolling come after the redraw, so that they act on the band as it is
            // finally shown and not on rows still behind the paste box.
            rows_.back().name->setFocus();
            reveal_row_in_area(rows_area_, rows_.back().block);
        });
        return titled_section_card(qstr(fmt::format("Danh sách sản phẩm cần hỏi giá ({} dòng)", format_count(rows_.size()))),
                                   buttons);
    }

    // Placing, storing and naming belong together: the row goes in front of the stretch, into
    // `rows_` at the end, and then gets its number. With the stretch alone the count is 1 and the
    // first row goes to index 0, the next to index 1.
    void append_row(const StandaloneSourcingRow& texts) {
        RowWidgets r = make_row(texts);
        // Above the stretch that holds the rows at the band's top.
        rows_layout_->insertWidget(rows_layout_->count() - 1, r.block);
        rows_.push_back(r);
        name_row(rows_.size() - 1);
    }

    // A row's widgets, not yet placed.
    RowWidgets make_row(const StandaloneSourcingRow& texts) {
        RowWidgets r;
        r.block = new QWidget;
        auto* col = new QVBoxLayout(r.block);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        auto* first = new QHBoxLayout;
        first->setSpacing(6);
        r.number = builder_label(QString(), TextTone::Muted, 12, 600);
        r.number->setFixedWidth(22);
        first->addWidget(r.number);
        auto input = [&](const QString& placeholder, const std::string& text) {
            auto* e = new QLineEdit;
            e->setPlaceholderText(placeholder);
            e->setText(qstr(text));
            return e;
        };
        r.sku = input(QStringLiteral("SKU / Part No."), texts.sku);
        r.sku->setFixedWidth(130);
        first->addWidget(r.sku);
        r.name = input(QStringLiteral("Tên sản phẩm / Model (bắt buộc)"), texts.name);
        r.name->setMinimumWidth(160);
        first->addWidget(r.name, 1);
        r.unit = input(QStringLiteral("ĐVT"), texts.unit);
        r.unit->setFixedWidth(62);
        first->addWidget(r.unit);
        r.qty = input(QStringLiteral("SL"), texts.qty);
        r.qty->setFixedWidth(68);
        first->addWidget(r.qty);
        r.remove = make_builder_button(QString(), QStringLiteral("×"), "ghost");
        r.remove->setAutoDefault(false);
        r.remove->setToolTip(QStringLiteral("Xóa dòng"));
        r.remove->setFixedWidth(28);
        // A lone row has no "×": its room stays, so the inputs beside it keep their width.
        keep_room_when_hidden(r.remove);
        QPushButton* remove = r.remove;
        // The handler finds its row by the button, not by an index stored at creation: once row #2
        // of three is gone, the former #3 is #2 and a stored index would hit the wrong row. It
        // returns straight after the removal, as the vector being searched has just changed.
        connect(remove, &QPushButton::clicked, this, [this, remove] {
            if (busy()) return;
            for (std::size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].remove == remove) return remove_row(i);
        });
        first->addWidget(r.remove);
        col->addLayout(first);
        r.spec = input(QStringLiteral("Thông số kỹ thuật / Hãng SX / Ghi chú"), texts.spec);
        col->addWidget(r.spec);
        return r;
    }

    // Ids and the "#n" label follow the row's position.
    void name_row(std::size_t i) {
        RowWidgets& r = rows_[i];
        r.block->setObjectName(indexed_id("sr-bom-row", i));
        r.number->setText(qstr(fmt::format("#{}", i + 1)));
        r.sku->setObjectName(indexed_id("sr-bom-sku", i));
        r.name->setObjectName(indexed_id("sr-bom-name", i));
        r.unit->setObjectName(indexed_id("sr-bom-unit", i));
        r.qty->setObjectName(indexed_id("sr-bom-qty", i));
        r.spec->setObjectName(indexed_id("sr-bom-spec", i));
        r.remove->setObjectName(indexed_id("sr-bom-del", i));
    }

    // Rows before i keep their numbers; those from i on moved up by one and are named again. Any
    // error shown is cleared, because its row number may no longer fit.
    void remove_row(std::size_t i) {
        if (rows_.size() < 2 || i >= rows_.size()) return;
        // The row's own button is inside its click: the block goes later.
        retire_widget(rows_[i].block);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
        for (std::size_t k = i; k < rows_.size(); ++k) name_row(k);
        st_->error.reset();
        redraw();
    }

    // Replaces all rows with new widgets instead of reusing the old ones, so whatever should
    // survive must be in the argument, as take_imported() arranges.
    void set_rows(const std::vector<StandaloneSourcingRow>& rows) {
        for (const RowWidgets& r : rows_) retire_widget(r.block);
        rows_.clear();
        for (const StandaloneSourcingRow& r : rows) append_row(r);
    }

    void take_imported(const std::vector<BomLine>& lines) {
        // rows() copies the typed texts before set_rows() retires the inputs they come from, which
        // is why the merge has to be complete first.
        set_rows(merge_imported_sourcing_rows(rows(), sourcing_rows_from_bom_lines(lines)));
        st_->error.reset();
    }

    // When nothing usable is found, the rows and the open paste box stay as they are, so the user
    // can correct the text and try again. On success the rows are taken over before the redraw,
    // which then shows the new count.
    void apply_pasted_rows() {
        const ImportTable table = parse_pasted_table_text(paste_input_->toPlainText().toStdString());
        const std::vector<BomLine> lines = bom_lines_without_catalog(table.rows);
        if (lines.empty()) {
            show_error("Chưa nhận diện được dòng vật tư hợp lệ nào từ dữ liệu dán.");
            return;
        }
        take_imported(lines);
        // The pasted text stays, should the user want to load it again.
        st_->show_paste = false;
        redraw();
        push_success_toast(toast_window(), qstr(fmt::format("Đã nạp {} dòng sản phẩm vào phiếu hỏi giá.", format_count(lines.size()))));
    }

    void pick_workbook() {
        auto path = file_chooser()->choose_open_path(
            this, {QStringLiteral("Chọn file BOM Excel (.xlsx) để hỏi giá"), QString(),
                   xlsx_file_filter()});
        // No file chosen: the dialog stays unchanged.
        if (!path) return;
        // Reading runs off the UI thread with its own copy of the path; the second function
        // applies the result to the dialog. Rows typed while the file was being read are kept, as
        // take_imported() reads the inputs at that later moment.
        run_in_background(
            this, [p = *path] { return read_sourcing_workbook(p); },
            [](StandaloneSourcingDialog& d, SourcingWorkbookRead read) {
                if (read.error) {
                    d.show_error(*read.error);
                    return;
                }
                if (read.no_table) return;
                if (read.lines.empty()) {
                    d.show_error("Không tìm thấy dòng vật tư hợp lệ trong tệp vừa chọn.");
                    return;
                }
                d.take_imported(read.lines);
                // The rows read take the band the paste box held: they are what was asked for.
                d.st_->show_paste = false;
                d.redraw();
                push_success_toast(d.toast_window(), qstr(fmt::format("Đã nạp {} dòng sản phẩm từ tệp vào danh sách "
                                                                      "hỏi giá.",
                                                                      format_count(read.lines.size()))));
            });
    }

    std::shared_ptr<StandaloneSourcingState> st_;
    // Name and id of the user are taken when the dialog opens, and the header and the submitted
    // lines both use these copies.
    std::string requester_name_;
    std::string requester_id_;
    QWidget* header_slot_ = nullptr;
    QWidget* section_slot_ = nullptr;
    QStackedLayout* band_ = nullptr;
    QScrollArea* rows_area_ = nullptr;
    QWidget* paste_box_ = nullptr;
    QPlainTextEdit* paste_input_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    // In display order; a row's index here decides its "#n", its object names and its place in the
    // request.
    std::vector<RowWidgets> rows_;
    QLineEdit* needed_by_ = nullptr;
    QPlainTextEdit* batch_note_ = nullptr;
    // The row count and paste flag last drawn, empty until the first drawing.
    std::optional<std::pair<std::size_t, bool>> drawn_key_;
};

}  // namespace

// The role is checked before anything is built, so a role without the right sees the warning and
// no dialog.
void open_standalone_sourcing_dialog(QuotesView& view) {
    if (!quote_builder_permissions_for_role(view.role).can_request_sourcing) {
        push_warning_toast(view.window(), qstr(fmt::format("Vai trò {} không có quyền gửi yêu cầu hỏi giá sản phẩm mới.",
                                                           user_role_label(view.role))));
        return;
    }
    auto* dialog = new StandaloneSourcingDialog(view);
    dialog->open();
}

}  // namespace zarem::ui::quote_builder
