/*
 * Draws the cloud account panel and turns clicks and typing into calls on the controller, which
 * holds the state. The page is thrown away and built again by each render: the state and one
 * status snapshot go through a pure function into a view structure, and the build functions make
 * the cards from both. The text inputs outlive the pages; they wait in a hidden pool widget and
 * move into whichever card shows them. The controller reaches the view through hooks, mostly to
 * ask for another render, which is queued and merged with any already waiting. Inputs must exist
 * before the controller is made, and the page widget before any card is built.
 */
#include "ui/cloud_panel/cloud_panel_view.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "cloud/account/staff_rules.h"
#include "cloud/cloud_notices.h"
#include "cloud/realtime/realtime_client.h"
#include "cloud/session.h"
#include "ui/cloud_panel/staff_card.h"
#include "ui/common/confirm_dialogs.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/elided_label.h"
#include "ui/common/form_labels.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"
#include "utils/ui_prefs.h"
#include "ui/common/header_width.h"
#include "utils/counts.h"

namespace zarem::ui::cloud_panel {
namespace {

// The length is passed on explicitly because a string_view need not end in a zero byte. The bytes
// are read as UTF-8, which the Vietnamese texts need; a Latin-1 conversion would garble them.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Hands back the widget it was given, so a badge can be named inside the call that adds it to a
// layout. Ids go through fromLatin1 and have to stay plain ASCII or Latin-1.
QWidget* named(QWidget* w, const char* id) {
    w->setObjectName(QString::fromLatin1(id));
    return w;
}

// A QPushButton takes "&" in its text for a shortcut marker, and a caption such as "Vẫn đăng xuất
// & Xóa bộ đệm" means the character itself, so each caption passes through literal_mnemonic_text
// first.
QPushButton* button(const QString& text, const char* id, const char* variant, QWidget* parent) {
    auto* b = new QPushButton(literal_mnemonic_text(text), parent);
    b->setObjectName(QString::fromLatin1(id));
    set_button_style(b, variant, "sm");
    return b;
}

// The horizontal layout belongs to the returned widget, with no margins of its own, so nesting a
// row in a card does not indent it. hlayout() relies on the layout being a QHBoxLayout.
QWidget* row_of(QWidget* parent, int spacing = 8) {
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return w;
}

// The cast is unchecked: pass only widgets made by row_of(). A widget without a layout would give
// a null pointer, and one with another kind of layout would be used as the wrong type.
QHBoxLayout* hlayout(QWidget* w) { return static_cast<QHBoxLayout*>(w->layout()); }

// Preferences handed to the constructor win and the disk is then not read. Otherwise the
// preferences file is loaded, and when no path can be found for it the panel starts from default
// values.
UiPrefs prefs_or_defaults(const std::optional<UiPrefs>& given) {
    if (given) return *given;
    auto path = ui_prefs_path();
    return path ? load_ui_prefs(*path) : UiPrefs{};
}

// The long text under the account card, one per role. A value that matches none of the five cases
// reaches the final return and gives an empty description. The matrix card has its own shorter
// texts in kMatrixRows, so a change to what a role may do has to be written in both places.
const char* role_description(UserRole role) {
    switch (role) {
        case UserRole::Admin:
            return "Toàn quyền hệ thống: pháp lý & ngân hàng, chính sách biên lợi nhuận, phân quyền 5 vai trò (kể cả "
                   "Quản lý & Kế toán), bán hàng, mua hàng, kho vận, công nợ AR/AP & HĐĐT.";
        case UserRole::Manager:
            return "Quản lý vận hành: duyệt ngoại lệ giá sàn & công nợ, xem giá vốn & lãi thực, quản lý bán hàng, mua "
                   "hàng, kho vận, công nợ AR/AP, HĐĐT và phân quyền Kinh doanh / Mua hàng & Kho.";
        case UserRole::Sales:
            return "Kinh doanh: lập báo giá, gửi hỏi giá nội bộ, chốt Đơn hàng (SO), quản lý khách hàng, tạo VietQR "
                   "thu tiền & tra cứu tồn khả dụng (ẩn giá vốn, NCC, Mua hàng và không trừ kho/xuất HĐĐT).";
        case UserRole::Purchasing:
            return "Mua hàng & Kho: quản lý NCC, trả giá nội bộ 2 lớp, lập & nhập kho theo PO (GRN), xuất kho giao "
                   "hàng (DN không giá), bảo hành RMA và cập nhật giá vốn/vật tư (chỉ đọc Báo giá & Khách hàng).";
        case UserRole::Accountant:
            return "Kế toán & Công nợ: xác nhận thu/chi AR-AP, quản lý hạn mức tín dụng, khóa & xuất HĐĐT theo thực "
                   "giao, xem giá vốn & lãi thực (chỉ đọc Báo giá, Mua hàng, Vật tư và Kho).";
    }
    return "";
}

// The text points at a string literal, which lives as long as the program, so the table can be
// constexpr and owns nothing.
struct MatrixRow {
    UserRole role;
    const char* text;
};
// The order here is the order on screen. build_rbac_card walks the table twice, first to make the
// badges and then to place them by position, and it names the rows rbac-row-0 to rbac-row-4 from
// the same position.
constexpr MatrixRow kMatrixRows[] = {
    {UserRole::Admin,
     "Pháp lý, Ngân hàng & QR, Chính sách biên lợi nhuận, Xóa/Phục hồi DB, Phân quyền cả 5 vai trò, Bán hàng, Mua "
     "hàng, Kho, Công nợ AR/AP & HĐĐT"},
    {UserRole::Manager,
     "Duyệt ngoại lệ giá sàn & công nợ, Cài đặt mẫu báo giá & ngưỡng biên, Phân quyền Kinh doanh / Mua hàng & Kho, "
     "Bán hàng, Mua hàng, Kho & Giá vốn"},
    {UserRole::Accountant,
     "Xác nhận thu/chi AR-AP, Quản lý hạn mức tín dụng, Khóa & xuất HĐĐT theo thực giao, Xem giá vốn & lãi thực (Chỉ "
     "đọc Báo giá, Mua hàng, Vật tư & Kho)"},
    {UserRole::Sales,
     "Lập báo giá, Gửi hỏi giá nội bộ, Chốt Đơn hàng (SO), Quản lý khách hàng, VietQR thu tiền & Tồn khả dụng (Ẩn Mua "
     "hàng, NCC, Giá vốn & không trừ kho/xuất HĐĐT)"},
    {UserRole::Purchasing,
     "Quản lý NCC, Trả giá nội bộ 2 lớp, Lập & nhập kho theo PO (GRN), Xuất giao (DN không giá), Bảo hành RMA, Cập "
     "nhật Vật tư & Giá vốn (Chỉ đọc Báo giá & Khách hàng)"},
};

// "%Y-%m-%d %H:%M:%S" as the user reads a time: "05/01/2027 08:30".
std::string notice_time_text(const std::string& at) {
    // A text of another shape is shown as it stands. The length test comes first because it makes
    // the indexing and the substr calls below valid: the last one reads characters 11 to 15, so 16
    // are needed. Only the separators are checked, not that the rest are digits.
    if (at.size() < 16 || at[4] != '-' || at[7] != '-' || at[10] != ' ') return at;
    // For "2027-01-05 08:30:12" the pieces are "05" from position 8, "01" from 5, "2027" from 0
    // and "08:30" from 11; the seconds are dropped.
    return at.substr(8, 2) + "/" + at.substr(5, 2) + "/" + at.substr(0, 4) + " " + at.substr(11, 5);
}

std::string account_display_name(const cloud::CloudSession& s) {
    if (!is_blank(s.full_name)) return s.full_name;
    const auto at = s.user_email.find('@');
    return at == std::string::npos ? s.user_email : s.user_email.substr(0, at);
}

}  // namespace

// The provider used when the constructor is given none. The sync status and the realtime flag are
// two separate reads, so they need not describe the same instant; render() takes one snapshot per
// page, which at least keeps the header and the account card in agreement.
CloudPanelStatusSnapshot read_cloud_panel_status_snapshot() {
    return {cloud::read_cloud_sync_status(), cloud::realtime_connected.load()};
}

// Depends on nothing but its two arguments, so every combination of badge, row and button can be
// checked without widgets. The status badge is worked out Offline and signed out as well, but
// build_header shows it only to a user who is Online and signed in.
CloudPanelStatusView cloud_panel_status_view(const CloudPanelState& state, const CloudPanelStatusSnapshot& snap) {
    CloudPanelStatusView v;
    v.online = cloud::is_cloud_online_mode(state.session);
    v.signed_in = cloud::has_cloud_sign_in(state.session);
    v.running = v.online && (state.sync_busy || snap.sync.worker_running);
    // Only what the user started here holds the controls: an automatic
    // retry in the background is abandoned by whatever the user asks next.
    v.busy = state.sync_busy || state.auth_busy;
    v.account_busy = state.auth_busy;
    // The error is trimmed so that one made of spaces counts as none; otherwise the panel would
    // report a failure with nothing after the colon.
    const std::string error = trim_text(snap.sync.last_error.value_or(std::string()));
    // A failure stays named while the worker tries again: the retry may
    // wait a whole time-out on a server that does not answer.
    v.failed = v.online && !state.sync_busy && !error.empty();
    // Differs from `failed` only in that the worker is running again, and it changes nothing but
    // the small badge of the status row: the failure text stays and the button remains usable.
    const bool retrying = v.failed && snap.sync.worker_running;
    v.pending = state.unsynced_count > 0;
    const std::string waiting = fmt::format("{} chờ đẩy", format_count(state.unsynced_count));

    // The first match wins: the user's own refresh, then a failure, then rows waiting, then the
    // plain connection state. With an error and 3 rows waiting, the header says "Tạm gián đoạn"
    // while the status row's badge, with no retry running, still says "3 chờ đẩy", so neither fact
    // is lost.
    if (state.sync_busy) {
        v.status_badge = "Đang làm mới...";
        v.status_tone = BadgeTone::Info;
    } else if (!error.empty()) {
        v.status_badge = "Tạm gián đoạn";
        v.status_tone = BadgeTone::Warning;
    } else if (v.pending) {
        v.status_badge = waiting;
        v.status_tone = BadgeTone::Warning;
    } else if (snap.realtime_joined) {
        v.status_badge = "Realtime";
        v.status_tone = BadgeTone::Success;
    } else {
        v.status_badge = "Trực tuyến";
        v.status_tone = BadgeTone::Info;
    }
    // Realtime gets a badge of its own when the main badge is taken by something more pressing.
    // Joined with 3 rows waiting gives "3 chờ đẩy" and "Realtime"; joined with nothing else to
    // tell, the main badge already says "Realtime" and this stays false.
    v.realtime_badge = snap.realtime_joined && v.status_badge != "Realtime";

    // Offline there is never a status row, even with a stored error or unpushed rows.
    // build_account_card hangs the sync button on this flag too, so when all is well both go and a
    // refresh is started from the menu instead.
    v.status_row = v.online && (state.sync_busy || v.failed || v.pending);
    if (v.status_row) {
        v.row_tone = BadgeTone::Warning;
        // The default for the row; the branches below replace it where something more urgent is
        // known. A failure with rows waiting and no retry running keeps it on purpose, as the
        // row's text already names the failure.
        v.row_badge = waiting;
        if (state.sync_busy) {
            v.row_text = "Đang làm mới dữ liệu từ Zarem Cloud...";
            v.row_badge = "Đang xử lý...";
            v.row_tone = BadgeTone::Info;
        } else if (v.failed) {
            // The full pull is tested before the manual flag, so a run with both set is named as
            // the full pull. A run with neither was started by the worker.
            const char* title = snap.sync.last_run_full_pull ? "Đồng bộ đầy đủ (Full Pull) tạm gián đoạn"
                                : snap.sync.last_run_manual  ? "Đồng bộ Cloud tạm gián đoạn"
                                                             : "Tự động đồng bộ tạm gián đoạn";
            v.row_text = fmt::format("{}: {}", title, error);
            // Which server failed, unless the reason says so already.
            const std::string host = cloud::project_host_label(state.session.project_url);
            // The comparison is a plain, case-sensitive search in the error text. An empty host is
            // found in any text, so it adds no empty pair of brackets.
            if (error.find(host) == std::string::npos) v.row_text += fmt::format(" (máy chủ {})", host);
            if (retrying)
                v.row_badge = "Đang thử lại...";
            else if (!v.pending)
                v.row_badge = "Tạm gián đoạn";
        } else if (snap.sync.worker_running) {
            v.row_text = "Đang tự động đẩy dữ liệu lên Zarem Cloud...";
        } else if (state.last_sync_message) {
            v.row_text = fmt::format("{} • Còn {} thay đổi cục bộ đang chờ đẩy lên Cloud.", *state.last_sync_message,
                                     format_count(state.unsynced_count));
        } else {
            v.row_text = fmt::format("Còn {} thay đổi cục bộ đang chờ kết nối mạng để tự động đẩy lên Cloud.",
                                     format_count(state.unsynced_count));
        }
    }
    // A push under way is left to finish; a failed one is retried now on
    // request, ahead of the worker's own retry.
    const bool pushing = snap.sync.worker_running && !v.failed;
    // The label and the enabled state follow different conditions. A background push shows "Đang
    // xử lý..." and is disabled; a worker retrying after a failure leaves "Thử lại ngay" enabled;
    // during a sign-in or another account task the label stays "Thử lại ngay" but the button is
    // disabled through `busy`.
    v.sync_button = state.sync_busy || pushing ? "Đang xử lý..." : "Thử lại ngay";
    v.sync_enabled = v.online && !v.busy && !pushing;
    return v;
}

// Two separate grounds: an installation that is Offline and not bound to a cloud may switch
// freely, and otherwise only a signed-in Admin may. So a Sales user working Online sees no toggle,
// and neither does a bound installation with nobody signed in. The role tested is the session's
// own `role` field.
bool storage_mode_toggle_shown(const cloud::CloudSession& s) {
    return (!s.cloud_bound && !cloud::is_cloud_online_mode(s)) ||
           (cloud::has_cloud_sign_in(s) && s.role == UserRole::Admin);
}

// Switching the mode replaces the session that a running account task, profile save or staff
// update was started with, so the button waits for those. A running synchronisation or staff list
// load does not hold it.
bool storage_mode_toggle_enabled(const CloudPanelState& st) {
    return !st.auth_busy && !st.profile_saving && st.staff_updates_running.empty();
}

// ---------------------------------------------------------------------------
// Construction

CloudPanelView::CloudPanelView(db::SharedDatabase database, const cloud::CloudSession& session, QWidget* parent,
                               CloudPanelStatusProvider status, std::optional<UiPrefs> prefs)
    : QWidget(parent), status_(status ? std::move(status) : CloudPanelStatusProvider(read_cloud_panel_status_snapshot)) {
    // The constructor's order matters. The inputs come first, because the fill and the render both
    // touch every one of them; then the controller, which supplies the state; then the fill; and
    // last the first page, drawn at once so the panel never appears empty.
    setObjectName(QStringLiteral("cloud-panel-view"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("cloud-panel-scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Always on: a notice that makes the page taller than the window would
    // otherwise bring the bar in and narrow every card under the user.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll_);
    // Home of the inputs that no card shows. It is a hidden child of the view and not of the page,
    // so deleting a page cannot take an input, its text or its connections with it.
    pool_ = new QWidget(this);
    pool_->hide();

    using I = CloudPanelInputs;
    project_url_ = make_input("cloud-project-url-input", QStringLiteral("https://ten-du-an.supabase.co"),
                              &I::project_url);
    publishable_key_ = make_input("cloud-publishable-key-input",
                                  QStringLiteral("sb_publishable_... hoặc anon key của dự án"), &I::publishable_key,
                                  true);
    email_ = make_input("cloud-email-input", QStringLiteral("nhanvien@example.com"), &I::email);
    password_ = make_input("cloud-password-input", QStringLiteral("Nhập mật khẩu (tối thiểu 6 ký tự)"), &I::password,
                           true);
    signup_full_name_ = make_input("cloud-signup-full-name-input", QStringLiteral("Nguyễn Văn An"),
                                   &I::signup_full_name);
    profile_full_name_ = make_input("cloud-profile-full-name-input", QStringLiteral("Họ và tên người gửi báo giá"),
                                    &I::profile_full_name);
    profile_phone_ = make_input("cloud-profile-phone-input", QStringLiteral("Số điện thoại liên hệ"),
                                &I::profile_phone);
    sender_name_ = make_input("cloud-sender-name-input",
                              QStringLiteral("Họ tên người gửi mặc định (Offline / Cá nhân)"), &I::sender_name);
    sender_email_ = make_input("cloud-sender-email-input", QStringLiteral("kinhdoanh@example.com"), &I::sender_email);
    sender_phone_ = make_input("cloud-sender-phone-input", QStringLiteral("Số điện thoại mặc định"), &I::sender_phone);
    staff_search_ = make_input("staff-search-input", QStringLiteral("Tìm theo tên, email, SĐT..."), &I::staff_search);
    connect(password_, &QLineEdit::returnPressed, this, [this] {
        if (controller_) controller_->submit_password();
    });
    connect(staff_search_, &QLineEdit::textChanged, this, [this] { schedule_render(); });
    // The server named beside the block follows the URL as it is typed; a
    // render on every key would take the caret out of the field.
    connect(project_url_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (server_host_) server_host_->set_full_text(q(cloud::project_host_label(text.toStdString())));
    });

    // Each hook holds a QPointer instead of `this`. The pointer turns null when the view is
    // destroyed, and a call that arrives afterwards does nothing.
    QPointer<CloudPanelView> self(this);
    CloudPanelHooks hooks;
    hooks.emit_event = [self](const app::CloudPanelEvent& e) {
        if (self) Q_EMIT self->cloud_panel_event(e);
    };
    hooks.notify = [self](const PanelNotice& n) {
        if (self) self->notify(n);
    };
    // A rerender asked for by the controller is queued, never run on the spot: the request often
    // comes from a click on a button of the very page that the render replaces.
    hooks.rerender = [self] {
        if (self) self->schedule_render();
    };
    hooks.open_sign_out_confirmation = [self](const SignOutConfirmation& c) {
        if (self) self->open_sign_out_confirmation(c);
    };
    hooks.open_lock_confirmation = [self](std::size_t index, const std::string& label) {
        if (self) self->open_lock_confirmation(index, label);
    };
    // The view is passed as parent, so the controller is deleted with it. The same pointer serves
    // as receiver or context of many button connections, which Qt removes by itself once either
    // end is gone.
    controller_ =
        new CloudPanelController(std::move(database), session, prefs_or_defaults(prefs), std::move(hooks), this);
    put_inputs_from_state();
    render_now();
}

QLineEdit* CloudPanelView::make_input(const char* id, const QString& placeholder,
                                      std::string CloudPanelInputs::*field, bool masked) {
    // Connects one line edit to one field of CloudPanelInputs. The pointer to member names the
    // field, so a single lambda body serves all eleven inputs. The edit starts in the hidden pool
    // and is seen only after a card has taken it and called show().
    auto* input = new QLineEdit(pool_);
    input->setObjectName(QString::fromLatin1(id));
    input->setPlaceholderText(placeholder);
    if (masked) input->setEchoMode(QLineEdit::Password);
    connect(input, &QLineEdit::textChanged, this, [this, field](const QString& text) {
        // Typing goes into the state with every key, which is what lets render() write the state
        // back into the inputs without losing text. The flag keeps setText() in
        // put_inputs_from_state from coming back here as if the user had typed, and the null test
        // covers the time before the controller exists.
        if (!filling_inputs_ && controller_) controller_->inputs().*field = text.toStdString();
    });
    return input;
}

// Has to name every input that make_input created: one left out would go on showing its old text
// after a task result cleared or refilled its field in the state.
void CloudPanelView::put_inputs_from_state() {
    const CloudPanelInputs& in = controller_->state().inputs;
    filling_inputs_ = true;
    auto put = [](QLineEdit* e, const std::string& text) {
        const QString t = QString::fromStdString(text);
        // setText() moves the caret to the end and clears the undo history even for an equal text.
        // As this runs on every render, an input that already shows the right text is left alone.
        if (e->text() != t) e->setText(t);
    };
    put(project_url_, in.project_url);
    put(publishable_key_, in.publishable_key);
    put(email_, in.email);
    put(password_, in.password);
    put(signup_full_name_, in.signup_full_name);
    put(profile_full_name_, in.profile_full_name);
    put(profile_phone_, in.profile_phone);
    put(sender_name_, in.sender_name);
    put(sender_email_, in.sender_email);
    put(sender_phone_, in.sender_phone);
    put(staff_search_, in.staff_search);
    filling_inputs_ = false;
}

// ---------------------------------------------------------------------------
// The port

void CloudPanelView::refresh_cloud_panel_on_open() { controller_->refresh_cloud_panel_on_open(); }
void CloudPanelView::apply_session_to_cloud_panel(const cloud::CloudSession& session) {
    controller_->apply_session_to_cloud_panel(session);
}
// The owner calls this when a synchronisation run has moved. The three steps are independent: the
// count and the staff list each ask for their own redraw if they find a change, and the last call
// covers what only the status snapshot shows, such as a new error.
void CloudPanelView::refresh_cloud_sync_status() {
    controller_->refresh_cloud_sync_status();
    // A run ended: a lock or a role change made on another machine shows
    // in the staff list without a reload.
    controller_->refresh_cloud_staff_list_quietly();
    // The snapshot may have moved even when the count did not.
    schedule_render();
}
void CloudPanelView::load_cloud_staff_list() { controller_->load_cloud_staff_list(); }
void CloudPanelView::redraw_cloud_panel() { schedule_render(); }

// ---------------------------------------------------------------------------
// Notices and dialogs

void CloudPanelView::notify(const PanelNotice& n) {
    // Keeping and showing are separate decisions. A notice with both `keep` and `status_line` set,
    // arriving while the panel is visible, goes into the list and raises no toast. It is stored
    // under the current reader's id, the same key build_notices_card filters by.
    if (n.keep) {
        // The list is the notice's lasting place; a folder that cannot be
        // written still leaves the toast.
        (void)cloud::keep_cloud_notice(n.text, n.kind == app::ShellNotice::Error, notice_reader());
        schedule_render();
    }
    // The status row names this failure, and keeps naming it: one place
    // says it. A user on another view gets the toast.
    if (n.status_line && isVisible()) return;
    // Toasts belong to the top-level window and not to this panel, so they are seen while another
    // view covers it.
    QWidget* w = window();
    const QString text = QString::fromStdString(n.text);
    switch (n.kind) {
        case app::ShellNotice::Info: push_info_toast(w, text); break;
        case app::ShellNotice::Success: push_success_toast(w, text); break;
        case app::ShellNotice::Warning: push_warning_toast(w, text); break;
        case app::ShellNotice::Error: push_error_toast(w, text); break;
    }
}

// Returns as soon as the dialog is shown; the answer arrives later through the confirm button.
// Staying, or closing the dialog, calls nothing, so the session is left as it was.
void CloudPanelView::open_sign_out_confirmation(const SignOutConfirmation& c) {
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("cloud-sign-out-unsynced-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(QStringLiteral("Còn dữ liệu chưa đồng bộ lên Cloud"));
    // At least 460 pixels, and more when the window title needs it. The width is fixed, which
    // makes the long warnings wrap and leaves only the height to grow.
    dialog->setFixedWidth(std::max(460, window_title_width_needed(*dialog)));
    auto* content = new QWidget();
    auto* cl = new QVBoxLayout(content);
    // No count means the counting failed, not that nothing is waiting. The title then says that
    // the check failed, so the user is not shown a reassuring zero.
    const QString title = c.count ? QStringLiteral("%1 thay đổi cục bộ chưa đẩy lên Cloud").arg(QString::fromStdString(format_count(*c.count)))
                                  : QString::fromUtf8(kSignOutCountFailedTitle);
    // A question that can delete work is read whole: the title and the
    // subtitle wrap instead of being cut (the dialog grows in height).
    auto* head = new QFrame(content);
    head->setObjectName(QStringLiteral("cloud-sign-out-unsynced-header"));
    // The style is given as a function, so the colours are looked up from the theme when it runs
    // instead of being frozen into a string here. The selectors name the frame's id to keep the
    // border off its child labels.
    bind_theme_style(head, [] {
        const ToneColors t = theme_tone_colors(BadgeTone::Danger);
        return QStringLiteral("QFrame#cloud-sign-out-unsynced-header { background: %1; border: 1px solid %2;"
                              " border-radius: 8px; } QFrame#cloud-sign-out-unsynced-header QLabel { color: %3; }")
            .arg(t.background.css(), t.border.css(), t.text.css());
    });
    auto* hl = new QVBoxLayout(head);
    hl->setContentsMargins(12, 10, 12, 10);
    hl->setSpacing(4);
    hl->addWidget(panel_label(QStringLiteral("CẢNH BÁO"), "cloud-sign-out-unsynced-badge", head, false, 700));
    hl->addWidget(panel_label(title, "cloud-sign-out-unsynced-title", head, false, 700));
    hl->addWidget(panel_label(
        QStringLiteral("Đăng xuất ở Chế độ Online sẽ làm sạch bộ đệm cloud_online.db cục bộ để bảo mật."),
        "cloud-sign-out-unsynced-subtitle", head));
    cl->addWidget(head);
    // Which rows they are, so the user knows what the wipe would take.
    if (!c.kinds.empty())
        cl->addWidget(panel_label(QStringLiteral("Chưa đẩy lên Cloud: %1.").arg(QString::fromStdString(c.kinds)),
                                  "cloud-sign-out-unsynced-kinds", content, true));
    cl->addWidget(panel_label(QStringLiteral("Nếu chưa muốn mất các thay đổi cục bộ này, hãy chọn \"Ở lại\" và bấm "
                                             "Thử lại ngay khi có mạng trước khi đăng xuất."),
                              "cloud-sign-out-unsynced-note", content, true));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialog_scroll_body(dialog, content, dialog));
    auto* confirm = button(QStringLiteral("Vẫn đăng xuất & Xóa bộ đệm"), "cloud-sign-out-unsynced-confirm", "danger",
                           nullptr);
    layout->addWidget(dialog_footer_with_cancel_button(QStringLiteral("cloud-sign-out-unsynced-cancel"),
                                                       QStringLiteral("Ở lại"), confirm, dialog));
    QPointer<CloudPanelController> controller(controller_);
    // `done` lives inside the lambda, which is why it is mutable: a second click delivered before
    // the dialog has gone would otherwise start a second sign-out. The dialog is accepted first,
    // so it is already closing when the sign-out begins.
    connect(confirm, &QPushButton::clicked, dialog, [dialog, controller, done = false]() mutable {
        if (done) return;
        done = true;
        dialog->accept();
        if (controller) controller->start_cloud_sign_out();
    });
    dialog->show();
}

// show() does not wait, so the lock is asked for later, from the callback. The label only words
// the question; the row's index is what goes to confirm_staff_lock. The QPointer makes the
// callback do nothing if the controller has gone by then.
void CloudPanelView::open_lock_confirmation(std::size_t index, const std::string& label) {
    QPointer<CloudPanelController> controller(controller_);
    ConfirmDialog* dialog = build_lock_staff_dialog(this, label, [controller, index] {
        if (controller) controller->confirm_staff_lock(index);
    });
    dialog->show();
}

void CloudPanelView::open_clear_config_confirmation() {
    const CloudPanelState& st = controller_->state();
    // The button is drawn disabled during an account task, but redraws are queued, so a click can
    // still arrive between the task's start and the next page. This test catches that one.
    if (st.auth_busy) return;
    QPointer<CloudPanelController> controller(controller_);
    // The host in the question comes from the URL in the input field, which may have been edited
    // since the session was made, and not from the session itself.
    ConfirmDialog* dialog =
        build_remove_cloud_config_dialog(this, cloud::project_host_label(st.inputs.project_url), [controller] {
            if (controller) controller->start_clear_cloud_config();
        });
    dialog->show();
}

// ---------------------------------------------------------------------------
// Render

void CloudPanelView::schedule_render() {
    // Several requests within one turn of the event loop give one render: the first sets the flag
    // and posts the call, the others return here.
    if (render_pending_) return;
    render_pending_ = true;
    // Queued, so the handler that asked for the render returns before its page is replaced. A
    // direct render from a button's click would tear down the page around that button while its
    // signal is still being delivered.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // render_now() may have drawn the page in the meantime and cleared the flag; the
            // posted call then has nothing left to do and skips a second, needless rebuild.
            if (render_pending_) render();
        },
        Qt::QueuedConnection);
}

void CloudPanelView::render_now() { render(); }

void CloudPanelView::render() {
    // Cleared before anything is built. A request made while the page is under construction then
    // posts a new render, instead of being swallowed by a flag that is reset afterwards.
    render_pending_ = false;
    ++render_count_;
    // Every input shows what the state holds: a task result may have
    // cleared or refilled any of them (typing writes into the state at
    // once, so nothing typed is lost here).
    controller_->refill_inputs_if_stale();
    put_inputs_from_state();
    // Taken after the refill, since the view is derived from the state, and only once: the header,
    // the account card and the choice of cards below all work from this one value. Asking again
    // per card could show a failure in one and none in the next.
    const CloudPanelStatusView status = cloud_panel_status_view(controller_->state(), status_());
    const CloudPanelState& st = controller_->state();

    // The inputs outlive the page; the one with the focus keeps it.
    QLineEdit* inputs[] = {project_url_,       publishable_key_, email_,        password_,
                           signup_full_name_,  profile_full_name_, profile_phone_, sender_name_,
                           sender_email_,      sender_phone_,    staff_search_};
    // Found before any is hidden: hiding the focused one hands the focus to
    // the next input of the list, which would then pass for the user's.
    QLineEdit* focused = nullptr;
    int cursor = 0;
    // The caret is saved with the focus because hiding and moving an input drops the focus, and
    // giving it back alone would not say where the user was typing.
    for (QLineEdit* e : inputs)
        if (!focused && e->hasFocus()) {
            focused = e;
            cursor = e->cursorPosition();
        }
    // Must happen before the old page goes. The inputs are children of its cards at this point,
    // and Qt deletes children with their parent. Hiding them all also means that an input no new
    // card asks for stays out of sight in the pool.
    for (QLineEdit* e : inputs) {
        e->hide();
        e->setParent(pool_);
    }
    // The new page opens where the old one was scrolled to: a role or lock
    // change in a long staff list keeps the row under the user's eyes.
    const int scrolled = scroll_->verticalScrollBar()->value();
    // takeWidget() hands ownership back, so the page has to be deleted here. deleteLater() puts
    // that off until control returns to the event loop, in case one of its widgets is still
    // handling an event.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }

    // Has no parent until setWidget() below. The build functions use page_ as the parent of what
    // they make, so it must be the new page before the first of them runs.
    page_ = new QWidget();
    page_->setObjectName(QStringLiteral("cloud-panel-page"));
    auto* l = new QVBoxLayout(page_);
    l->setContentsMargins(28, 24, 28, 24);
    l->setSpacing(16);
    l->addWidget(build_header(status));
    l->addWidget(build_mode_card());
    if (status.signed_in) {
        l->addWidget(build_account_card(status));
        // The two sender cards never appear together: Online a signed-in user edits the cloud
        // profile, Offline the defaults stored on this machine.
        l->addWidget(status.online ? build_own_profile_card() : build_local_sender_card());
        if (cloud::is_cloud_admin_or_manager(st.session)) {
            StaffCardActions actions;
            QPointer<CloudPanelController> c(controller_);
            actions.choose_role = [c](std::size_t index, UserRole role) {
                // The row was drawn from an earlier state of the list, and the list may be shorter
                // by the time a role is chosen, so the index is tested against the current one.
                if (!c || index >= c->state().staff_profiles.size()) return;
                // A copy and not a reference: the call below is handed pieces of the profile, and
                // they stay valid whatever it does to the list. The current `active` value is sent
                // along unchanged, since only the role is being altered.
                const cloud::StaffProfile p = c->state().staff_profiles[index];
                c->request_staff_account_update(p.id, cloud::staff_display_label(p), role, p.active);
            };
            actions.toggle_active = [c](std::size_t index) {
                if (c) c->toggle_staff_active(index);
            };
            actions.reload = [c] {
                if (c) c->load_cloud_staff_list();
            };
            l->addWidget(build_staff_card(st, staff_search_, actions, page_));
        }
        if (!status.online &&
            cloud::staff_admin_flags_for_role(cloud::display_cloud_role(st.session)).may_manage_staff())
            l->addWidget(build_offline_staff_hint());
        l->addWidget(build_rbac_card());
    } else {
        // Signed out, the server settings and the sign-in form take the place of the account
        // cards. The local sender card is added only Offline, where quotes can be written without
        // an account.
        l->addWidget(build_sign_in_card());
        if (!status.online) l->addWidget(build_local_sender_card());
    }
    // Last: a run's notice comes or goes while the user types into a card
    // above (the profile, the sender, the staff search), and below them it
    // moves nothing he may click next.
    if (QWidget* notices = build_notices_card()) l->addWidget(notices);
    l->addStretch(1);
    // Handed over once its layout is complete; the scroll area takes ownership and shows it. The
    // scroll position and the focus can only be restored after this, because both need the page in
    // place.
    scroll_->setWidget(page_);
    if (scrolled > 0) {
        // The bar limits a value to its present range. If the old position was 900 and the new
        // page's range so far ends at 600, this gives 600, and the queued call below tries 900
        // again after the layout has settled.
        scroll_->verticalScrollBar()->setValue(scrolled);
        // The range settles once the page is laid out in the viewport.
        QPointer<QScrollArea> area(scroll_);
        QPointer<QWidget> page(page_);
        QMetaObject::invokeMethod(
            scroll_,
            [area, page, scrolled] {
                // Three things are checked first: that both objects still exist, that no later
                // render has put in another page, and that the bar is still short of the target. A
                // user who has scrolled further down in the meantime is not pulled back.
                if (area && page && area->widget() == page && area->verticalScrollBar()->value() < scrolled)
                    area->verticalScrollBar()->setValue(scrolled);
            },
            Qt::QueuedConnection);
    }
    // An input still in the pool was not taken by any card of the new page, as with the password
    // field after a sign-in. It is hidden there, so giving it the focus would send the user's keys
    // somewhere unseen.
    if (focused && focused->parent() != pool_) {
        focused->setFocus();
        focused->setCursorPosition(cursor);
    }
}

// Offline is tested before the sign-in, because a session can be both Offline and signed in; the
// mode badge then wins and none of the connection badges show. The status and Realtime badges are
// reached only Online with a user signed in.
QWidget* CloudPanelView::build_header(const CloudPanelStatusView& status) {
    const cloud::CloudSession& s = controller_->state().session;
    QWidget* badges = row_of(page_, 6);
    badges->setObjectName(QStringLiteral("cloud-header-badges"));
    auto add = [&](QWidget* w, const char* id) { hlayout(badges)->addWidget(named(w, id)); };
    if (!status.online) {
        add(tone_dot_badge_static("Chế độ Offline (Cục bộ .db)", BadgeTone::Neutral, badges), "cloud-header-mode-badge");
        add(user_role_badge(cloud::effective_cloud_role(s), badges), "cloud-header-role-badge");
    } else if (!status.signed_in) {
        // No role badge and no role named: signed out, nobody holds one.
        add(tone_dot_badge_static("Chế độ Online • Chưa đăng nhập (Vui lòng đăng nhập Cloud)", BadgeTone::Warning,
                                  badges),
            "cloud-header-mode-badge");
    } else {
        add(tone_dot_badge(q(status.status_badge), status.status_tone, badges), "cloud-header-status-badge");
        // The flag is already false when the main badge itself reads "Realtime", so the word does
        // not appear twice.
        if (status.realtime_badge)
            add(tone_dot_badge_static("Realtime", BadgeTone::Success, badges), "cloud-header-realtime-badge");
        add(user_role_badge(cloud::effective_cloud_role(s), badges), "cloud-header-role-badge");
    }
    hlayout(badges)->addStretch(1);
    QWidget* header = panel_title_header(
        QStringLiteral("Cloud & Phân quyền"),
        QStringLiteral("Vận hành Realtime trên Supabase Cloud hoặc Offline độc lập (rovuda.db) & phân quyền nhân sự"),
        badges, page_);
    header->setObjectName(QStringLiteral("cloud-panel-header"));
    // Two lines kept for the subtitle: the badges widen as a run fails or
    // the Realtime channel joins, and a subtitle going to a second line
    // then moved every card below under the user's typing.
    if (auto* subtitle = header->findChild<QLabel*>(QStringLiteral("panel-subtitle")))
        subtitle->setMinimumHeight(2 * subtitle->fontMetrics().lineSpacing());
    return header;
}

// The key under which notices are stored and read back: the user's id when signed in, an empty
// text for nobody. notify() and build_notices_card must both use it, or a notice would be kept for
// one reader and looked up for another.
std::string CloudPanelView::notice_reader() const {
    const cloud::CloudSession& s = controller_->state().session;
    return cloud::has_cloud_sign_in(s) ? trim_text(s.user_id) : std::string();
}

namespace {

// The rows of the notices list where the user saw them last: each notice
// still kept stays in its place (its text as now kept), one arriving goes
// below them all. One the cap took out as a newer one came stays listed
// where it was until the user marks it read: at a full list an arrival
// would otherwise take the oldest row from under the pointer and move every
// row below it up. Only the cap takes a notice out of a full list without
// the user's "Đã đọc" here, and it takes the oldest ones. `held`: the rows
// so listed, kept from one drawing to the next (a later "Đã đọc" elsewhere
// leaves the list no longer full, and they stay all the same).
std::vector<cloud::CloudNotice> arrange_notice_rows(const std::vector<cloud::CloudNotice>& drawn,
                                                    const std::vector<cloud::CloudNotice>& kept_all,
                                                    const std::vector<cloud::CloudNotice>& kept_for_reader,
                                                    std::set<std::uint64_t>& held) {
    // Holds pointers into kept_for_reader, which outlives this call, so no notice is copied just
    // to be looked up by id.
    std::map<std::uint64_t, const cloud::CloudNotice*> kept;
    for (const cloud::CloudNotice& n : kept_for_reader) kept.emplace(n.id, &n);
    // Fullness and the oldest id are taken from the list of all users, not from the reader's part
    // of it: the cap counts every notice, so another user's arrival can push out one of this
    // reader's rows.
    const bool full = kept_all.size() >= cloud::kCloudNoticesKept;
    const std::uint64_t oldest_kept = kept_all.empty() ? 0 : kept_all.front().id;
    const std::string failure_prefix = app::failed_sync_notice_text({});
    // A run that got through settled the failures still kept; those the
    // cap took out were older failures of the same outage, over as well.
    std::optional<std::string> settled;
    // A settled failure is recognised by comparing the row as drawn with the notice as kept: it
    // was an error, is one no longer, and its text is the old text with something added. That
    // addition is remembered, so it can be put on older failures the file no longer holds. If
    // several match, the last one counts.
    for (const cloud::CloudNotice& was : drawn)
        if (const auto it = kept.find(was.id); it != kept.end() && was.error && !it->second->error &&
                                               it->second->text.size() > was.text.size() &&
                                               it->second->text.starts_with(was.text) &&
                                               was.text.starts_with(failure_prefix))
            settled = it->second->text.substr(was.text.size());
    std::vector<cloud::CloudNotice> out;
    std::set<std::uint64_t> placed;
    std::set<std::uint64_t> still_held;
    // Walks the old rows in their drawn order, which keeps each in its place. If the cap were 3
    // and rows 4, 5, 6 were drawn, arrival 7 pushes out 4; the oldest kept is then 5, so 4 is held
    // and the result is 4, 5, 6, 7. Had 5 been marked read elsewhere instead, the list would not
    // be full and 5 would drop out.
    for (const cloud::CloudNotice& was : drawn) {
        if (const auto it = kept.find(was.id); it != kept.end()) {
            out.push_back(*it->second);
            placed.insert(was.id);
        } else if (held.contains(was.id) || (full && was.id < oldest_kept)) {
            still_held.insert(was.id);
            // Inside this block `held` is the copied row and hides the set of the same name, which
            // the condition above has already consulted. The id goes into `still_held`, not into
            // the old set.
            cloud::CloudNotice held = was;
            if (settled && held.error && held.text.starts_with(failure_prefix)) {
                held.error = false;
                held.text += *settled;
            }
            out.push_back(std::move(held));
        }
    }
    // What is kept but was not drawn before is new to this reader and goes to the end, in the
    // order of the kept list.
    for (const cloud::CloudNotice& n : kept_for_reader)
        if (!placed.contains(n.id)) out.push_back(n);
    // The set is replaced, not added to. A row the user marked read was taken out of the drawn
    // rows beforehand, so it is missing here and loses its hold.
    held = std::move(still_held);
    return out;
}

}  // namespace

void CloudPanelView::hideEvent(QHideEvent* event) {
    // Back on the panel the list is drawn afresh: the rows held in their
    // places were held for a user looking at them.
    notice_rows_.clear();
    // With no rows and no reader remembered, the next build_notices_card starts again from the
    // kept list instead of arranging around old rows.
    notice_rows_held_.clear();
    notice_rows_reader_.clear();
    QWidget::hideEvent(event);
}

QWidget* CloudPanelView::build_notices_card() {
    // Read again only when this process changed the list.
    const std::uint64_t revision = cloud::cloud_notices_revision();
    // The separate flag makes the first call read the file whatever the revision happens to be.
    // Later renders, which can come with every key in the staff search, reuse the list in memory.
    if (!notices_read_ || revision != notices_revision_) {
        notices_read_ = true;
        notices_revision_ = revision;
        auto path = cloud::cloud_notices_path();
        // Without a path for the file the list is empty, and the panel simply has no notices card.
        notices_ = path ? cloud::load_cloud_notices(*path) : std::vector<cloud::CloudNotice>{};
    }
    // Each notice belongs to the user it was raised for; the next one to
    // sign in on this installation does not read it.
    const std::string reader = notice_reader();
    const std::vector<cloud::CloudNotice> kept = cloud::cloud_notices_for_user(notices_, reader);
    // The rows are taken straight from the kept list when nobody is looking, when another user has
    // signed in or out, or when nothing was listed. Arranging around the old rows in the second
    // case would leave the former user's held notices on screen.
    if (!isVisible() || reader != notice_rows_reader_ || notice_rows_.empty()) {
        notice_rows_ = kept;
        notice_rows_held_.clear();
    } else {
        notice_rows_ = arrange_notice_rows(notice_rows_, notices_, kept, notice_rows_held_);
    }
    notice_rows_reader_ = reader;
    const std::vector<cloud::CloudNotice>& shown = notice_rows_;
    // A null result tells render() to add no card at all, so an empty list leaves no title behind.
    if (shown.empty()) return nullptr;
    QWidget* card = panel_card("cloud-notices-card", page_);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(18, 14, 18, 14);
    l->setSpacing(8);
    l->addWidget(panel_label(QStringLiteral("Thông báo đồng bộ cần đọc"), "cloud-notices-title", card, false, 600));
    // In the order they came: one arriving is added below the others, so
    // no "Đã đọc" the user is about to press moves.
    for (const cloud::CloudNotice& n : shown) {
        // The id makes each row's object name unique. The style below selects by that name, so an
        // error row's colours cannot spill over to a warning beside it.
        const std::string id = std::to_string(n.id);
        auto* row = new QFrame(card);
        row->setObjectName(QString::fromStdString("cloud-notice-" + id));
        const BadgeTone tone = n.error ? BadgeTone::Danger : BadgeTone::Warning;
        bind_theme_style(row, [tone, name = row->objectName()] {
            const ToneColors t = theme_tone_colors(tone);
            return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }"
                                  " QFrame#%1 QLabel { color: %4; }")
                .arg(name, t.background.css(), t.border.css(), t.text.css());
        });
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(12, 8, 8, 8);
        auto* texts = new QVBoxLayout();
        const std::string text_id = "cloud-notice-text-" + id;
        // Two lines kept whatever the text: a resolved failure's longer text
        // is cut with "…" (whole in the tooltip) rather than growing the
        // row and moving every row below it.
        QLabel* text = panel_label(q(n.text), text_id.c_str(), row);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        keep_room_for_lines(text, 2);
        texts->addWidget(text);
        texts->addWidget(panel_label(q(notice_time_text(n.at)), nullptr, row, true));
        rl->addLayout(texts, 1);
        const std::string dismiss_id = "cloud-notice-dismiss-" + id;
        auto* dismiss = button(QStringLiteral("Đã đọc"), dismiss_id.c_str(), "ghost", row);
        // The click ends before the list is drawn again (the render is
        // queued), so the button is never deleted under its own click.
        connect(dismiss, &QPushButton::clicked, this, [this, notice_id = n.id] {
            // Read: its row goes, also one the cap no longer keeps.
            std::erase_if(notice_rows_, [notice_id](const cloud::CloudNotice& r) { return r.id == notice_id; });
            // The row was dropped from notice_rows_ first, because a held row is no longer in the
            // file and nothing else would end it. If saving fails the user is told, and a notice
            // that is still in the kept list comes back with the next drawing.
            if (auto path = cloud::cloud_notices_path(); path) {
                if (auto st = cloud::dismiss_cloud_notice(*path, notice_id); !st)
                    push_error_toast(window(), QString::fromStdString("Không thể lưu danh sách thông báo: " +
                                                                      st.error().full_text()));
            }
            schedule_render();
        });
        rl->addWidget(dismiss, 0, Qt::AlignTop);
        l->addWidget(row);
    }
    return card;
}

