#include "ui/common/dialog_fit.h"
#include "ui/inventory/rma_dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <cmath>

#include <fmt/format.h>

#include "db/b2b_ops/rma_progress.h"
#include "db/b2b_ops/rma_tickets.h"
#include "db/b2b_ops/vendor_returns.h"
#include "export/export_labels.h"
#include "models/money.h"
#include "models/permissions.h"
#include "ui/common/flow_layout.h"
#include "ui/common/background_task.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/inventory/inventory_rules.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/rma_codes.h"
#include "ui/inventory/rma_create_rules.h"
#include "ui/inventory/rma_voucher_export.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::inventory {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string s8(const QString& s) { return s.toStdString(); }

// A choice drawn as chosen or not; restyled only when that changes (a
// restyle polishes the button again, on every redraw of every row).
void mark(QPushButton* b, bool selected) {
    // Read back as the choice it draws, like every chip of the program.
    b->setProperty("selected", selected);
    const char* variant = selected ? "primary" : "outline";
    if (b->property("variant").toString() == QLatin1String(variant)) return;
    set_button_style(b, variant, "sm");
}

QPushButton* choice(const QString& id, const QString& label, bool selected, QWidget* parent) {
    auto* b = new QPushButton(literal_mnemonic_text(label), parent);
    b->setObjectName(id);
    b->setCursor(Qt::PointingHandCursor);
    mark(b, selected);
    return b;
}

QLineEdit* line_input(const char* id, const char* placeholder, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(id));
    e->setPlaceholderText(QString::fromUtf8(placeholder));
    return e;
}

QLabel* text_label(const QString& text, QWidget* parent, const char* id = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    if (id) l->setObjectName(QString::fromLatin1(id));
    return l;
}

// The form blocks are labels; these keep them typed as such.
QLabel* heading(const QString& text, QWidget* parent) { return static_cast<QLabel*>(form_section_heading(text, parent)); }
QLabel* danger_notice(QWidget* parent) { return static_cast<QLabel*>(danger_notice_box(QString(), parent)); }

// A refusal band of the creation dialog, its room kept while it is hidden.
// The shared band holds it at two lines from the first frame: a longer
// refusal (a long item name quoted, the database's own words) shows cut with
// "…" and reads whole in its tooltip and its accessible name.
QLabel* refusal_band(QWidget* parent) {
    QLabel* band = danger_notice(parent);
    band->setText(QStringLiteral(" "));
    keep_room_for_two_lines(band);
    return band;
}

// The "Hiển thị … khớp đầu tiên" note under a picker, hidden while every row shows.
QLabel* truncation_note(QWidget* parent) {
    auto* l = static_cast<QLabel*>(list_truncation_note(0, 1, QString(), parent));
    l->hide();
    return l;
}
void show_truncation(QLabel* note, std::size_t shown, std::size_t total, const QString& noun) {
    const auto text = list_truncation_note_text(shown, total, s8(noun));
    if (text) note->setText(q(*text));
    note->setVisible(text.has_value());
}

// A section of the dialog's column: shown or hidden as one.
QWidget* section(QWidget* parent, QVBoxLayout** col) {
    auto* w = new QWidget(parent);
    *col = new QVBoxLayout(w);
    (*col)->setContentsMargins(0, 0, 0, 0);
    (*col)->setSpacing(8);
    return w;
}

// A title header's texts as the state has them: the subtitle and the value
// of each meta chip, a chip without a value hidden. Changed texts may call
// for the chips beside the title or under it: a header in view decides again
// (a hidden one decides when it is shown and laid out).
void set_header_texts(QWidget* header, const QString& subtitle, const std::vector<std::optional<QString>>& values) {
    if (auto* sub = header->findChild<QLabel*>(QStringLiteral("header-subtitle"))) sub->setText(subtitle.trimmed());
    const QList<QLabel*> shown = header->findChildren<QLabel*>(QStringLiteral("meta-value"));
    for (qsizetype i = 0; i < shown.size() && i < static_cast<qsizetype>(values.size()); ++i) {
        const std::optional<QString>& v = values[static_cast<std::size_t>(i)];
        if (v) shown[i]->setText(v->trimmed().isEmpty() ? QStringLiteral("—") : v->trimmed());
        shown[i]->parentWidget()->setVisible(v.has_value());
    }
    if (header->isVisible()) {
        QEvent changed(QEvent::StyleChange);
        QCoreApplication::sendEvent(header, &changed);
    }
}

// Sets which parts show, the hidden ones first: a part shown makes the
// column lay out at once, and a part about to go still counted then would
// grow the dialog for good (it never shrinks under the pointer).
void show_parts(std::initializer_list<std::pair<QWidget*, bool>> parts) {
    for (const auto& [w, shown] : parts)
        if (w && !shown) w->setVisible(false);
    for (const auto& [w, shown] : parts)
        if (w && shown) w->setVisible(true);
}

std::string lower_trim(std::string_view s) { return ascii_lower(trim_text(s)); }

bool is_money_type(std::string_view type) {
    return type == "sales_return_good" || type == "sales_return_defective" || type == "rtv";
}

}  // namespace

// A scrolling column of choice buttons limited in height. Its buttons are
// made as rows are first needed and afterwards only renamed, relabelled and
// marked, so a click's own redraw never deletes the button clicked; the rows
// not in use are hidden and nameless (a finder sees only the rows offered).
class RmaChoiceList : public QScrollArea {
public:
    struct Entry {
        QString id;
        QString label;
        bool selected = false;
        std::int64_t value = 0;
    };

    RmaChoiceList(int max_height, QWidget* parent, std::function<void(std::int64_t)> on_pick)
        : QScrollArea(parent), on_pick_(std::move(on_pick)), max_height_(max_height) {
        setWidgetResizable(true);
        setMaximumHeight(max_height);
        setFrameShape(QFrame::NoFrame);
        // A long customer name is cut with "…" (whole in its tooltip) rather
        // than widening the rows past the list: a sideways bar would hide
        // the row under it and the rows' ends would be out of view.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget(this);
        list_ = new QVBoxLayout(inner);
        list_->setContentsMargins(0, 0, 0, 0);
        list_->setSpacing(2);
        // The rows sit together at the top; the room a narrowed list keeps is below them.
        list_->addStretch(1);
        setWidget(inner);
    }

    void show_entries(const std::vector<Entry>& entries) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (k == buttons_.size()) {
                QPushButton* b = choice({}, {}, false, widget());
                connect(b, &QPushButton::clicked, this, [this, k] {
                    if (k >= used_ || !on_pick_) return;
                    const std::int64_t value = values_[k];
                    on_pick_(value);
                });
                list_->insertWidget(list_->count() - 1, b);
                buttons_.push_back(b);
                values_.push_back(0);
            }
            QPushButton* b = buttons_[k];
            const Entry& e = entries[k];
            if (b->objectName() != e.id) b->setObjectName(e.id);
            if (labels_.size() <= k) labels_.resize(k + 1);
            labels_[k] = e.label;
            mark(b, e.selected);
            values_[k] = e.value;
            b->show();
        }
        fit_labels();
        for (std::size_t k = entries.size(); k < buttons_.size(); ++k) {
            buttons_[k]->hide();
            buttons_[k]->setObjectName(QString());
        }
        used_ = entries.size();
        // The list ends below a whole row, never through one: it is as tall
        // as its rows, up to the most whole rows its cap holds, and a form
        // that scrolls never squeezes it. The cap grows with the room the
        // window gives its dialog (a third of it), so a maximised window
        // shows more rows rather than an empty band. It never shrinks while
        // open: a search that narrows it does not pull the form up under the
        // pointer.
        if (!buttons_.empty()) {
            buttons_[0]->ensurePolished();
            const int row = std::max(1, buttons_[0]->sizeHint().height());
            const int gap = list_->spacing();
            const int cap = std::max(max_height_, dialog_room(*window()).height() / 3);
            const int fit = std::max(1, (cap + gap) / (row + gap));
            const int rows = std::clamp(static_cast<int>(used_), 1, fit);
            tallest_ = std::max(tallest_, rows * row + (rows - 1) * gap + 2 * frameWidth());
            setFixedHeight(tallest_);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        fit_labels();
    }

private:
    // Each row's label cut to the width the list gives it, the room of a
    // vertical bar kept whether or not it shows, so a search that brings
    // the bar in cuts nothing more than the rows already are.
    void fit_labels() {
        const int room = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
        for (std::size_t k = 0; k < used_ && k < labels_.size(); ++k) {
            QPushButton* b = buttons_[k];
            const QString& full = labels_[k];
            set_literal_text(b, full);
            const QFontMetrics fm(b->font());
            const int pad = b->sizeHint().width() - fm.horizontalAdvance(full);
            const bool cut = b->sizeHint().width() > room;
            if (cut) set_literal_text(b, fm.elidedText(full, Qt::ElideRight, std::max(0, room - pad)));
            b->setToolTip(cut ? full : QString());
        }
    }

    std::function<void(std::int64_t)> on_pick_;
    std::vector<QString> labels_;
    int max_height_;
    QVBoxLayout* list_ = nullptr;
    std::vector<QPushButton*> buttons_;
    std::vector<std::int64_t> values_;
    std::size_t used_ = 0;
    int tallest_ = 0;
};

// ---------------------------------------------------------------------------
// Rules

std::vector<CommercialReturnLine> build_commercial_return_lines(
    std::span<const DeliveryNoteItem> dn_lines, const std::unordered_map<std::int64_t, SalesOrderItem>& so_items) {
    std::vector<CommercialReturnLine> out;
    for (const DeliveryNoteItem& d : dn_lines) {
        const double max_qty = std::max(d.delivered_qty - d.returned_qty, 0.0);
        if (!(max_qty > 1e-6)) continue;
        CommercialReturnLine l;
        l.catalog_item_id = d.catalog_item_id;
        l.sku = d.sku;
        l.item_name = d.item_name;
        l.unit = d.unit;
        l.dn_item_id = d.id;
        l.max_qty = max_qty;
        if (auto it = so_items.find(d.so_item_id); it != so_items.end()) {
            l.so_item = it->second;
            l.unit_net_refund = so_item_value_for_qty(it->second, 1.0, false);
            l.vat_percent = it->second.vat_percent >= 1 ? it->second.vat_percent : 0;
            l.unit_gross_refund =
                add_money_saturating(l.unit_net_refund, percent_of_amount_rounded(l.unit_net_refund, l.vat_percent));
        } else {
            l.vat_percent = 10;
        }
        out.push_back(std::move(l));
    }
    return out;
}

