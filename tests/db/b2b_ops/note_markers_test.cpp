// The printed form of a stored note: the program's own marker lines are left
// out, whatever the user wrote is kept as written.
#include <gtest/gtest.h>

#include "db/b2b_ops/note_markers.h"

namespace zarem::b2b {
namespace {

TEST(NoteMarkers, PrintedNoteKeepsOnlyWhatTheUserWrote) {
    struct Case {
        const char* name;
        std::string stored;
        std::string printed;
    };
    const Case cases[] = {
        {"user text only", "Giao cổng số 2", "Giao cổng số 2"},
        {"deposit warning after the user's line",
         "Giao cổng số 2\n[Cảnh báo mềm - Cọc] Xuất giao khi cọc 0/370000000 đ", "Giao cổng số 2"},
        {"both warnings on one line, nothing else",
         "[Cảnh báo mềm - Cọc] Xuất giao khi cọc 0/370000000 đ | [Cảnh báo mềm - Hạn mức] Công nợ dự kiến 1 đ > "
         "hạn mức 0 đ",
         ""},
        {"cancel and release reasons", "Khách đặt gấp\n[Giải phóng giữ chỗ] Hết hạn giữ\n[Hủy đơn] Khách đổi ý",
         "Khách đặt gấp"},
        {"purchase order and delivery markers", "[Hủy PO] NCC hết hàng\n[Đóng thiếu PO] Thiếu 2 bộ\n"
                                                 "[Hủy PXK] Sai địa chỉ\n[Hủy PXK chờ xuất] Trùng",
         ""},
        {"voided voucher and unlocked invoice", "Đợt 1\r\n[Hủy chứng từ Thu #42 - 15500000 đ] (Kế toán) Nhập trùng\r\n"
                                                "[Mở khóa HĐĐT 0000123] Sai MST",
         "Đợt 1"},
        {"a marker indented by a sync is still ours", "Ghi chú\n   [Hủy đơn] Lý do", "Ghi chú"},
        {"user lines around a marker keep their order and inner blank line",
         "Dòng 1\n[Hủy đơn] Lý do\n\nDòng 3", "Dòng 1\n\nDòng 3"},
        {"a bracket the user typed is kept", "[Gấp] Giao trước 9h\n[Cảnh báo] tự ghi", "[Gấp] Giao trước 9h\n[Cảnh báo] tự ghi"},
        {"a marker inside a line is the user's text", "Xem lại [Hủy đơn] cũ", "Xem lại [Hủy đơn] cũ"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(printable_note(c.stored), c.printed) << c.name;
}

}  // namespace
}  // namespace zarem::b2b