QWidget* CloudPanelView::build_mode_card() {
    // Needs only the session's mode, so it takes no status view: a failing or running
    // synchronisation changes nothing on this card.
    const CloudPanelState& st = controller_->state();
    const bool online = cloud::is_cloud_online_mode(st.session);
    const BadgeTone tone = online ? BadgeTone::Info : BadgeTone::Success;
    auto* card = new QFrame(page_);
    card->setObjectName(QStringLiteral("cloud-storage-mode-card"));
    bind_theme_style(card, [tone] {
        const ToneColors c = theme_tone_colors(tone);
        return QStringLiteral("QFrame#cloud-storage-mode-card { background: %1; border: 1px solid %2;"
                              " border-radius: 12px; } QLabel#cloud-storage-mode-icon { color: %3; font-size: 22px; }")
            .arg(c.background.css(), c.border.css(), c.text.css());
    });
    auto* l = new QHBoxLayout(card);
    l->setContentsMargins(18, 14, 18, 14);
    l->setSpacing(12);
    // The style's own drive pictures: the symbol characters of a cloud or a
    // disk are missing from the fonts a plain Linux desktop ships, and showed
    // as an empty box.
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("cloud-storage-mode-icon"));
    // The pixmap is asked for at the screen's pixel ratio; at a ratio of 2 a plain 24 by 24
    // picture would be stretched and look blurred.
    icon->setPixmap(card->style()
                        ->standardIcon(online ? QStyle::SP_DriveNetIcon : QStyle::SP_DriveHDIcon)
                        .pixmap(QSize(24, 24), card->devicePixelRatioF()));
    l->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->addWidget(panel_label(QStringLiteral("Chế độ Cơ sở dữ liệu hiện tại"), nullptr, card, false, 600));
    texts->addWidget(panel_label(online ? QStringLiteral("Chế độ Online (Supabase Cloud)")
                                        : QStringLiteral("Chế độ Offline (Cục bộ .db)"),
                                 "cloud-storage-mode-name", card, false, 600));
    texts->addWidget(panel_label(
        online ? QStringLiteral("Đang làm việc trên bộ đệm cloud_online.db đồng bộ với Supabase Cloud — tách biệt "
                                "hoàn toàn với tệp rovuda.db cục bộ.")
               : QStringLiteral("Đang làm việc 100% cục bộ trên tệp rovuda.db — đã tắt hoàn toàn kết nối & đồng bộ "
                                "Supabase Cloud."),
        "cloud-storage-mode-description", card, true));
    l->addLayout(texts, 1);
    if (storage_mode_toggle_shown(st.session)) {
        auto* toggle = button(online ? QStringLiteral("Chuyển sang Chế độ Offline (Cục bộ)")
                                     : QStringLiteral("Chuyển sang Chế độ Online (Cloud)"),
                              "cloud-panel-toggle-storage-mode", "outline", card);
        // Decided when the page is drawn. The flags behind it change in the controller, so a
        // change shows only after the rerender that follows it.
        toggle->setEnabled(storage_mode_toggle_enabled(st));
        connect(toggle, &QPushButton::clicked, controller_, &CloudPanelController::toggle_storage_mode);
        l->addWidget(toggle, 0, Qt::AlignVCenter);
    }
    return card;
}

