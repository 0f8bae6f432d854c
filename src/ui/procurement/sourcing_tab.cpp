/*
 * Draws the sourcing requests of the procurement view as cards, one per group with a row for each
 * request, and lets purchasing filter, search, page, answer and export them. The state lives in
 * the view: the filter, the pager, the cached groups and the busy flag of file jobs. The controls
 * change that state and ask for a redraw, and update_from_view then reads it back, refreshes the
 * cache, clamps the page and picks which of the loading, empty and card panels to show. Cards are
 * rebuilt only when a key of everything they depend on differs. The Excel export marks the view
 * busy, asks for a path, writes on a background task and clears the mark when it ends.
 */
#include "ui/procurement/sourcing_tab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "db/company_settings_store.h"
#include "export/excel/excel_supplier_rfq.h"
#include "export/export_labels.h"
#include "ui/common/flow_layout.h"
#include "ui/common/list_frame.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/list_pager.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"
#include "ui/procurement/sourcing_response_dialog.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

namespace fs = std::filesystem;

// The length travels with the view, so the text need not be null-terminated. Strings are read as
// UTF-8, which the Vietnamese labels rely on.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Ready and Priced share the success tone by leaving the switch; the return after it also covers a
// value outside the enum. There is no default branch, so a compiler that checks enum switches can
// point out a newly added status.
BadgeTone status_tone(SourcingStatus s) {
    switch (s) {
        case SourcingStatus::PendingSourcing: return BadgeTone::Warning;
        case SourcingStatus::NoSource: return BadgeTone::Danger;
        case SourcingStatus::Ready:
        case SourcingStatus::Priced: break;
    }
    return BadgeTone::Success;
}

// "q-{quote id}" for a quotation group, "s-{first request id}" otherwise.
std::string group_id_suffix(const SourcingRequestGroup& g) {
    if (!g.is_standalone) return fmt::format("q-{}", g.quote_id);
    // An empty group and a negative id both give 0. Quote 7 becomes "q-7" and a standalone group
    // whose first request is 7 becomes "s-7", so the prefix keeps the two kinds apart when their
    // numbers coincide.
    const std::int64_t first = g.requests.empty() ? 0 : std::max<std::int64_t>(g.requests.front().id, 0);
    return fmt::format("s-{}", first);
}

