/*
 * Turns a pasted table or an .xlsx workbook into lines of the open quote, and also saves a blank
 * BOM template. Pasted text and workbook sheets both end up in one ImportTable with a role for
 * each column. A change to the table, roles, header choice or catalog goes through changed(),
 * which parses again and rebuilds the preview. Importing parses a snapshot once more in a task,
 * merges the result into the builder if the view is still the one the dialog opened on, and can
 * then save the quote and send the lines lacking stock or price to purchasing.
 */
#include "ui/quote_builder/dialogs/paste_bom_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "db/catalog.h"
#include "db/company_settings_store.h"
#include "export/excel/excel_bom_template.h"
#include "models/permissions.h"
#include "ui/common/elided_label.h"
#include "ui/common/flow_layout.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/retire.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/dialogs/bom_lines.h"
#include "ui/quote_builder/dialogs/quote_sourcing_dialog.h"
#include "ui/quote_builder/dialogs/view_dialog.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/clock.h"
#include "utils/import_table.h"
#include "utils/numbers.h"
#include "utils/pasted_table.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

// Lists at most six row numbers, and the message quoted is the first error's. Eight errors
// starting at row 3 read as "Bỏ qua 8 dòng lỗi", six numbers, then ", ..." and the text for row 3;
// exactly six errors get no ellipsis. An empty list gives an empty string, which leaves the
// refusal band without text.
std::string bom_refused_rows_text(const std::vector<BomRowError>& errors) {
    if (errors.empty()) return {};
    std::string rows;
    for (std::size_t i = 0; i < errors.size() && i < 6; ++i)
        rows += (i ? ", " : "") + std::to_string(errors[i].row_number);
    return fmt::format("Bỏ qua {} dòng lỗi (dòng {}{}) — VD dòng {}: {}", format_count(errors.size()), rows,
                       errors.size() > 6 ? ", ..." : "", errors.front().row_number, errors.front().message);
}

// A blank header, or one that already starts with "Cột ", adds nothing to the column letters, so
// it is left out: the button reads "Cột", the letters, then the role. Other headers follow the
// letters in brackets.
std::string bom_column_button_label(std::size_t column, const std::string& header, BomColumnRole role) {
    const std::string letters = spreadsheet_column_letters(column);
    const std::string_view role_label = bom_column_role_label(role);
    const QString heading = QString::fromStdString(trim_text(header));
    if (heading.isEmpty() || heading.startsWith(QStringLiteral("Cột ")))
        return fmt::format("Cột {}: {}", letters, role_label);
    // Cutting to 16 happens on the QString, not on the UTF-8 bytes, so a Vietnamese letter of
    // several bytes is not split in the middle.
    return fmt::format("{} ({}): {}", letters, heading.left(16).toStdString(), role_label);
}

namespace {

// Cells are separated by tabs, as in text copied from a spreadsheet. The second sample row stops
// after the quantity, to show that a row may come without a SKU.
constexpr const char* kPastePlaceholder =
    "Dán bảng từ Excel / tài liệu / Email / chat (hỗ trợ mọi thứ tự cột & cả dòng không có SKU):\n"
    "STT\tTên vật tư / Quy cách\tĐVT\tSL\tMã hiệu\n"
    "1\tBộ điều khiển PLC ZX-200 CPU 24DC\tBộ\t2\tZX200-CPU24-DC\n"
    "2\tCáp điều khiển 4x1.5mm2\tMét\t250";

// The roles offered under a column button, in menu order. A role missing from this array could
// still be detected, but the user could not pick it by hand.
constexpr BomColumnRole kRoleMenuOrder[] = {BomColumnRole::Sku,  BomColumnRole::Name,      BomColumnRole::Unit,
                                            BomColumnRole::Qty,  BomColumnRole::UnitPrice, BomColumnRole::Note,
                                            BomColumnRole::Skip};

// NewItem leaves the switch and shares the final return, so a status added to the enum without a
// case here would be labelled as a new item. bom_status_tone has the same shape, and the two must
// stay in step for text and colour to agree.
const char* bom_status_label(BomLineStatus s) {
    switch (s) {
        case BomLineStatus::Ready: return "Sẵn sàng";
        case BomLineStatus::NeedsAttention: return "Thiếu tồn/giá";
        case BomLineStatus::NewItem: break;
    }
    return "Hàng mới";
}

BadgeTone bom_status_tone(BomLineStatus s) {
    switch (s) {
        case BomLineStatus::Ready: return BadgeTone::Success;
        case BomLineStatus::NeedsAttention: return BadgeTone::Warning;
        case BomLineStatus::NewItem: break;
    }
    return BadgeTone::Info;
}

// Everything the dialog works from, held by shared pointer because the base dialog gets the same
// object; the error that st_->error clears lives in the base part. The preview is not kept here,
// since changed() can derive it again from these fields.
struct PasteBomState : ViewDialogState {
    // Replaced together with lookup when the load succeeds, so a parse that uses the lookup sees
    // the catalog it was built from.
    std::vector<CatalogItem> catalog;
    // Built beside the catalog on the pool, once per load.
    std::shared_ptr<const BomCatalogLookup> lookup;
    // Tells a catalog that loaded with no items from one that has not arrived. While false, the
    // import task loads the catalog itself instead of matching against the empty vector.
    bool catalog_loaded = false;
    // The sheets of the picked workbook; empty while the user is pasting text. table holds a copy
    // of the selected one, so switching sheets and back loses no rows.
    std::vector<ImportTable> sheets;
    std::size_t selected_sheet = 0;
    ImportTable table;
    // One role for each column, indexed like the column buttons. Detection fills it and set_role
    // overwrites single entries. Empty means there is no table to map, and the mapping box is
    // hidden.
    std::vector<BomColumnRole> roles;
    std::vector<std::string> headers;
    // Where detection found the heading row. It keeps its value when the user unticks the header
    // box, so ticking it again needs no new detection.
    std::size_t header_row = 0;
    bool has_header = false;
    // Its presence is what marks file mode: the paste box is hidden, the file box is shown and
    // reparse_text does nothing.
    std::optional<std::string> file_name;
};

// What the import task gives back: the parsed lines and the catalog map,
// or the message of the step that failed.
struct BomImportResult {
    // When set, the completion handler shows this message and reads none of the other fields.
    std::optional<std::string> error;
    std::vector<BomLine> lines;
    // Rows the parser rejected; they do not stop the import but are passed on to the closing
    // summary.
    std::size_t refused = 0;
    // Holds just the items that the imported lines refer to, not the whole catalog.
    BomCatalogMap catalog;
};

// Empties a layout so that it can be filled again; the layout passed in survives. Deleting the
// item frees the wrapper and not the widget, which is why the widget is handed to retire_widget
// first. A nested layout is its own item, so it must be emptied by the recursion before the
// delete.
void clear_layout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) retire_widget(w);
        if (QLayout* inner = item->layout()) clear_layout(inner);
        delete item;
    }
}