QWidget* CloudPanelView::build_sign_in_card() {
    const CloudPanelState& st = controller_->state();
    const bool online = cloud::is_cloud_online_mode(st.session);
    QWidget* card = panel_card("cloud-sign-in-card", page_);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(18, 16, 18, 16);
    l->setSpacing(10);
    l->addWidget(panel_label(st.signup_mode ? QStringLiteral("Đăng ký tài khoản Cloud (Supabase)")
                                            : QStringLiteral("Đăng nhập Cloud (Supabase)"),
                             "cloud-sign-in-title", card, false, 600));
    l->addWidget(panel_label(
        online ? QStringLiteral("Kết nối máy chủ Supabase để đồng bộ báo giá, vật tư, tồn kho và phân quyền theo vai "
                                "trò.")
               : QStringLiteral("Đăng nhập tài khoản Supabase sẽ tự động chuyển sang Chế độ Online (dữ liệu trên "
                                "cloud_online.db tách biệt hoàn toàn với tệp rovuda.db cục bộ)."),
        nullptr, card, true));

    // The server block.
    auto* server = new QFrame(card);
    server->setObjectName(QStringLiteral("cloud-server-config"));
    auto* sl = new QVBoxLayout(server);
    sl->setContentsMargins(0, 0, 0, 0);
    auto* head = new QPushButton(server);
    head->setObjectName(QStringLiteral("toggle-supabase-server-cfg"));
    set_button_style(head, "ghost", "sm");
    head->setText(QStringLiteral("%1  Cấu hình máy chủ Supabase")
                      .arg(st.server_config_expanded ? QStringLiteral("▾") : QStringLiteral("▸")));
    // Opening or closing the block is a change of state like any other: the controller flips the
    // flag and the next render draws the other form, with the matching arrow.
    connect(head, &QPushButton::clicked, controller_, &CloudPanelController::toggle_server_config);
    QWidget* head_row = row_of(server);
    hlayout(head_row)->addWidget(head);
    hlayout(head_row)->addStretch(1);
    // One line, cut with "…" (the whole host in its tooltip): as a wrapped
    // label it went from two lines to one at the URL's first key and took a
    // pasted URL's whole width, moving the sign-in fields under the user.
    server_host_ = new ElidedLabel(q(cloud::project_host_label(st.inputs.project_url)), head_row);
    server_host_->setObjectName(QStringLiteral("cloud-server-host"));
    server_host_->setTextFormat(Qt::PlainText);
    bind_theme_style(server_host_, [] { return QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()); });
    hlayout(head_row)->addWidget(server_host_);
    sl->addWidget(head_row);
    if (st.server_config_expanded) {
        // render() hid every input explicitly, and Qt leaves an explicitly hidden child hidden
        // when its parent is shown. Each card therefore has to call show() on the inputs it takes.
        // While the block is closed these two stay in the pool and their texts stay in the state.
        project_url_->show();
        publishable_key_->show();
        sl->addWidget(labeled_input_block(QStringLiteral("Project URL"), project_url_, server));
        sl->addWidget(
            labeled_input_block(QStringLiteral("Publishable Key (Anon / Publishable)"), publishable_key_, server));
        // Its room is kept while there is nothing to clear: a redraw after
        // the first key of a URL (a run ending, a notice) would otherwise
        // bring it in and push the sign-in fields down under the user.
        auto* clear = button(QStringLiteral("Xóa cấu hình kết nối"), "clear-supabase-endpoint", "ghost", server);
        clear->setEnabled(!st.auth_busy);
        connect(clear, &QPushButton::clicked, this, [this] { open_clear_config_confirmation(); });
        QSizePolicy kept = clear->sizePolicy();
        kept.setRetainSizeWhenHidden(true);
        clear->setSizePolicy(kept);
        // Either text is enough to offer clearing, so half a configuration can be removed too.
        // This is decided per page: typing the first key of a URL does not bring the button in
        // until something else causes a render.
        clear->setVisible(!is_blank(st.inputs.project_url) || !is_blank(st.inputs.publishable_key));
        sl->addWidget(clear, 0, Qt::AlignLeft);
    }
    l->addWidget(server);

    QWidget* fields = row_of(card, 12);
    // Puts a shared input into a caption block of this row. The capture by reference is fine
    // because the lambda is used only while the card is being built.
    auto field = [&](const QString& caption, QLineEdit* input) {
        input->show();
        QWidget* block = labeled_input_block(caption, input, fields);
        block->setMinimumWidth(220);
        // The fields share the card's width: at a fixed 220 px the password's
        // hint read "Nhập mật khẩu (tối thiểu 6 …" beside an empty row.
        hlayout(fields)->addWidget(block, 1);
    };
    field(QStringLiteral("Email đăng nhập"), email_);
    field(QStringLiteral("Mật khẩu"), password_);
    if (st.signup_mode) field(QStringLiteral("Họ và tên *"), signup_full_name_);
    l->addWidget(fields);

    // The claim button sends the e-mail and password of the fields above, so the offer stands
    // below them and adds no inputs. Whether it shows is up to the state, where a sign-in or
    // sign-up result sets it.
    if (st.first_admin_offer) {
        auto* offer = new QFrame(card);
        offer->setObjectName(QStringLiteral("cloud-first-admin-offer"));
        bind_theme_style(offer, [] {
            const ToneColors t = theme_tone_colors(BadgeTone::Info);
            return QStringLiteral("QFrame#cloud-first-admin-offer { background: %1; border: 1px solid %2;"
                                  " border-radius: 8px; } QFrame#cloud-first-admin-offer QLabel { color: %3; }")
                .arg(t.background.css(), t.border.css(), t.text.css());
        });
        auto* ol = new QVBoxLayout(offer);
        ol->setContentsMargins(12, 10, 12, 10);
        ol->setSpacing(8);
        ol->addWidget(panel_label(
            QStringLiteral("Dự án Cloud này chưa có Quản trị viên (Admin) nào đang hoạt động. Nếu bạn là chủ doanh "
                           "nghiệp vừa thiết lập máy chủ, hãy nhận quyền Admin đầu tiên cho tài khoản này (dùng Email "
                           "và Mật khẩu ở trên); sau đó bạn mở khóa và phân quyền cho nhân sự khác."),
            "cloud-first-admin-offer-text", offer));
        auto* claim = button(st.auth_busy ? QStringLiteral("Đang xử lý...")
                                          : QStringLiteral("Nhận quyền Quản trị viên (Admin) đầu tiên"),
                             "cloud-claim-first-admin-btn", "primary", offer);
        claim->setEnabled(!st.auth_busy);
        connect(claim, &QPushButton::clicked, controller_, &CloudPanelController::start_first_admin_claim);
        ol->addWidget(claim, 0, Qt::AlignLeft);
        l->addWidget(offer);
    }

    QWidget* buttons = row_of(card);
    // All buttons of the row wait for a running account task, also those that only switch between
    // signing in and signing up; the form would otherwise change its shape under a request already
    // sent.
    auto add = [&](QPushButton* b) {
        b->setEnabled(!st.auth_busy);
        hlayout(buttons)->addWidget(b);
    };
    if (st.signup_mode) {
        auto* up = button(st.auth_busy ? QStringLiteral("Đang đăng ký...") : QStringLiteral("Đăng ký tài khoản"),
                          "cloud-sign-up-btn", "primary", buttons);
        connect(up, &QPushButton::clicked, controller_, &CloudPanelController::start_cloud_sign_up);
        add(up);
        auto* back = button(QStringLiteral("Đã có tài khoản? Quay lại đăng nhập"), "cloud-toggle-login-mode", "ghost",
                            buttons);
        // The controller is both captured and given as the context object, so Qt drops the
        // connection when it is deleted and the captured pointer is never used after that.
        connect(back, &QPushButton::clicked, controller_, [c = controller_] { c->set_signup_mode(false); });
        add(back);
    } else {
        auto* in = button(st.auth_busy ? QStringLiteral("Đang kết nối...") : QStringLiteral("Đăng nhập"),
                          "cloud-sign-in-btn", "primary", buttons);
        connect(in, &QPushButton::clicked, controller_, &CloudPanelController::start_cloud_sign_in);
        add(in);
        auto* signup = button(QStringLiteral("Chưa có tài khoản? Đăng ký mới"), "cloud-toggle-signup-mode", "ghost",
                              buttons);
        connect(signup, &QPushButton::clicked, controller_, [c = controller_] { c->set_signup_mode(true); });
        add(signup);
        auto* reset = button(QStringLiteral("Quên mật khẩu?"), "cloud-reset-password-offline-btn", "ghost", buttons);
        connect(reset, &QPushButton::clicked, controller_, &CloudPanelController::start_password_recovery);
        add(reset);
    }
    hlayout(buttons)->addStretch(1);
    l->addWidget(buttons);
    return card;
}

