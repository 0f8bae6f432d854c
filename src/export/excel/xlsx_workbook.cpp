/*
 * Puts documents into Excel workbooks through libxlsxwriter and turns the library's error codes
 * into this program's Status and Result. A workbook starts in create, takes sheets and cells
 * through the raw pointers handed out, and reaches its target path only in save, which writes a
 * temporary file and renames it. Text is cleaned and non-finite numbers are zeroed on the way into
 * a cell. Two rounding helpers give whole amounts, and the image part reads pixel size and
 * resolution from a picture's header so that it can be scaled into a box.
 */
#include "export/excel/xlsx_workbook.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <fmt/format.h>

#include "export/export_labels.h"
#include "models/money.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::excel {
namespace fs = std::filesystem;

namespace {

// Holds the 128-bit products of xlsx_round_ratio; __extension__ keeps pedantic builds from warning
// about the non-standard type.
__extension__ typedef __int128 Int128;

// A cell holds at most 32767 characters; the writer refuses longer texts.
constexpr std::size_t kMaxCellChars = 32767;

// Like the three readers below, it does not check its index, so callers compare against the size
// first. Each byte is widened before the shift because a plain int would overflow at 24 bits.
std::uint32_t be32(std::span<const unsigned char> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
}
std::uint32_t be16(std::span<const unsigned char> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 8) | std::uint32_t{b[at + 1]};
}
std::uint32_t le16(std::span<const unsigned char> b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8);
}
// Assembled unsigned and then cast, so a negative BMP height keeps its sign.
std::int32_t le32(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::int32_t>(std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
                                     (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24));
}

bool starts_with(std::span<const unsigned char> b, std::string_view sig) {
    return b.size() >= sig.size() && std::memcmp(b.data(), sig.data(), sig.size()) == 0;
}

// The header fields the writer reads itself, read the same way so that our
// scale factors match the size it will record.
bool read_png(std::span<const unsigned char> b, XlsxImage& out) {
    if (b.size() < 24) return false;
    // The 8-byte signature and the 8 bytes of length and type of the first chunk come before the
    // width, hence offset 16.
    out.width = be32(b, 16);
    out.height = be32(b, 20);
    std::size_t at = 8;
    while (at + 8 <= b.size()) {
        const std::uint32_t length = be32(b, at);
        const std::string_view type(reinterpret_cast<const char*>(b.data() + at + 4), 4);
        if (type == "IEND") break;
        // The data of pHYs is two 4-byte densities and a unit byte, 1 meaning per metre. 11811
        // pixels per metre times 0.0254 gives about 300 dpi.
        if (type == "pHYs" && at + 8 + 9 <= b.size() && b[at + 16] == 1) {
            out.x_dpi = be32(b, at + 8) * 0.0254;
            out.y_dpi = be32(b, at + 12) * 0.0254;
        }
        if (length > b.size()) break;
        // The 12 bytes are the chunk's length, type and checksum, which its length field does not
        // count.
        at += std::size_t{length} + 12;
    }
    return true;
}

// Walks the marker segments that follow the two-byte start marker. The result tells whether a
// frame header gave the size; a density alone is not enough.
bool read_jpeg(std::span<const unsigned char> b, XlsxImage& out) {
    std::size_t at = 2;
    bool have_size = false;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) return have_size;
        const unsigned marker = b[at + 1];
        const std::uint32_t length = be16(b, at + 2);
        // C4, C8 and CC lie inside the frame-header range but mark other segments, so their bytes
        // must not be read as a size.
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof && at + 9 <= b.size()) {
            out.height = be16(b, at + 5);
            out.width = be16(b, at + 7);
            have_size = true;
        }
        if (marker == 0xE0 && at + 16 <= b.size()) {
            // Units 1 are dots per inch and 2 dots per centimetre, so 118 becomes 299.72 dpi. With
            // 0 the two numbers are only an aspect ratio and are left out.
            const unsigned units = b[at + 11];
            const double x = be16(b, at + 12), y = be16(b, at + 14);
            if (units == 1) out.x_dpi = x, out.y_dpi = y;
            if (units == 2) out.x_dpi = x * 2.54, out.y_dpi = y * 2.54;
        }
        // Compressed image data follows the start of scan and is not laid out as segments.
        if (marker == 0xDA) break;
        // A segment's length counts its own two bytes but not the two of the marker.
        at += std::size_t{length} + 2;
    }
    return have_size;
}