// Creates a widget to stay in the body while its contents are rebuilt. The widget comes back
// through the reference parameter without a parent, so the caller has to put it into a layout.
// Later code reaches the inner layout through slot->layout().
QVBoxLayout* slot_layout(QWidget*& slot) {
    slot = new QWidget;
    auto* l = new QVBoxLayout(slot);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    return l;
}

// The controls are built once in the constructor; after that, changed() refills the slots and
// refresh_controls() sets visibility from st_ and preview_. Both imports run through start_import,
// the primary button with sourcing when the preview calls for it and the second button without it.
class PasteBomDialog final : public ViewDialog {
public:
    explicit PasteBomDialog(QuotesView& view) : PasteBomDialog(view, std::make_shared<PasteBomState>()) {}

    // The base class is initialised before the members, so it receives its copy of the shared
    // pointer before st_ moves from the parameter. The epoch is taken here, at opening, and later
    // lets the import notice that the view was reloaded in the meantime.
    PasteBomDialog(QuotesView& view, std::shared_ptr<PasteBomState> state)
        : ViewDialog(view, QString::fromLatin1(kPasteBomDialogId), 760, state),
          st_(std::move(state)),
          opening_epoch_(view.view_epoch) {
        const QuoteBuilderPermissions rights = quote_builder_permissions_for_role(view.role);
        can_request_sourcing_ = rights.can_request_sourcing;
        hide_costs_ = !rights.can_view_internal_cost;
        setWindowTitle(QStringLiteral("Nhập / Dán BOM thông minh"));
        // The first key pasted brings the column map, the counts and the rows.
        open_with_full_body();

        slot_layout(header_slot_);
        body()->addWidget(header_slot_);
        // The rows a paste refused are told in the refusal's own band, kept
        // from the first frame, on one line (whole in its tooltip): a paste
        // with a bad row moves neither the box pasted into nor anything under
        // it, and the band is no taller than its longest refusal needs. A
        // refusal shows over the note while it stands.
        refused_box_ = new ElidedLabel();
        refused_box_->setObjectName(QStringLiteral("paste-bom-refused"));
        // Ignored width keeps a long refusal text from asking for more room and widening the
        // dialog.
        refused_box_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        refused_box_->setStyleSheet(QStringLiteral(
            "QLabel { background: #fff7e6; border: 1px solid #f5c26b; border-radius: 6px; padding: 6px; }"));
        refused_box_->hide();
        {
            auto* band = new QGridLayout();
            band->setContentsMargins(0, 0, 0, 0);
            band->addWidget(error_box(), 0, 0);
            band->addWidget(refused_box_, 0, 0, Qt::AlignTop);
            body()->addLayout(band);
        }

        body()->addWidget(form_section_heading(
            QStringLiteral("Nguồn dữ liệu BOM (Chọn file Excel (.xlsx) hoặc Dán trực tiếp)")));
        auto* source_row = new QHBoxLayout;
        source_row->setSpacing(8);
        auto* template_btn = make_builder_button(QStringLiteral("paste-bom-download-template"),
                                                 QStringLiteral("File mẫu (.xlsx)"), "outline");
        // The template is saved against the toast window rather than this dialog, so the write and
        // its message do not depend on the dialog staying open.
        connect(template_btn, &QPushButton::clicked, this, [this] {
            if (QuotesView* v = this->view(); v && !busy()) save_bom_template_xlsx(toast_window(), v->database);
        });
        source_row->addWidget(template_btn);
        auto* pick = make_builder_button(QStringLiteral("paste-bom-pick-file"),
                                         QStringLiteral("Chọn file Excel (.xlsx)"), "outline");
        connect(pick, &QPushButton::clicked, this, [this] { pick_workbook(); });
        source_row->addWidget(pick);
        // Starts without text or entries; changed() names the current sheet and fills the menu.
        // The picker is shown from two sheets up, since with one there is nothing to choose.
        sheet_picker_ = make_builder_button(QStringLiteral("paste-bom-sheet-picker"), QString(), "outline");
        sheet_picker_->setMenu(new QMenu(sheet_picker_));
        source_row->addWidget(sheet_picker_);
        back_to_paste_ = make_builder_button(QStringLiteral("paste-bom-back-to-paste"),
                                             QStringLiteral("Chuyển sang Dán văn bản"), "ghost");
        connect(back_to_paste_, &QPushButton::clicked, this, [this] { reset_to_paste(); });
        source_row->addWidget(back_to_paste_);
        source_row->addStretch(1);
        body()->addLayout(source_row);

        paste_input_ = new QPlainTextEdit;
        paste_input_->setObjectName(QStringLiteral("paste-bom-input"));
        paste_input_->setFixedHeight(120);
        paste_input_->setPlaceholderText(QString::fromUtf8(kPastePlaceholder));
        // Fires on each edit, so the mapping is detected afresh while typing and roles picked by
        // hand for the pasted text are replaced.
        connect(paste_input_, &QPlainTextEdit::textChanged, this, [this] { reparse_text(); });
        body()->addWidget(paste_input_);
        file_box_ = builder_label(QString(), TextTone::Foreground, 13);
        file_box_->setObjectName(QStringLiteral("paste-bom-file-box"));
        body()->addWidget(file_box_);

        mapping_box_ = new QWidget;
        mapping_box_->setObjectName(QStringLiteral("paste-bom-mapping"));
        auto* mapping = new QVBoxLayout(mapping_box_);
        mapping->setContentsMargins(8, 8, 8, 8);
        auto* mapping_top = new QHBoxLayout;
        mapping_top->addWidget(builder_label(
            QStringLiteral("Ánh xạ cột (bấm vào từng cột nếu file khách đặt tên lạ)"), TextTone::Foreground, 13, 600));
        mapping_top->addStretch(1);
        header_check_ = new QCheckBox(QStringLiteral("Bỏ qua dòng tiêu đề"));
        header_check_->setObjectName(QStringLiteral("bom-has-header-chk"));
        connect(header_check_, &QCheckBox::toggled, this, [this](bool on) {
            // refresh_controls sets this box from the state, which emits toggled again. Returning
            // when the values agree ends that loop; without it a redraw would start another
            // rebuild.
            if (st_->has_header == on) return;
            st_->has_header = on;
            changed();
        });
        mapping_top->addWidget(header_check_);
        mapping->addLayout(mapping_top);
        // The column buttons carry the file's own headers, of any length:
        // they wrap onto more lines rather than widen the dialog past its room.
        role_grid_ = new FlowLayout(nullptr, 6);
        mapping->addLayout(role_grid_);
        body()->addWidget(mapping_box_);

        preview_heading_ = builder_label(QString(), TextTone::Foreground, 13, 600);
        preview_heading_->setObjectName(QStringLiteral("paste-bom-preview-heading"));
        body()->addWidget(preview_heading_);
        slot_layout(counts_slot_);
        body()->addWidget(counts_slot_);
        slot_layout(preview_slot_);
        body()->addWidget(preview_slot_);

        sourcing_box_ = new QWidget;
        auto* sourcing = new QVBoxLayout(sourcing_box_);
        sourcing->setContentsMargins(0, 0, 0, 0);
        needed_by_ = new QLineEdit;
        needed_by_->setObjectName(QStringLiteral("paste-bom-needed-by"));
        needed_by_->setPlaceholderText(QStringLiteral("DD/MM/YYYY hoặc YYYY-MM-DD (Hạn cần Mua hàng phản hồi)"));
        // Takes over the deadline already typed in the builder, if that field exists, as a
        // starting value. Editing it here does not write back to the builder's field.
        if (view.builder().response_deadline_input())
            needed_by_->setText(view.builder().response_deadline_input()->text().trimmed());
        sourcing->addWidget(required_label_input_field(
            QStringLiteral("Hạn cần Mua hàng báo giá cho các dòng thiếu / mới (DD/MM/YYYY)"), false, needed_by_));
        auto* chip_row = new QHBoxLayout;
        chip_row->setSpacing(6);
        for (QPushButton* chip : quick_date_chips(QStringLiteral("bom-split-sr-needed"), [this](const QString& date) {
                 if (!busy()) needed_by_->setText(date);
             }))
            chip_row->addWidget(chip);
        chip_row->addStretch(1);
        sourcing->addLayout(chip_row);
        body()->addWidget(sourcing_box_);
        body()->addStretch(1);

        set_footer({QStringLiteral("paste-bom-cancel"), QStringLiteral("Hủy"), QStringLiteral("paste-bom-apply"),
                    QStringLiteral("Thêm vào Báo giá"), QStringLiteral("Đang đối chiếu kho...")});
        // Made after set_footer because it is inserted into the footer row that holds the primary
        // button. It imports without asking purchasing, even when some lines lack stock or price.
        add_only_ = make_builder_button(QStringLiteral("paste-bom-add-only"), QStringLiteral("Chỉ thêm vào Báo giá"),
                                        "outline");
        connect(add_only_, &QPushButton::clicked, this, [this] {
            if (!busy()) start_import(false);
        });
        // Left in the footer, before the dismiss and primary buttons.
        if (auto* row = qobject_cast<QBoxLayout*>(primary_button()->parentWidget()->layout()))
            row->insertWidget(0, add_only_);
        else
            body()->addWidget(add_only_);
        // Buttons in a Qt dialog are auto-default, so Enter in the deadline field could press one
        // of them. The column buttons do not exist yet at this point, so changed() turns the flag
        // off on each one it makes.
        for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
        // The primary button's label follows the preview (and the work it
        // starts): as wide as its widest from the first frame, so the label
        // changing under a paste moves neither it nor "Hủy" beside it.
        QPushButton* primary = primary_button();
        // The style has to be applied before measuring, or the size hints could come from another
        // font and padding than the ones shown.
        primary->ensurePolished();
        int widest = 0;
        for (const QString& label : {QStringLiteral("Thêm & Hỏi giá ngay"), QStringLiteral("Thêm vào Báo giá"),
                                     QStringLiteral("Đang lưu & gửi hỏi giá..."), QStringLiteral("Đang đối chiếu kho...")}) {
            primary->setText(literal_mnemonic_text(label));
            widest = std::max(widest, primary->sizeHint().width());
        }
        primary->setMinimumWidth(widest);
        // Draws the empty state first, so the dialog is complete before the catalog arrives.
        // load_catalog then calls changed() again with the items in place.
        changed();
        load_catalog();
    }

protected:
    // At least one valid line is enough; refused rows alongside it do not block the import.
    bool can_submit() const override { return !preview_.lines.empty(); }