// Built only for a signed-in user, in either mode. Offline the card stays, with the note about
// local rights, but without the status row and its button, and with the two refresh entries of the
// menu disabled.
QWidget* CloudPanelView::build_account_card(const CloudPanelStatusView& status) {
    const CloudPanelState& st = controller_->state();
    const cloud::CloudSession& s = st.session;
    QWidget* card = panel_card("cloud-account-card", page_);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(18, 16, 18, 16);
    l->setSpacing(10);

    QWidget* head = row_of(card, 12);
    auto* avatar = new QLabel(q(cloud::user_avatar_initials(s.full_name, s.user_email)), head);
    avatar->setObjectName(QStringLiteral("cloud-account-avatar"));
    avatar->setTextFormat(Qt::PlainText);
    avatar->setFixedSize(42, 42);
    avatar->setAlignment(Qt::AlignCenter);
    // The label is fixed at 42 by 42 pixels and the radius is half of that, 21, which makes it a
    // circle. Changing the size means changing the radius too.
    bind_theme_style(avatar, [] {
        const Theme& t = current_theme();
        return QStringLiteral("QLabel#cloud-account-avatar { background: %1; color: %2; border-radius: 21px;"
                              " font-weight: 700; }")
            .arg(t.primary.css(), t.primary_foreground.css());
    });
    hlayout(head)->addWidget(avatar, 0, Qt::AlignTop);
    auto* who = new QVBoxLayout();
    QWidget* name_line = row_of(head, 8);
    QLabel* name = panel_label(account_display_name(s), "cloud-account-name", name_line, false, 600);
    name->setWordWrap(false);
    hlayout(name_line)->addWidget(name);
    hlayout(name_line)->addWidget(
        named(user_role_badge(cloud::display_cloud_role(s), name_line), "cloud-account-role-badge"));
    if (!status.online) {
        QLabel* note = panel_label(QStringLiteral("Offline: Toàn quyền Admin cục bộ"), "cloud-offline-admin-note",
                                   name_line);
        note->setWordWrap(false);
        bind_theme_style(note, [] { return QStringLiteral("color: %1;").arg(current_theme().primary.css()); });
        hlayout(name_line)->addWidget(note);
    }
    hlayout(name_line)->addStretch(1);
    who->addWidget(name_line);
    who->addWidget(panel_label(fmt::format("{} • Máy chủ: {}", s.user_email, cloud::project_host_label(s.project_url)),
                               "cloud-account-line", head, true));
    hlayout(head)->addLayout(who, 1);

    // Shown along with the status row and not otherwise; with nothing running, failed or waiting,
    // the menu's refresh entry does the same job.
    if (status.status_row) {
        auto* sync = button(q(status.sync_button), "cloud-sync-now-btn", "primary", head);
        sync->setEnabled(status.sync_enabled);
        connect(sync, &QPushButton::clicked, controller_, &CloudPanelController::start_cloud_sync_now);
        hlayout(head)->addWidget(sync, 0, Qt::AlignTop);
    }
    auto* out = button(QStringLiteral("Đăng xuất"), "cloud-sign-out-btn", "outline", head);
    // Held by account tasks alone, not by a synchronisation: with a refresh running `busy` is true
    // but `account_busy` is not, so a user can sign out without waiting for a slow server.
    out->setEnabled(!status.account_busy);
    connect(out, &QPushButton::clicked, controller_, &CloudPanelController::request_cloud_sign_out);
    hlayout(head)->addWidget(out, 0, Qt::AlignTop);
    // Menu entries run plain functions with no context object to disconnect them, unlike the
    // buttons connected to the controller, so they check a QPointer themselves.
    QPointer<CloudPanelController> c(controller_);
    std::vector<MenuEntry> entries;
    // Whether an entry is disabled is fixed when the page is drawn, so a menu reflects the last
    // render and not the moment it is opened.
    auto entry = [&](const char* label, bool disabled, std::function<void()> run) {
        MenuEntry e = MenuEntry::action(QString::fromUtf8(label), std::move(run));
        e.disabled = disabled;
        entries.push_back(std::move(e));
    };
    // Both refresh entries need Online mode and no task of the user's running. A background push
    // does not disable them, though it does disable the button beside them. The second entry
    // passes true to ask for everything to be read again.
    entry("Làm mới dữ liệu Cloud", !status.online || status.busy, [c] {
        if (c) c->start_cloud_sync_now();
    });
    entry("Tải lại toàn bộ (Full Pull)", !status.online || status.busy, [c] {
        if (c) c->start_cloud_sync(true);
    });
    entry("Đặt lại mật khẩu", status.account_busy, [c] {
        if (c) c->start_password_recovery();
    });
    // The result may be null, in which case the head simply has no menu button. The entries are
    // moved in and must not be used after this.
    if (QToolButton* more = more_actions_menu_button(QStringLiteral("cloud-identity-more-btn"), std::move(entries), head)) {
        more->setToolTip(QStringLiteral("Thêm thao tác"));
        more->setEnabled(!status.account_busy);
        hlayout(head)->addWidget(more, 0, Qt::AlignTop);
    }
    l->addWidget(head);

    if (status.status_row) {
        auto* row = new QFrame(card);
        row->setObjectName(QStringLiteral("cloud-sync-status-row"));
        row->setProperty("tone", static_cast<int>(status.row_tone));
        const BadgeTone tone = status.row_tone;
        bind_theme_style(row, [tone] {
            const ToneColors t = theme_tone_colors(tone);
            return QStringLiteral("QFrame#cloud-sync-status-row { background: %1; border: 1px solid %2;"
                                  " border-radius: 8px; } QFrame#cloud-sync-status-row QLabel { color: %3; }")
                .arg(t.background.css(), t.border.css(), t.text.css());
        });
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(12, 8, 12, 8);
        rl->addWidget(new QLabel(status.row_tone == BadgeTone::Info ? QStringLiteral("⟳") : QStringLiteral("⚠"), row));
        rl->addWidget(panel_label(q(status.row_text), "cloud-sync-status-text", row), 1);
        rl->addWidget(named(tone_badge(q(status.row_badge), status.row_tone, row), "cloud-sync-status-badge"));
        l->addWidget(row);
    }
    // Uses the same role function as the badge next to the name, so the badge and the description
    // cannot name different roles.
    l->addWidget(panel_label(QString::fromUtf8(role_description(cloud::display_cloud_role(s))), "cloud-role-description", card, true));
    return card;
}