// Builds one request's row from values handed in: the rights decide which lines and buttons exist
// at all, and today is passed down so that the rows of a page are judged against the same date.
QWidget* request_row(ProcurementView& view, const SourcingRequest& r, bool can_view_finance, bool can_price,
                     const std::string& today, QWidget* parent) {
    const Theme& theme = current_theme();
    QPointer<ProcurementView> self(&view);
    auto* row = new QFrame(parent);
    row->setObjectName(qs(fmt::format("src-row-{}", r.id)));
    // The selector names this row's own id, so the top border stays on the frame and does not
    // spread to the labels inside it.
    row->setStyleSheet(QStringLiteral("QFrame#%1 { border-top: 1px solid %2; }").arg(row->objectName(),
                                                                                        theme.border.css()));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 8, 12, 8);
    auto* info = new QWidget(row);
    auto* col = new QVBoxLayout(info);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(3);

    // Worked out once and used twice, for the badge in the top line and for the colour of the
    // needed-by date, so the two cannot disagree.
    const bool overdue = sourcing_request_overdue(r, today);
    auto* top = new QWidget(info);
    auto* tl = new QHBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(8);
    tl->addWidget(tone_dot_badge(qs(sourcing_status_label(r.status)), status_tone(r.status), top));
    if (overdue) {
        QWidget* late = tone_badge(QStringLiteral("Quá hạn cần giá"), BadgeTone::Danger, top);
        late->setObjectName(QStringLiteral("src-overdue"));
        tl->addWidget(late);
    }
    if (const std::string sku = trim_text(r.sku); !sku.empty())
        tl->addWidget(text_label(qs(sku), "src-row-sku", top, QStringLiteral("font-weight: 500;")));
    tl->addWidget(text_label(qs(r.item_name), "src-row-name", top, QStringLiteral("font-weight: 600;")), 1);
    col->addWidget(top);

    QStringList facts;
    // A quantity is always shown with a unit; when the request has a blank one, "Cái" stands in.
    facts << qs(fmt::format("SL: {} {}", format_quantity(r.requested_qty), trimmed_or_default(r.unit, "Cái")));
    if (is_standalone_request(r) && !is_blank(r.requested_by))
        facts << qs(fmt::format("Sales: {}", trim_text(r.requested_by)));
    auto* facts_row = new QWidget(info);
    auto* fl = new QHBoxLayout(facts_row);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(12);
    fl->addWidget(text_label(facts.join(QStringLiteral("  ·  ")), "src-row-facts", facts_row, muted_css()));
    if (!is_blank(r.needed_by)) {
        const QString color = overdue ? theme_tone_colors(BadgeTone::Danger).text.css() : theme.muted_foreground.css();
        fl->addWidget(text_label(qs(fmt::format("Cần trước: {}", format_iso_date_vn(r.needed_by))), "src-row-needed",
                                 facts_row, QStringLiteral("color: %1;").arg(color)));
    }
    if (!is_blank(r.responded_by))
        fl->addWidget(text_label(qs(fmt::format("Trả giá: {}", trim_text(r.responded_by))), "src-row-responder",
                                 facts_row, muted_css()));
    // How many supplier quotes were compared is confidential too, so the JSON is parsed only for a
    // user with the finance right. A count of zero adds no label.
    if (can_view_finance) {
        if (const std::size_t n = parse_vendor_quote_options_json(r.vendor_quotes_json).size(); n > 0)
            fl->addWidget(text_label(qs(fmt::format("({} chào giá NCC)", format_count(n))), "src-row-vq-count", facts_row,
                                     muted_css()));
    }
    fl->addStretch(1);
    col->addWidget(facts_row);

    // A pending request has no answer to show, so both price lines are left out. Otherwise the
    // supplier and cost line needs the finance right, while the line meant for Sales is shown
    // without it. Any new confidential value belongs inside the inner check.
    if (r.status != SourcingStatus::PendingSourcing) {
        if (can_view_finance) {
            const std::string ref = trim_text(r.vendor_quote_ref);
            col->addWidget(text_label(
                qs(fmt::format("[Mật] NCC: {} · Giá vốn: {} đ{}", trimmed_or_default(r.supplier_name, "—"),
                               format_thousands_dot(r.cost_price), ref.empty() ? "" : " · BG NCC: " + ref)),
                "src-row-secret", info, muted_css()));
        }
        col->addWidget(text_label(
            qs(fmt::format("[Gửi Sales] Đề xuất: {} đ · Giá sàn: {} đ · Tiến độ: {} · Hạn giá: {}",
                           format_thousands_dot(r.suggested_sell_price), format_thousands_dot(r.floor_price),
                           trimmed_or_default(r.lead_time, "—"),
                           is_blank(r.price_valid_until) ? std::string("—") : format_iso_date_vn(r.price_valid_until))),
            "src-row-public", info));
    }
    if (const std::string note = trim_text(r.public_note); !note.empty()) {
        // The one public_note field has two meanings. While the request is pending and nobody has
        // responded, it is labelled as the requirement from Sales; once there is a responder or
        // another status, it is labelled as the note going back to Sales.
        const char* label = r.status == SourcingStatus::PendingSourcing && is_blank(r.responded_by)
                                ? "Thông số / Yêu cầu Sales"
                                : "Ghi chú gửi Sales";
        col->addWidget(text_label(qs(fmt::format("{}: {}", label, note)), "src-row-note", info, muted_css()));
    }
    h->addWidget(info, 1);
    if (can_price) {
        const bool pending = r.status == SourcingStatus::PendingSourcing;
        auto* respond = small_button(pending ? QStringLiteral("Trả giá 2 lớp") : QStringLiteral("Sửa giá 2 lớp"),
                                     qs(fmt::format("src-respond-{}", r.id)), pending ? "primary" : "outline", row);
        // The request is captured by value because the view's list may be replaced while the row
        // is still on screen. The guarded pointer turns the click into nothing if the view is
        // gone, and the button as context ends the connection with the row.
        QObject::connect(respond, &QPushButton::clicked, respond, [self, r] {
            if (self) open_sourcing_response_dialog(*self, r);
        });
        h->addWidget(respond, 0, Qt::AlignTop);
    }
    return row;
}