    QString primary_label() const override {
        return sourcing_layout() ? QStringLiteral("Thêm & Hỏi giá ngay") : QStringLiteral("Thêm vào Báo giá");
    }

    void submit() override { start_import(sourcing_layout()); }

    QString busy_label() const override {
        return sourcing_layout() ? QStringLiteral("Đang lưu & gửi hỏi giá...") : QStringLiteral("Đang đối chiếu kho...");
    }

    // With the sourcing step ahead the user may leave at once: the import
    // and the sourcing go on, and their outcome comes as a notification.
    bool dismissable_while_busy() const override { return sourcing_layout(); }

    // Sets visibility and enabled state from st_ and preview_ without parsing. It has to cope with
    // being called before add_only_ exists, and before changed() has run, when preview_ is still
    // empty.
    void refresh_controls() override {
        const BomParseResult& p = preview_;
        const std::size_t n = p.lines.size();
        const bool sheets_menu = st_->sheets.size() >= 2;
        sheet_picker_->setVisible(sheets_menu);
        back_to_paste_->setVisible(st_->file_name.has_value());
        paste_input_->setVisible(!st_->file_name);
        file_box_->setVisible(st_->file_name.has_value());
        mapping_box_->setVisible(!st_->roles.empty());
        // Both notes share one grid cell, so the list of refused rows is hidden while an error is
        // showing and comes back once the error is cleared.
        refused_box_->setVisible(!p.errors.empty() && !error());
        sourcing_box_->setVisible(sourcing_layout());
        if (add_only_) {  // made after the footer, whose first redraw comes before it
            add_only_->setVisible(sourcing_layout());
            add_only_->setEnabled(n > 0);
        }
        header_check_->setChecked(st_->has_header);
    }

private:
    // True when the role may ask for sourcing and at least one line is not ready. With 5 ready, 1
    // lacking stock or price and 2 new lines the sum is 3, so the deadline field, the second
    // button and the sourcing labels appear; with 5 ready lines alone the dialog is a plain
    // import.
    bool sourcing_layout() const {
        return can_request_sourcing_ && preview_.attention_count + preview_.new_count > 0;
    }