QWidget* CloudPanelView::build_own_profile_card() {
    const CloudPanelState& st = controller_->state();
    QWidget* card = panel_card("cloud-own-profile-card", page_);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(18, 16, 18, 16);
    QWidget* head = row_of(card);
    auto* titles = new QVBoxLayout();
    titles->addWidget(panel_label(QStringLiteral("Thông tin người gửi báo giá của bạn (Cloud)"), nullptr, head, false, 600));
    titles->addWidget(panel_label(
        QStringLiteral("Tự động điền vào mục Người gửi & Chữ ký khi bạn lập báo giá mới ở Chế độ Online."), nullptr,
        head, true));
    hlayout(head)->addLayout(titles, 1);
    auto* save = button(st.profile_saving ? QStringLiteral("Đang lưu...") : QStringLiteral("Lưu hồ sơ"),
                        "save-own-sender-profile", "primary", head);
    // Waits for its own running save, which would otherwise be sent twice, and for an account
    // task, which may be about to replace the session the save would use.
    save->setEnabled(!st.profile_saving && !st.auth_busy);
    connect(save, &QPushButton::clicked, controller_, &CloudPanelController::save_own_cloud_profile);
    hlayout(head)->addWidget(save, 0, Qt::AlignTop);
    l->addWidget(head);
    QWidget* fields = row_of(card, 12);
    profile_full_name_->show();
    profile_phone_->show();
    // The fields share the card's width (a long name reads whole), none
    // narrower than it used to be.
    QWidget* a = labeled_input_block(QStringLiteral("Họ và tên"), profile_full_name_, fields);
    a->setMinimumWidth(190);
    QWidget* b = labeled_input_block(QStringLiteral("Số điện thoại"), profile_phone_, fields);
    b->setMinimumWidth(180);
    // A plain field owned by the page and not one of the pooled inputs: nothing can be typed into
    // it, so it has no text to carry over to the next page. A dash stands for a missing address.
    auto* email = new QLineEdit(is_blank(st.session.user_email) ? QStringLiteral("—") : q(st.session.user_email), fields);
    email->setObjectName(QStringLiteral("cloud-profile-email"));
    email->setReadOnly(true);
    bind_theme_style(email, [] { return QStringLiteral("background: %1;").arg(current_theme().muted.css()); });
    QWidget* e = labeled_input_block(QStringLiteral("Email"), email, fields);
    // The e-mail gets the largest share. With 724 pixels, less two gaps of 12, the three blocks
    // get about 200, 200 and 300, as long as no minimum width is in the way.
    hlayout(fields)->addWidget(a, 2);
    hlayout(fields)->addWidget(b, 2);
    hlayout(fields)->addWidget(e, 3);
    l->addWidget(fields);
    // The order is that of SenderField: name, e-mail, phone. The e-mail slot is null because the
    // address here is read-only and cannot be the field to correct.
    l->addWidget(build_refusal_notice(st.profile_refusal, "cloud-own-profile-error",
                                      {profile_full_name_, nullptr, profile_phone_}, card));
    return card;
}

