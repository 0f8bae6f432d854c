/*
 * Lets the user choose a customer for a quotation, or create one on a second page, and passes the
 * choice to on_pick_ before closing. The list page loads all customers in the background, then
 * follows the search box through a timer and a generation number that discards outdated answers.
 * The form page checks its fields, saves in the background and reports through the same callback,
 * adding the customer_created signal. render_list() draws the first page from results_ and
 * loading_; render_form_state() draws the second from error_ and saving_, so code that changes
 * those members calls the matching one afterwards.
 */
#include "ui/quote_builder/pickers/customer_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/customers.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/retire.h"
#include "ui/common/widget_text.h"
#include "ui/quote_builder/helpers.h"
#include "ui/voucher_form/form_utils.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Builds a clickable row whose text can wrap: a push button does not wrap its own text, so a label
// inside it carries the words. The caller connects clicked and places the row in a layout; the
// parent owns it.
QPushButton* new_picker_row(const QString& text, QWidget* parent) {
    auto* row = new QPushButton(parent);
    row->setCursor(Qt::PointingHandCursor);
    auto* box = new QVBoxLayout(row);
    box->setContentsMargins(12, 8, 12, 8);
    auto* label = new QLabel(text, row);
    label->setObjectName(QStringLiteral("picker-row-text"));
    // Names and addresses are data, so markup characters in them are shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Without this the label would receive the mouse events over the text instead of leaving them
    // to the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(label);
    // The button's own text is empty, so assistive tools need the row's text from here.
    row->setAccessibleName(text);
    // Height depends on width because the text wraps: a narrower row needs more lines. The Minimum
    // vertical policy keeps a layout from squeezing the row below its size hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    return row;
}

// Bundles the database calls the dialog uses, so a caller can supply other functions in their
// place. The actor moves into the save function, the only one of the three that needs it.
CustomerPickerStorage default_customer_picker_storage(Actor actor) {
    return {[](const db::SharedDatabase& s) { return db::list_customers(s); },
            [](const db::SharedDatabase& s, const std::string& text) { return db::search_customers(s, text); },
            [actor = std::move(actor)](const db::SharedDatabase& s, const Customer& c) {
                // The cloud session is loaded at each save, so the online access passed on
                // reflects the moment of saving and not the moment the dialog was opened.
                return db::save_customer(s, actor, cloud::online_access_of(cloud::load_cloud_session()), c);
            }};
}

// A missing tax code or phone becomes a dash, so the columns keep their meaning: with tax code
// 0101234567, no phone and the address Huế, the result is "MST: 0101234567 | ĐT: - | Huế".
std::string customer_picker_second_line(const Customer& c) {
    return fmt::format("MST: {} | ĐT: {} | {}", c.tax_code.empty() ? "-" : c.tax_code,
                       c.phone.empty() ? "-" : c.phone, c.address);
}

// Builds the record without validating it; save_quick_customer() has checked the name, phone and
// tax code by then. Typed fields are trimmed, so "  An " is stored as "An".
Customer quick_customer_from_form(const std::string& name, const std::string& phone, const std::string& company,
                                  const std::string& tax_code, const std::string& address,
                                  const std::string& user_id, const std::string& user_name) {
    Customer c = new_empty_customer();
    c.name = trim_text(name);
    c.phone = trim_text(phone);
    c.company_name = trim_text(company);
    c.tax_code = trim_text(tax_code);
    c.address = trim_text(address);
    // A blank user id or name leaves the owner field as new_empty_customer() set it, instead of
    // overwriting it with spaces.
    if (!is_blank(user_id)) c.owner_sales_id = user_id;
    if (!is_blank(user_name)) c.owner_sales_name = user_name;
    return c;
}