// A word-wrapped label asks for a narrow, tall shape of its own: beside a
// stretch a short title or date broke over two lines with the row empty.
// This one asks for its text on one line and wraps only when the row is
// too short for that.
class HeaderLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The width is the text on one line plus margins and one spare pixel: a text 100 pixels wide
    // with no margins asks for 101. The height is then taken for that same width, so the two
    // halves of the hint belong together.
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int w = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 1;
        return {w, heightForWidth(w)};
    }
};

// Plain text format makes a title containing markup characters appear as typed, and it also keeps
// the width measured in sizeHint true to what is drawn. A null id leaves the object name unset,
// and an empty css leaves the style alone.
QLabel* header_label(const QString& text, const char* id, QWidget* parent, const QString& css = {}) {
    auto* l = new HeaderLabel(text, parent);
    if (id) l->setObjectName(QString::fromLatin1(id));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!css.isEmpty()) l->setStyleSheet(css);
    return l;
}

// Builds the header with its actions, then a row per request. rfq_buttons is an optional output:
// when given, the export button is added to it so the caller can enable or disable it later
// without rebuilding the card.
QWidget* group_card(ProcurementView& view, const SourcingRequestGroup& g, bool can_view_finance, bool can_price,
                    const std::string& today, QWidget* parent, std::vector<QPointer<QPushButton>>* rfq_buttons) {
    const Theme& theme = current_theme();
    QPointer<ProcurementView> self(&view);
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("src-group"));
    // Cards share one object name, which the style rule below selects on, so the title is kept as
    // a property to tell one card from another.
    card->setProperty("group_key", qs(g.title));
    card->setStyleSheet(QStringLiteral("QFrame#src-group { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(theme.card.css(), theme.border.css()));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* head = new QWidget(card);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(12, 10, 12, 10);
    auto* titles = new QWidget(head);
    auto* tl = new QHBoxLayout(titles);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(10);
    if (g.is_standalone) tl->addWidget(tone_badge(QStringLiteral("Hỏi giá mới"), BadgeTone::Info, titles));
    tl->addWidget(header_label(g.is_standalone ? qs(g.title) : qs(fmt::format("Báo giá {}", g.title)), "src-group-title",
                             titles, QStringLiteral("font-weight: 700;")));
    tl->addWidget(header_label(qs(fmt::format("{} dòng ({} chờ giá)", format_count(g.requests.size()), format_count(g.pending_count))),
                             "src-group-count", titles, muted_css()));
    if (!g.requester.empty())
        tl->addWidget(header_label(qs(fmt::format("Sales: {}", g.requester)), "src-group-requester", titles, muted_css()));
    if (!g.earliest_needed_by.empty())
        tl->addWidget(header_label(qs(fmt::format("Cần trước: {}", format_iso_date_vn(g.earliest_needed_by))),
                                 "src-group-needed", titles, muted_css()));
    tl->addStretch(1);
    hl->addWidget(titles, 1);

    // Only a group that belongs to a quotation with a positive id has something to open;
    // standalone groups and ids below 1 get no button.
    if (!g.is_standalone && g.quote_id >= 1) {
        auto* open = small_button(QStringLiteral("Mở Báo giá"), qs(fmt::format("src-open-quote-{}", g.quote_id)),
                                  "outline", head);
        QObject::connect(open, &QPushButton::clicked, open, [self, id = g.quote_id] {
            if (self) self->open_quote_event(id);
        });
        hl->addWidget(open);
    }
    // Export and group answer both need the pricing right and at least one request. The suffix
    // built here goes into both object names, so the buttons of different groups can be told
    // apart.
    if (!g.requests.empty() && can_price) {
        const std::string suffix = group_id_suffix(g);
        auto* rfq = small_button(QStringLiteral("Xuất Excel hỏi NCC"), qs("src-rfq-xlsx-" + suffix), "outline", head);
        // This sets the state only at build time. A job that starts or ends later does not rebuild
        // the card, which is why the button is also handed to the caller.
        rfq->setEnabled(!view.file_job_busy);
        if (rfq_buttons) rfq_buttons->push_back(rfq);
        // The group is copied into the handler. The one passed in can be a temporary made during
        // the page build, so a captured reference would dangle by the time of the click.
        QObject::connect(rfq, &QPushButton::clicked, rfq, [self, g] {
            if (self) export_sourcing_group_rfq(*self, g);
        });
        hl->addWidget(rfq);
        if (batch_sourcing_dialog_available()) {
            auto* batch =
                small_button(g.is_standalone ? QStringLiteral("Trả giá cả nhóm") : QStringLiteral("Trả giá cả Báo giá"),
                             qs("src-batch-respond-" + suffix), "primary", head);
            QObject::connect(batch, &QPushButton::clicked, batch, [self, g] {
                if (self) open_batch_sourcing_response_dialog(*self, g);
            });
            hl->addWidget(batch);
        }
    }
    col->addWidget(head);
    for (const SourcingRequest& r : g.requests) col->addWidget(request_row(view, r, can_view_finance, can_price, today, card));
    return card;
}

// The cards of the groups on the pager's page, one after the other.
QWidget* page_cards(ProcurementView& view, bool can_view_finance, bool can_price, QWidget* parent,
                    std::vector<QPointer<QPushButton>>* rfq_buttons) {
    const SourcingTabCache& cache = view.sourcing_cache;
    const ListPager& pager = view.sourcing_pager;
    // The range is half-open: with first 20 and end 23 the loop draws groups 20, 21 and 22. The
    // cache must have been refreshed and the page clamped beforehand, since the indexes go
    // straight into the cached groups.
    const auto [first, end] = page_row_range(pager.page, pager.page_size, cache.groups.size());
    // Read once for the page, so a build that crosses midnight cannot mark some rows by one date
    // and the rest by the next.
    const std::string today = today_date_text();
    auto* list = new QWidget(parent);
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 4, 0);
    ll->setSpacing(10);
    for (std::size_t i = first; i < end; ++i)
        ll->addWidget(group_card(view, make_sourcing_group(cache.groups[i], view.sourcing_requests), can_view_finance,
                                 can_price, today, list, rfq_buttons));
    ll->addStretch(1);
    return list;
}

}  // namespace