    // The state changed: the preview and the panels built from it again.
    void changed() {
        // preview_ is assigned first and p refers to it, so the helpers called below,
        // sourcing_layout() among them, already see the new result. Until the catalog has loaded
        // the parse runs against an empty one, and the counts can change when it arrives.
        const BomParseResult& p = preview_ =
            st_->lookup ? parse_bom_lines(st_->table.rows, st_->has_header, st_->header_row, st_->roles, st_->headers,
                                          st_->catalog, *st_->lookup)
                        : parse_bom_lines(st_->table.rows, st_->has_header, st_->header_row, st_->roles, st_->headers,
                                          st_->catalog);
        const std::size_t n = p.lines.size();
        // The same sum that sourcing_layout() tests, so the figure in the header is above zero
        // whenever the sourcing step is offered to a role that has the right.
        const std::size_t ask = p.attention_count + p.new_count;

        clear_layout(header_slot_->layout());
        std::vector<HeaderMetaChip> figures{{QStringLiteral("Hợp lệ"), qstr(fmt::format("{} dòng", format_count(n)))},
                                            {QStringLiteral("Sẵn sàng"), qstr(fmt::format("{}", format_count(p.ready_count)))},
                                            {QStringLiteral("Cần hỏi giá"), qstr(fmt::format("{}", ask))}};
        if (!p.errors.empty()) figures.push_back({QStringLiteral("Dòng lỗi"), qstr(fmt::format("{}", format_count(p.errors.size())))});
        header_slot_->layout()->addWidget(dialog_title_header(
            QStringLiteral("BOM"), QStringLiteral("Nhập / Dán BOM thông minh vào Báo giá"),
            QStringLiteral("Mở trực tiếp file Excel (.xlsx) hoặc dán bảng bất kỳ định dạng (hỗ trợ cả hàng mới không "
                           "có SKU). Tự đối chiếu kho & tách hỏi giá Mua hàng trong 1 chạm."),
            figures));
        refused_box_->set_full_text(qstr(bom_refused_rows_text(p.errors)));

        // With no workbook, sheets is empty and index 0 fails this test, so the neutral label is
        // used and nothing is read out of range.
        if (st_->selected_sheet < st_->sheets.size()) {
            const ImportTable& s = st_->sheets[st_->selected_sheet];
            sheet_picker_->setText(qstr(fmt::format("Sheet: {} ({} dòng)", s.source_name, format_count(s.rows.size()))));
        } else {
            sheet_picker_->setText(QStringLiteral("Chọn Sheet"));
        }
        QMenu* menu = sheet_picker_->menu();
        // Clearing deletes the actions the menu owns, possibly the one just clicked. That is why
        // the handlers below go through later() and not straight to select_sheet.
        menu->clear();
        for (std::size_t i = 0; i < st_->sheets.size(); ++i) {
            const ImportTable& s = st_->sheets[i];
            QAction* a = menu->addAction(literal_mnemonic_text(qstr(fmt::format("{} ({} dòng)", s.source_name, format_count(s.rows.size())))));
            connect(a, &QAction::triggered, this, [this, i] { later([this, i] { select_sheet(i); }); });
        }
        if (st_->file_name)
            file_box_->setText(qstr(fmt::format("Tệp đang nạp: {}\n{} dòng thô trong Sheet", *st_->file_name,
                                                format_count(st_->table.rows.size()))));

        clear_layout(role_grid_);
        for (std::size_t c = 0; c < st_->roles.size(); ++c) {
            const BomColumnRole role = st_->roles[c];
            // The headers may be fewer than the roles; a column without one gets an empty string
            // and is labelled by its letters.
            const std::string header = c < st_->headers.size() ? st_->headers[c] : std::string();
            // The id is built from the column index, so a column keeps its object name across
            // rebuilds. Skipped columns use the quieter style, which makes the mapped ones stand
            // out.
            auto* button = make_builder_button(indexed_id("bom-col-role", c),
                                               qstr(bom_column_button_label(c, header, role)),
                                               role == BomColumnRole::Skip ? "ghost" : "primary");
            auto* roles_menu = new QMenu(button);
            for (BomColumnRole r : kRoleMenuOrder) {
                QAction* a = roles_menu->addAction(literal_mnemonic_text(qstr(bom_column_role_label(r))));
                connect(a, &QAction::triggered, this, [this, c, r] { later([this, c, r] { set_role(c, r); }); });
            }
            button->setMenu(roles_menu);
            button->setAutoDefault(false);
            role_grid_->addWidget(button);
        }

        preview_heading_->setText(qstr(fmt::format("Phân loại tự động & Xem trước ({} dòng hợp lệ)", format_count(n))));
        clear_layout(counts_slot_->layout());
        auto* counts = new QWidget;
        auto* counts_row = new FlowLayout(counts, 6);
        counts_row->setContentsMargins(0, 0, 0, 0);
        counts_row->addWidget(tone_dot_badge(qstr(fmt::format("Sẵn sàng: {}", format_count(p.ready_count))), BadgeTone::Success));
        counts_row->addWidget(
            tone_dot_badge(qstr(fmt::format("Khớp kho thiếu tồn/giá: {}", format_count(p.attention_count))), BadgeTone::Warning));
        counts_row->addWidget(tone_dot_badge(qstr(fmt::format("Hàng mới ngoài kho: {}", format_count(p.new_count))), BadgeTone::Info));
        if (p.skipped_count > 0)
            counts_row->addWidget(builder_label(
                qstr(fmt::format("• Tự bỏ qua {} dòng tiêu đề mục / tổng cộng", format_count(p.skipped_count))), TextTone::Muted, 12));
        counts_slot_->layout()->addWidget(counts);

        clear_layout(preview_slot_->layout());
        QLayout* rows = preview_slot_->layout();
        if (n == 0) {
            rows->addWidget(builder_label(
                QStringLiteral("Chưa nhận diện được dòng hàng hợp lệ (chọn file Excel .xlsx hoặc dán bảng có ít nhất "
                               "Tên hàng hoặc SKU và SL > 0)."),
                TextTone::Muted, 12));
        }
        // The preview is capped, while the counts above and the import cover all lines. Three
        // lines beyond the cap produce "... và 3 dòng nữa."
        for (std::size_t k = 0; k < n && k < kBomPreviewRows; ++k) rows->addWidget(preview_row(k, p.lines[k]));
        if (n > kBomPreviewRows) {
            QLabel* more = builder_label(qstr(fmt::format("... và {} dòng nữa.", n - kBomPreviewRows)), TextTone::Muted, 12);
            more->setObjectName(QStringLiteral("paste-bom-more"));
            rows->addWidget(more);
        }
        // Comes last, because the visibility rules read preview_ and the roles that were settled
        // above.
        redraw();
    }