// Both pages are built up front and kept in a stack, so switching between them preserves what was
// typed. Signals are connected only after all widgets exist, and the first load starts last, once
// both pages have been drawn.
CustomerPickerDialog::CustomerPickerDialog(db::SharedDatabase shared, std::string user_id, std::string user_name,
                                           std::function<void(const Customer&)> on_pick,
                                           CustomerPickerStorage storage, QWidget* parent)
    : QDialog(parent),
      shared_(std::move(shared)),
      user_id_(std::move(user_id)),
      user_name_(std::move(user_name)),
      on_pick_(std::move(on_pick)),
      storage_(std::move(storage)) {
    setObjectName(QStringLiteral("customer-picker"));
    setWindowTitle(QStringLiteral("Chọn khách hàng"));
    setModal(true);
    setFixedWidth(640);
    auto* outer = new QVBoxLayout(this);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    // List page.
    auto* list_page = new QWidget(stack_);
    auto* list = new QVBoxLayout(list_page);
    auto* head = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Chọn khách hàng cho báo giá"), list_page);
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    head->addWidget(new QLabel(QStringLiteral("KH"), list_page));
    head->addWidget(title, 1);
    count_ = new QLabel(list_page);
    count_->setObjectName(QStringLiteral("cust-picker-count"));
    head->addWidget(new QLabel(QStringLiteral("Kết quả"), list_page));
    head->addWidget(count_);
    list->addLayout(head);
    list->addWidget(new QLabel(QStringLiteral("Tìm theo tên, công ty, mã số thuế hoặc số điện thoại"), list_page));
    search_ = new QLineEdit(list_page);
    search_->setObjectName(QStringLiteral("cust-picker-search"));
    search_->setPlaceholderText(QStringLiteral("Tìm khách hàng theo tên, công ty, MST, SĐT..."));
    list->addWidget(search_);
    auto* section = new QHBoxLayout();
    section->addWidget(new QLabel(QStringLiteral("Danh sách khách hàng"), list_page), 1);
    auto* toggle = new QPushButton(QStringLiteral("+ Tạo nhanh khách hàng"), list_page);
    toggle->setObjectName(QStringLiteral("cust-toggle-quick-create"));
    section->addWidget(toggle);
    list->addLayout(section);
    auto* scroll = new QScrollArea(list_page);
    scroll->setObjectName(QStringLiteral("cust-picker-scroll"));
    scroll->setWidgetResizable(true);
    // The rows wrap within the list's width; it never scrolls sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(260);
    scroll->setMaximumHeight(520);
    rows_host_ = new QWidget(scroll);
    rows_layout_ = new QVBoxLayout(rows_host_);
    rows_layout_->setSpacing(6);
    scroll->setWidget(rows_host_);
    list->addWidget(scroll, 1);
    auto* foot = new QHBoxLayout();
    foot->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Đóng"), list_page);
    close->setObjectName(QStringLiteral("cust-picker-close"));
    foot->addWidget(close);
    list->addLayout(foot);
    // Pages are selected by insertion order: this one is index 0 and the form is index 1, as
    // show_form() expects.
    stack_->addWidget(list_page);

    // Quick-create page.
    auto* form_page = new QWidget(stack_);
    auto* form = new QVBoxLayout(form_page);
    auto* ftitle = new QLabel(QStringLiteral("Tạo nhanh khách hàng mới"), form_page);
    ftitle->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    form->addWidget(ftitle);
    form->addWidget(new QLabel(QStringLiteral("Lưu vào danh bạ & gán trực tiếp vào báo giá hiện tại"), form_page));
    form_error_ = new QLabel(form_page);
    form_error_->setObjectName(QStringLiteral("cust-qc-error"));
    form_error_->setTextFormat(Qt::PlainText);
    form_error_->setWordWrap(true);
    form_error_->setProperty("tone", QStringLiteral("danger"));
    // Its room is kept from the first frame: a refusal naming what was typed
    // moves none of the fields under it.
    keep_room_for_two_lines(form_error_);
    form_error_->hide();
    form->addWidget(form_error_);
    form->addWidget(new QLabel(QStringLiteral("Thông tin liên hệ & Doanh nghiệp"), form_page));
    // Only creates the field and gives it an object name; labelled() below places it under its
    // caption. The placeholders are sample values and do not count as input.
    auto input = [&](const char* id, const QString& placeholder) {
        auto* e = new QLineEdit(form_page);
        e->setObjectName(QString::fromUtf8(id));
        e->setPlaceholderText(placeholder);
        return e;
    };
    contact_ = input("cust-qc-name", QStringLiteral("Nguyễn Văn A"));
    company_ = input("cust-qc-company", QStringLiteral("Công ty TNHH ABC"));
    tax_code_ = input("cust-qc-tax", QStringLiteral("0101234567"));
    phone_ = input("cust-qc-phone", QStringLiteral("0901234567"));
    address_ = input("cust-qc-address", QStringLiteral("Số nhà, đường, quận/huyện, tỉnh/thành phố..."));
    auto labelled = [&](const QString& label, QLineEdit* e) {
        auto* box = new QVBoxLayout();
        box->addWidget(new QLabel(label, form_page));
        box->addWidget(e);
        return box;
    };
    auto* r1 = new QHBoxLayout();
    r1->addLayout(labelled(QStringLiteral("Họ tên liên hệ *"), contact_), 1);
    phone_->setFixedWidth(190);
    r1->addLayout(labelled(QStringLiteral("Số điện thoại"), phone_));
    form->addLayout(r1);
    auto* r2 = new QHBoxLayout();
    r2->addLayout(labelled(QStringLiteral("Tên công ty"), company_), 1);
    tax_code_->setFixedWidth(190);
    r2->addLayout(labelled(QStringLiteral("Mã số thuế"), tax_code_));
    form->addLayout(r2);
    form->addLayout(labelled(QStringLiteral("Địa chỉ"), address_));
    form->addStretch(1);
    auto* ffoot = new QHBoxLayout();
    back_ = new QPushButton(QStringLiteral("← Quay lại danh sách"), form_page);
    back_->setObjectName(QStringLiteral("cust-qc-back-footer"));
    ffoot->addWidget(back_);
    ffoot->addStretch(1);
    save_ = new QPushButton(form_page);
    // Qt reads "&" in button text as a shortcut marker, and this caption contains a real one,
    // hence the helper instead of setText().
    set_literal_text(save_, QStringLiteral("Lưu & Chọn khách hàng"));
    save_->setObjectName(QStringLiteral("cust-qc-save"));
    save_->setProperty("variant", QStringLiteral("primary"));
    ffoot->addWidget(save_);
    auto* fclose = new QPushButton(QStringLiteral("Đóng"), form_page);
    fclose->setObjectName(QStringLiteral("cust-qc-close"));
    ffoot->addWidget(fclose);
    form->addLayout(ffoot);
    stack_->addWidget(form_page);

    // Restarted by each keystroke, so the search runs once typing pauses and not for each letter.
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(kPickerDebounceMs);
    connect(debounce_, &QTimer::timeout, this, [this] { run_search(); });
    connect(search_, &QLineEdit::textChanged, this, [this] { on_search_text_changed(); });
    // Typing a contact name takes the message down without waiting for another save. Spaces alone
    // do not count, since the name would still be refused as blank.
    connect(contact_, &QLineEdit::textChanged, this, [this] {
        if (!is_blank(contact_->text().toStdString()) && !error_.empty()) {
            error_.clear();
            render_form_state();
        }
    });
    connect(toggle, &QPushButton::clicked, this, [this] { show_form(true); });
    connect(back_, &QPushButton::clicked, this, [this] { show_form(false); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(fclose, &QPushButton::clicked, this, &QDialog::reject);
    // The button is disabled during a save, and save_quick_customer() checks saving_ as well.
    connect(save_, &QPushButton::clicked, this, [this] { save_quick_customer(); });

    // Draws the loading state before the load starts, so the list page is not blank while waiting.
    render_list();
    render_form_state();
    start_initial_load();
}

// Fetches the unfiltered list once. A failed load ends as an empty list, which also brings up the
// quick-create button.
void CustomerPickerDialog::start_initial_load() {
    run_in_background(
        this, [shared = shared_, list = storage_.list] { return list(shared); },
        [](CustomerPickerDialog& self, Result<std::vector<Customer>> result) {
            // Any search started meanwhile wins over the initial list.
            if (self.search_generation.value() != 0) return;
            // Reached only when no search has begun; otherwise loading_ must stay as the search
            // left it, or the loading text would vanish too early.
            self.loading_ = false;
            self.results_ = result ? std::move(*result) : std::vector<Customer>{};
            self.render_list();
        });
}

// Advancing the generation first makes an answer already on its way outdated. The previous rows
// remain until the new result arrives, while the counter switches to the loading text.
void CustomerPickerDialog::on_search_text_changed() {
    search_generation.begin();
    loading_ = true;
    render_list();
    debounce_->start();
}

// Starts a waiting search without the delay. It does nothing when the timer is idle, so calling it
// twice in a row starts one search.
void CustomerPickerDialog::flush_search() {
    if (!debounce_->isActive()) return;
    debounce_->stop();
    run_search();
}

// The search text is copied before the background work begins, so that work does not read the line
// edit. The generation is copied with it and compared when the answer returns: an answer for
// generation 2 is dropped once typing has made it 3.
void CustomerPickerDialog::run_search() {
    const std::uint64_t mine = search_generation.value();
    run_in_background(
        this,
        [shared = shared_, search = storage_.search, text = search_->text().toStdString()] {
            return search(shared, text);
        },
        [mine](CustomerPickerDialog& self, Result<std::vector<Customer>> result) {
            if (!self.search_generation.is_current(mine)) return;
            self.loading_ = false;
            // On failure the earlier rows stay, and only the loading state is cleared.
            if (result) self.results_ = std::move(*result);
            self.render_list();
        });
}

// Rebuilds the rows from scratch on each call. The counter gives the full number of matches, even
// when fewer rows are drawn below.
void CustomerPickerDialog::render_list() {
    count_->setText(loading_ ? QStringLiteral("Đang tải...")
                             : QString::fromStdString(fmt::format("{} KH", format_count(results_.size()))));
    // Removing a layout item leaves its widget alive under rows_host_, so the widget is retired
    // separately. A stretch item has no widget and passes null.
    while (QLayoutItem* item = rows_layout_->takeAt(0)) {
        retire_widget(item->widget());
        delete item;
    }
    if (results_.empty()) {
        auto* text = new QLabel(loading_ ? QStringLiteral("Đang tải danh sách khách hàng...")
                                         : QStringLiteral("Không tìm thấy khách hàng phù hợp."),
                                rows_host_);
        text->setObjectName(QStringLiteral("cust-picker-empty"));
        text->setAlignment(Qt::AlignCenter);
        rows_layout_->addWidget(text);
        // While loading, an empty list does not yet mean that the customer is absent, so creation
        // is offered here only once the answer is in.
        if (!loading_) {
            auto* create = new QPushButton(QStringLiteral("+ Tạo nhanh khách hàng"), rows_host_);
            create->setObjectName(QStringLiteral("cust-empty-quick-create"));
            connect(create, &QPushButton::clicked, this, [this] { show_form(true); });
            rows_layout_->addWidget(create);
        }
        rows_layout_->addStretch(1);
        return;
    }
    // Limits the widgets built for a long list; the note after the loop receives both counts.
    const std::size_t shown = std::min(results_.size(), kPickerVisibleRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const Customer& c = results_[i];
        std::string first = c.name;
        // The company is added only when present: "An" with company "ABC" reads "An — ABC", and
        // without one just "An".
        if (!c.company_name.empty()) first += " — " + c.company_name;
        auto* row = new_picker_row(q(first) + QStringLiteral("\n") + q(customer_picker_second_line(c)), rows_host_);
        row->setObjectName(QStringLiteral("pick-cust-%1").arg(i));
        // The customer is captured by value, since a later search replaces results_ and would
        // leave a reference dangling. The callback runs before accept(), so the choice has been
        // delivered by the time the dialog reports success.
        connect(row, &QPushButton::clicked, this, [this, c] {
            if (on_pick_) on_pick_(c);
            accept();
        });
        rows_layout_->addWidget(row);
    }
    if (auto note = list_truncation_note_text(shown, results_.size(), "khách hàng")) {
        auto* label = new QLabel(q(*note), rows_host_);
        label->setObjectName(QStringLiteral("cust-picker-truncated"));
        rows_layout_->addWidget(label);
    }
    // Absorbs leftover height, so a few rows sit at the top instead of spreading out.
    rows_layout_->addStretch(1);
}

// Switches pages and drops any old message, so returning to the form does not show a stale
// refusal. The typed fields are not cleared.
void CustomerPickerDialog::show_form(bool form) {
    error_.clear();
    stack_->setCurrentIndex(form ? 1 : 0);
    setWindowTitle(form ? QStringLiteral("Tạo nhanh khách hàng mới") : QStringLiteral("Chọn khách hàng"));
    render_form_state();
}

// Derives the form's look from error_ and saving_ alone. While a save runs, the inputs, the save
// button and the way back to the list are locked, so the form cannot be changed or submitted again
// under it.
void CustomerPickerDialog::render_form_state() {
    form_error_->setVisible(!error_.empty());
    form_error_->setText(q(error_));
    for (QLineEdit* e : {contact_, phone_, company_, tax_code_, address_}) e->setEnabled(!saving_);
    save_->setEnabled(!saving_);
    back_->setEnabled(!saving_);
    set_literal_text(save_, saving_ ? QStringLiteral("Đang lưu...") : QStringLiteral("Lưu & Chọn khách hàng"));
}

// Checks run in order and stop at the first refusal: a save already running, a blank contact name,
// then the phone and the tax code. Only when all pass does saving_ become true and the background
// save begin; its completion resets the flag on success and failure alike.
void CustomerPickerDialog::save_quick_customer() {
    if (saving_) return;
    if (is_blank(contact_->text().toStdString())) {
        error_ = "Vui lòng nhập Họ tên liên hệ của khách hàng.";
        render_form_state();
        return;
    }
    // The phone and tax code print on the quotation this customer is picked
    // for: read as in the customer form, the refused field taking the focus.
    const std::pair<QLineEdit*, TextFieldKind> coded[] = {{phone_, TextFieldKind::Phone},
                                                          {tax_code_, TextFieldKind::TaxCode}};
    for (const auto& [input, kind] : coded) {
        const char* label = kind == TextFieldKind::Phone ? "Số điện thoại" : "Mã số thuế";
        // read_text_field() decides whether the text is acceptable, and its error message is shown
        // as it comes, with the label naming the field.
        if (auto read = read_text_field(kind, input->text().toStdString(), label); !read) {
            error_ = read.error().message;
            render_form_state();
            // Comes after render_form_state(), which makes the error label visible and gives it
            // its text.
            reveal_dialog_error(form_error_, input);
            return;
        }
    }
    Customer c = quick_customer_from_form(contact_->text().toStdString(), phone_->text().toStdString(),
                                          company_->text().toStdString(), tax_code_->text().toStdString(),
                                          address_->text().toStdString(), user_id_, user_name_);
    // Set before the background work starts, so a second click finds the save in progress.
    // Clearing the old error keeps it from standing beside the saving caption.
    saving_ = true;
    error_.clear();
    render_form_state();
    run_in_background(
        this,
        [shared = shared_, save = storage_.save, c]() mutable -> Result<Customer> {
            // A failed save leaves the function here with its error, so a sync is scheduled only
            // after a successful save.
            c.id = ZTRY(save(shared, c));
            cloud::schedule_cloud_auto_sync();
            return c;
        },
        [](CustomerPickerDialog& self, Result<Customer> result) {
            // Cleared before the result is examined, so that after a failure render_form_state()
            // unlocks the fields with their text intact and the user can try again.
            self.saving_ = false;
            if (!result) {
                self.error_ = fmt::format("Không thể lưu khách hàng: {}", result.error().message);
                self.render_form_state();
                return;
            }
            // The customer passed on carries the id returned by the save. The callback comes
            // first, then the signal with the confirmation text, and the dialog closes last.
            if (self.on_pick_) self.on_pick_(*result);
            Q_EMIT self.customer_created(
                q(fmt::format("Đã tạo và chọn khách hàng \"{}\".", customer_display_name(*result))));
            self.accept();
        });
}

}  // namespace zarem::ui::quote_builder
