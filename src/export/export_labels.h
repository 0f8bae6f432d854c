#pragma once
// The shared vocabulary of every document we write (PDF payloads and
// workbooks): Vietnamese labels of stored codes, stored dates as the
// DD/MM/YYYY that documents show, the date line above signatures, and the
// creation of an output file's folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "models/result.h"

namespace zarem {

// 28..31 for months 1..12 (leap years by the Gregorian rule), 0 otherwise.
unsigned days_in_month(std::uint32_t year, std::uint32_t month);

// "YYYY-MM-DD" (after trimming) -> "DD/MM/YYYY" for a real calendar date;
// anything else comes back unchanged, untrimmed.
std::string format_iso_date_vn(std::string_view text);

// The date part of "YYYY-MM-DD HH:MM" / "YYYY-MM-DDTHH:MM..." as DD/MM/YYYY,
// else as format_iso_date_vn.
std::string format_timestamp_date_vn(std::string_view text);

// "Ngày 01 tháng 05 năm 2024" from "2024-05-01", "2024-05-01 08:30" or
// "01/05/2024"; the blank form "Ngày ..... tháng ..... năm ........." when no
// date can be read.
std::string format_signature_date_line(std::string_view text);

// Creates the parent folder of `output` with its missing ancestors.
Status ensure_parent_dir_exists(const std::filesystem::path& output);

// Labels of stored codes: trimmed, Unicode lower-cased, then compared.
std::string rma_kind_label(std::string_view code);
std::string so_status_label_for_export(std::string_view code);
std::string rma_status_label(std::string_view code);
std::string payment_method_label(std::string_view code);

// The sales-order status as the PDF documents print it.
std::string so_status_label_for_pdf(std::string_view code);

// The date of a date or time stamp for a document: "07/03/2025" from
// "2025-03-07", "2025-03-07 10:22" or "2025-03-07T10:22:00Z". A time stamp
// that carries its zone ("Z", "+07:00") is first moved to the local date, so
// a record made at 00:30 local time is not dated the day before. A text
// shorter than a date goes through format_iso_date_vn only.
std::string format_leading_date_vn(std::string_view text);

// "YYYY-MM-DD" of a zoned RFC 3339 time stamp in local time; the trimmed text
// unchanged when it is no such time stamp.
std::string local_date_of_zoned_timestamp(std::string_view text);

// The font named in the company's export settings, or "Segoe UI".
std::string pdf_font_family_or_default(std::string_view font);

}  // namespace zarem