bool read_header(std::span<const unsigned char> b, XlsxImage& out) {
    bool ok = false;
    if (starts_with(b, "\x89PNG\r\n\x1a\n")) {
        ok = read_png(b, out);
    } else if (b.size() > 3 && b[0] == 0xFF && b[1] == 0xD8) {
        ok = read_jpeg(b, out);
    } else if ((starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) && b.size() >= 10) {
        out.width = le16(b, 6);
        out.height = le16(b, 8);
        ok = true;
    } else if (starts_with(b, "BM") && b.size() >= 26) {
        // A BMP stored top row first has a negative height; only the magnitude matters here.
        out.width = static_cast<std::uint32_t>(std::abs(le32(b, 18)));
        out.height = static_cast<std::uint32_t>(std::abs(le32(b, 22)));
        ok = true;
    }
    // A missing or unusable density becomes 96 dpi, which also keeps xlsx_image_fit_scale from
    // dividing by zero.
    if (!(out.x_dpi > 0) || !std::isfinite(out.x_dpi)) out.x_dpi = 96;
    if (!(out.y_dpi > 0) || !std::isfinite(out.y_dpi)) out.y_dpi = 96;
    return ok && out.width > 0 && out.height > 0;
}

}  // namespace

Error xlsx_error(lxw_error err, std::string_view what) {
    return Error(fmt::format("Lỗi ghi bảng tính Excel ({})", what), lxw_strerror(err));
}

Status xlsx_check(lxw_error err, std::string_view what) {
    if (err == LXW_NO_ERROR) return {};
    return std::unexpected(xlsx_error(err, what));
}

// Letters count in base 26 without a zero digit, hence the n - 1 in each step. Column 27 gives n =
// 28: first "B", then n = 1 gives "A", so row 0 is "AB1".
std::string xlsx_cell_name(std::uint32_t row, std::uint16_t col) {
    std::string letters;
    std::uint64_t n = std::uint64_t{col} + 1;
    while (n > 0) {
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return fmt::format("{}{}", letters, std::uint64_t{row} + 1);
}

// ---------------------------------------------------------------------------

Result<XlsxWorkbook> XlsxWorkbook::create(const fs::path& target, bool constant_memory) {
    static std::atomic<unsigned> seq{0};
    if (target.empty() || target.filename().empty())
        return fail("Đường dẫn tệp Excel không hợp lệ", target.string());
    // The temporary file sits beside the target so that the rename in save stays on one file
    // system. Process id and counter keep parallel exports of the same target apart.
    fs::path temp = target;
    temp += fmt::format(".part-{}-{}", ::getpid(), seq++);
    lxw_workbook_options options{};
    // In constant memory the library flushes a row once a later one begins, so cells have to be
    // written in row order.
    options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
    options.use_zip64 = LXW_FALSE;  // plain zip: e-invoice services and older readers expect it
    lxw_workbook* wb = workbook_new_opt(temp.c_str(), &options);
    if (!wb) return fail("Không thể tạo bảng tính Excel", "hết bộ nhớ");
    return XlsxWorkbook(wb, target, std::move(temp));
}

// The source is left with a null workbook: its destructor frees nothing and its save reports an
// error.
XlsxWorkbook::XlsxWorkbook(XlsxWorkbook&& other) noexcept
    : workbook_(std::exchange(other.workbook_, nullptr)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)) {}

XlsxWorkbook::~XlsxWorkbook() {
    // Nothing has been written to disk yet: the file only comes into being
    // in workbook_close.
    if (workbook_) lxw_workbook_free(workbook_);
}