    // The number shown is the position among the valid lines, starting at 1, and not the row
    // number in the source table; the refusal text uses the source row numbers instead.
    QWidget* preview_row(std::size_t k, const BomLine& line) {
        auto* row = new QWidget;
        row->setObjectName(indexed_id("paste-bom-row", k));
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 2, 0, 2);
        l->addWidget(tone_dot_badge_static(bom_status_label(line.status), bom_status_tone(line.status)), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        const std::string sku = is_blank(line.sku) ? std::string("[Chưa SKU]") : line.sku;
        texts->addWidget(builder_elided_label(qstr(fmt::format("#{}  {} — {}", k + 1, sku, line.name)),
                                              TextTone::Foreground, 13, 500));
        // A price of zero or less counts as not known yet and reads "Chờ giá" rather than "0 đ".
        const std::string price =
            line.unit_price > 0 ? fmt::format(" • {} đ", format_thousands_dot(line.unit_price)) : std::string(" • Chờ giá");
        texts->addWidget(builder_label(qstr(fmt::format("{} {}{}", format_quantity(line.qty), line.unit, price)),
                                       TextTone::Muted, 12));
        l->addLayout(texts, 1);
        return row;
    }

    // Menu items act after their menu has closed, so the rebuild they cause
    // never deletes the button whose menu is still handling the click.
    template <class F>
    void later(F f) {
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    }

