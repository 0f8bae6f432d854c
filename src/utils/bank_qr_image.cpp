/*
 * Makes the transfer QR code in three steps: bank_transfer_qr_content chooses the text,
 * encode_qr_code_matrix turns it into modules and render_qr_code_png paints these into a PNG.
 * build_bank_transfer_qr chains them and turns a failure into none, while the encoder and the
 * renderer report an error text when called directly.
 */
#include "utils/bank_qr_image.h"

#include <QBuffer>
#include <QImage>
#include <qrcodegen.hpp>

#include <algorithm>
#include <string>

#include "utils/bank_qr.h"
#include "utils/text.h"

namespace zarem {
namespace {

constexpr int kQuietZoneModules = 4;
constexpr int kMinModuleSize = 1;
constexpr int kMaxModuleSize = 32;

// The whole text goes into one segment, so a single lower-case letter moves it from alphanumeric
// mode to bytes. Numeric is tested first because digits also pass the alphanumeric test but take
// more room in that mode.
std::vector<qrcodegen::QrSegment> segments_for(std::string_view text) {
    using qrcodegen::QrSegment;
    if (text.empty()) return {};
    // The encoder's mode tests read C strings; a text holding a NUL byte is
    // neither numeric nor alphanumeric and goes as bytes whole.
    const std::string owned(text);
    if (owned.find('\0') == std::string::npos) {
        if (QrSegment::isNumeric(owned.c_str())) return {QrSegment::makeNumeric(owned.c_str())};
        if (QrSegment::isAlphanumeric(owned.c_str())) return {QrSegment::makeAlphanumeric(owned.c_str())};
    }
    return {QrSegment::makeBytes(std::vector<std::uint8_t>(owned.begin(), owned.end()))};
}

}  // namespace

Result<QrMatrix> encode_qr_code_matrix(std::string_view text) {
    using qrcodegen::QrCode;
    // The library throws when the text fits no version; this turns that one exception into a
    // failed Result.
    try {
        const QrCode code = QrCode::encodeSegments(segments_for(text), QrCode::Ecc::MEDIUM,
                                                   QrCode::MIN_VERSION, QrCode::MAX_VERSION,
                                                   /*mask=*/-1, /*boostEcl=*/true);
        QrMatrix matrix;
        matrix.size = code.getSize();
        matrix.dark.resize(static_cast<size_t>(matrix.size) * matrix.size);
        for (int y = 0; y < matrix.size; ++y)
            for (int x = 0; x < matrix.size; ++x)
                matrix.dark[static_cast<size_t>(y) * matrix.size + x] = code.getModule(x, y);
        return matrix;
    } catch (const qrcodegen::data_too_long& e) {
        return fail("Nội dung quá dài, không tạo được mã QR.", e.what());
    }
}

Result<PngBytes> render_qr_code_png(std::string_view text, int module_size) {
    const QrMatrix matrix = ZTRY(encode_qr_code_matrix(text));
    const int scale = std::clamp(module_size, kMinModuleSize, kMaxModuleSize);
    // The smallest symbol has 21 modules, so scale 4 gives (21 + 8) * 4 = 116 pixels. The largest
    // has 177, which at scale 32 gives 5920.
    const int side = (matrix.size + 2 * kQuietZoneModules) * scale;
    QImage image(side, side, QImage::Format_RGBA8888);
    image.fill(QColor(255, 255, 255, 255));
    const QRgb black = qRgba(0, 0, 0, 255);
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            if (!matrix.is_dark(x, y)) continue;
            // Shifted past the quiet zone: at scale 4, module (0, 0) covers pixels 16 to 19 both
            // ways.
            const int left = (x + kQuietZoneModules) * scale;
            const int top = (y + kQuietZoneModules) * scale;
            for (int py = top; py < top + scale; ++py)
                for (int px = left; px < left + scale; ++px) image.setPixel(px, py, black);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to tell it.
    if (!image.save(&buffer, "PNG")) return fail("Không thể tạo ảnh mã QR.");
    return PngBytes(bytes.begin(), bytes.end());
}

std::optional<std::string> bank_transfer_qr_content(const CompanySettings& settings, bool with_amount,
                                                    std::int64_t amount, std::string_view transfer_text) {
    const std::string bin = trim_text(settings.bank_bin);
    const std::string account = trim_text(settings.bank_account_no);
    const std::string holder = trim_text(settings.bank_account_holder);
    const std::string free_text = trim_text(settings.bank_account);
    const std::string transfer = trim_text(transfer_text);

    if (!bin.empty() && !account.empty()) {
        // Bank data or an amount that the builder refuses fall through to the plain lines below,
        // so the user still gets a code.
        if (auto payload = build_vietqr_payload(bin, account, with_amount, amount, transfer))
            return payload;
    }
    // A holder, bin or transfer text alone names no account to pay into, so no code is made.
    if (account.empty() && free_text.empty()) return std::nullopt;

    // Labels without accents: some banking apps show scanned text in a font
    // without Vietnamese glyphs.
    std::vector<std::string> lines;
    if (const auto bank = find_vietqr_bank_by_bin(bin))
        lines.push_back("Ngan hang: " + std::string(bank->short_name));
    if (!account.empty()) lines.push_back("STK: " + account);
    if (!holder.empty()) lines.push_back("Chu TK: " + holder);
    if (!free_text.empty()) lines.push_back(free_text);
    if (with_amount && amount >= 1) lines.push_back("So tien: " + std::to_string(amount) + " VND");
    if (!transfer.empty()) lines.push_back("ND: " + transfer);
    std::string content;
    // Line breaks go between the lines only: an account and a holder give "STK: 0123\nChu TK:
    // ABC".
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) content += '\n';
        content += lines[i];
    }
    return content;
}

std::optional<PngBytes> build_bank_transfer_qr(const CompanySettings& settings, bool with_amount,
                                               std::int64_t amount, std::string_view transfer_text,
                                               int module_size) {
    const auto content = bank_transfer_qr_content(settings, with_amount, amount, transfer_text);
    if (!content) return std::nullopt;
    auto png = render_qr_code_png(*content, module_size);
    if (!png) return std::nullopt;
    return std::move(*png);
}

}  // namespace zarem