QWidget* CloudPanelView::build_local_sender_card() {
    QWidget* card = panel_card("cloud-local-sender-card", page_);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(18, 16, 18, 16);
    QWidget* head = row_of(card);
    auto* titles = new QVBoxLayout();
    titles->addWidget(
        panel_label(QStringLiteral("Thông tin người gửi mặc định (Offline / Cá nhân)"), nullptr, head, false, 600));
    titles->addWidget(panel_label(QStringLiteral("Lưu cục bộ trên máy này cho cả 5 vai trò — tự động điền vào chữ ký "
                                                 "báo giá khi dùng Offline hoặc chưa có hồ sơ Cloud."),
                                  nullptr, head, true));
    hlayout(head)->addLayout(titles, 1);
    // Has no "saving" state, unlike the cloud profile: the model writes the defaults through a
    // function that returns its status directly, so there is no task to wait for.
    auto* save = button(QStringLiteral("Lưu mặc định cục bộ"), "save-local-sender-defaults", "outline", head);
    connect(save, &QPushButton::clicked, controller_, &CloudPanelController::save_local_sender_defaults);
    hlayout(head)->addWidget(save, 0, Qt::AlignTop);
    l->addWidget(head);
    QWidget* fields = row_of(card, 12);
    // The fields share the card's width (a long name or address reads
    // whole), none narrower than its least width.
    auto field = [&](const QString& caption, QLineEdit* input, int width) {
        input->show();
        QWidget* block = labeled_input_block(caption, input, fields);
        block->setMinimumWidth(width);
        hlayout(fields)->addWidget(block, 1);
    };
    field(QStringLiteral("Họ tên người gửi"), sender_name_, 170);
    field(QStringLiteral("Email mặc định"), sender_email_, 180);
    field(QStringLiteral("Số điện thoại"), sender_phone_, 160);
    l->addWidget(fields);
    // All three fields can be edited here, so each has its slot, in SenderField's order.
    // build_refusal_notice picks by position, and a changed order would send the focus to the
    // wrong field.
    l->addWidget(build_refusal_notice(controller_->state().sender_refusal, "cloud-local-sender-error",
                                      {sender_name_, sender_email_, sender_phone_}, card));
    return card;
}

