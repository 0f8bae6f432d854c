#pragma once
// The thin layer every workbook writer stands on: a workbook that is written
// beside its target and renamed into place only when complete, cell writes
// that never let a user's text become a formula, formulas stored together
// with the value they compute, and pictures scaled into a box.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <xlsxwriter.h>

#include "models/result.h"

namespace zarem::excel {

// The writer's error in our words; `what` names the step ("ghi ô C12").
Error xlsx_error(lxw_error err, std::string_view what);
Status xlsx_check(lxw_error err, std::string_view what);

// "C12" for row 11, column 2 (zero-based), for error texts.
std::string xlsx_cell_name(std::uint32_t row, std::uint16_t col);

// A workbook under construction. The writer puts the file at a temporary
// name in the target's folder; `save` renames it over the target once the
// writer reports success, so a failed export never leaves a half-written or
// truncated file where the user expects the document. A workbook that is
// dropped without `save` writes nothing at all.
class XlsxWorkbook {
public:
    // `constant_memory` streams rows to disk as they are written (rows must
    // then be written top to bottom): the list export uses it.
    static Result<XlsxWorkbook> create(const std::filesystem::path& target, bool constant_memory = false);

    XlsxWorkbook(XlsxWorkbook&& other) noexcept;
    XlsxWorkbook& operator=(XlsxWorkbook&&) = delete;
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;
    ~XlsxWorkbook();

    lxw_workbook* get() const { return workbook_; }
    const std::filesystem::path& target() const { return target_; }

    // A new worksheet; the name is checked first so the error names it.
    Result<lxw_worksheet*> add_sheet(std::string_view name);

    // Creates the target's folder, writes the file beside the target and
    // renames it into place. The workbook is consumed either way.
    Status save();

private:
    XlsxWorkbook(lxw_workbook* workbook, std::filesystem::path target, std::filesystem::path temp)
        : workbook_(workbook), target_(std::move(target)), temp_(std::move(temp)) {}

    lxw_workbook* workbook_ = nullptr;
    std::filesystem::path target_;
    std::filesystem::path temp_;
};

// The text as a spreadsheet cell can hold it: invalid UTF-8 replaced, the
// control characters that XML cannot carry dropped (tab and line breaks
// stay), cut to the 32767 characters a cell holds.
std::string clean_xlsx_text(std::string_view text);

// Every user text goes through this: always a string cell, whatever it
// starts with, so "=HYPERLINK(...)" typed into a note stays a note.
Status write_xlsx_string(lxw_worksheet* ws, std::uint32_t row, std::uint16_t col, std::string_view text,
                         lxw_format* format);
// A number cell; a value that is not finite is written as 0.
Status write_xlsx_number(lxw_worksheet* ws, std::uint32_t row, std::uint16_t col, double value,
                         lxw_format* format);
// A formula built by our own code from numbers and column letters, stored
// with the value it computes so that viewers which do not recalculate show
// the right figure.
Status write_xlsx_formula(lxw_worksheet* ws, std::uint32_t row, std::uint16_t col, const std::string& formula,
                          lxw_format* format, double value);

// ROUND(x,0) as a spreadsheet computes it: half away from zero on the
// value as shown to 15 significant digits, so 0.145*100 (14.4999...98 in
// binary) rounds to 15 like it does in the sheet. Saturates like money.
std::int64_t xlsx_round(double value);
// round(numerator / denominator), half away from zero, exactly (the
// denominator must not be 0); for percentages and proportional shares.
std::int64_t xlsx_round_ratio(std::int64_t numerator_a, std::int64_t numerator_b, std::int64_t numerator_c,
                              std::int64_t denominator);

// A picture in one of the formats the writer embeds (PNG, JPEG, GIF, BMP),
// with its size in pixels and its resolution.
struct XlsxImage {
    std::vector<unsigned char> bytes;
    std::uint32_t width = 0, height = 0;
    double x_dpi = 96, y_dpi = 96;
};

// Reads size and resolution from the picture's header as the writer will;
// a picture in another format (WebP, ...) is decoded and re-encoded as PNG.
// None for bytes that are no readable picture.
std::optional<XlsxImage> load_xlsx_image(std::span<const unsigned char> bytes);

// The scale that fits the picture, as displayed at its own resolution, into
// a box of `box_width` x `box_height` pixels keeping its aspect ratio.
double xlsx_image_fit_scale(const XlsxImage& image, double box_width, double box_height);

// Places the picture with its top-left corner in the cell (plus offsets in
// pixels), scaled to fit the box.
Status insert_xlsx_image_fitted(lxw_worksheet* ws, std::uint32_t row, std::uint16_t col, const XlsxImage& image,
                                double box_width, double box_height, std::int32_t x_offset, std::int32_t y_offset,
                                std::string_view description);

}  // namespace zarem::excel
