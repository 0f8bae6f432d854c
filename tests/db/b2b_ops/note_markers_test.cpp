// The printed form of a stored note: the program's own marker lines are left
// out, whatever the user wrote is kept as written.
#include <gtest/gtest.h>

#include "db/b2b_ops/note_markers.h"

#include "support/shared_cases.h"
#include "utils/text.h"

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


// Which note lines are a void's, and the line a void writes, read from the
// table the server's schema suite reads too (tests/cases/void_note_lines.json).
TEST(NoteMarkers, VoidLinesFollowTheRuleTheServerKeeps) {
    const nlohmann::json file = test::shared_cases("void_note_lines.json");
    ASSERT_EQ(file.value("marker", ""), kNoteMarkerVoucherVoided);
    const auto lines = file.value("lines", nlohmann::json::array());
    ASSERT_GT(lines.size(), 30u);
    for (const auto& c : lines) {
        const std::string name = c.at("name"), line = c.at("line");
        const bool is_void = c.at("void");
        EXPECT_EQ(is_system_note_line(line), is_void) << name;
        // A void line is left out of the printed note; any other line is the
        // user's and printed as written.
        const std::string stored = "Ghi chú\n" + line + "\nCuối";
        EXPECT_EQ(printable_note(stored), is_void ? "Ghi chú\nCuối" : trim_text(stored)) << name;
    }
}

TEST(NoteMarkers, VoidLineKeepsReasonAndNameOnOneLine) {
    const nlohmann::json file = test::shared_cases("void_note_lines.json");
    const auto built = file.value("built", nlohmann::json::array());
    ASSERT_GT(built.size(), 10u);
    for (const auto& c : built) {
        const std::string name = c.at("name");
        const std::string line = voided_voucher_note_line(c.at("direction").get<std::string>(), c.at("id").get<std::int64_t>(),
                                                          c.at("amount").get<std::int64_t>(), c.at("by").get<std::string>(),
                                                          c.at("reason").get<std::string>());
        EXPECT_EQ(line, c.at("line").get<std::string>()) << name;
        EXPECT_EQ(line.find('\n'), std::string::npos) << name;
        // Whatever the reason held, the note gains one void line: the one.
        const std::string note = "Đợt 1\n" + line;
        int voids = 0;
        for (std::size_t start = 0; start <= note.size();) {
            std::size_t end = note.find('\n', start);
            if (end == std::string::npos) end = note.size();
            voids += is_system_note_line(std::string_view(note).substr(start, end - start)) ? 1 : 0;
            start = end + 1;
        }
        EXPECT_EQ(voids, 1) << name;
    }
}

}  // namespace
}  // namespace zarem::b2b
