#pragma once
// The marker lines the program itself adds to a stored note: an accepted
// warning, a cancellation or release with its reason, a voided voucher, an
// unlocked e-invoice. The stored note keeps every one of them (the history
// reads them); a document printed for a customer, a supplier or an
// accountant shows only what the user wrote.
//
// Every writer of such a line takes its marker from here, so this list is
// the whole list.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarem::b2b {

inline constexpr std::string_view kNoteMarkerDepositWarning = "[Cảnh báo mềm - Cọc]";
inline constexpr std::string_view kNoteMarkerCreditWarning = "[Cảnh báo mềm - Hạn mức]";
inline constexpr std::string_view kNoteMarkerOrderCancelled = "[Hủy đơn]";
inline constexpr std::string_view kNoteMarkerReservationReleased = "[Giải phóng giữ chỗ]";
inline constexpr std::string_view kNoteMarkerPoCancelled = "[Hủy PO]";
inline constexpr std::string_view kNoteMarkerPoClosedShort = "[Đóng thiếu PO]";
inline constexpr std::string_view kNoteMarkerDeliveryCancelled = "[Hủy PXK]";
inline constexpr std::string_view kNoteMarkerPendingDeliveryCancelled = "[Hủy PXK chờ xuất]";
// Followed by the invoice number and "]".
inline constexpr std::string_view kNoteMarkerEinvoiceUnlocked = "[Mở khóa HĐĐT ";
// Followed by "Thu|Chi #id - amount đ]".
inline constexpr std::string_view kNoteMarkerVoucherVoided = "[Hủy chứng từ ";

// What a line starts with to be one of ours; "[Cảnh báo " also covers a
// warning added later under another name.
inline constexpr std::array<std::string_view, 9> kSystemNoteMarkers = {
    "[Cảnh báo ",
    kNoteMarkerOrderCancelled,
    kNoteMarkerReservationReleased,
    kNoteMarkerPoCancelled,
    kNoteMarkerPoClosedShort,
    kNoteMarkerDeliveryCancelled,
    kNoteMarkerPendingDeliveryCancelled,
    kNoteMarkerEinvoiceUnlocked,
    kNoteMarkerVoucherVoided,
};

// The line a voided voucher leaves in the note of every order it paid:
// "[Hủy chứng từ PT-12 - 5.000.000 đ] (actor) reason", the voucher named as
// every list prints it (payment_voucher_code of its direction and
// `voucher_number`) and the amount with thousands dots as every document
// prints money; the actor's name ("system" when blank) and the reason are
// put on one line (one_line_note_text). The server writes the same line
// (tests/cases/void_note_lines.json). Lines written before read "Thu #12" or
// "Chi #12" and stay as they are.
std::string voided_voucher_note_line(std::string_view direction, std::int64_t voucher_number, std::int64_t amount,
                                     std::string_view actor_name, std::string_view reason);

// The text with each run of line breaks and other control characters
// (U+0000..U+001F, U+007F..U+009F, U+2028, U+2029) made one blank, trimmed.
std::string one_line_note_text(std::string_view text);

// The reason a cancellation line carries ("[Hủy đơn] reason"): the text after
// the last line of the stored note that starts with `marker`, trimmed;
// empty when no such line.
std::string marker_line_reason(std::string_view stored, std::string_view marker);

// True when the line, after nothing but plain spaces, starts with a marker
// above; any other character before the marker (a tab, a no-break or
// zero-width space, a byte order mark) makes it the user's text. The server
// reads void lines by the same rule.
bool is_system_note_line(std::string_view line);

// The note as a document prints it: the marker lines left out, the user's
// lines as they stand, trimmed as a whole.
std::string printable_note(std::string_view stored);

}  // namespace zarem::b2b
