/*
 * Lets a user pick who gives up a sales portfolio and who receives it, previews how many records
 * would move, and starts the hand-over. The free functions hold the rules (building and merging
 * the staff list, picker entries, the confirm check) and work on plain state without widgets. The
 * dialog keeps that state in state_; its handlers change it and then call render(), which copies
 * it onto the widgets. Staff loading, counting and the hand-over itself run in the background, and
 * their results come back to the dialog through callbacks that update state_ and render again.
 * While saving is set, selections, a second submit and closing are refused.
 */
#include "ui/customers/reassign_portfolio_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/portfolio_handover_rpc.h"
#include "cloud/session.h"
#include "cloud/staff_list.h"
#include "models/codes.h"
#include "ui/common/background_task.h"
#include "ui/common/form_labels.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/customers/portfolio_handover_task.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::customers {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Ids and names are both compared this way, so " Lan " equals "LAN". Case is folded for ASCII
// letters alone: "Đ" and "đ" remain different.
bool same_text(std::string_view a, std::string_view b) { return equals_ignore_ascii_case(trim_text(a), trim_text(b)); }

// The picker's rule for "this entry is the chosen person".
bool is_chosen(const ReassignStaffEntry& e, std::string_view id, std::string_view name) {
    // An entry that has an id is matched by id alone, so two people sharing a name are not both
    // ticked. An entry without an id matches by name, and then only if the choice carries no id
    // either.
    const std::string entry_id = trim_text(e.id);
    const std::string chosen_id = trim_text(id);
    if (!entry_id.empty()) return same_text(entry_id, chosen_id);
    return chosen_id.empty() && same_text(e.name, name);
}

std::string picker_label(const ReassignStaffEntry& e) {
    return e.subtitle.empty() ? e.name : fmt::format("{} ({})", e.name, e.subtitle);
}

constexpr const char* kSamePerson = "Nhân viên bàn giao và nhân viên tiếp nhận không được trùng nhau.";
constexpr const char* kIncomplete = "Vui lòng chọn đầy đủ nhân viên Sales bàn giao và nhân viên tiếp nhận.";

}  // namespace

// ---------------------------------------------------------------------------
// Rules

std::vector<ReassignStaffEntry> reassign_staff_from_owners(const std::vector<SalesOwnerPair>& owners,
                                                           std::string_view signed_in_user_id,
                                                           std::string_view display_name,
                                                           std::string_view role_label) {
    // Keeps the owners' order and drops duplicates: pairs with an id by id, pairs without one by
    // name against the entries gathered so far. For example ("u1", "Lan"), ("", "lan"), ("",
    // "Minh") gives Lan with u1 and Minh without an id.
    std::vector<ReassignStaffEntry> staff;
    auto has_id = [&](std::string_view id) {
        for (const auto& e : staff)
            if (!e.id.empty() && same_text(e.id, id)) return true;
        return false;
    };
    auto has_name = [&](std::string_view name) {
        for (const auto& e : staff)
            if (same_text(e.name, name)) return true;
        return false;
    };
    for (const SalesOwnerPair& pair : owners) {
        const std::string id = trim_text(pair.id);
        const std::string name = trim_text(pair.name);
        if (!id.empty()) {
            if (has_id(id)) continue;
        } else if (name.empty() || has_name(name)) {
            continue;
        }
        // At least one of id and name is non-empty here, so falling back to the id gives the entry
        // a visible name. The subtitle marks a person known by name alone.
        staff.push_back({id, name.empty() ? id : name, id.empty() ? "Hồ sơ cục bộ" : "", true});
    }
    const std::string me = trim_text(signed_in_user_id);
    // The signed-in user goes last, and is added only if no owner already carries that id.
    if (!me.empty() && !has_id(me))
        staff.push_back({me, std::string(display_name), std::string(role_label), true});
    return staff;
}