// Serves both sender cards. The message is drawn on every page for as long as the state holds the
// refusal, but the focus is moved only the first time, which the serial decides.
QWidget* CloudPanelView::build_refusal_notice(const std::optional<SenderRefusal>& refusal, const char* id,
                                              const std::array<QLineEdit*, 3>& fields, QWidget* card) {
    // Its room is kept while there is nothing to say, so the card does not
    // grow under the pointer when a refusal shows.
    QLabel* notice = kept_room_notice(BadgeTone::Danger, card, id);
    show_kept_notice(notice, refusal ? std::optional<std::string>(refusal->message) : std::nullopt);
    // Revealed once per refusal: a redraw for anything else leaves the focus
    // where the user has put it since.
    if (refusal && refusal->serial != revealed_refusal_) {
        // Noted before the reveal, so a further render triggered by it does not reveal the same
        // refusal again. The same mistake made twice arrives with a higher serial and does move
        // the focus again.
        revealed_refusal_ = refusal->serial;
        // The enum's value is the index: Name is 0, Email 1 and Phone 2. A new field in
        // SenderField needs a larger array and a further entry in both callers.
        reveal_dialog_error(notice, fields[static_cast<std::size_t>(refusal->field)]);
    }
    return notice;
}

QWidget* CloudPanelView::build_offline_staff_hint() {
    QWidget* card = panel_card("cloud-offline-staff-hint", page_);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(18, 14, 18, 14);
    l->addWidget(panel_label(QStringLiteral("Quản lý Nhân sự & Phân quyền Cloud (tạm ẩn ở Chế độ Offline)"), nullptr,
                             card, false, 600));
    l->addWidget(panel_label(QStringLiteral("Đang ở Chế độ Offline (rovuda.db) nên kết nối Supabase Cloud được ngắt "
                                            "hoàn toàn. Chuyển sang Chế độ Online ở thanh trên để xem và cập nhật phân "
                                            "quyền nhân sự."),
                             nullptr, card, true));
    return card;
}

