/*
 * Turns shortage lines into draft purchase orders and brings the view up to date afterwards. The
 * start gathers the line ids on the UI thread and hands a copy to the view's action, whose work
 * calls the database; the completion then settles selection, data and messages.
 * shortage_split_running spans the run: it is set just before the action starts and cleared as the
 * completion's first step, whatever the result.
 */
#include "ui/procurement/shortage_split_action.h"

#include <memory>
#include <vector>

#include <QLineEdit>
#include <QPointer>

#include <fmt/format.h>

#include "ui/common/toast.h"
#include "ui/procurement/logic/shortage_split_rules.h"
#include "ui/procurement/po_detail.h"
#include "ui/procurement/procurement_view.h"

namespace zarem::ui::procurement {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void install_shortage_split_action(ProcurementView& view) {
    QPointer<ProcurementView> self(&view);
    view.hooks.start_shortage_split = [self] {
        if (self) start_shortage_split(*self);
    };
}

void start_shortage_split(ProcurementView& view) {
    if (!view.permissions().can_manage_po) return;
    // A second click while the first split runs would order the same lines
    // again from a list that does not show the first one's drafts yet.
    if (view.shortage_split_running) return;
    // A copy, so that falling back to the eligible lines below ticks nothing in the view.
    std::set<std::int64_t> ids = view.selected_backorder_ids;
    if (ids.empty()) {
        view.rebuild_backorder_rows();  // brings the per-load cache up to date
        const std::string search =
            view.backorder_search_input ? view.backorder_search_input->text().toStdString() : std::string();
        ids = collect_eligible_backorder_ids(view.backorder_lines, view.backorder_cache, view.backorder_filter, search);
    }
    if (ids.empty()) {
        if (view.hooks.warn) view.hooks.warn(QString::fromUtf8(kNoLineToSplitMessage));
        return;
    }
    view.shortage_split_running = true;
    // The set gives each id once and in ascending order: ticks on 9 and 4 go out as 4, 9.
    std::vector<std::int64_t> requested(ids.begin(), ids.end());
    view.start_procurement_action<b2b::ShortageSplitResult>(
        ProcurementAction::SplitDraftPurchaseOrders,
        [shared = view.database, requested = std::move(requested)](const ProcurementActionContext& ctx) {
            return b2b::split_shortages_into_draft_pos(shared, ctx.actor, requested);
        },
        [](ProcurementView& v, Result<b2b::ShortageSplitResult> result) { complete_shortage_split(v, result); });
    view.request_redraw();
}

void drop_covered_backorder_ids(ProcurementView& view, const std::set<std::int64_t>& ids) {
    for (std::int64_t id : ids) view.selected_backorder_ids.erase(id);
    view.reload_procurement_data();
}

void complete_shortage_split(ProcurementView& view, const Result<b2b::ShortageSplitResult>& result) {
    view.shortage_split_running = false;
    if (!result) {
        if (view.hooks.notify_error)
            view.hooks.notify_error(
                qs(fmt::format("Không thể tách PO nháp theo NCC ưu tiên: {}", result.error().message)));
        view.request_redraw();
        return;
    }
    if (result->created.empty()) {
        if (view.hooks.warn) view.hooks.warn(qs(shortage_split_nothing_text(*result)));
        view.request_redraw();
        return;
    }
    // With no order line linked to a shortage there is nothing to untick, so the view just
    // reloads. The other branch reloads inside drop_covered_backorder_ids; each path does it once.
    if (any_po_line_linked_to_so_item(result->created))
        drop_covered_backorder_ids(view, so_item_ids_on_orders(result->created));
    else
        view.reload_procurement_data();
    // The toast can be clicked long after this call, so it holds a guarded pointer and the first
    // order's id by value, nothing from result.
    QPointer<ProcurementView> self(&view);
    const std::int64_t first_id = result->created.front().order.id;
    push_next_step_toast(view.window(), qs(shortage_split_success_text(*result)), QStringLiteral("Mở danh sách PO"),
                         std::make_shared<const std::function<void(QWidget*)>>([self, first_id](QWidget*) {
                             if (self) self->open_purchase_order_event(first_id, std::string());
                         }));
    view.request_redraw();
}

}  // namespace zarem::ui::procurement