void merge_reassign_staff(ReassignPortfolioDialogState& state, const ReassignStaffLoad& load) {
    // A load that brings no rows and no change of mode has nothing to merge. With a change of mode
    // it goes on, so an online load without rows still switches the state to online and keeps the
    // staff gathered from the owners.
    if (load.online == state.online && load.rows.empty()) return;
    state.online = load.online;
    for (const CustomerStaffProfile& row : load.rows) {
        const std::string id = trim_text(row.id);
        if (id.empty()) continue;
        std::string name = trim_text(row.full_name);
        // The name falls back to the e-mail and then to the id, which is known to be non-empty, so
        // the entry has a name to show and to match by.
        if (name.empty()) name = trim_text(row.email);
        if (name.empty()) name = id;
        const std::string label(user_role_label(row.role));
        const std::string subtitle = row.active ? label : fmt::format("{} - Đã khóa", label);
        // Looked up afresh for each row, because the push_back below may move the vector's storage
        // and leave earlier pointers dangling.
        ReassignStaffEntry* by_id = nullptr;
        ReassignStaffEntry* by_name = nullptr;
        for (ReassignStaffEntry& e : state.staff) {
            if (!e.id.empty() && same_text(e.id, id)) {
                by_id = &e;
                break;
            }
            // A name match is only remembered, since an entry with the same id may still follow
            // and takes precedence. Entries that already have an id are passed over, so an account
            // is never attached to a namesake's account.
            if (!by_name && e.id.empty() && same_text(e.name, name)) by_name = &e;
        }
        if (by_id) {
            // The profile's name replaces the one taken from the owners. In the name-match branch
            // the stored spelling stays, as it already equals the profile's apart from ASCII case.
            by_id->name = name;
            by_id->subtitle = subtitle;
            by_id->active = row.active;
        } else if (by_name) {
            // A person known by name is linked to their account.
            by_name->id = id;
            by_name->subtitle = subtitle;
            by_name->active = row.active;
        } else {
            state.staff.push_back({id, name, subtitle, row.active});
        }
    }
}

std::vector<ReassignPickerItem> reassign_from_picker_items(const ReassignPortfolioDialogState& state) {
    std::vector<ReassignPickerItem> items;
    // Locked staff are listed and selectable here, unlike in the receiver picker, so the portfolio
    // of someone who has left can still be handed over.
    for (const ReassignStaffEntry& e : state.staff)
        items.push_back({picker_label(e), e.id, e.name, is_chosen(e, state.from_user_id, state.from_user_name), true});
    // Gives an empty list a disabled line of explanation instead of a blank menu.
    if (items.empty()) items.push_back({"Chưa có nhân viên phụ trách nào", {}, {}, false, false});
    return items;
}

std::vector<ReassignPickerItem> reassign_to_picker_items(const ReassignPortfolioDialogState& state) {
    std::vector<ReassignPickerItem> items;
    const bool from_chosen = !trim_text(state.from_user_id).empty() || !trim_text(state.from_user_name).empty();
    for (const ReassignStaffEntry& e : state.staff) {
        if (!e.active) continue;
        // The person handing over stays visible among the receivers but is disabled. With nobody
        // chosen yet, no entry is disabled for this reason.
        const bool is_from = from_chosen && is_chosen(e, state.from_user_id, state.from_user_name);
        items.push_back({picker_label(e), e.id, e.name, is_chosen(e, state.to_user_id, state.to_user_name), !is_from});
    }
    if (items.empty()) items.push_back({"Chưa có nhân viên đang hoạt động trong danh sách", {}, {}, false, false});
    return items;
}