Result<lxw_worksheet*> XlsxWorkbook::add_sheet(std::string_view name) {
    const std::string n(name);
    // Checked before the sheet is added so that the error can carry the reason, such as a name
    // over 31 characters or one already used. The sheet belongs to the workbook, so its pointer
    // ends with save or the destructor.
    if (const lxw_error err = workbook_validate_sheet_name(workbook_, n.c_str()); err != LXW_NO_ERROR)
        return fail(fmt::format("Không thể đặt tên sheet Excel {}", n), lxw_strerror(err));
    lxw_worksheet* ws = workbook_add_worksheet(workbook_, n.c_str());
    if (!ws) return fail(fmt::format("Không thể đặt tên sheet Excel {}", n), "bị từ chối");
    return ws;
}

Status XlsxWorkbook::save() {
    // Ownership leaves the object first, because workbook_close frees the workbook even when it
    // fails. A second save therefore finds null, and the destructor cannot free it twice.
    lxw_workbook* wb = std::exchange(workbook_, nullptr);
    if (!wb) return fail("Bảng tính Excel đã được lưu");
    if (auto made = ensure_parent_dir_exists(target_); !made) {
        lxw_workbook_free(wb);
        return made;
    }
    // Cleared so that an old value is not reported as the cause, and copied below before the
    // remove can change it.
    errno = 0;
    const lxw_error err = workbook_close(wb);
    std::error_code ec;
    if (err != LXW_NO_ERROR) {
        const int os_error = errno;
        fs::remove(temp_, ec);
        std::string cause = lxw_strerror(err);
        if (os_error != 0) cause += fmt::format(" ({})", std::strerror(os_error));
        return fail(fmt::format("Không thể lưu tệp Excel {}", target_.string()), cause);
    }
    // Replaces an existing target in one step; when closing or renaming fails, the earlier target
    // file stays as it was.
    fs::rename(temp_, target_, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp_, ignored);
        return fail(fmt::format("Không thể lưu tệp Excel {}", target_.string()), ec.message());
    }
    return {};
}

// ---------------------------------------------------------------------------

std::string clean_xlsx_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0, chars = 0;
    while (pos < text.size() && chars < kMaxCellChars) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c >= 0x20 && c < 0x80) {  // the common case, byte for byte
            out.push_back(static_cast<char>(c));
            ++pos;
            ++chars;
            continue;
        }
        // decode_utf8_at moves pos past what it read, so the continues below still advance.
        const char32_t cp = decode_utf8_at(text, pos);
        if (cp < 0x20 && cp != U'\t' && cp != U'\n' && cp != U'\r') continue;
        if (cp == 0xFFFE || cp == 0xFFFF) continue;
        append_utf8(out, cp);
        ++chars;
    }
    return out;
}

Status write_xlsx_string(lxw_worksheet* ws, std::uint32_t row, std::uint16_t col, std::string_view text,
                         lxw_format* format) {
    const std::string clean = clean_xlsx_text(text);
    return xlsx_check(worksheet_write_string(ws, row, col, clean.c_str(), format),
                      fmt::format("ghi ô {}", xlsx_cell_name(row, col)));
}

Status write_xlsx_number(lxw_worksheet* ws, std::uint32_t row, std::uint16_t col, double value,
                         lxw_format* format) {
    // A number cell cannot hold NaN or infinity.
    if (!std::isfinite(value)) value = 0;
    return xlsx_check(worksheet_write_number(ws, row, col, value, format),
                      fmt::format("ghi ô {}", xlsx_cell_name(row, col)));
}

Status write_xlsx_formula(lxw_worksheet* ws, std::uint32_t row, std::uint16_t col, const std::string& formula,
                          lxw_format* format, double value) {
    // The value is stored as the formula's result, for programs that show the file without
    // recalculating.
    if (!std::isfinite(value)) value = 0;
    return xlsx_check(worksheet_write_formula_num(ws, row, col, formula.c_str(), format, value),
                      fmt::format("ghi công thức ô {}", xlsx_cell_name(row, col)));
}

// ---------------------------------------------------------------------------