std::optional<std::int64_t> commercial_return_estimate(std::span<const CommercialReturnLine> lines) {
    std::int64_t total = 0;
    for (const CommercialReturnLine& l : lines) {
        const double qty = quantity_field_value(l.qty_text).value_or(0.0);
        if (!(qty > 1e-9) || !std::isfinite(qty)) continue;
        // The same tolerance as the check before the return is made.
        if (qty > l.max_qty + 1e-6) return std::nullopt;
        const std::int64_t value = l.so_item ? so_item_value_for_qty(*l.so_item, qty, false)
                                             : round_money(qty * static_cast<double>(l.unit_net_refund));
        total = add_money_saturating(total, add_money_saturating(value, percent_of_amount_rounded(value, l.vat_percent)));
    }
    return total;
}

std::vector<ReturnableDeliveryNote> returnable_delivery_notes(std::span<const b2b::DeliveryNoteBundle> notes) {
    std::vector<ReturnableDeliveryNote> out;
    for (const b2b::DeliveryNoteBundle& b : notes) {
        const std::string status = lower_trim(b.note.status);
        if (status == "pending" || status == "pending_dispatch" || status == "cancelled") continue;
        // Nothing left to return on any line: not a choice.
        const bool left = std::any_of(b.items.begin(), b.items.end(), [](const DeliveryNoteItem& d) {
            return std::max(d.delivered_qty - d.returned_qty, 0.0) > 1e-6;
        });
        if (!left) continue;
        out.push_back({b.note.id, b.note.so_id, b.note.customer_id, b.note.dn_code, b.note.so_code,
                       b.note.customer_name, b.items});
    }
    return out;
}

std::vector<RmaSourceEntry> rma_source_entries(std::span<const CatalogItem> items) {
    std::vector<RmaSourceEntry> out;
    out.reserve(items.size());
    for (const CatalogItem& it : items) {
        RmaSourceEntry e;
        e.sku = trim_text(it.sku);
        e.item_name = it.name;
        e.catalog_item_id = it.id;
        e.quarantined = it.warranty_hold_qty > kQtyEpsilon;
        e.label = e.sku.empty() ? it.name : fmt::format("[{}] {}", e.sku, it.name);
        if (e.quarantined) {
            e.label += fmt::format(" · Cách ly BH: {}", format_quantity(it.warranty_hold_qty));
            e.qty_text = format_quantity_box(it.warranty_hold_qty);
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::size_t> rma_source_order(std::span<const RmaSourceEntry> entries, std::string_view query,
                                          std::string_view ticket_type) {
    std::vector<std::string> labels;
    labels.reserve(entries.size());
    for (const RmaSourceEntry& e : entries) labels.push_back(e.label + " " + e.item_name);
    std::vector<std::size_t> out;
    for (std::size_t from = 0;;) {
        auto next = next_rma_source_matching_picker_search(labels, from, query);
        if (!next) break;
        out.push_back(*next);
        from = *next + 1;
    }
    if (ticket_type == "rtv" && out.size() >= 2)
        std::stable_partition(out.begin(), out.end(), [&](std::size_t i) { return entries[i].quarantined; });
    return out;
}

std::optional<std::size_t> first_quarantined_source(std::span<const RmaSourceEntry> entries) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].quarantined) return i;
    return std::nullopt;
}

std::string_view rma_type_description(std::string_view t) {
    if (t == "sales_return_good") return "+Tồn thực · Ghi nhận Credit Note giảm công nợ phải thu (AR)";
    if (t == "sales_return_defective")
        return "+Kho cách ly bảo hành — KHÔNG cộng tồn bán · Credit Note giảm AR + liên kết RTV NCC";
    if (t == "warranty_repair")
        return "Chứng từ 0đ — Không xuất HĐĐT bán mới · Tiếp nhận sửa chữa bảo hành, giữ máy vào kho cách ly BH";
    if (t == "hot_swap")
        return "Chứng từ 0đ — Không xuất HĐĐT bán mới · Thu hồi máy lỗi vào kho cách ly BH, xuất đổi nóng thiết bị "
               "mới từ tồn kho";
    if (t == "rtv") return "Xuất hàng từ kho cách ly BH trả Nhà cung cấp để đối trừ công nợ AP";
    return "";
}

RmaProgressGate rma_progress_gate(UserRole role, std::string_view type) {
    const bool money = is_money_type(type);
    switch (role) {
        case UserRole::Sales: return {};
        case UserRole::Purchasing: return {true, false};
        case UserRole::Accountant: return money ? RmaProgressGate{true, true} : RmaProgressGate{};
        case UserRole::Admin:
        case UserRole::Manager: return {true, money};
    }
    return {};
}

std::string default_rma_closure_outcome(const RmaTicket& t) {
    if (auto o = b2b::normalized_rma_outcome(t.closure_outcome)) return *o;
    const std::string type = lower_trim(t.ticket_type);
    if (type == "rtv") return std::string(b2b::kRmaVendorApCredit);
    if (type == "hot_swap") return std::string(b2b::kRmaVendorReplace);
    return std::string(b2b::kRmaReturnRepaired);
}

std::string supplier_display_name(const Supplier& s) {
    std::string c = trim_text(s.company_name);
    return c.empty() ? trim_text(s.name) : c;
}

std::optional<std::string> rma_vendor_name(const RmaTicket& t, std::span<const Supplier> suppliers, UserRole role) {
    if (role == UserRole::Sales || !t.vendor_supplier_id) return std::nullopt;
    for (const Supplier& s : suppliers)
        if (s.id == *t.vendor_supplier_id) {
            std::string n = supplier_display_name(s);
            if (n.empty()) return std::nullopt;
            return n;
        }
    return std::nullopt;
}

std::vector<std::size_t> vendor_matches(std::span<const Supplier> suppliers, std::string_view query) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < suppliers.size(); ++i) {
        const Supplier& s = suppliers[i];
        if (search_text_matches({std::string_view(s.name), std::string_view(s.company_name),
                                 std::string_view(s.tax_code), std::string_view(s.phone),
                                 std::string_view(s.brands_note)},
                                query))
            out.push_back(i);
    }
    return out;
}

RmaDialogJobs default_rma_dialog_jobs() {
    RmaDialogJobs j;
    j.commercial_return = [](const db::SharedDatabase& db, const b2b::NewSalesReturn& r) {
        return run_commercial_return_job(db, default_rma_job_env(), r);
    };
    j.create_rma = [](const db::SharedDatabase& db, const b2b::NewRmaTicket& r) {
        return run_create_rma_job(db, default_rma_job_env(), r);
    };
    j.send_to_vendor = [](const db::SharedDatabase& db, std::int64_t id, const RmaVendorStep& s) {
        return run_send_rma_to_vendor_job(db, default_rma_job_env(), id, s);
    };
    j.advance = [](const db::SharedDatabase& db, const b2b::RmaAdvanceRequest& r,
                   const std::optional<RmaVendorStep>& s) { return run_advance_rma_job(db, default_rma_job_env(), r, s); };
    return j;
}

// ---------------------------------------------------------------------------
// Creation

CreateRmaDialog::CreateRmaDialog(InventoryView& view, QWidget* parent)
    : QDialog(parent), view_(&view), db_(view.database()) {
    setObjectName(QStringLiteral("rma-create-dialog"));
    setWindowTitle(QStringLiteral("Tạo phiếu Trả hàng / Bảo hành (RMA — 2 Luồng chuẩn)"));
    setMinimumWidth(760);
    candidates_ = returnable_delivery_notes(view.delivery_notes);
    for (const b2b::SalesOrderBundle& o : view.sales_orders)
        for (const SalesOrderItem& it : o.items) so_items_.emplace(it.id, it);
    sources_ = rma_source_options(candidates_, view.stock_items);
    if (view.role != UserRole::Sales) suppliers_ = view.suppliers;

    build();
    // The first source fills the warranty inputs.
    if (!sources_.empty()) {
        state_.source_index = 0;
        sku_->setText(q(sources_[0].sku));
        name_->setText(q(sources_[0].item_name));
        qty_->setText(q(format_quantity_box(sources_[0].default_qty)));
        if (!sources_[0].serial.empty()) serial_->setText(q(sources_[0].serial));
    }
    if (!candidates_.empty()) {
        choose_delivery_note(0);
    } else {
        state_.track = std::string(kRmaTrackWarranty);
        render();
    }
    if (auto* body = findChild<QScrollArea*>(QString::fromLatin1(kDialogScrollBodyId))) size_dialog_to_content(*this, *body, 760);
}

CreateRmaDialog::~CreateRmaDialog() = default;

