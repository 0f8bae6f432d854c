// The header every tab of the warehouse view shares: the tab's title and
// subtitle, the read-only banner of the roles that only look, and the tab's
// own toolbar. Each tab has its header built once; a redraw only shows,
// hides, relabels and enables its buttons, so a click never loses its button.
#include "ui/inventory/inventory_view.h"
#include "ui/common/widget_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <fmt/format.h>

#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/inventory/inventory_rules.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/counts.h"

namespace zarem::ui::inventory {

namespace {

struct TabTitle {
    const char* title;
    const char* subtitle;
};

// Indexed with the numeric value of InventoryTab, so the order here must follow the enum. A new
// tab needs an entry of its own, or build_header reads past the end.
constexpr TabTitle kTabTitles[4] = {
    {"Tồn kho vật tư", "Theo dõi tồn thực, đã giữ chỗ, khả dụng, hàng đang về PO và kho cách ly bảo hành"},
    {"Sổ cái Xuất – Nhập – Tồn", "Nhật ký đầy đủ các giao dịch nhập, xuất, giữ chỗ, kiểm kê và bảo hành kho"},
    {"Phiếu xuất & Bàn giao (DN)",
     "Quản lý phiếu xuất kho, biên bản bàn giao không giá và đối chiếu hóa đơn điện tử"},
    {"Bảo hành & Đổi trả (RMA)",
     "Tiếp nhận trả hàng thương mại, Credit Note giảm công nợ, bảo hành 0đ và đổi nóng"},
};

// The parent owns the button. Ids go through Latin-1 and must stay plain ASCII, while labels are
// UTF-8 for the Vietnamese text.
QPushButton* toolbar_button(const char* id, const char* label, const char* variant, QWidget* parent) {
    auto* b = new QPushButton(literal_mnemonic_text(QString::fromUtf8(label)), parent);
    b->setObjectName(QString::fromLatin1(id));
    b->setCursor(Qt::PointingHandCursor);
    set_button_style(b, variant, "sm");
    return b;
}

}  // namespace

// Stores the tab's buttons in members that render_header uses without null checks, so the headers
// of all four tabs must be built before the first render_header call. Calling it twice for one tab
// would leave the members pointing at the newer buttons only, while the banner and refresh lists
// would keep both.
QWidget* InventoryView::build_header(InventoryTab tab) {
    const int t = static_cast<int>(tab);
    auto* actions = new QWidget(this);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* banner = new QLabel(actions);
    banner->setObjectName(QStringLiteral("inv-readonly-banner"));
    banner->setMaximumWidth(500);
    banner->setWordWrap(true);
    const ToneColors tone = theme_tone_colors(BadgeTone::Warning);
    banner->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                                         "padding: 4px 8px; }")
                              .arg(tone.background.css(), tone.text.css(), tone.border.css()));
    // Stays hidden until render_header has looked at the user's permissions.
    banner->hide();
    row->addWidget(banner);
    // Each tab has its own banner label; the list lets render_header update them together.
    banners_.push_back(banner);

    switch (tab) {
        case InventoryTab::Stock: {
            stocktake_template_ = toolbar_button("inv-stocktake-template", "File mẫu kiểm kê (.xlsx)", "outline", actions);
            stocktake_import_ = toolbar_button("inv-stocktake-import", "Nhập kiểm kê (.xlsx)", "outline", actions);
            connect(stocktake_template_, &QPushButton::clicked, this, [this] {
                // The right, the busy flag and the dialogs are tested inside the deferred body,
                // when the work is about to start. The state at the moment of the click may have
                // changed by then.
                defer([this] {
                    if (permissions().can_stocktake && !busy && dialogs_) dialogs_->export_stocktake_template(*this);
                });
            });
            connect(stocktake_import_, &QPushButton::clicked, this, [this] {
                defer([this] {
                    if (permissions().can_stocktake && !busy && dialogs_) dialogs_->import_stocktake_file(*this);
                });
            });
            row->addWidget(stocktake_template_);
            row->addWidget(stocktake_import_);
            break;
        }
        case InventoryTab::Ledger:
            ledger_export_ = toolbar_button("ledger-export-excel", "Xuất Sổ cái (Excel)", "outline", actions);
            connect(ledger_export_, &QPushButton::clicked, this, [this] {
                defer([this] {
                    // Repeats the condition that enables the button in render_header, because the
                    // entries can be emptied between the click and this call.
                    if (!busy && !ledger_entries.empty()) export_filtered_ledger();
                });
            });
            row->addWidget(ledger_export_);
            break;
        case InventoryTab::DeliveryNotes:
            dn_einv_hub_ = toolbar_button("dn-header-open-einv-hub", "Mở Bảng kê HĐĐT", "outline", actions);
            // Only navigates, so it neither waits for a running task nor goes through the dialogs.
            connect(dn_einv_hub_, &QPushButton::clicked, this,
                    [this] { emit_route(app::ShellRoute::of(app::ShellRoute::Kind::EInvoices)); });
            // The label is empty because it contains the number of waiting orders, which
            // render_header fills in.
            dn_create_ = toolbar_button("dn-open-create-from-so", "", "primary", actions);
            connect(dn_create_, &QPushButton::clicked, this, [this] {
                defer([this] {
                    // Passing nullopt asks for no particular order, unlike an opening that names
                    // one by its id.
                    if (has(InventoryAction::CreateDeliveryNote) && permissions().can_dispatch && !busy)
                        dialogs_->open_create_delivery_note_dialog(*this, std::nullopt);
                });
            });
            row->addWidget(dn_einv_hub_);
            row->addWidget(dn_create_);
            break;
        case InventoryTab::Rma:
            rma_create_ = toolbar_button("rma-create-btn", "Tạo phiếu Trả hàng / Bảo hành (RMA)", "primary", actions);
            connect(rma_create_, &QPushButton::clicked, this, [this] {
                defer([this] {
                    if (dialogs_ && permissions().can_create_rma && !busy) dialogs_->open_create_rma_dialog(*this);
                });
            });
            row->addWidget(rma_create_);
            break;
    }
    // Every tab gets its own refresh button, collected in refresh_buttons_ because one member
    // could not hold them all.
    auto* refresh = toolbar_button("inv-refresh", "Làm mới", "outline", actions);
    connect(refresh, &QPushButton::clicked, this, [this] { defer([this] { reload_inventory_view(); }); });
    row->addWidget(refresh);
    refresh_buttons_.push_back(refresh);

    auto* header = panel_title_header(QString::fromUtf8(kTabTitles[t].title), QString::fromUtf8(kTabTitles[t].subtitle),
                                      actions, this);
    // The object name ends in the tab's number, which keeps the four headers distinct for lookups
    // and style rules.
    header->setObjectName(QStringLiteral("inv-header-%1").arg(t));
    return header;
}