std::int64_t xlsx_round(double value) {
    if (std::isnan(value)) return 0;
    if (std::fabs(value) < 1e15) {
        // Through the 15-digit text, read back without the process locale.
        const std::string shown = fmt::format("{:.15g}", value);
        if (const std::optional<double> parsed = read_stored_number(shown)) value = *parsed;
    }
    return round_money(value);
}

// Gives a * b * c / den rounded half away from zero, 0 for a zero den, and the nearest 64-bit
// limit when the exact quotient is out of range. Larger factors take the floating-point path at
// the end, which is approximate.
std::int64_t xlsx_round_ratio(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t den) {
    if (den == 0) return 0;
    constexpr std::int64_t kExactLimit = std::int64_t{1} << 58;
    const auto small = [](std::int64_t v) { return v > -kExactLimit && v < kExactLimit; };
    if (small(a) && small(b) && c > -1000 && c < 1000) {
        // |a * b * c| stays below 2^126: exact in 128 bits.
        Int128 num = static_cast<Int128>(a) * b * c;
        Int128 d = den;
        if (d < 0) num = -num, d = -d;
        Int128 q = num / d, r = num % d;
        if (r < 0) r = -r;
        // The sign comes from num because q may be 0: for -1 / 2, q is 0 and r is 1, and the
        // result must be -1. Likewise 5 / 2 gives 3.
        if (2 * r >= d) q += num < 0 ? -1 : 1;
        if (q > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
        if (q < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(q);
    }
    const long double v = static_cast<long double>(a) * b * c / den;
    return round_money(static_cast<double>(v));
}

std::optional<XlsxImage> load_xlsx_image(std::span<const unsigned char> bytes) {
    XlsxImage image;
    // A readable header keeps the bytes as they came; otherwise Qt decodes them and they are
    // encoded again as PNG. The size and density are then read from the new bytes.
    if (read_header(bytes, image)) {
        image.bytes.assign(bytes.begin(), bytes.end());
        return image;
    }
    // Formats the writer cannot embed are handed over as PNG.
    QImage decoded;
    if (bytes.empty() ||
        !decoded.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!decoded.save(&buffer, "PNG")) return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(png.constData());
    std::span<const unsigned char> view(data, static_cast<std::size_t>(png.size()));
    XlsxImage converted;
    if (!read_header(view, converted)) return std::nullopt;
    // Copied, since view points into the local PNG buffer.
    converted.bytes.assign(view.begin(), view.end());
    return converted;
}

// Sizes are compared as shown at 96 dpi: 600 pixels at 192 dpi show as 300, so a box 150 wide
// gives 0.5. The smaller ratio makes both sides fit, and a small picture is enlarged.
double xlsx_image_fit_scale(const XlsxImage& image, double box_width, double box_height) {
    if (image.width == 0 || image.height == 0) return 1.0;
    const double shown_w = image.width * 96.0 / image.x_dpi;
    const double shown_h = image.height * 96.0 / image.y_dpi;
    return std::min(box_width / shown_w, box_height / shown_h);
}

Status insert_xlsx_image_fitted(lxw_worksheet* ws, std::uint32_t row, std::uint16_t col, const XlsxImage& image,
                                double box_width, double box_height, std::int32_t x_offset, std::int32_t y_offset,
                                std::string_view description) {
    const double scale = xlsx_image_fit_scale(image, box_width, box_height);
    // Must outlive the insert call, as the options hold only a pointer to it.
    std::string desc = clean_xlsx_text(description);
    lxw_image_options options{};
    options.x_offset = x_offset;
    options.y_offset = y_offset;
    // One scale for both directions keeps the proportions the picture is shown with.
    options.x_scale = scale;
    options.y_scale = scale;
    options.description = desc.data();
    return xlsx_check(
        worksheet_insert_image_buffer_opt(ws, row, col, image.bytes.data(), image.bytes.size(), &options),
        fmt::format("chèn hình ảnh ô {}", xlsx_cell_name(row, col)));
}

}  // namespace zarem::excel
