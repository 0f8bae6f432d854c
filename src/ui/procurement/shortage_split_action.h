#pragma once
// "Tách PO theo NCC" of the backorders tab: the start on the UI thread, the
// split in the view's action frame on the pool, and the completion.
#include <cstdint>
#include <set>

#include "db/b2b_ops/shortage_split.h"
#include "models/result.h"

namespace zarem::ui::procurement {

class ProcurementView;

// Fills the view's "Tách PO theo NCC" hook.
void install_shortage_split_action(ProcurementView& view);
// The ticked lines, else every eligible line the chip and search show (all
// pages). Nothing without the right or while a split is running; a warning
// when there is no line to split.
void start_shortage_split(ProcurementView& view);
// On the UI thread: the error, the nothing-split warning (selection kept,
// no reload) or the success toast with "Mở danh sách PO" after the lines
// the drafts took leave the selection and the view reloads.
void complete_shortage_split(ProcurementView& view, const Result<b2b::ShortageSplitResult>& result);
// Takes the ids off the selection and reloads.
void drop_covered_backorder_ids(ProcurementView& view, const std::set<std::int64_t>& ids);

}  // namespace zarem::ui::procurement