Result<ReassignConfirmTarget> check_reassign_confirm(const ReassignPortfolioDialogState& state,
                                                     std::string_view typed_receiver) {
    // Works on trimmed copies, so the state stays as it is whatever the outcome. The label is
    // filled in last, once the receiver is settled.
    ReassignConfirmTarget t{trim_text(state.from_user_id), trim_text(state.from_user_name),
                            trim_text(state.to_user_id), trim_text(state.to_user_name), {}};
    if (!state.online) {
        // Choosing a person writes their name into the input, so an untouched
        // input keeps the chosen person and their id.
        const std::string typed = trim_text(typed_receiver);
        // A different typed name replaces the chosen person, and the id must go with it or the
        // records would land on the wrong account. With ("u2", "Lan") chosen and "Minh" typed, the
        // receiver becomes ("", "Minh"). The comparison is exact, so "lan" also counts as a new
        // name; an empty input keeps the choice.
        if (!typed.empty() && typed != t.to_name) {
            t.to_id.clear();
            t.to_name = typed;
        }
    }
    if (!t.from_id.empty()) {
        // With an id on the giving side, two accounts are told apart by id and may share a name.
        if (!t.to_id.empty() && same_text(t.to_id, t.from_id)) return fail(kSamePerson);
        if (t.to_id.empty() && t.to_name.empty()) return fail(kIncomplete);
    } else {
        if (t.from_name.empty() || (t.to_id.empty() && t.to_name.empty())) return fail(kIncomplete);
        // Names decide only when neither side has an id.
        if (t.to_id.empty() && same_text(t.to_name, t.from_name)) return fail(kSamePerson);
    }
    // Placed after the checks above, so a missing choice or the same person twice gets its own
    // message before the demand for accounts.
    if (state.online && (t.from_id.empty() || t.to_id.empty()))
        return fail(cloud::kPortfolioOnlineNeedsAccountsMessage);
    // The receiver picker already leaves out locked staff, but the staff load may finish after a
    // receiver was chosen and mark them inactive. Going by the current list catches that. A name
    // typed offline has no id to look up.
    if (state.online || !t.to_id.empty()) {
        for (const ReassignStaffEntry& e : state.staff)
            if (!e.active && !e.id.empty() && same_text(e.id, t.to_id))
                return fail("Không thể bàn giao cho nhân viên đã bị khóa tài khoản (không còn hoạt động).");
    }
    // The checks above refuse a receiver with neither name nor id, so the label is never empty.
    t.receiver_label = t.to_name.empty() ? t.to_id : t.to_name;
    return t;
}

std::string reassign_scope_preview_text(const b2b::PortfolioScopeCounts& c) {
    return fmt::format("{} khách hàng · {} báo giá mở · {} đơn hàng (SO) mở · {} hỏi giá tự do · {} phiếu chờ xuất kho",
                       format_count(c.customers), format_count(c.quotations), format_count(c.sales_orders), format_count(c.sourcing_requests), format_count(c.delivery_notes));
}

ReassignStaffLoad load_reassign_staff() {
    // Runs on a background thread, so it returns plain data and touches no widget. Outside Online
    // mode, or without a sign-in, it returns a default load.
    cloud::CloudSession session = cloud::load_cloud_session();
    if (!cloud::is_cloud_online_mode(session) || !cloud::has_cloud_sign_in(session)) return {};
    ReassignStaffLoad load;
    load.online = true;
    auto fetched = cloud::fetch_cloud_staff_profiles(session);
    // A failed fetch is returned as online without rows rather than as an error: the merge then
    // switches the mode and the pickers keep the staff they had.
    if (!fetched) return load;
    for (const cloud::StaffProfile& p : *fetched) load.rows.push_back({p.id, p.email, p.full_name, p.role, p.active});
    return load;
}

// ---------------------------------------------------------------------------
// Dialog

