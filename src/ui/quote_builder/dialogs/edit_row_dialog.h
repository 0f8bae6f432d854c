#pragma once
// "Thêm dòng hạng mục mới" / "Chỉnh sửa dòng #N": one line of the quotation
// open in the builder. Saving changes only the builder's copy (the line is
// replaced or appended and the quotation marked unsaved); the builder's own
// save writes it. The one database write is a picked picture, stored as a
// media asset at once and pinned until the quotation that refers to it is
// saved, so a media clean-up meanwhile cannot take it for an orphan.
//
// Who sees what: the floor price is typed only by roles that approve price
// exceptions (others keep the line's floor); the internal cost is shown only
// to roles that see costs (Sales never sees it, an edit keeps the stored
// cost and a new line gets 0).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/business_records.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kEditRowDialogId = "edit-row-dialog";
inline constexpr const char* kEditRowNameMissingMessage =
    "Vui lòng nhập Tên hàng hóa / dịch vụ trước khi cập nhật.";
inline constexpr const char* kEditRowQtyInvalidMessage = "Số lượng không hợp lệ (nhập số lớn hơn 0).";
inline constexpr const char* kEditRowDroppedMessage = "Báo giá đã được tải lại — thay đổi dòng không được áp dụng.";

// A copy of `fields` with each entry's trimmed text put under its key, or
// the key removed when the text is blank; keys no entry names are kept.
CustomFieldValues merge_custom_field_inputs(const CustomFieldValues& fields,
                                            const std::vector<std::pair<std::string, std::string>>& entries);

// What the role may type.
struct EditRowRights {
    bool floor_price_editable = false;  // price-exception approvers
    bool cost_visible = false;          // every role that sees costs
};
EditRowRights edit_row_rights_for_role(UserRole role);

// The texts of the inputs as typed.
struct EditRowTexts {
    std::string sku, name, unit, qty, vat, price, floor_price, cost, note;
    std::vector<std::pair<std::string, std::string>> custom;  // column key, text
};

// The live figures under the inputs: quantity, price, floor, cost and the
// line total, read leniently (an unreadable number counts as 0).
struct EditRowFigures {
    double quantity = 0.0;
    std::int64_t price = 0;
    std::int64_t floor = 0;
    std::int64_t cost = 0;
    std::int64_t total = 0;
    bool below_floor = false;
    bool below_cost = false;
};
EditRowFigures edit_row_figures(const EditRowTexts& texts, const EditRowRights& rights,
                                std::int64_t opening_floor_price);
// "= 90.000 đ (Thành tiền: 180.000 đ)" or "= 90.000 đ — Thấp hơn giá sàn (100.000 đ)!".
std::string edit_row_price_preview(const EditRowFigures& f);
// "= 80.000 đ • Lãi/ĐV: +20.000 đ (20.0%)", the cost warning, or "= 80.000 đ".
std::string edit_row_cost_preview(const EditRowFigures& f);

// The accepted values of a save.
struct EditRowValues {
    std::string sku, name, unit, note;
    double quantity = 0.0;
    std::int64_t unit_price = 0;
    std::int64_t floor_price = 0;
    std::int64_t cost_price = 0;
    std::int32_t vat_percent = 0;
    std::vector<std::pair<std::string, std::string>> custom;
};
// The save's reading of the inputs: a blank name or a quantity that is not
// a number of 0 or more is refused; prices that do not read count as 0; a
// A blank VAT keeps `opening_vat`; a VAT, price, floor or cost that does not
// read is refused naming its field.
Result<EditRowValues> read_edit_row_inputs(const EditRowTexts& texts, const EditRowRights& rights,
                                           std::int64_t opening_floor_price, std::int32_t opening_vat);

// The line's sourcing context shown in the dialog.
struct EditRowSourcingContext {
    std::string lead_time;
    std::string price_valid_until;
    std::string purchasing_note;
    std::string responded_by;
};
EditRowSourcingContext edit_row_sourcing_context(const QuoteItem& line, const SourcingRequest* request);

// The line the dialog saves into the builder.
struct EditedLine {
    std::optional<std::size_t> edit_index;  // none: a new line
    std::int64_t edited_line_id = 0;        // the id the edited line had at opening
    std::uint64_t opening_epoch = 0;
    EditRowRights rights;
    EditRowValues values;
    std::string image_hash;
    std::optional<std::string> image_path;  // the cached picture of `image_hash`
};
// Puts the line into the builder's copy and marks it unsaved. False, with
// nothing changed, after a view reset, without the edit right, or when the
// edited line is gone.
bool apply_edited_quote_line(QuotesView& view, const EditedLine& edited);

// A new line (edit false) or the line at `index`; nothing without the edit
// right or for an index past the last line.
void open_edit_row_dialog(QuotesView& view, bool edit, std::size_t index);

}  // namespace zarem::ui::quote_builder