// Creates the fixed controls and the panels once; texts, selection and cards are filled in by
// update_from_view. The handlers keep a plain pointer to the view, so the view has to outlive this
// page.
SourcingTabPage::SourcingTabPage(ProcurementView& view, QWidget* parent)
    : ProcurementTabPage(view, QStringLiteral("proc-tab-sourcing"), parent) {
    ProcurementView* v = &view;
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("src-filter-bar"));
    // The chips wrap under the search box in a narrow window.
    auto* row = new FlowLayout(bar, 8);
    search_ = make_search_input(QStringLiteral("src-search"),
                                QStringLiteral("Tìm mã báo giá, SKU, tên hàng, thông số, NCC, người yêu cầu..."), bar);
    search_->setMinimumWidth(320);
    row->addWidget(search_);
    // The position in this array is the filter number stored in the view: 0 pending, 1 priced, 2
    // no source, 3 all. The labels in update_from_view follow the same order, so a change to one
    // must be made in both.
    static constexpr const char* ids[kSourcingFilterCount] = {"src-filter-pending", "src-filter-priced",
                                                              "src-filter-nosource", "src-filter-all"};
    // The chips start without text because their captions carry counts that are not known yet. The
    // index is captured by value, so each chip keeps its own filter number after the loop has
    // moved on.
    for (std::uint8_t i = 0; i < kSourcingFilterCount; ++i) {
        auto* b = small_button(QString(), QString::fromLatin1(ids[i]), "outline", bar);
        QObject::connect(b, &QPushButton::clicked, this, [v, i] { select_sourcing_filter(*v, i); });
        row->addWidget(b);
        chips_.push_back(b);
    }
    clear_ = small_button(QStringLiteral("Xóa lọc"), QStringLiteral("src-clear-filters"), "ghost", bar);
    // Comes with the first key of a search: its room is kept from the first frame.
    keep_room_when_hidden(clear_);
    QObject::connect(clear_, &QPushButton::clicked, this, [v] { clear_sourcing_filters(*v); });
    row->addWidget(clear_);
    column_->addWidget(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("src-list"));
    // Lets the card list follow the width of the scroll area; the cards are laid out for whatever
    // width is available.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    frame_.add_state(scroll_);

    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("src-empty"));
    auto* col = new QVBoxLayout(empty_);
    col->addStretch(1);
    auto* title = text_label(QStringLiteral("Không có yêu cầu hỏi giá nội bộ khớp bộ lọc"), "src-empty-title", empty_,
                             QStringLiteral("font-weight: 600; font-size: 15px;"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* hint = text_label(QStringLiteral("Khi Sales gửi hỏi giá từ Báo giá hoặc tạo yêu cầu Hỏi giá sản phẩm mới, "
                                           "các yêu cầu sẽ xuất hiện tại đây để Mua hàng trả giá 2 lớp."),
                            "src-empty-hint", empty_, muted_css());
    bind_theme_style(hint, muted_css);
    hint->setAlignment(Qt::AlignCenter);
    col->addWidget(hint);
    show_all_ =
        small_button(QStringLiteral("Xem tất cả yêu cầu"), QStringLiteral("src-empty-show-all"), "outline", empty_);
    QObject::connect(show_all_, &QPushButton::clicked, this, [v] { show_all_sourcing_requests(*v); });
    col->addWidget(show_all_, 0, Qt::AlignHCenter);
    col->addStretch(2);
    frame_.add_state(empty_);
    // Until the tab's lists are read: neither cards nor "no match".
    loading_ = new QWidget(this);
    frame_.add_state(loading_);
    // The page opens on the blank panel, so a user does not read "nothing matches" before the data
    // has arrived.
    frame_.show(loading_);

    // The pager does not move the list itself: it passes the wanted page and size to the view, and
    // the next update clamps and draws them.
    frame_.add_pager(QStringLiteral("proc-sourcing"),
                     [v](std::size_t page, std::size_t size) { v->set_sourcing_page(ListPager{page, size}); });
}

// Brings the page in line with the view. The order matters: the cache is refreshed first because
// the chip counts, the page clamp and the cards read from it, and the page is clamped before its
// range is used to choose a panel.
void SourcingTabPage::update_from_view() {
    ProcurementView& view = view_;
    const ProcurementPermissions perms = view.permissions();
    const std::string query = search_->text().toStdString();
    SourcingTabCache& cache = view.sourcing_cache;
    refresh_sourcing_tab_cache(cache, view.sourcing_requests, view.sourcing_data_version, view.sourcing_filter, query);

    static constexpr const char* labels[kSourcingFilterCount] = {"Chờ báo giá ({})", "Đã trả giá ({})",
                                                                 "Không nguồn ({})", "Tất cả ({})"};
    for (std::uint8_t i = 0; i < kSourcingFilterCount; ++i) {
        QPushButton* b = chips_[i];
        const bool selected = view.sourcing_filter == i;
        // The label is picked from an array at run time, so fmt needs the runtime wrapper in place
        // of its compile-time check. A pending count of 12 gives "Chờ báo giá (12)".
        const QString text = literal_mnemonic_text(qs(fmt::format(fmt::runtime(labels[i]), format_count(cache.counts.of(i)))));
        if (b->text() != text) b->setText(text);
        // A property that was never set reads as false, the same as "not selected". Without the
        // validity test, an unselected chip would look up to date on the first pass and never
        // receive its style here.
        if (b->property("selected").toBool() != selected || !b->property("selected").isValid()) {
            b->setProperty("selected", selected);
            set_button_style(b, selected ? "primary" : "outline", "sm");
        }
    }
    // Filter 0 is the default, so the button appears for another filter or a search that is not
    // blank. Spaces alone do not bring it up.
    clear_->setVisible(view.sourcing_filter != 0 || !is_blank(query));

    ListPager& pager = view.sourcing_pager;
    // A page size of zero is raised to 1 before any page arithmetic. The clamp follows because a
    // narrower filter or deleted requests can leave the stored page beyond the last one.
    pager.page_size = std::max<std::size_t>(pager.page_size, 1);
    clamp_page_index(pager.page, pager.page_size, cache.groups.size());
    const auto [first, end] = page_row_range(pager.page, pager.page_size, cache.groups.size());
    // With the page already clamped, an empty range means no group is left to show. The loaded
    // flag then separates a real "no match" from lists that are still being read. The cards and
    // their key stay untouched here, so returning to the same list needs no rebuild.
    if (first == end) {
        if (view.tab_loaded(ProcurementTab::Sourcing)) {
            // Offered only when it could change something: there must be requests, and either a
            // search or a filter other than 3 must be narrowing them. Under "all" with a blank
            // search it stays hidden.
            show_all_->setVisible(!view.sourcing_requests.empty() && (!is_blank(query) || view.sourcing_filter != 3));
            frame_.show(empty_);
        } else {
            frame_.show(loading_);
        }
    } else {
        // The cards are drawn again only when what they show changed; the old
        // ones go once the event that asked has returned.
        const CardsKey key{view.sourcing_data_version, view.sourcing_filter, query, first, end,
                           perms.can_view_finance, perms.can_price_sourcing, today_date_text(),
                           batch_sourcing_dialog_available()};
        // The key holds what the cards are drawn from, including the rights and the date, so
        // overdue marks are renewed when the day changes. Anything new that a card shows must join
        // the key or it will go stale. The first pass has no key and always builds.
        if (!cards_key_ || *cards_key_ != key) {
            cards_key_ = key;
            rfq_buttons_.clear();
            // Taking the widget out first matters: setWidget deletes the one it replaces at once,
            // and the button whose click led here may be inside it.
            if (QWidget* old = scroll_->takeWidget()) {
                old->hide();
                old->deleteLater();
            }
            scroll_->setWidget(
                page_cards(view, perms.can_view_finance, perms.can_price_sourcing, scroll_, &rfq_buttons_));
        }
        // The busy flag is deliberately outside the key, so starting or ending an export only
        // switches these buttons and the cards stay as they are. Pointers to deleted buttons read
        // as null and are skipped.
        for (const QPointer<QPushButton>& b : rfq_buttons_)
            if (b) b->setEnabled(!view.file_job_busy);
        frame_.show(scroll_);
    }
    frame_.pager()->render(pager.page, pager.page_size, cache.groups.size());
    frame_.pager()->setVisible(!cache.groups.empty());
}

// Builds just the cards, with the rights given by the caller and the same refresh and clamp as the
// page. A missing search box counts as an empty search. With no list to collect export buttons,
// their enabled state stays as it was when built.
QWidget* render_sourcing_requests_tab(ProcurementView& view, bool can_view_finance, bool can_price_sourcing,
                                      QWidget* parent) {
    refresh_sourcing_tab_cache(view.sourcing_cache, view.sourcing_requests, view.sourcing_data_version,
                               view.sourcing_filter,
                               view.sourcing_search_input ? view.sourcing_search_input->text().toStdString() : "");
    ListPager& pager = view.sourcing_pager;
    pager.page_size = std::max<std::size_t>(pager.page_size, 1);
    clamp_page_index(pager.page, pager.page_size, view.sourcing_cache.groups.size());
    return page_cards(view, can_view_finance, can_price_sourcing, parent, nullptr);
}

void select_sourcing_filter(ProcurementView& view, std::uint8_t filter) {
    // Numbers above 3 fall back to "all". The page returns to the first because the old page
    // number belonged to a differently filtered list.
    view.sourcing_filter = std::min<std::uint8_t>(filter, 3);
    view.sourcing_pager.page = 0;
    view.request_redraw();
}

// Returns to the default pending filter, which hides the clear button again once the search is
// empty.
void clear_sourcing_filters(ProcurementView& view) {
    view.sourcing_filter = 0;
    view.sourcing_pager.page = 0;
    clear_input_text(view.sourcing_search_input);
    view.request_redraw();
}

// Unlike clearing the filters, this goes to filter 3, so answered requests and those without a
// source appear as well.
void show_all_sourcing_requests(ProcurementView& view) {
    view.sourcing_filter = 3;
    view.sourcing_pager.page = 0;
    clear_input_text(view.sourcing_search_input);
    view.request_redraw();
}

// Takes the database and plain values, with no reference to the view, because it is called from a
// background task. If the company settings cannot be loaded, the error is returned before the
// workbook is started.
Status write_sourcing_rfq_workbook(const db::SharedDatabase& shared, const fs::path& path, const std::string& rfq_code,
                                   const std::string& supplier_name, const std::string& reply_deadline,
                                   const std::vector<SourcingRequest>& requests) {
    const CompanySettings settings = ZTRY(load_company_settings(shared));
    return excel::export_supplier_rfq_xlsx(settings, rfq_code, supplier_name, reply_deadline, requests, path);
}

void export_sourcing_group_rfq(ProcurementView& view, const SourcingRequestGroup& group) {
    // The rights and the busy flag are checked again here even though the button depends on both,
    // because a card can still be on screen after either has changed.
    if (!view.permissions().can_price_sourcing || group.requests.empty() || view.file_job_busy) return;
    // Set before the save dialog is even scheduled, so a second click in between is turned away by
    // the check above. From here on, every way out that still has a view must clear it, or the
    // export buttons stay disabled.
    view.file_job_busy = true;
    view.request_redraw();
    QPointer<ProcurementView> self(&view);
    // The save dialog runs its own event loop: open it once the click that
    // asked for it has returned, so no redraw deletes the button under it.
    QTimer::singleShot(0, &view, [self, group] {
        if (!self) return;
        const std::string code = sourcing_rfq_code(group);
        const FileDialogRequest request{QStringLiteral("Xuất bảng Yêu cầu chào giá gửi Nhà cung cấp (.xlsx)"),
                                        qs(sourcing_rfq_file_name(code)), xlsx_file_filter()};
        auto chosen = file_chooser()->choose_save_path(self->window(), request);
        // The view may have been destroyed while the dialog's event loop was running, so the
        // pointer is tested again before anything is touched.
        if (!self) return;
        // Cancelling is not an error: the busy flag is released and the buttons come back without
        // a message.
        if (!chosen || chosen->empty()) {
            self->file_job_busy = false;
            self->request_redraw();
            return;
        }
        fs::path path = xlsx_path_with_extension(*chosen);
        remember_save_folder(path);
        // The worker receives copies of everything it needs, so later changes in the view do not
        // reach it. It returns the number of requests, which the completion handler puts in the
        // message.
        run_in_background(
            self.data(),
            [shared = self->database, path, code, deadline = group.earliest_needed_by,
             requests = group.requests]() -> Result<std::size_t> {
                ZTRY(write_sourcing_rfq_workbook(shared, path, code, std::string(), deadline, requests));
                return requests.size();
            },
            [path](ProcurementView& v, Result<std::size_t> written) {
                // Cleared before looking at the result, so success and failure both free the
                // export; the redraw at the end is what re-enables the buttons.
                v.file_job_busy = false;
                if (written) {
                    push_file_saved_toast(
                        v.window(),
                        qs(fmt::format("Đã xuất bảng hỏi giá NCC ({} dòng, đã ẩn thông tin khách hàng).", *written)),
                        path);
                } else {
                    push_error_toast(v.window(),
                                     qs(fmt::format("Lỗi xuất Excel hỏi giá NCC: {}", written.error().message)));
                }
                v.request_redraw();
            });
    });
}

}  // namespace zarem::ui::procurement