    // Makes a table the current one and replaces roles, headers and header choice by what
    // detection finds, so earlier manual choices are dropped. Detection must come before the move,
    // which empties the parameter. The caller still has to call changed().
    void apply_table(ImportTable table) {
        const BomColumnMapping mapping = detect_bom_column_mapping(table.rows);
        st_->table = std::move(table);
        st_->roles = mapping.roles;
        st_->headers = mapping.labels;
        st_->header_row = mapping.header_row;
        st_->has_header = mapping.has_header;
        st_->error.reset();
    }

    void reparse_text() {
        // While a file is loaded the text box must not overwrite the file's table.
        if (st_->file_name) return;
        st_->sheets.clear();
        st_->selected_sheet = 0;
        apply_table(parse_pasted_table_text(paste_input_->toPlainText().toStdString()));
        changed();
    }

    void select_sheet(std::size_t i) {
        // The call is queued, so the sheets may have been replaced between the click and now; the
        // index is checked again instead of trusting the menu that offered it. set_role does the
        // same for its column.
        if (busy() || i >= st_->sheets.size()) return;
        st_->selected_sheet = i;
        apply_table(st_->sheets[i]);
        changed();
    }

    void set_role(std::size_t c, BomColumnRole r) {
        if (busy() || c >= st_->roles.size()) return;
        // Changes one column and leaves the others as they are, even if another column already has
        // this role.
        st_->roles[c] = r;
        st_->error.reset();
        changed();
    }

    // Goes back to the state of a freshly opened dialog but keeps the catalog and lookup, so they
    // are not loaded a second time. Text pasted before the file was picked is discarded as well.
    void reset_to_paste() {
        if (busy()) return;
        st_->error.reset();
        st_->file_name.reset();
        st_->sheets.clear();
        st_->selected_sheet = 0;
        st_->table = ImportTable{};
        st_->roles.clear();
        st_->headers.clear();
        st_->header_row = 0;
        st_->has_header = false;
        // file_name is already reset here, so clearing the box would pass the check in
        // reparse_text and rebuild the panels once more before the rebuild below.
        const QSignalBlocker block(paste_input_);
        paste_input_->clear();
        changed();
    }

    // Loads the items and builds the lookup off the interface, then shows the preview again with
    // matches. A failure is not reported here: catalog_loaded stays false and start_import reports
    // it if the second attempt fails too.
    void load_catalog() {
        QuotesView* v = view();
        if (!v) return;
        using Loaded = std::pair<std::vector<CatalogItem>, std::shared_ptr<const BomCatalogLookup>>;
        run_in_background(
            this,
            [db = v->database]() -> std::optional<Loaded> {
                auto items = db::list_catalog_items(db);
                if (!items) return std::nullopt;  // the import loads it again
                // Built from the items before they are moved into the result, since the vector is
                // empty afterwards.
                auto lookup = std::make_shared<const BomCatalogLookup>(*items);
                return Loaded{std::move(*items), std::move(lookup)};
            },
            [](PasteBomDialog& d, std::optional<Loaded> loaded) {
                if (!loaded) return;
                d.st_->catalog = std::move(loaded->first);
                d.st_->lookup = std::move(loaded->second);
                d.st_->catalog_loaded = true;
                d.changed();
            });
    }

    // Cancelling the file chooser changes nothing, and neither does a file that cannot be read:
    // the current table stays and an error is shown. State is replaced once the whole workbook has
    // been read.
    void pick_workbook() {
        if (busy()) return;
        auto path = file_chooser()->choose_open_path(
            this, {QStringLiteral("Chọn file BOM khách hàng (.xlsx)"), QString(),
                   xlsx_file_filter()});
        if (!path) return;
        std::string name = path->filename().string();
        if (name.empty()) name = "BOM";
        run_in_background(
            this, [p = *path] { return read_import_table_file(p); },
            [name](PasteBomDialog& d, Result<std::vector<ImportTable>> read) {
                if (!read) {
                    d.show_error(fmt::format("Không thể đọc tệp: {}", read.error().message));
                    return;
                }
                d.apply_workbook(std::move(*read), name);
            });
    }

    // Picks the first sheet with more than one row and a recognised header. For a one-row cover
    // sheet followed by a 40-row list with headings, chosen becomes 1. If no sheet qualifies it
    // stays 0, and a workbook without sheets gives an empty table.
    void apply_workbook(std::vector<ImportTable> sheets, std::string name) {
        std::size_t chosen = 0;
        for (std::size_t i = 0; i < sheets.size(); ++i)
            if (sheets[i].rows.size() > 1 && detect_bom_column_mapping(sheets[i].rows).has_header) {
                chosen = i;
                break;
            }
        // Copied out before sheets is moved into the state on the next line; the state keeps the
        // full list for the sheet menu.
        ImportTable table = chosen < sheets.size() ? sheets[chosen] : ImportTable{};
        st_->sheets = std::move(sheets);
        st_->selected_sheet = chosen;
        st_->file_name = std::move(name);
        apply_table(std::move(table));
        changed();
    }