QWidget* CloudPanelView::build_rbac_card() {
    const bool open = controller_->state().rbac_matrix_expanded;
    QWidget* card = panel_card("cloud-rbac-matrix-card", page_);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(18, 14, 18, 14);
    auto* head = new QPushButton(card);
    head->setObjectName(QStringLiteral("toggle-rbac-matrix-card"));
    set_button_style(head, "ghost", "sm");
    head->setText(QStringLiteral("%1  Ma trận phân quyền 5 cấp (RBAC)").arg(open ? QStringLiteral("▾") : QStringLiteral("▸")));
    connect(head, &QPushButton::clicked, controller_, &CloudPanelController::toggle_rbac_matrix);
    QWidget* head_row = row_of(card);
    hlayout(head_row)->addWidget(head);
    hlayout(head_row)->addWidget(
        panel_label(QStringLiteral("Admin > Quản lý > Kế toán / Kinh doanh / Mua hàng & Kho"), nullptr, head_row, true));
    hlayout(head_row)->addStretch(1);
    l->addWidget(head_row);
    // Closed, the card is its head line alone; the badges and rows are not built at all, which
    // keeps the many renders of a closed panel cheap.
    if (!open) return card;
    // One badge column for every row, as wide as the widest badge: a fixed
    // width cut "Quản trị viên (Admin)" short.
    std::vector<QWidget*> badges;
    // The least width of the column. If the widest badge asks for 180 pixels every cell becomes
    // 180; if none asks for more than 164, it stays 164. The cells need one common width, so all
    // badges are measured before the first row is made.
    int badge_width = 164;
    for (const MatrixRow& r : kMatrixRows) {
        badges.push_back(user_role_badge(r.role, card));
        // A widget gets its style sheet and font when it is polished, normally just before it is
        // first shown. Measured earlier, its size hint could be that of an unstyled label and the
        // column too narrow.
        badges.back()->ensurePolished();
        badge_width = std::max(badge_width, badges.back()->sizeHint().width());
    }
    int i = 0;
    for (const MatrixRow& r : kMatrixRows) {
        auto* row = new QFrame(card);
        row->setObjectName(QStringLiteral("rbac-row-%1").arg(i));
        // The line is drawn above each row except the first, so it separates the rows without
        // doubling the edge under the head.
        if (i > 0)
            bind_theme_style(row, [name = row->objectName()] {
                return QStringLiteral("QFrame#%1 { border: none; border-top: 1px solid %2; }")
                    .arg(name, current_theme().border.css());
            });
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 6, 0, 6);
        auto* badge_cell = new QWidget(row);
        badge_cell->setFixedWidth(badge_width);
        auto* bl = new QHBoxLayout(badge_cell);
        bl->setContentsMargins(0, 0, 0, 0);
        // The badges were made as children of the card so that they could be measured; each now
        // moves into the cell of its own row. `i` matches because both loops walk kMatrixRows in
        // the same order.
        badges[static_cast<std::size_t>(i)]->setParent(badge_cell);
        bl->addWidget(badges[static_cast<std::size_t>(i)]);
        bl->addStretch(1);
        rl->addWidget(badge_cell);
        rl->addWidget(panel_label(QString::fromUtf8(r.text), nullptr, row, true), 1);
        l->addWidget(row);
        ++i;
    }
    return card;
}

}  // namespace zarem::ui::cloud_panel