// Safe to repeat, since it only changes existing widgets. Rights and offered actions decide
// whether a button is visible; the busy flag decides whether it is enabled. A running task
// therefore greys buttons out without shifting the toolbar.
void InventoryView::render_header() {
    const InventoryPermissions perms = permissions();
    // Needs both the flag and a text, so the dereference below happens only when a text exists.
    const bool banner = perms.shows_read_only_banner && perms.read_only_banner;
    for (QLabel* b : banners_) {
        // The length is passed along, so the text does not have to end in a zero byte.
        if (banner) b->setText(QString::fromUtf8(perms.read_only_banner->data(),
                                                 static_cast<int>(perms.read_only_banner->size())));
        b->setVisible(banner);
    }
    const bool stocktake = perms.can_stocktake;
    stocktake_template_->setVisible(stocktake && has(InventoryAction::StocktakeTemplate));
    stocktake_import_->setVisible(stocktake && has(InventoryAction::StocktakeImport));
    stocktake_template_->setEnabled(!busy);
    stocktake_import_->setEnabled(!busy);
    // The ledger export depends on no permission here: it stays visible and is disabled while
    // there is nothing to export.
    ledger_export_->setEnabled(!busy && !ledger_entries.empty());
    // Either e-invoice right is enough, so a user who may only view still gets the link.
    dn_einv_hub_->setVisible(perms.can_view_einvoices || perms.can_record_einvoices);
    // Shows the count left by the last recount_delivery_notes, so that has to run first after the
    // orders change, or the label keeps the old number.
    dn_create_->setText(QString::fromStdString(fmt::format("Lập Phiếu xuất từ SO ({} đơn chờ)", format_count(waiting_order_count))));
    dn_create_->setVisible(perms.can_dispatch && has(InventoryAction::CreateDeliveryNote));
    dn_create_->setEnabled(!busy);
    rma_create_->setVisible(perms.can_create_rma && has(InventoryAction::CreateRma));
    rma_create_->setEnabled(!busy);
}

// Call after delivery_notes or sales_orders change; the counts are stored, not derived on demand.
// Slots 0 to 3 hold all notes, those pending dispatch, the uninvoiced and the invoiced. The tests
// are independent of each other, so one note may raise several counters and the slots need not add
// up to the total.
void InventoryView::recount_delivery_notes() {
    dn_chip_counts = {delivery_notes.size(), 0, 0, 0};
    for (const auto& n : delivery_notes) {
        if (delivery_note_matches_filter(n.note, DnListFilter::PendingDispatch)) ++dn_chip_counts[1];
        if (delivery_note_matches_filter(n.note, DnListFilter::Uninvoiced)) ++dn_chip_counts[2];
        if (delivery_note_is_invoiced(n.note)) ++dn_chip_counts[3];
    }
    // Starts again from zero, so repeated recounts do not accumulate.
    waiting_order_count = 0;
    for (const auto& o : sales_orders)
        if (sales_order_awaits_dispatch(o)) ++waiting_order_count;
}

// Ends a task that has nothing to report: it releases the busy state and shows no message.
void InventoryView::finish_task_without_result() { set_busy(false); }

// The busy state is released before the outcome is looked at, so a failed write does not leave the
// buttons disabled. The row count and path appear only in the success message; a failure shows the
// writer's own error text.
void InventoryView::finish_stocktake_template(std::size_t rows, const std::string& path, const Status& written) {
    set_busy(false);
    if (written)
        push_file_saved_toast(
            window(), QString::fromStdString(fmt::format("Đã xuất file mẫu kiểm kê kho Excel ({} dòng): {}", format_count(rows), path)),
            std::filesystem::path(path));
    else
        push_error_toast(window(),
                         QString::fromStdString(fmt::format("Lỗi xuất mẫu kiểm kê Excel: {}", written.error().message)));
}

// Only a failure is announced here. With no error the busy state simply ends and no toast appears.
void InventoryView::finish_stocktake_file_read(const std::optional<std::string>& read_error) {
    set_busy(false);
    if (read_error)
        push_error_toast(window(),
                         QString::fromStdString(fmt::format("Không thể đọc tệp kiểm kê Excel: {}", *read_error)));
}


}  // namespace zarem::ui::inventory