    // First half of the import: checks the deadline, parses in a task and hands the lines to
    // apply_import. The flag is fixed at the click and carried through the handlers, so a later
    // change of the preview does not change what the user asked for.
    void start_import(bool send_to_sourcing) {
        QuotesView* v = view();
        if (!v || busy()) return;
        std::string needed_by;
        if (send_to_sourcing) {
            // The deadline is read just for a sourcing import, so a mistyped date cannot block
            // adding the lines alone. A bad date stops here, before any task starts or the quote
            // is touched.
            auto needed = parse_optional_date_input(needed_by_->text().trimmed().toStdString());
            if (!needed) {
                show_error(fmt::format("Hạn cần phản hồi: {}", needed.error().message));
                return;
            }
            needed_by = *needed;
        }
        // The task works on copies of the table, mapping and catalog and does not read the
        // dialog's state while it runs. The lambda is mutable because it may fill its own catalog
        // copy.
        start_task(
            this,
            [db = v->database, table = st_->table.rows, has_header = st_->has_header, header_row = st_->header_row,
             roles = st_->roles, headers = st_->headers, catalog = st_->catalog, lookup = st_->lookup,
             loaded = st_->catalog_loaded]() mutable {
                BomImportResult out;
                if (!loaded) {
                    auto items = db::list_catalog_items(db);
                    if (!items) {
                        out.error = fmt::format("Không thể tải danh mục kho để đối chiếu BOM: {}", items.error().message);
                        return out;
                    }
                    catalog = std::move(*items);
                }
                // The lookup belongs to the catalog captured with it, so it is used only when that
                // catalog is. Items loaded by the task itself go through the overload without a
                // lookup.
                BomParseResult parsed =
                    loaded && lookup ? parse_bom_lines(table, has_header, header_row, roles, headers, catalog, *lookup)
                                     : parse_bom_lines(table, has_header, header_row, roles, headers, catalog);
                if (parsed.lines.empty()) {
                    out.error = "Không có dòng BOM hợp lệ nào để nhập vào Báo giá.";
                    return out;
                }
                out.refused = parsed.errors.size();
                out.lines = std::move(parsed.lines);
                // Collects the catalog items that lines matched. Two lines with the same item
                // leave one entry, because emplace ignores a key already present, and an id not
                // found in the catalog is left out.
                for (const BomLine& l : out.lines)
                    if (l.catalog_item_id)
                        if (auto it = std::find_if(catalog.begin(), catalog.end(),
                                                   [&](const CatalogItem& c) { return c.id == *l.catalog_item_id; });
                            it != catalog.end())
                            out.catalog.emplace(it->id, *it);
                return out;
            },
            [send_to_sourcing, needed_by](PasteBomDialog& d, BomImportResult done) {
                if (done.error) {
                    d.show_error(*done.error);
                    return;
                }
                d.apply_import(std::move(done), send_to_sourcing, needed_by);
            });
    }

    // Second half of the import: merges the lines into the builder, then either closes with a
    // summary or starts the save and sourcing task. Without a view, or when
    // add_bom_lines_to_builder returns no summary, it closes with a warning that the BOM was not
    // added.
    void apply_import(BomImportResult done, bool send_to_sourcing, const std::string& needed_by) {
        QuotesView* v = view();
        // Fetched before accept(), so the message has a window to appear on after the dialog has
        // closed.
        QWidget* window = toast_window();
        auto summary = v ? add_bom_lines_to_builder(*v, done.lines, done.catalog, opening_epoch_) : std::nullopt;
        if (!summary) {
            accept();
            push_warning_toast(window, QStringLiteral("Báo giá đã được tải lại — BOM chưa được thêm, vui lòng nhập lại."));
            return;
        }
        // Ends here when sourcing was not asked for, when no added line was chosen for it, or when
        // the role lacks the right. The quote is then changed in the builder but not saved by this
        // dialog.
        if (!send_to_sourcing || summary->chosen.empty() || !can_request_sourcing_) {
            // Passed to the summary function, which reports through it whether the outcome
            // deserves a warning; it is read after the call to choose the kind of toast.
            bool warning = false;
            const QString text = qstr(bom_import_summary_text(*summary, done.refused, warning));
            accept();
            if (warning)
                push_warning_toast(window, text);
            else
                push_success_toast(window, text);
            return;
        }
        // The lines are in the builder now: from here the dialog only closes,
        // so the same quantities can never be merged a second time.
        read_builder_inputs_into_quote(*v);
        // Along with the step before it, this must precede the copy of header and lines below, or
        // what the user typed in the builder and the owner would be missing from the saved quote.
        ensure_quote_sales_owner(*v, v->user_id, v->user_name);
        QuoteSourcingInput input;
        input.header = v->builder().quote();
        input.lines = v->builder().lines();
        input.ticked = summary->chosen;
        // Puts the chosen entries in ascending order, whatever order the merge produced them in.
        std::sort(input.ticked.begin(), input.ticked.end());
        input.needed_by = needed_by;
        input.requester_name = current_user_display_name(v->user_name, v->user_email, v->role);
        input.requester_id = v->user_id;
        input.needs_save = true;
        // A quote with no saved status is treated as a draft.
        input.stored_status = v->builder().saved_status().value_or(QuoteStatus::Draft);
        input.hide_costs = hide_costs_;
        // Remembers the status chosen in the builder, because installing the saved quote or
        // loading the stored one can put another in its place. The handler picks it again when
        // they differ.
        const QuoteStatus picked = v->builder().quote().status;
        // Copied because summary ends with this method, while the handler needs the counts for its
        // message later.
        const BomAddSummary counts = *summary;
        start_task(
            this,
            [db = v->database, actor = quotes_view_actor(*v), input = std::move(input), jobs = v->jobs] {
                return send_quote_lines_for_sourcing(db, actor, input, jobs);
            },
            [picked, counts](PasteBomDialog& d, QuoteSourcingOutcome out) {
                QuotesView* view = d.view();
                // The user may have left or opened another quote while this ran. The builder and
                // the lists are then left alone, and just the closing and the toast remain.
                const bool same_view = view && d.view_epoch_unchanged();
                // Done before the error check, since the save can succeed and the sourcing request
                // still fail. The builder then holds the saved quote although an error is
                // reported.
                if (same_view && out.saved) {
                    install_saved_quote(*view, *out.saved);
                    if (view->builder().quote().status != picked) pick_quote_status(*view, picked);
                    view->request_redraw();
                }
                QWidget* window = d.toast_window();
                // The lines are already in the builder, so the message says the BOM was added and
                // names the sourcing step as what failed. The quote list is reloaded if the save
                // went through.
                if (out.error) {
                    if (same_view && out.saved) reload_quote_list(*view);
                    d.accept();
                    push_error_toast(window, qstr(fmt::format("Đã thêm BOM vào Báo giá nhưng gửi hỏi giá thất bại: {}",
                                                              *out.error)));
                    return;
                }
                if (same_view) {
                    // Replaces the builder's contents with the stored quote and its sourcing data
                    // when the task returned them; without a bundle the quote installed above
                    // stays.
                    if (out.bundle) {
                        load_quote_into_builder(*view, std::move(*out.bundle), std::move(out.settings), out.sourcing);
                        if (view->builder().quote().status != picked) pick_quote_status(*view, picked);
                    }
                    reload_quote_list(*view);
                    reload_sourcing_request_list(*view);
                    view->request_redraw();
                }
                d.accept();
                push_success_toast(window, qstr(fmt::format("Đã nhập BOM ({} khớp kho, {} ngoài kho), lưu Báo giá & "
                                                            "gửi ngay {} dòng hỏi giá sang Mua hàng.",
                                                            format_count(counts.matched), format_count(counts.added_new), out.written)));
            });
    }