ReassignPortfolioDialog::ReassignPortfolioDialog(CustomersView& view, QWidget* parent)
    : QDialog(parent), view_(&view), database_(view.database()) {
    setObjectName(QStringLiteral("reassign-portfolio-dialog"));
    setWindowTitle(QStringLiteral("Bàn giao phụ trách Sales"));
    resize(640, 620);
    // A first answer taken from the attached database; merge_reassign_staff() may change it when
    // the staff load arrives.
    state_.online = !db::is_offline_database_attached(database_.path);
    // Starting from the owners the view already knows makes the pickers usable before the staff
    // load has finished.
    state_.staff = reassign_staff_from_owners(view.owner_options(), view.session_user().id,
                                              view.current_user_display_name(), user_role_label(view.role()));

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    header_ = dialog_title_header(
        QStringLiteral("BÀN GIAO"), QStringLiteral("Bàn giao danh mục phụ trách Sales"),
        QStringLiteral("Chọn nhân viên Sales cũ và nhân viên tiếp nhận từ danh sách nhân sự (chỉ Admin / Quản lý). "
                       "Kiểm tra phạm vi hồ sơ dự kiến trước khi xác nhận."),
        {{QStringLiteral("Bàn giao từ"), QString()}, {QStringLiteral("Tiếp nhận bởi"), QString()}}, content);
    col->addWidget(header_);
    error_box_ = qobject_cast<QLabel*>(danger_notice_box(QString(), content));
    // Its room is kept from the first frame: a refusal naming the staff moves
    // neither the pickers nor the button under it.
    keep_room_for_two_lines(error_box_);
    error_box_->hide();
    col->addWidget(error_box_);

    // Builds a button and its empty menu, returning the menu through the reference; render() fills
    // it. The menu's object name derives from the button's, for example
    // "reassign-from-dropdown-menu".
    auto dropdown = [&](const char* id, QMenu*& menu) {
        auto* b = new QToolButton(content);
        b->setObjectName(QString::fromLatin1(id));
        b->setPopupMode(QToolButton::InstantPopup);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        set_button_style(b, "outline", "md");
        menu = new QMenu(b);
        menu->setObjectName(QStringLiteral("%1-menu").arg(QString::fromLatin1(id)));
        b->setMenu(menu);
        return b;
    };
    col->addWidget(form_section_heading(QStringLiteral("1. Nhân viên Sales bàn giao (Cũ)"), content));
    from_button_ = dropdown("reassign-from-dropdown", from_menu_);
    col->addWidget(from_button_);
    col->addWidget(form_section_heading(QStringLiteral("2. Nhân viên Sales tiếp nhận (Mới)"), content));
    to_button_ = dropdown("reassign-to-dropdown", to_menu_);
    col->addWidget(to_button_);

    receiver_input_ = new QLineEdit(content);
    receiver_input_->setObjectName(QStringLiteral("reassign-new-receiver-name"));
    receiver_input_->setPlaceholderText(QStringLiteral("Hoặc nhập tên nhân viên tiếp nhận mới (chế độ Offline)"));
    receiver_block_ = required_label_input_field(QStringLiteral("Tên nhân viên tiếp nhận mới (Offline)"), false,
                                                 receiver_input_, content);
    col->addWidget(receiver_block_);

    include_open_docs_ = new QCheckBox(content);
    set_literal_text(include_open_docs_,
                     QStringLiteral("Bàn giao kèm các Báo giá, Đơn hàng (SO), Hỏi giá tự do & Phiếu chờ xuất kho đang mở"));
    include_open_docs_->setObjectName(QStringLiteral("reassign-include-open-docs"));
    include_open_docs_->setChecked(state_.include_open_docs);
    // Handled after the signal has returned, because the handler renders and render() sets this
    // same check box.
    connect(include_open_docs_, &QCheckBox::toggled, this,
            [this](bool on) { defer([this, on] { toggle_reassign_include_open_docs(on); }); });
    col->addWidget(include_open_docs_);
    auto* note = new QLabel(QStringLiteral("Không thay đổi các chứng từ đã hoàn tất, đã giao đủ, đã duyệt hoặc đã hủy "
                                           "để giữ nguyên lịch sử kiểm toán."),
                            content);
    note->setObjectName(QStringLiteral("reassign-include-note"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    bind_theme_style(note, [] {
        return QStringLiteral("color: %1; font-size: 12px;").arg(current_theme().muted_foreground.css());
    });
    col->addWidget(note);

    auto* preview = new QFrame(content);
    preview->setObjectName(QStringLiteral("reassign-scope-preview"));
    auto* pl = new QVBoxLayout(preview);
    pl->setContentsMargins(10, 8, 10, 8);
    pl->setSpacing(4);
    auto plain = [&](const char* id) {
        auto* l = new QLabel(preview);
        l->setObjectName(QString::fromLatin1(id));
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        pl->addWidget(l);
        return l;
    };
    preview_hint_ = plain("reassign-scope-hint");
    preview_heading_ = plain("reassign-scope-heading");
    preview_heading_->setText(QStringLiteral("Xem trước phạm vi bàn giao"));
    preview_counts_ = plain("reassign-scope-counts");
    bind_theme_style(preview, [] {
        const Theme& t = current_theme();
        return QStringLiteral("QFrame#reassign-scope-preview { background: %1; border: 1px solid %2; border-radius: "
                              "8px; } QLabel#reassign-scope-heading { font-weight: 600; } "
                              "QLabel#reassign-scope-hint { color: %3; }")
            .arg(t.muted.css(), t.border.css(), t.muted_foreground.css());
    });
    col->addWidget(preview);

    outer->addWidget(dialog_scroll_body(this, content, this), 1);
    ok_ = new QPushButton(QStringLiteral("Xác nhận bàn giao"), this);
    ok_->setObjectName(QStringLiteral("reassign-sales-ok"));
    set_button_style(ok_, "primary", "md");
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { submit_reassign_portfolio(); });
    QWidget* footer = dialog_footer_with_dismiss_button(QStringLiteral("reassign-sales-cancel"), QStringLiteral("Hủy"),
                                                        false, ok_, this);
    // The footer helper creates this button, so it is looked up by object name. The lookup can
    // give null, which render() allows for.
    cancel_ = footer->findChild<QPushButton*>(QStringLiteral("reassign-sales-cancel"));
    outer->addWidget(footer);

    // Must come after all widgets are built, since render() dereferences nearly all of them. It
    // also precedes the staff load, whose callback renders again.
    render();
    start_staff_load();
}

// A zero timer runs fn on a later turn of the event loop. With the dialog as its context object, a
// pending call is dropped if the dialog is destroyed first.
void ReassignPortfolioDialog::defer(std::function<void()> fn) { QTimer::singleShot(0, this, std::move(fn)); }

void ReassignPortfolioDialog::reject() {
    // Closing while the hand-over runs would hide its outcome.
    if (state_.saving) return;
    QDialog::reject();
}

// Covers the window's close button, as reject() covers Escape. Because close() is refused as well
// while saving is set, apply_reassign_result() clears the flag before it closes the dialog.
void ReassignPortfolioDialog::closeEvent(QCloseEvent* event) {
    if (state_.saving) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ReassignPortfolioDialog::start_staff_load() {
    // A loader supplied by the view takes precedence over the default. It is picked here and
    // copied into the closure, so the background thread needs neither the view nor the dialog.
    ReassignStaffLoader loader = view_ && view_->reassign_staff_loader() ? view_->reassign_staff_loader()
                                                                         : ReassignStaffLoader(load_reassign_staff);
    run_in_background(this, [loader] { return loader(); },
                      [](ReassignPortfolioDialog& d, ReassignStaffLoad load) {
                          merge_reassign_staff(d.state_, load);
                          d.render();
                      });
}

void ReassignPortfolioDialog::select_reassign_from(const std::string& id, const std::string& name) {
    // Menu clicks are deferred, so one may still arrive after the hand-over has started; it must
    // not change a choice that has already been submitted.
    if (state_.saving) return;
    state_.from_user_id = id;
    state_.from_user_name = name;
    state_.error.reset();
    render();
    // The counts depend on the giving person and the check box, which is why choosing a receiver
    // does not start a new count.
    refresh_reassign_scope_counts();
}

void ReassignPortfolioDialog::select_reassign_to(const std::string& id, const std::string& name) {
    if (state_.saving) return;
    state_.to_user_id = id;
    state_.to_user_name = name;
    state_.error.reset();
    render();
    // check_reassign_confirm() compares the input with the chosen name; leaving an earlier name in
    // it would make the new choice look overtyped and drop its id.
    receiver_input_->setText(qs(name));
}

void ReassignPortfolioDialog::toggle_reassign_include_open_docs(bool value) {
    if (state_.saving) return;
    state_.include_open_docs = value;
    render();
    refresh_reassign_scope_counts();
}

void ReassignPortfolioDialog::refresh_reassign_scope_counts() {
    // Raised before the early return too, so clearing the choice also invalidates a count still
    // running. If A is chosen (1) and then B (2), A's late result carries 1, differs from 2 and is
    // ignored.
    const std::uint64_t mine = ++state_.counts_generation;
    const std::string id = trim_text(state_.from_user_id);
    const std::string name = trim_text(state_.from_user_name);
    if (id.empty() && name.empty()) {
        state_.scope_counts.reset();
        state_.counts_loading = false;
        render();
        return;
    }
    state_.counts_loading = true;
    render();
    run_in_background(
        this,
        [shared = database_, id, name, include = state_.include_open_docs] {
            return b2b::count_portfolio_scope(shared, id, name, include);
        },
        [mine](ReassignPortfolioDialog& d, Result<b2b::PortfolioScopeCounts> counts) {
            d.apply_reassign_scope_counts(mine, std::move(counts));
        });
}

void ReassignPortfolioDialog::apply_reassign_scope_counts(std::uint64_t generation,
                                                          Result<b2b::PortfolioScopeCounts> counts) {
    // An outdated result leaves even counts_loading alone, since the newer count is still running
    // and will clear it.
    if (generation != state_.counts_generation) return;
    state_.counts_loading = false;
    if (counts) {
        state_.scope_counts = *counts;
    } else {
        // Old counts would describe another selection, so they are dropped. The failure does not
        // block the hand-over: submitting checks no counts and clears this error.
        state_.scope_counts.reset();
        state_.error = fmt::format("Không thể thống kê phạm vi bàn giao: {}", counts.error().message);
    }
    render();
}

void ReassignPortfolioDialog::submit_reassign_portfolio() {
    // The view supplies the acting user and the cloud factory, so nothing is submitted once it is
    // gone.
    if (state_.saving || !view_) return;
    auto target = check_reassign_confirm(state_, receiver_input_->text().toStdString());
    if (!target) {
        state_.error = target.error().message;
        render();
        return;
    }
    // Set before the work starts; from here the guards refuse further changes, and the render
    // below disables the controls.
    state_.saving = true;
    state_.error.reset();
    render();
    // A self-contained snapshot: the background task reads this copy and never state_ or the
    // widgets.
    ReassignPortfolioRequest request;
    request.from_id = target->from_id;
    request.to_id = target->to_id;
    request.to_name = target->to_name;
    request.from_name = target->from_name;
    request.receiver_label = target->receiver_label;
    request.include_open_docs = state_.include_open_docs;
    request.database = database_;
    request.actor = view_->acting_user();
    PortfolioHandoverCloudFactory factory = view_->portfolio_handover_cloud_factory();
    if (!factory) factory = cloud::make_rest_portfolio_handover_cloud;
    run_in_background(
        this,
        [request, factory]() -> Result<b2b::PortfolioScopeCounts> {
            // Created on the background thread and owned by this closure, so it outlives the task,
            // which takes it by reference.
            std::unique_ptr<cloud::PortfolioHandoverCloud> cloud = factory();
            return reassign_sales_portfolio_task(request, *cloud);
        },
        [label = target->receiver_label](ReassignPortfolioDialog& d, Result<b2b::PortfolioScopeCounts> result) {
            d.apply_reassign_result(label, std::move(result));
        });
}

void ReassignPortfolioDialog::apply_reassign_result(const std::string& receiver_label,
                                                    Result<b2b::PortfolioScopeCounts> result) {
    // Comes first on both paths: after a failure the controls must be enabled again, and after a
    // success close() would otherwise be refused.
    state_.saving = false;
    // The dialog stays open with the choices intact, so the user can read the error and try again.
    if (!result) {
        state_.error = result.error().message;
        render();
        return;
    }
    render();
    // Looked up while the dialog is still open, for the toast that is pushed after close().
    QWidget* window = notice_window(this);
    if (view_) view_->reload_customer_list();
    close();
    push_success_toast(window, qs(reassign_success_text(receiver_label, *result)));
}

void ReassignPortfolioDialog::fill_menu(QMenu* menu, const std::vector<ReassignPickerItem>& items, bool from) {
    // Only ever called outside the menu's own signals: the items' handlers
    // are queued.
    menu->clear();
    // Numbers the options by position, disabled ones included: the first entry is
    // "reassign-from-option-0" or "reassign-to-option-0".
    int index = 0;
    for (const ReassignPickerItem& item : items) {
        QAction* a = menu->addAction(literal_mnemonic_text(qs(item.label)));
        a->setObjectName(QStringLiteral("%1-%2").arg(from ? QStringLiteral("reassign-from-option")
                                                          : QStringLiteral("reassign-to-option"))
                             .arg(index++));
        a->setCheckable(true);
        a->setChecked(item.checked);
        a->setEnabled(item.enabled);
        // Disabled entries get no handler, so the placeholder's empty id and name never reach the
        // select methods.
        if (!item.enabled) continue;
        connect(a, &QAction::triggered, this, [this, from, id = item.id, name = item.name] {
            // Selecting renders, and rendering clears this menu, which deletes the action whose
            // signal is being delivered. Queueing the call lets the signal finish first. The id
            // and name are copied because the item list is a temporary.
            defer([this, from, id, name] {
                if (from)
                    select_reassign_from(id, name);
                else
                    select_reassign_to(id, name);
            });
        });
    }
}

// Rebuilds what is shown from state_ alone and can be called at any time after construction. It
// leaves the receiver input's text alone, so a name being typed survives a staff load or a
// finished count.
void ReassignPortfolioDialog::render() {
    const std::string from_name = trim_text(state_.from_user_name);
    const std::string to_name = trim_text(state_.to_user_name);
    // The header's two facts, in their order.
    const QList<QLabel*> facts = header_->findChildren<QLabel*>(QStringLiteral("meta-value"));
    // The labels are found by object name and used by index, so the facts are left alone unless
    // there are exactly two.
    if (facts.size() == 2) {
        facts[0]->setText(qs(from_name.empty() ? std::string("—") : from_name));
        facts[1]->setText(qs(to_name.empty() ? std::string("—") : to_name));
    }
    error_box_->setVisible(state_.error.has_value());
    error_box_->setText(state_.error ? qs(*state_.error) : QString());

    set_literal_text(from_button_, from_name.empty() ? QStringLiteral("Chọn nhân viên Sales bàn giao...") : qs(from_name));
    set_literal_text(to_button_, to_name.empty() ? QStringLiteral("Chọn nhân viên Sales tiếp nhận...") : qs(to_name));
    fill_menu(from_menu_, reassign_from_picker_items(state_), true);
    fill_menu(to_menu_, reassign_to_picker_items(state_), false);
    // Online accepts accounts only, so the free-text receiver is offered in offline mode alone.
    receiver_block_->setVisible(!state_.online);
    {
        // Without the blocker a changed value would emit toggled, which would queue another toggle
        // and a needless recount.
        QSignalBlocker block(include_open_docs_);
        include_open_docs_->setChecked(state_.include_open_docs);
    }

    const bool nobody = trim_text(state_.from_user_id).empty() && from_name.empty();
    // The preview shows one thing at a time: a prompt when nobody is chosen, a progress line while
    // counting, otherwise the counts.
    preview_hint_->setVisible(nobody || state_.counts_loading);
    if (nobody)
        preview_hint_->setText(
            QStringLiteral("Chọn nhân viên bàn giao ở mục 1 để xem trước số lượng hồ sơ bị tác động."));
    else if (state_.counts_loading)
        preview_hint_->setText(QStringLiteral("Đang thống kê phạm vi hồ sơ dự kiến bàn giao..."));
    const bool show_counts = !nobody && !state_.counts_loading && state_.scope_counts.has_value();
    preview_heading_->setVisible(show_counts);
    preview_counts_->setVisible(show_counts);
    preview_counts_->setText(show_counts ? qs(reassign_scope_preview_text(*state_.scope_counts)) : QString());
    // Hides the whole frame when there is nothing to put in it, as after a failed count, when the
    // error box carries the message.
    preview_hint_->parentWidget()->setVisible(nobody || state_.counts_loading || show_counts);

    const bool idle = !state_.saving;
    from_button_->setEnabled(idle);
    to_button_->setEnabled(idle);
    include_open_docs_->setEnabled(idle);
    receiver_input_->setEnabled(idle);
    if (cancel_) cancel_->setEnabled(idle);
    ok_->setEnabled(idle);
    ok_->setText(state_.saving ? QStringLiteral("Đang bàn giao...") : QStringLiteral("Xác nhận bàn giao"));
}

}  // namespace zarem::ui::customers