void CreateRmaDialog::build() {
    body_ = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto* cards = new QHBoxLayout();
    const std::pair<const char*, const char*> tracks[] = {
        {"rma-track-commercial", "1. Trả hàng thương mại (AR)"}, {"rma-track-warranty", "2. Bảo hành 0đ / Đổi nóng / RTV"}};
    for (std::size_t i = 0; i < 2; ++i) {
        auto* b = choice(QString::fromLatin1(tracks[i].first), QString::fromUtf8(tracks[i].second), false, content);
        b->setToolTip(i == 0 ? QStringLiteral("Trả hàng thương mại nhiều SKU từ phiếu xuất DN, ghi nhận Credit Note giảm AR")
                             : QStringLiteral("Tiếp nhận sửa chữa bảo hành 0đ, đổi nóng hoặc trả hàng NCC (RTV)"));
        const std::string_view track = i == 0 ? kRmaTrackCommercial : kRmaTrackWarranty;
        connect(b, &QPushButton::clicked, this, [this, track] { set_track(track); });
        cards->addWidget(b);
        track_buttons_[i] = b;
    }
    col->addLayout(cards);

    // Each track's parts lie in two rooms, one above the search box and one
    // below it, each as tall as the taller track asks (see hold_rooms): a
    // track or type picked swaps the rooms' pages and moves neither the
    // search, the error under the lower room, the note nor the footer. The
    // search box, the error and the note serve both.
    for (std::size_t r = 0; r < 2; ++r) {
        QVBoxLayout* room = nullptr;
        rooms_[r] = section(content, &room);
        room->setSpacing(0);
        // The upper pages fill their room, their last heading kept right
        // above the search it titles; the lower ones sit at the top of theirs.
        for (std::size_t t = 0; t < 2; ++t) {
            QVBoxLayout* page = nullptr;
            pages_[r][t] = section(rooms_[r], &page);
            room->addWidget(pages_[r][t], r == 0 ? 1 : 0);
        }
        if (r == 1) room->addStretch(1);
    }
    auto* commercial_upper = static_cast<QVBoxLayout*>(pages_[0][0]->layout());
    auto* commercial_lower = static_cast<QVBoxLayout*>(pages_[1][0]->layout());
    commercial_header_ = dialog_title_header(QStringLiteral("RMA"), QStringLiteral("Trả hàng thương mại (Nhiều SKU trên 1 phiếu)"),
                                             QStringLiteral("Chưa có phiếu xuất giao hợp lệ"),
                                             {{QStringLiteral("Ước tính Credit Note AR"), QStringLiteral("0 đ")}}, content);
    // The header's chip is the estimate's one place on the form.
    commercial_header_->setObjectName(QStringLiteral("rma-comm-header"));
    // Room for the estimate at its widest from the first frame: a quantity
    // typed once moved the chip under the title and every line below it.
    reserve_title_header_room(commercial_header_, {QStringLiteral("999.999.999.999 đ")});
    commercial_upper->addWidget(commercial_header_);
    // What the track does and what each line's condition books, in the
    // room kept for the warranty track's types, midway between the header
    // and the first step: the room is not left bare under the header.
    QString desc = QStringLiteral("Trả hàng thương mại nhiều SKU từ phiếu xuất DN, ghi nhận Credit Note giảm AR");
    for (const auto& [label, type] : {std::pair{"Tốt (+Tồn)", std::string_view("sales_return_good")},
                                      std::pair{"Lỗi (Cách ly)", std::string_view("sales_return_defective")}})
        desc += QStringLiteral("\n%1: %2").arg(QString::fromUtf8(label), q(rma_type_description(type)));
    commercial_upper->addStretch(1);
    commercial_upper->addWidget(text_label(desc, content, "rma-comm-desc"));
    commercial_upper->addStretch(1);
    dn_heading_ = heading(QString(), content);
    commercial_upper->addWidget(dn_heading_);
    col->addWidget(rooms_[0]);

    search_ = line_input("rma-create-search", "Tìm Phiếu xuất kho (DN), Khách hàng, SKU, tên hàng...", content);
    connect(search_, &QLineEdit::textChanged, this, [this] { render(); });
    // Without sources to search the warranty track hides it, in its place.
    keep_room_when_hidden(search_);
    col->addWidget(search_);

    QVBoxLayout* sc = nullptr;
    dn_section_ = section(content, &sc);
    dn_list_ = new RmaChoiceList(120, dn_section_, [this](std::int64_t i) { choose_delivery_note(static_cast<std::size_t>(i)); });
    sc->addWidget(dn_list_);
    dn_more_ = truncation_note(dn_section_);
    sc->addWidget(dn_more_);
    commercial_lower->addWidget(dn_section_);

    lines_section_ = section(content, &lines_box_);
    lines_heading_ = heading(QString(), lines_section_);
    lines_box_->addWidget(lines_heading_);
    // A line's refusal shows right above the lines, in room kept for it: it
    // is in view beside the line it names, where under a long note it lay
    // below the fold and scrolled the line away from under the pointer.
    lines_error_ = refusal_band(lines_section_);
    lines_box_->addWidget(lines_error_);
    // The lines scroll inside a room of their own whose height is set
    // before the first frame (see hold_rooms): a note of one line or of
    // twelve, picked after another, moves nothing under them.
    auto* rows_host = new QWidget();
    rows_box_ = new QVBoxLayout(rows_host);
    rows_box_->setContentsMargins(0, 0, 0, 0);
    rows_box_->setSpacing(8);
    no_lines_ = text_label(QStringLiteral("Phiếu xuất này chưa có dòng hàng nào còn số lượng trả."), rows_host,
                           "rma-comm-no-lines");
    rows_box_->addWidget(no_lines_);
    rows_box_->addStretch(1);
    {
        LineRow probe;
        std::unique_ptr<QWidget> row(line_row_widget(probe, nullptr));
        probe.name->setText(QStringLiteral("X"));
        probe.limit->setText(QStringLiteral("X"));
        constexpr int kShownLines = 4;
        rows_area_ = fixed_rows_area(
            rows_host, kShownLines * row->sizeHint().height() + (kShownLines - 1) * rows_box_->spacing(), lines_section_);
    }
    rows_area_->setObjectName(QStringLiteral("rma-rows-area"));
    lines_box_->addWidget(rows_area_);
    commercial_lower->addWidget(lines_section_);
    col->addWidget(rooms_[1]);

    // The warranty track's refusal, right under the device's fields and the
    // supplier it is about (see build_warranty). Both bands keep their room
    // while there is no error: nothing under them moves when a refusal shows
    // or goes.
    error_ = refusal_band(content);

    note_ = new QPlainTextEdit(content);
    note_->setObjectName(QStringLiteral("rma-create-note"));
    note_->setPlaceholderText(QStringLiteral("Mô tả tình trạng thiết bị, lỗi kỹ thuật hoặc lý do trả hàng..."));
    note_->setFixedHeight(64);
    note_field_ = required_label_textarea_field(QStringLiteral("Lý do trả hàng / Ghi chú biên bản"), false, note_, content);
    col->addWidget(note_field_);
    col->addStretch(1);

    // The warranty inputs are read by the confirm and filled by a source
    // choice from the start; they are placed with the warranty parts.
    sku_ = line_input("rma-create-sku", "Mã SKU vật tư", this);
    name_ = line_input("rma-create-name", "Tên hàng hóa / thiết bị *", this);
    qty_ = line_input("rma-create-qty", "VD: 1", this);
    qty_->setText(QStringLiteral("1"));
    serial_ = line_input("rma-create-serial", "Số Serial nhận về từ khách (nếu có)", this);
    swap_serial_ = line_input("rma-create-swap-serial", "Số Serial thiết bị mới xuất đổi nóng cho khách", this);
    supplier_search_ = line_input("rma-create-sup-search", "Tìm Nhà cung cấp trả hàng lỗi (RTV)...", this);
    for (QLineEdit* e : {sku_, name_, qty_, serial_, swap_serial_, supplier_search_}) e->hide();
    connect(qty_, &QLineEdit::textChanged, this, [this] {
        if (!state_.error) return;
        state_.error.reset();
        render();
    });
    connect(supplier_search_, &QLineEdit::textChanged, this, [this] { render(); });
    build_warranty();
    // No height cap on the body: the dialog is sized to it once drawn. Its
    // bar is always there: a track whose parts need it would otherwise
    // narrow every row under the pointer by the bar's width.
    QScrollArea* scroll = dialog_scroll_body(nullptr, content, this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body_->addWidget(scroll, 1);
    confirm_ = new QPushButton(this);
    confirm_->setObjectName(QStringLiteral("rma-dlg-confirm"));
    set_button_style(confirm_, "primary");
    // The label follows the track picked: as wide as its widest from the
    // first frame, so a track pick moves neither it nor "Hủy" beside it.
    {
        int widest = 0;
        for (const QString& label : {QStringLiteral("Đang lập phiếu..."), QStringLiteral("Xác nhận Trả hàng & Giảm AR"),
                                     QStringLiteral("Xác nhận lập phiếu Bảo hành / RMA")}) {
            set_literal_text(confirm_, label);
            widest = std::max(widest, confirm_->sizeHint().width());
        }
        confirm_->setMinimumWidth(widest);
    }
    connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
    body_->addWidget(dialog_footer_with_dismiss_button(QStringLiteral("rma-dlg-cancel"), QStringLiteral("Hủy"), false,
                                                       confirm_, this));
}

// The warranty track's parts, the second page of each room, made with the
// dialog: the rooms are sized for them from the first frame.
void CreateRmaDialog::build_warranty() {
    QWidget* parts = pages_[0][1];
    auto* upper = static_cast<QVBoxLayout*>(parts->layout());
    auto* lower = static_cast<QVBoxLayout*>(pages_[1][1]->layout());
    warranty_header_ = dialog_title_header(QStringLiteral("RMA"), QStringLiteral("Phiếu Bảo hành 0đ / Trả NCC (RMA)"),
                                           q(rma_ticket_type_label(state_.ticket_type)),
                                           {{QStringLiteral("Hạch toán"), QStringLiteral("Bảo hành 0đ")},
                                            {QStringLiteral("SKU"), QString()}},
                                           parts);
    // The chips as wide as their widest values from the first frame: a
    // type or source picked moves neither chip.
    {
        QString widest_sku = QStringLiteral("—");
        const QFontMetrics metrics(font());
        for (const RmaSourceEntry& e : sources_)
            if (metrics.horizontalAdvance(q(e.sku)) > metrics.horizontalAdvance(widest_sku)) widest_sku = q(e.sku);
        reserve_title_header_room(warranty_header_, {QStringLiteral("Credit Note AR"), widest_sku});
    }
    upper->addWidget(warranty_header_);
    QVBoxLayout* sc = nullptr;
    types_section_ = section(parts, &sc);
    sc->addWidget(heading(QStringLiteral("1. Chọn loại xử lý Bảo hành / Cách ly (0đ)"), types_section_));
    auto* types = new QHBoxLayout();
    const std::pair<const char*, const char*> opts[] = {{"warranty_repair", "Bảo hành sửa chữa (0đ -> Gửi hãng 1 phiếu)"},
                                                        {"hot_swap", "Đổi nóng bảo hành tại chỗ (0đ)"},
                                                        {"rtv", "Trả NCC từ kho cách ly (RTV)"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string code = opts[i].first;
        auto* b = choice(QStringLiteral("rma-type-opt-%1").arg(i), QString::fromUtf8(opts[i].second), false, types_section_);
        connect(b, &QPushButton::clicked, this, [this, code] { set_ticket_type(code); });
        types->addWidget(b);
        type_buttons_[i] = b;
    }
    sc->addLayout(types);
    type_desc_ = text_label(QString(), types_section_, "rma-type-desc");
    sc->addWidget(type_desc_);
    if (!sources_.empty()) source_heading_ = heading(QString(), types_section_);
    upper->addWidget(types_section_);
    upper->addStretch(1);
    if (source_heading_) upper->addWidget(source_heading_);

    sources_section_ = section(parts, &sc);
    no_sources_ = text_label(QStringLiteral("Không có nguồn DN / vật tư khớp từ khóa tìm kiếm."), sources_section_);
    sc->addWidget(no_sources_);
    source_list_ = new RmaChoiceList(130, sources_section_, [this](std::int64_t i) { choose_source(static_cast<std::size_t>(i)); });
    sc->addWidget(source_list_);
    sources_more_ = truncation_note(sources_section_);
    sc->addWidget(sources_more_);
    lower->addWidget(sources_section_);

    fields_section_ = section(parts, &sc);
    sc->addWidget(heading(QStringLiteral("3. Thông tin thiết bị, Serial & Giá trị"), fields_section_));
    auto* r1 = new QHBoxLayout();
    sku_->setFixedWidth(140);
    r1->addWidget(required_label_input_field(QStringLiteral("Mã SKU"), false, sku_, fields_section_));
    r1->addWidget(required_label_input_field(QStringLiteral("Tên hàng hóa"), true, name_, fields_section_), 1);
    sc->addLayout(r1);
    auto* r2 = new QHBoxLayout();
    qty_->setFixedWidth(96);
    r2->addWidget(required_label_input_field(QStringLiteral("Số lượng"), true, qty_, fields_section_));
    r2->addWidget(required_label_input_field(QStringLiteral("Số Serial thiết bị nhận về"), false, serial_, fields_section_), 1);
    sc->addLayout(r2);
    // What a type adds under the fields (the swap serial of a hot swap, the
    // supplier of a return to vendor) lies at the foot of the lower room,
    // which keeps the height of the tallest type.
    swap_field_ = required_label_input_field(QStringLiteral("Số Serial xuất đổi nóng mới (0đ)"), false, swap_serial_,
                                             fields_section_);
    sc->addWidget(swap_field_);
    QVBoxLayout* sup = nullptr;
    supplier_section_ = section(fields_section_, &sup);
    supplier_heading_ = heading(QString(), supplier_section_);
    sup->addWidget(supplier_heading_);
    sup->addWidget(supplier_search_);
    no_suppliers_ = text_label(QStringLiteral("Không có Nhà cung cấp khớp từ khóa tìm kiếm."), supplier_section_);
    sup->addWidget(no_suppliers_);
    supplier_list_ = new RmaChoiceList(110, supplier_section_, [this](std::int64_t id) { choose_supplier(id); });
    sup->addWidget(supplier_list_);
    suppliers_more_ = truncation_note(supplier_section_);
    sup->addWidget(suppliers_more_);
    sc->addWidget(supplier_section_);
    lower->addWidget(fields_section_);
    lower->addWidget(error_);

    for (QLineEdit* e : {sku_, name_, qty_, serial_, swap_serial_, supplier_search_}) e->show();
}

// Once shown and laid out at its width, each room takes the height of its
// tallest page: the dialog is drawn on each track and each type in turn,
// before its first frame, and then as it was. The commercial lines take
// what the warranty parts leave of the lower room: more lines in view
// rather than a blank band under them.
void CreateRmaDialog::hold_rooms() {
    QLayout* column = rooms_[0]->parentWidget()->layout();
    const CreateRmaDialogState was = state_;
    // By room (upper, lower) and track (commercial, warranty).
    std::array<std::array<int, 2>, 2> tallest{};
    const auto measure = [&] {
        for (int pass = 0; pass < 2; ++pass) {  // a header placing its chips lays out again
            column->activate();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        for (std::size_t r = 0; r < 2; ++r)
            for (std::size_t t = 0; t < 2; ++t)
                if (QWidget* page = pages_[r][t]; page->isVisible()) {
                    QLayout* l = page->layout();
                    const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(page->width()) : l->totalSizeHint().height();
                    tallest[r][t] = std::max(tallest[r][t], h);
                }
    };
    state_.track = std::string(kRmaTrackCommercial);
    render();
    measure();
    state_.track = std::string(kRmaTrackWarranty);
    for (const char* type : {"warranty_repair", "hot_swap", "rtv"}) {
        state_.ticket_type = type;
        render();
        measure();
    }
    state_ = was;
    if (const int spare = tallest[1][1] - tallest[1][0]; spare > 0) {
        rows_area_->setFixedHeight(rows_area_->minimumHeight() + spare);
        tallest[1][0] += spare;
    }
    render();
    for (std::size_t r = 0; r < 2; ++r) rooms_[r]->setMinimumHeight(std::max(tallest[r][0], tallest[r][1]));
    column->activate();
}

void CreateRmaDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (rooms_held_) return;
    rooms_held_ = true;
    hold_rooms();
}

void CreateRmaDialog::preselect_delivery_note(std::int64_t dn_id) {
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (candidates_[i].dn_id != dn_id) continue;
        state_.track = std::string(kRmaTrackCommercial);
        choose_delivery_note(i);
        return;
    }
}

void CreateRmaDialog::set_track(std::string_view track) {
    state_.track = std::string(track);
    if (track == kRmaTrackWarranty && state_.ticket_type != "warranty_repair" && state_.ticket_type != "hot_swap" &&
        state_.ticket_type != "rtv")
        state_.ticket_type = "warranty_repair";
    state_.error.reset();
    render();
}

QWidget* CreateRmaDialog::line_row_widget(LineRow& r, QWidget* parent) {
    r.row = new QWidget(parent);
    auto* h = new QHBoxLayout(r.row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* info = new QVBoxLayout();
    r.name = text_label(QString(), r.row);
    r.limit = text_label(QString(), r.row);
    info->addWidget(r.name);
    info->addWidget(r.limit);
    h->addLayout(info, 1);
    r.qty = new QLineEdit(r.row);
    r.qty->setPlaceholderText(QStringLiteral("0"));
    r.qty->setText(QStringLiteral("0"));
    r.qty->setFixedWidth(72);
    h->addWidget(r.qty);
    r.good = choice({}, QStringLiteral("Tốt (+Tồn)"), true, r.row);
    r.bad = choice({}, QStringLiteral("Lỗi (Cách ly)"), false, r.row);
    h->addWidget(r.good);
    h->addWidget(r.bad);
    return r.row;
}

CreateRmaDialog::LineRow& CreateRmaDialog::line_row(std::size_t i) {
    while (line_rows_.size() <= i) {
        const std::size_t k = line_rows_.size();
        LineRow r;
        line_row_widget(r, rows_area_->widget());
        connect(r.qty, &QLineEdit::textChanged, this, [this, k](const QString& text) {
            if (k < state_.return_lines.size()) state_.return_lines[k].qty_text = s8(text);
            update_estimate();
            recheck_shown_refusal();
        });
        for (auto [b, cond] : {std::pair{r.good, "good"}, std::pair{r.bad, "defective"}})
            connect(b, &QPushButton::clicked, this, [this, k, cond = std::string(cond)] {
                if (k >= state_.return_lines.size()) return;
                state_.return_lines[k].condition = cond;
                render();
            });
        // Above the stretch that keeps the rows at the top of their room.
        rows_box_->insertWidget(rows_box_->count() - 1, r.row);
        line_rows_.push_back(r);
    }
    return line_rows_[i];
}

void CreateRmaDialog::choose_delivery_note(std::size_t index) {
    if (index >= candidates_.size()) return;
    state_.selected_dn_index = index;
    state_.return_lines = build_commercial_return_lines(candidates_[index].items, so_items_);
    // Another note's lines start again from nothing returned.
    for (std::size_t i = 0; i < state_.return_lines.size(); ++i) {
        QLineEdit* e = line_row(i).qty;
        const QSignalBlocker block(e);
        e->setText(q(state_.return_lines[i].qty_text));
    }
    state_.error.reset();
    render();
}

void CreateRmaDialog::set_ticket_type(std::string_view type) {
    state_.ticket_type = std::string(type);
    if (type == "rtv") {
        const bool chosen_held = state_.source_index && *state_.source_index < sources_.size() &&
                                 sources_[*state_.source_index].quarantined;
        if (!chosen_held)
            if (auto first = first_quarantined_source(sources_)) {
                choose_source(*first);
                return;
            }
    }
    state_.error.reset();
    render();
}

void CreateRmaDialog::choose_source(std::size_t index) {
    if (index >= sources_.size()) return;
    state_.source_index = index;
    const RmaSourceEntry& e = sources_[index];
    sku_->setText(q(e.sku));
    name_->setText(q(e.item_name));
    qty_->setText(q(format_quantity_box(e.default_qty)));
    serial_->setText(q(e.serial));
    state_.error.reset();
    render();
}

void CreateRmaDialog::choose_supplier(std::int64_t id) {
    // The linked supplier clicked again is unlinked.
    if (state_.selected_supplier == id)
        state_.selected_supplier.reset();
    else
        state_.selected_supplier = id;
    state_.error.reset();
    render();
}

void CreateRmaDialog::update_estimate() {
    const std::optional<std::int64_t> value = estimate();
    const QString text = value ? q(format_thousands_dot(*value) + " đ") : QStringLiteral("—");
    const ReturnableDeliveryNote* dn = state_.selected_dn_index && *state_.selected_dn_index < candidates_.size()
                                           ? &candidates_[*state_.selected_dn_index]
                                           : nullptr;
    set_header_texts(commercial_header_,
                     dn ? q(fmt::format("{} · {}", dn->dn_code, dn->customer_name))
                        : QStringLiteral("Chưa có phiếu xuất giao hợp lệ"),
                     {text});
}

// A refusal on the screen follows the quantities: once they pass the check
// it goes, and while they do not it names what is wrong now, never a value
// already corrected.
void CreateRmaDialog::recheck_shown_refusal() {
    if (!state_.error || state_.busy || state_.track != kRmaTrackCommercial) return;
    auto req = check_commercial_return(state_.selected_dn_index, candidates_, state_.return_lines,
                                       s8(note_->toPlainText()));
    std::optional<std::string> now;
    if (!req) now = req.error().message;
    if (now == state_.error) return;
    state_.error = std::move(now);
    lines_error_->setText(state_.error ? q(*state_.error) : QStringLiteral(" "));
    lines_error_->setVisible(state_.error.has_value());
}

QLabel* CreateRmaDialog::shown_error() const {
    return state_.track == kRmaTrackCommercial ? lines_error_ : error_;
}

void CreateRmaDialog::render() {
    // The parts' insides first, then which parts show.
    const bool commercial = state_.track == kRmaTrackCommercial;
    for (std::size_t i = 0; i < 2; ++i) mark(track_buttons_[i], commercial == (i == 0));
    // The shown track's band is the dialog's error; the other one is blank.
    QLabel* error = shown_error();
    QLabel* other = commercial ? error_ : lines_error_;
    other->setObjectName(QString());
    other->setText(QStringLiteral(" "));
    error->setObjectName(QStringLiteral("rma-create-error"));
    error->setText(state_.error ? q(*state_.error) : QStringLiteral(" "));
    if (auto* caption = note_field_->findChild<QLabel*>(QStringLiteral("field-caption")))
        caption->setText(commercial ? QStringLiteral("Lý do trả hàng / Ghi chú biên bản")
                                    : QStringLiteral("Ghi chú / Mô tả tình trạng"));
    const std::string query = trim_text(s8(search_->text()));
    if (commercial) {
        render_commercial(query);
        source_list_->show_entries({});
        supplier_list_->show_entries({});
    } else {
        render_warranty(query);
        dn_list_->show_entries({});
    }
    set_literal_text(confirm_, state_.busy ? QStringLiteral("Đang lập phiếu...")
                      : commercial ? QStringLiteral("Xác nhận Trả hàng & Giảm AR")
                                   : QStringLiteral("Xác nhận lập phiếu Bảo hành / RMA"));
    confirm_->setEnabled(!state_.busy);
    show_parts({{other, false},
                {error, state_.error.has_value()},
                {pages_[0][0], commercial},
                {pages_[1][0], commercial},
                {pages_[0][1], !commercial},
                {pages_[1][1], !commercial},
                {sources_section_, !sources_.empty()},
                {search_, commercial || !sources_.empty()}});
}

void CreateRmaDialog::render_commercial(const std::string& query) {
    update_estimate();
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        const auto& c = candidates_[i];
        if (search_text_matches({std::string_view(c.dn_code), std::string_view(c.so_code), std::string_view(c.customer_name)},
                                query))
            matches.push_back(i);
    }
    const std::size_t shown = std::min(matches.size(), kRmaPickerRows);
    dn_heading_->setText(q(fmt::format("1. Chọn Phiếu xuất kho (DN) nhận trả ({} / {})", format_count(shown), format_count(matches.size()))));
    std::vector<RmaChoiceList::Entry> entries;
    for (std::size_t k = 0; k < shown; ++k) {
        const std::size_t i = matches[k];
        const auto& c = candidates_[i];
        entries.push_back({QStringLiteral("rma-comm-dn-%1").arg(i),
                           q(fmt::format("{} · {} · SO: {} ({} dòng)", c.dn_code, c.customer_name, c.so_code, format_count(c.items.size()))),
                           state_.selected_dn_index == i, static_cast<std::int64_t>(i)});
    }
    dn_list_->show_entries(entries);
    show_truncation(dn_more_, shown, matches.size(), QStringLiteral("phiếu xuất kho DN"));
    lines_heading_->setText(
        q(fmt::format("2. Chọn SL & Tình trạng từng dòng hàng ({} dòng trên DN)", format_count(state_.return_lines.size()))));
    no_lines_->setVisible(state_.return_lines.empty());
    // The rows beyond the note's lines go first (see show_parts).
    for (std::size_t i = state_.return_lines.size(); i < line_rows_.size(); ++i) {
        LineRow& r = line_rows_[i];
        r.row->hide();
        for (QWidget* w : {static_cast<QWidget*>(r.qty), static_cast<QWidget*>(r.good), static_cast<QWidget*>(r.bad)})
            w->setObjectName(QString());
    }
    for (std::size_t i = 0; i < state_.return_lines.size(); ++i) {
        const CommercialReturnLine& l = state_.return_lines[i];
        LineRow& r = line_row(i);
        const std::string sku = trim_text(l.sku);
        r.name->setText(q((sku.empty() ? std::string() : fmt::format("[{}] ", sku)) + l.item_name));
        r.limit->setText(q(fmt::format("Tối đa trả: {} {} · Đơn giá hoàn (gồm VAT): {} đ", format_quantity(l.max_qty),
                                       l.unit, format_thousands_dot(l.unit_gross_refund))));
        r.qty->setObjectName(QStringLiteral("rma-line-qty-%1").arg(i));
        r.good->setObjectName(QStringLiteral("rma-line-good-%1").arg(i));
        r.bad->setObjectName(QStringLiteral("rma-line-def-%1").arg(i));
        mark(r.good, l.condition == "good");
        mark(r.bad, l.condition != "good");
        r.row->show();
    }
}

void CreateRmaDialog::render_warranty(const std::string& query) {
    const std::string& type = state_.ticket_type;
    const RmaSourceEntry* source =
        state_.source_index && *state_.source_index < sources_.size() ? &sources_[*state_.source_index] : nullptr;
    set_header_texts(warranty_header_, q(rma_ticket_type_label(type)),
                     {type == "hot_swap" || type == "warranty_repair" ? QStringLiteral("Bảo hành 0đ")
                      : type == "rtv"                                 ? QStringLiteral("Trả NCC (RTV)")
                                                                      : QStringLiteral("Credit Note AR"),
                      source && !source->sku.empty() ? std::optional<QString>(q(source->sku)) : std::nullopt});
    const char* codes[] = {"warranty_repair", "hot_swap", "rtv"};
    for (std::size_t i = 0; i < 3; ++i) mark(type_buttons_[i], type == codes[i]);
    type_desc_->setText(q(rma_type_description(type)));
    if (!sources_.empty()) {
        const std::vector<std::size_t> order = rma_source_order(sources_, query, type);
        const std::size_t shown = std::min(order.size(), kRmaPickerRows);
        source_heading_->setText(
            q(fmt::format("2. Tìm & chọn nguồn từ Phiếu xuất kho (DN) / Danh mục ({} / {})", format_count(shown), format_count(sources_.size()))));
        show_parts({{no_sources_, order.empty()}, {source_list_, !order.empty()}});
        std::vector<RmaChoiceList::Entry> entries;
        for (std::size_t k = 0; k < shown; ++k) {
            const std::size_t i = order[k];
            entries.push_back({QStringLiteral("rma-src-opt-%1").arg(i), q(sources_[i].label), state_.source_index == i,
                               static_cast<std::int64_t>(i)});
        }
        source_list_->show_entries(entries);
        show_truncation(sources_more_, shown, order.size(), QStringLiteral("nguồn DN / vật tư"));
    }
    const bool rtv = type == "rtv" && !suppliers_.empty();
    if (!rtv) {
        supplier_list_->show_entries({});
        show_parts({{swap_field_, type == "hot_swap"}, {supplier_section_, false}});
        return;
    }
    const std::string sq = trim_text(s8(supplier_search_->text()));
    std::vector<std::size_t> matches;
    for (std::size_t from = 0;;) {
        auto n = next_supplier_matching_picker_search(suppliers_, from, sq);
        if (!n) break;
        matches.push_back(*n);
        from = *n + 1;
    }
    const std::size_t shown = std::min(matches.size(), kRmaPickerRows);
    supplier_heading_->setText(
        q(fmt::format("Liên kết Nhà cung cấp trả hàng lỗi (RTV — {} / {})", format_count(shown), format_count(suppliers_.size()))));
    std::vector<RmaChoiceList::Entry> entries;
    for (std::size_t k = 0; k < shown; ++k) {
        const Supplier& s = suppliers_[matches[k]];
        entries.push_back({QStringLiteral("rma-sup-opt-%1").arg(s.id), q(supplier_display_name(s)),
                           state_.selected_supplier == s.id, s.id});
    }
    supplier_list_->show_entries(entries);
    show_truncation(suppliers_more_, shown, matches.size(), QStringLiteral("nhà cung cấp"));
    show_parts({{no_suppliers_, matches.empty()},
                {supplier_list_, !matches.empty()},
                {swap_field_, type == "hot_swap"},
                {supplier_section_, true}});
}

void CreateRmaDialog::confirm() { confirm_create_rma_dialog(); }

QWidget* CreateRmaDialog::refused_field(const std::string& message) const {
    if (state_.track == kRmaTrackCommercial) {
        // A line's refusal names its item between quotes.
        const auto open = message.find('"');
        const auto close = open == std::string::npos ? open : message.find('"', open + 1);
        if (close != std::string::npos) {
            const QString item = q(message.substr(open + 1, close - open - 1));
            // A note may hold one item on several lines (one per serial
            // batch): the line refused is the first whose own quantity earns
            // this very refusal, not merely the first of that name.
            QWidget* named = nullptr;
            for (std::size_t k = 0; k < line_rows_.size() && k < state_.return_lines.size(); ++k) {
                const LineRow& r = line_rows_[k];
                if (!r.row || !r.row->isVisible() || !r.name || !r.name->text().contains(item)) continue;
                if (!named) named = r.qty;
                const auto alone = check_commercial_return(state_.selected_dn_index, candidates_,
                                                           std::span(state_.return_lines).subspan(k, 1), std::string());
                if (!alone && alone.error().message == message) return r.qty;
            }
            if (named) return named;
        }
        for (const LineRow& r : line_rows_)
            if (message.starts_with("Vui lòng nhập SL") && r.row && r.row->isVisible()) return r.qty;
        return nullptr;
    }
    if (message.find("Số lượng") != std::string::npos) return qty_;
    if (message.find("Tên hàng / SKU") != std::string::npos) return name_;
    return nullptr;
}

void CreateRmaDialog::confirm_create_rma_dialog() {
    if (state_.busy || !view_) return;
    const bool commercial = state_.track == kRmaTrackCommercial;
    const std::string note = s8(note_->toPlainText());
    auto refuse = [this](const Error& e) {
        state_.error = e.message;
        render();
        if (view_) view_->render();
        reveal_dialog_error(shown_error(), refused_field(e.message));
    };
    if (commercial) {
        auto req = check_commercial_return(state_.selected_dn_index, candidates_, state_.return_lines, note);
        if (!req) return refuse(req.error());
        state_.busy = true;
        state_.error.reset();
        render();
        run_in_background(this, [db = db_, job = jobs.commercial_return, r = *req] { return job(db, r); },
                          [](CreateRmaDialog& d, Result<RmaTicket> r) { d.finish(std::move(r), true); });
        return;
    }
    WarrantyTicketInput in;
    in.ticket_type = state_.ticket_type;
    in.sku = s8(sku_->text());
    in.item_name = s8(name_->text());
    in.qty_text = s8(qty_->text());
    in.serial = s8(serial_->text());
    in.swap_serial = s8(swap_serial_->text());
    in.note = note;
    in.source_index = state_.source_index;
    in.supplier_id = state_.selected_supplier;
    auto req = check_warranty_ticket(in, sources_);
    if (!req) return refuse(req.error());
    state_.busy = true;
    state_.error.reset();
    render();
    run_in_background(this, [db = db_, job = jobs.create_rma, r = *req] { return job(db, r); },
                      [](CreateRmaDialog& d, Result<RmaTicket> r) { d.finish(std::move(r), false); });
}

void CreateRmaDialog::finish(Result<RmaTicket> result, bool commercial) {
    state_.busy = false;
    QWidget* win = view_ ? view_->window() : parentWidget();
    if (!result) {
        const std::string msg = fmt::format(fmt::runtime(commercial ? "Không thể tạo phiếu trả hàng thương mại: {}" : "Không thể tạo phiếu RMA: {}"),
                                            result.error().message);
        state_.error = msg;
        render();
        if (win) push_error_toast(win, q(msg));
        return;
    }
    if (view_) view_->reload_inventory_view();
    const std::string msg =
        commercial ? fmt::format("Đã tạo phiếu trả hàng thương mại {} (Credit Note: {} đ).", result->rma_code,
                                 format_thousands_dot(result->credit_note_amount))
                   : fmt::format("Đã tạo phiếu {} ({}) thành công.", result->rma_code,
                                 rma_ticket_type_label(result->ticket_type));
    if (win) push_success_toast(win, q(msg));
    accept();
}

void CreateRmaDialog::reject() {
    if (!state_.busy) QDialog::reject();
}

void CreateRmaDialog::closeEvent(QCloseEvent* event) {
    if (state_.busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

CreateRmaDialog* open_create_rma_dialog(InventoryView& view) {
    if (!view.permissions().can_create_rma) return nullptr;
    auto* d = new CreateRmaDialog(view, view.window());
    d->setAttribute(Qt::WA_DeleteOnClose, true);
    d->show();
    return d;
}

// ---------------------------------------------------------------------------
// Detail

RmaDetailDialog* open_rma_detail_dialog(InventoryView& view, const RmaTicket& ticket) {
    if (!rma_ticket_visible_for_role(ticket.ticket_type, view.unmasked())) return nullptr;
    std::vector<RmaTicketItem> lines;
    if (auto it = view.rma_items_by_ticket.find(ticket.id); it != view.rma_items_by_ticket.end())
        lines = it->second;
    else
        lines = b2b::list_rma_ticket_items(view.database(), ticket.id).value_or(std::vector<RmaTicketItem>{});
    RmaTicket shown = view.role == UserRole::Sales ? b2b::hide_vendor_side(ticket) : ticket;
    auto* d = new RmaDetailDialog(view, shown, std::move(lines), rma_vendor_name(ticket, view.suppliers, view.role),
                                  view.window());
    d->setAttribute(Qt::WA_DeleteOnClose, true);
    d->show();
    return d;
}

// ---------------------------------------------------------------------------
// Progress

namespace {

struct StatusOption {
    const char* code;
    const char* label;
};
constexpr StatusOption kStatusOptions[] = {{"received", "Đã tiếp nhận"},
                                           {"inspecting", "Đang kiểm tra"},
                                           {"sent_vendor", "Đã gửi NCC / Hãng"},
                                           {"resolved", "Đã xử lý / Trả máy"},
                                           {"closed", "Hoàn tất (Đóng)"},
                                           {"cancelled", "Đã hủy"}};
constexpr StatusOption kOutcomeOptions[] = {
    {"return_repaired_to_customer", "Trả máy đã sửa cho khách"},
    {"vendor_replace_to_stock", "Hãng đổi mới nhập kho"},
    {"vendor_ap_credit", "Hãng đối trừ công nợ AP"},
    {"scrap_writeoff", "Thanh lý / Hủy"}};

std::string amount_text(std::int64_t amount) { return amount >= 1 ? format_thousands_dot(amount) : std::string(); }

}  // namespace

std::array<FlowStepState, 4> rma_progress_steps(std::string_view current_status) {
    using S = FlowStepState;
    const std::string st = lower_trim(current_status);
    const bool inspected = st == "inspecting" || st == "sent_vendor" || st == "resolved" || st == "closed";
    const bool back_from_vendor = st == "resolved" || st == "closed";
    return {S::Done, inspected ? S::Done : S::Current,
            st == "sent_vendor" ? S::Current : back_from_vendor ? S::Done : S::Pending,
            st == "closed" ? S::Done : st == "resolved" ? S::Current : S::Pending};
}

RmaProgressDialog::RmaProgressDialog(InventoryView& view, const RmaTicket& ticket, RmaProgressGate gate, QWidget* parent)
    : QDialog(parent), view_(&view), db_(view.database()), ticket_(ticket), gate_(gate) {
    setObjectName(QStringLiteral("rma-progress-dialog"));
    setWindowTitle(q("Cập nhật tiến độ RMA — " + ticket.rma_code));
    // Wider when its header asks (a long code beside the type and status), within the window.
    setMinimumWidth(640);
    const InventoryPermissions perms = view.permissions();
    technical_ = perms.can_create_rma;
    type_ = lower_trim(ticket.ticket_type);
    send_right_ = technical_ && type_ != "sales_return_good";
    supplier_choice_ = view.role != UserRole::Sales;
    if (supplier_choice_) suppliers_ = view.suppliers;

    // The ticket's own vendor or supplier, or the sole supplier there is;
    // never the first of a list the user has not looked at.
    state_.vendor_supplier_id = ticket.vendor_supplier_id ? ticket.vendor_supplier_id
                                : ticket.supplier_id      ? ticket.supplier_id
                                : suppliers_.size() == 1  ? std::optional<std::int64_t>(suppliers_.front().id)
                                                          : std::nullopt;
    state_.target_status = ticket.status;
    state_.closure_outcome = default_rma_closure_outcome(ticket);
    build();
    reserve_tallest_step();
    render();
}

RmaProgressDialog::~RmaProgressDialog() = default;

// Each status, and each outcome of a closing one, shows its own parts: the
// form takes from the first frame the height of the tallest of them, so a
// pick grows neither the dialog nor moves its buttons under the pointer
// (the keeper would re-centre a grown dialog), and a shorter step leaves
// its room above the buttons.
void RmaProgressDialog::reserve_tallest_step() {
    const std::string target = state_.target_status;
    const std::string outcome = state_.closure_outcome;
    QLayout* column = content_->layout();
    const int width = std::max(minimumWidth(), sizeHint().width()) - body_->contentsMargins().left() -
                      body_->contentsMargins().right();
    int tallest = 0;
    const auto measure = [&] {
        render();
        column->invalidate();
        tallest = std::max({tallest, column->sizeHint().height(),
                            column->hasHeightForWidth() ? column->totalHeightForWidth(width) : 0});
    };
    for (const auto& [code, chip] : status_chips_) {
        state_.target_status = code;
        if (!outcome_required()) {
            measure();
            continue;
        }
        for (const auto& [picked, button] : outcome_chips_) {
            state_.closure_outcome = picked;
            measure();
        }
        state_.closure_outcome = outcome;
    }
    state_.target_status = target;
    state_.closure_outcome = outcome;
    content_->setMinimumHeight(tallest);
    // The confirm button's label follows the status picked: as wide as its
    // widest, so "Hủy" beside it stays put too.
    int widest = 0;
    for (const QString& label : {QStringLiteral("Lưu cập nhật RMA"), QStringLiteral("Xác nhận gửi Hãng / NCC"),
                                 QStringLiteral("Đang lưu...")}) {
        set_literal_text(ok_, label);
        widest = std::max(widest, ok_->sizeHint().width());
    }
    ok_->setMinimumWidth(widest);
}

void RmaProgressDialog::build() {
    body_ = new QVBoxLayout(this);
    auto* content = content_ = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(dialog_title_header(
        QStringLiteral("RMA"), q(fmt::format("{} · {}", ticket_.rma_code, ticket_.item_name)),
        q(fmt::format("KH: {} · SL: {}{}", trim_text(ticket_.customer_name).empty() ? "—" : ticket_.customer_name,
                      format_quantity(ticket_.qty),
                      trim_text(ticket_.serial_no).empty() ? std::string() : " · Serial: " + ticket_.serial_no)),
        {{QStringLiteral("Loại"), q(rma_ticket_type_label(ticket_.ticket_type))},
         {QStringLiteral("Hiện tại"), q(rma_status_label(ticket_.status))}},
        content));
    {
        struct Step {
            const char* id;
            const char* label;
            const char* mark;
        };
        static constexpr Step kSteps[] = {{"rma-st-1", "Tiếp nhận", "RMA"},
                                          {"rma-st-2", "Kiểm tra", "KT"},
                                          {"rma-st-3", "Gửi hãng", "NCC"},
                                          {"rma-st-4", "Đóng / 4 kết quả", "ĐÓNG"}};
        const auto states = rma_progress_steps(ticket_.status);
        std::vector<FlowStep> steps;
        for (std::size_t i = 0; i < std::size(kSteps); ++i) {
            FlowStep f;
            f.state = states[i];
            f.id = QString::fromLatin1(kSteps[i].id);
            f.label = QString::fromUtf8(kSteps[i].label);
            f.hint = QString::fromUtf8(kSteps[i].mark);
            steps.push_back(std::move(f));
        }
        col->addWidget(document_flow_stepper(steps, content));
    }
    // A refusal reads in the footer beside the buttons, in room kept there
    // from the first frame, not in a blank band under the header.
    error_ = danger_notice(content);
    error_->setObjectName(QStringLiteral("rma-adv-error"));
    keep_room_for_two_lines(error_);
    col->addWidget(heading(QStringLiteral("Trạng thái xử lý RMA"), content));
    // The statuses offered follow the ticket as opened and the role: made once.
    // Six statuses do not fit one line of a narrow dialog: they wrap.
    auto* chips = new FlowLayout();
    const std::string cur = ascii_lower(trim_text(ticket_.status));
    const bool claim = type_ == "warranty_repair" || type_ == "sales_return_defective" || type_ == "hot_swap";
    int pos = 0;
    for (const StatusOption& o : kStatusOptions) {
        const std::string code = o.code;
        if (code == "sent_vendor" && !send_right_) continue;
        if (code == "cancelled" && cur == "sent_vendor" && claim) continue;
        auto* b = choice(QStringLiteral("rma-adv-st-%1").arg(pos++), QString::fromUtf8(o.label), false, content);
        b->setEnabled(technical_);
        connect(b, &QPushButton::clicked, this, [this, code] { set_target(code); });
        chips->addWidget(b);
        status_chips_.emplace_back(code, b);
    }
    col->addLayout(chips);
    if (!technical_) col->addWidget(text_label(q(b2b::kRmaTechnicalStatusOnlyMessage), content));

    QVBoxLayout* sc = nullptr;
    outcome_section_ = section(content, &sc);
    sc->addWidget(heading(QStringLiteral("Kết quả xử lý / đóng phiếu bảo hành & đổi trả NCC *"), outcome_section_));
    auto* oc = new FlowLayout();
    int i = 0;
    for (const StatusOption& o : kOutcomeOptions) {
        const std::string code = o.code;
        auto* b = choice(QStringLiteral("rma-closure-outcome-%1").arg(i++), QString::fromUtf8(o.label), false,
                         outcome_section_);
        connect(b, &QPushButton::clicked, this, [this, code] { set_outcome(code); });
        oc->addWidget(b);
        outcome_chips_.emplace_back(code, b);
    }
    sc->addLayout(oc);
    // Below the statuses, two columns: the vendor or the cancel warning a
    // status brings on the left, the outcome, the amount and the note on
    // the right. Every part starts at the top of its column or under a part
    // that keeps its room, so a pick moves nothing already shown, and the
    // dialog is as tall as the vendor's part rather than all parts stacked.
    // The columns are halves whatever they hold: a part's own width never
    // shifts the other column sideways.
    auto* columns = new QHBoxLayout();
    columns->setSpacing(16);
    QVBoxLayout* halves[2] = {};
    for (QVBoxLayout*& half : halves) {
        auto* host = new QWidget(content);
        host->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        half = new QVBoxLayout(host);
        half->setContentsMargins(0, 0, 0, 0);
        half->setSpacing(8);
        columns->addWidget(host, 1);
    }
    QVBoxLayout* const left = halves[0];
    QVBoxLayout* const right = halves[1];
    right->addWidget(outcome_section_);
    keep_room_when_hidden(outcome_section_);

    vendor_section_ = section(content, &sc);
    vendor_heading_ = heading(QString(), vendor_section_);
    sc->addWidget(vendor_heading_);
    vendor_chosen_ = text_label(QString(), vendor_section_, "rma-adv-vendor-chosen");
    sc->addWidget(vendor_chosen_);
    vendor_search_ = line_input("rma-adv-vendor-search", "Tìm NCC / Trung tâm bảo hành hãng...", vendor_section_);
    connect(vendor_search_, &QLineEdit::textChanged, this, [this] { render(); });
    sc->addWidget(vendor_search_);
    no_vendors_ = text_label(QStringLiteral("Không có Nhà cung cấp khớp từ khóa tìm kiếm."), vendor_section_);
    sc->addWidget(no_vendors_);
    vendor_list_ = new RmaChoiceList(110, vendor_section_, [this](std::int64_t id) {
        state_.vendor_supplier_id = id;
        state_.error.reset();
        render();
    });
    sc->addWidget(vendor_list_);
    QVBoxLayout* send = nullptr;
    sending_section_ = section(vendor_section_, &send);
    sent_date_ = line_input("rma-adv-sent-date", "DD/MM/YYYY hoặc YYYY-MM-DD", sending_section_);
    const std::string stored_date = trim_text(ticket_.vendor_sent_date);
    sent_date_->setText(q(format_date_dmy(stored_date.empty() ? today_date_text() : stored_date)));
    send->addWidget(required_label_input_field(QStringLiteral("Ngày gửi hãng (DD/MM/YYYY hoặc YYYY-MM-DD)"), false,
                                               sent_date_, sending_section_));
    auto* dates = new QHBoxLayout();
    for (QPushButton* c : quick_date_chips(QStringLiteral("rma-adv-vendor"),
                                           [this](const QString& d) { sent_date_->setText(d); }, sending_section_))
        dates->addWidget(c);
    dates->addStretch(1);
    send->addLayout(dates);
    tracking_ = line_input("rma-adv-tracking", "Mã vận đơn, biên bản gửi hãng, người tiếp nhận TTBH...", sending_section_);
    tracking_->setText(q(trim_text(ticket_.vendor_tracking_note)));
    send->addWidget(required_label_input_field(QStringLiteral("Mã vận đơn / Biên bản bàn giao TTBH"), false, tracking_,
                                               sending_section_));
    sc->addWidget(sending_section_);
    left->addWidget(vendor_section_);

    cancel_warning_ = text_label(
        QStringLiteral("Hủy phiếu RMA sẽ tự động hoàn đảo tồn kho, kho cách ly bảo hành và số lượng trả trên phiếu "
                       "xuất kho (nếu có). Phiếu sau khi Đóng/Hủy sẽ khóa vĩnh viễn."),
        content, "rma-adv-cancel-warning");
    cancel_warning_->setWordWrap(true);
    // Its room is kept while another status is picked, so picking "cancel"
    // moves nothing under it; five lines hold the text at the column's width
    // whatever the system font.
    keep_room_for_lines(cancel_warning_, 5);
    left->addWidget(cancel_warning_);
    left->addStretch(1);

    amount_section_ = section(content, &sc);
    amount_heading_ = heading(QString(), amount_section_);
    sc->addWidget(amount_heading_);
    credit_ = line_input("rma-adv-credit", "Giá trị Credit Note / đối trừ (VNĐ)", amount_section_);
    credit_->setText(q(amount_text(state_.closure_outcome == b2b::kRmaVendorApCredit ? ticket_.vendor_ap_credit_amount
                                                                                      : ticket_.credit_note_amount)));
    sc->addWidget(credit_);
    right->addWidget(amount_section_);
    keep_room_when_hidden(amount_section_);

    note_ = new QPlainTextEdit(content);
    note_->setObjectName(QStringLiteral("rma-adv-note"));
    note_->setPlaceholderText(
        QStringLiteral("Ghi chú tiến độ kiểm tra, gửi hãng, kết quả sửa chữa hoặc đối trừ công nợ..."));
    note_->setFixedHeight(80);
    right->addWidget(required_label_textarea_field(QStringLiteral("Ghi chú bổ sung (nối tiếp vào nhật ký phiếu RMA)"),
                                                   false, note_, content));
    right->addStretch(1);
    col->addLayout(columns);
    // A step that shows fewer parts leaves the dialog as tall as it was: the
    // room gathers above the buttons, never between a caption and its box.
    col->addStretch(1);
    auto* footer = new QHBoxLayout();
    footer->addWidget(error_, 1);
    auto* cancel = new QPushButton(QStringLiteral("Hủy"), content);
    cancel->setObjectName(QStringLiteral("rma-adv-cancel"));
    set_button_style(cancel, "outline", "sm");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ok_ = new QPushButton(content);
    ok_->setObjectName(QStringLiteral("rma-adv-ok"));
    set_button_style(ok_, "primary", "sm");
    connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
    footer->addWidget(cancel);
    footer->addWidget(ok_);
    col->addLayout(footer);
    body_->addWidget(content, 1);
}

bool RmaProgressDialog::outcome_required() const { return rma_needs_closure_outcome(ticket_.ticket_type, state_.target_status); }

bool RmaProgressDialog::vendor_block_shown() const {
    if (!supplier_choice_ || !technical_) return false;
    return state_.target_status == "sent_vendor" ||
           (outcome_required() && state_.closure_outcome == b2b::kRmaVendorApCredit);
}

bool RmaProgressDialog::amount_shown() const {
    if (state_.target_status == "cancelled") return false;
    return gate_.may_adjust_credit ||
           (technical_ && outcome_required() && state_.closure_outcome == b2b::kRmaVendorApCredit);
}

void RmaProgressDialog::set_target(std::string_view status) {
    state_.target_status = std::string(status);
    state_.error.reset();
    render();
}

void RmaProgressDialog::set_outcome(std::string_view outcome) {
    state_.closure_outcome = std::string(outcome);
    credit_->setText(q(amount_text(outcome == b2b::kRmaVendorApCredit ? ticket_.vendor_ap_credit_amount
                                                                      : ticket_.credit_note_amount)));
    state_.error.reset();
    render();
}

void RmaProgressDialog::render() {
    // The parts' insides first, then which parts show.
    error_->setText(state_.error ? q(*state_.error) : QString());
    for (const auto& [code, b] : status_chips_) mark(b, state_.target_status == code);
    const bool outcome = outcome_required();
    const bool ap_credit = outcome && state_.closure_outcome == b2b::kRmaVendorApCredit;
    for (const auto& [code, b] : outcome_chips_) mark(b, state_.closure_outcome == code);
    const bool vendor = vendor_block_shown();
    const bool sending = state_.target_status == "sent_vendor";
    if (vendor) {
        vendor_heading_->setText(sending ? QStringLiteral("Chọn Nhà cung cấp / Hãng bảo hành *")
                                         : QStringLiteral("Chọn Nhà cung cấp / Hãng đối trừ công nợ AP *"));
        bool chosen = false;
        for (const Supplier& s : suppliers_)
            if (state_.vendor_supplier_id == s.id) {
                vendor_chosen_->setText(q("Đang chọn: " + supplier_display_name(s)));
                chosen = true;
            }
        // An empty choice says so in the same line a pick fills: nothing moves when one is made.
        if (!chosen) vendor_chosen_->setText(QStringLiteral("Chưa chọn Nhà cung cấp / Hãng — chọn trong danh sách bên dưới"));
        const auto matches = vendor_matches(suppliers_, trim_text(s8(vendor_search_->text())));
        std::vector<RmaChoiceList::Entry> entries;
        for (std::size_t k = 0; k < std::min(matches.size(), kRmaPickerRows); ++k) {
            const Supplier& s = suppliers_[matches[k]];
            entries.push_back({QStringLiteral("rma-adv-vendor-sup-%1").arg(matches[k]), q(supplier_display_name(s)),
                               state_.vendor_supplier_id == s.id, s.id});
        }
        vendor_list_->show_entries(entries);
        show_parts({{vendor_chosen_, true}, {no_vendors_, matches.empty()}, {sending_section_, sending}});
    } else {
        vendor_list_->show_entries({});
    }
    const bool amount = amount_shown();
    if (amount)
        amount_heading_->setText(ap_credit ? QStringLiteral("Giá trị hãng đối trừ công nợ AP (VNĐ)")
                                           : QStringLiteral("Điều chỉnh Credit Note / Đối trừ công nợ (Kế toán / Quản lý)"));
    set_literal_text(ok_, state_.busy                ? QStringLiteral("Đang lưu...")
                          : sending && technical_ ? QStringLiteral("Xác nhận gửi Hãng / NCC")
                                                  : QStringLiteral("Lưu cập nhật RMA"));
    ok_->setEnabled(!state_.busy);
    show_parts({{error_, state_.error.has_value()},
                {outcome_section_, outcome},
                {vendor_section_, vendor},
                {cancel_warning_, state_.target_status == "cancelled"},
                {amount_section_, amount}});
}

void RmaProgressDialog::confirm() {
    if (state_.busy) return;
    const std::string note = trim_text(s8(note_->toPlainText()));
    if (state_.target_status == "sent_vendor" && technical_) {
        if (!state_.vendor_supplier_id) {
            state_.error = "Vui lòng chọn Nhà cung cấp / Hãng tiếp nhận bảo hành trước khi chuyển trạng thái Đã gửi NCC / Hãng.";
            render();
            return;
        }
        const std::string text = trim_text(s8(sent_date_->text()));
        std::string date = today_date_text();
        if (!text.empty()) {
            auto parsed = parse_user_date_input(text);
            if (!parsed) {
                state_.error = "Ngày gửi hãng không hợp lệ (nhập DD/MM/YYYY hoặc YYYY-MM-DD).";
                render();
                reveal_dialog_error(error_, sent_date_);
                return;
            }
            date = *parsed;
        }
        const std::string waybill = trim_text(s8(tracking_->text()));
        const std::string joined = !waybill.empty() && !note.empty() ? waybill + " · " + note : !waybill.empty() ? waybill : note;
        RmaVendorStep step{*state_.vendor_supplier_id, date, joined};
        submitted_vendor_name_.clear();
        for (const Supplier& s : suppliers_)
            if (s.id == step.vendor_supplier_id) submitted_vendor_name_ = supplier_display_name(s);
        if (submitted_vendor_name_.empty()) submitted_vendor_name_ = fmt::format("NCC #{}", step.vendor_supplier_id);
        state_.busy = true;
        state_.error.reset();
        render();
        run_in_background(this, [db = db_, job = jobs.send_to_vendor, id = ticket_.id, step] { return job(db, id, step); },
                          [](RmaProgressDialog& d, Result<RmaTicket> r) { d.finish(std::move(r), true); });
        return;
    }
    const bool required = outcome_required();
    if (required && rma_resolution_label(state_.closure_outcome).empty()) {
        state_.error = "Vui lòng chọn 1 trong 4 kết quả xử lý khi đóng phiếu bảo hành / đổi trả NCC.";
        render();
        return;
    }
    std::optional<RmaVendorStep> step;
    if (required && state_.closure_outcome == b2b::kRmaVendorApCredit) {
        const std::optional<std::int64_t> stored =
            ticket_.vendor_supplier_id ? ticket_.vendor_supplier_id : ticket_.supplier_id;
        const std::optional<std::int64_t> chosen = state_.vendor_supplier_id ? state_.vendor_supplier_id : stored;
        if (!chosen) {
            state_.error = "Vui lòng chọn Nhà cung cấp / Hãng để ghi nhận kết quả đối trừ công nợ AP.";
            render();
            return;
        }
        if (technical_ && type_ != "sales_return_good" && (!stored || *stored != *chosen))
            step = RmaVendorStep{*chosen, "", ""};
    }
    b2b::RmaAdvanceRequest req;
    req.rma_id = ticket_.id;
    req.next_status = state_.target_status;
    req.note = note;
    if (required) req.closure_outcome = state_.closure_outcome;
    if (amount_shown()) {
        // A typo must not reach the ticket as 0 and wipe the stored amount.
        const Result<std::int64_t> amount = rma_amount_to_hand_on(s8(credit_->text()));
        if (!amount) {
            state_.error = amount.error().message;
            render();
            reveal_dialog_error(error_, credit_);
            return;
        }
        req.amount = *amount;
    }
    submitted_outcome_required_ = required;
    state_.busy = true;
    state_.error.reset();
    render();
    run_in_background(this, [db = db_, job = jobs.advance, req, step] { return job(db, req, step); },
                      [](RmaProgressDialog& d, Result<RmaTicket> r) { d.finish(std::move(r), false); });
}

void RmaProgressDialog::finish(Result<RmaTicket> result, bool send) {
    state_.busy = false;
    QWidget* win = view_ ? view_->window() : parentWidget();
    if (!result) {
        const std::string msg = fmt::format(fmt::runtime(send ? "Không thể ghi nhận gửi hãng cho {}: {}" : "Không thể cập nhật tiến độ RMA {}: {}"),
                                            ticket_.rma_code, result.error().message);
        state_.error = msg;
        render();
        if (win) push_error_toast(win, q(msg));
        // The operation's bound on the vendor credit is about the amount box.
        if (!send && msg.find("đối trừ công nợ AP (") != std::string::npos && credit_ && credit_->isVisible())
            reveal_dialog_error(error_, credit_);
        return;
    }
    state_.error.reset();
    if (view_) view_->reload_inventory_view();
    std::string msg;
    if (send) {
        msg = fmt::format("Đã cập nhật gửi hãng / NCC trên phiếu {} → {}.", ticket_.rma_code, submitted_vendor_name_);
    } else {
        // The outcome is named only where the move asked for one: a stored
        // outcome from an earlier close does not belong to this change.
        const std::string_view outcome =
            submitted_outcome_required_ ? rma_resolution_label(state_.closure_outcome) : std::string_view();
        msg = fmt::format("Đã cập nhật phiếu {} → {}{}.", ticket_.rma_code, rma_status_label(result->status),
                          outcome.empty() ? std::string() : fmt::format(" ({})", outcome));
    }
    if (win) push_success_toast(win, q(msg));
    accept();
}

void RmaProgressDialog::reject() {
    if (!state_.busy) QDialog::reject();
}

void RmaProgressDialog::closeEvent(QCloseEvent* event) {
    if (state_.busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

RmaProgressDialog* open_rma_progress_dialog(InventoryView& view, const RmaTicket& ticket) {
    if (rma_status_is_final(ticket.status)) {
        push_warning_toast(view.window(), q(fmt::format("Phiếu RMA {} đã ở trạng thái kết thúc ({}) và không thể mở lại.",
                                                        ticket.rma_code, rma_status_label(ticket.status))));
        return nullptr;
    }
    if (!rma_ticket_visible_for_role(ticket.ticket_type, view.unmasked())) return nullptr;
    const RmaProgressGate gate = rma_progress_gate(view.role, ticket.ticket_type);
    if (!gate.opens) return nullptr;
    auto* d = new RmaProgressDialog(view, ticket, gate, view.window());
    d->setAttribute(Qt::WA_DeleteOnClose, true);
    d->show();
    return d;
}

}  // namespace zarem::ui::inventory