    std::shared_ptr<PasteBomState> st_;
    // The view's epoch at opening, given to add_bom_lines_to_builder so that lines meant for one
    // quote are not merged after a reload.
    std::uint64_t opening_epoch_ = 0;
    bool can_request_sourcing_ = false;
    bool hide_costs_ = false;
    // The result of the last changed(). It drives labels, visibility and can_submit, but the
    // import does not take its lines from here; it parses again in the task.
    BomParseResult preview_;
    QWidget* header_slot_ = nullptr;
    ElidedLabel* refused_box_ = nullptr;
    QPushButton* sheet_picker_ = nullptr;
    QPushButton* back_to_paste_ = nullptr;
    QPlainTextEdit* paste_input_ = nullptr;
    QLabel* file_box_ = nullptr;
    QWidget* mapping_box_ = nullptr;
    QCheckBox* header_check_ = nullptr;
    FlowLayout* role_grid_ = nullptr;
    QLabel* preview_heading_ = nullptr;
    QWidget* counts_slot_ = nullptr;
    QWidget* preview_slot_ = nullptr;
    QWidget* sourcing_box_ = nullptr;
    QLineEdit* needed_by_ = nullptr;
    // Null until the constructor has set up the footer, so refresh_controls checks it before use.
    QPushButton* add_only_ = nullptr;
};

}  // namespace

// Asks for a path, then writes the template in the background and reports on the given window. A
// null window or a cancelled chooser ends it silently.
void save_bom_template_xlsx(QWidget* window, const db::SharedDatabase& shared) {
    if (!window) return;
    auto chosen = file_chooser()->choose_save_path(
        window, {QStringLiteral("Lưu biểu mẫu nhập BOM vật tư (.xlsx)"), QString::fromLatin1(kBomTemplateFileName),
                 xlsx_file_filter()});
    if (!chosen) return;
    std::filesystem::path path = *chosen;
    // Adds the extension when the typed name has none: "vat-tu" becomes "vat-tu.xlsx", while a
    // name with an extension is kept as typed.
    if (!path.has_extension()) path += ".xlsx";
    run_in_background(
        window,
        [shared, path] {
            auto settings = load_company_settings(shared);
            // If the company settings cannot be loaded the defaults are used, so a database
            // failure does not keep the user from getting a template.
            return excel::write_bom_template_workbook(path, settings ? *settings : default_company_settings(),
                                                      today_date_text());
        },
        [path](QWidget& w, Status written) {
            if (!written) {
                push_error_toast(&w, qstr(fmt::format("Lỗi tạo file mẫu BOM Excel: {}", written.error().message)));
                return;
            }
            push_file_saved_toast_static(
                &w, "Đã tải file mẫu BOM Excel (.xlsx). Điền danh sách vật tư rồi bấm Chọn file Excel (.xlsx).", path);
        });
}

// Does nothing when the quote in the builder may not be edited. The dialog is created on the heap
// because open() returns at once, while the dialog is still showing.
void open_paste_bom_dialog(QuotesView& view) {
    if (!can_edit_builder_quote(view)) return;
    auto* dialog = new PasteBomDialog(view);
    dialog->open();
}

}  // namespace zarem::ui::quote_builder
