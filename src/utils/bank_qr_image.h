#pragma once
// The bank-transfer QR code as a PNG image: a VietQR payload when the bank
// data allow one, else a plain-text code of the bank lines that a person or
// a banking app can still read.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "models/company_settings.h"
#include "models/result.h"

namespace zarem {

using PngBytes = std::vector<std::uint8_t>;

// The dark and light modules of a QR symbol, row by row.
struct QrMatrix {
    int size = 0;  // modules per side
    std::vector<bool> dark;
    bool is_dark(int x, int y) const { return dark[static_cast<size_t>(y) * size + x]; }
};

// Encodes the text in its most compact mode (numeric, alphanumeric, else
// UTF-8 bytes) at error correction M, raised while the version allows, in
// the smallest version and the best mask. Errors only when the text does
// not fit a version-40 code.
Result<QrMatrix> encode_qr_code_matrix(std::string_view text);

// PNG (8-bit RGBA) of the code with a 4-module quiet zone: (modules + 8) x
// module_size pixels per side, black modules on opaque white. Callers pass
// 4 for on-screen previews and 5 for dialogs and documents; the size is kept
// within 1..32 so a stray value cannot ask for a huge image.
Result<PngBytes> render_qr_code_png(std::string_view text, int module_size);

// What the code of the company's account holds: the VietQR payload, the
// plain bank lines, or none when there is neither an account number nor a
// free bank text.
std::optional<std::string> bank_transfer_qr_content(const CompanySettings& settings, bool with_amount,
                                                    std::int64_t amount, std::string_view transfer_text);

// The PNG of `bank_transfer_qr_content`, or none when there is nothing to
// encode or it does not fit a QR code.
std::optional<PngBytes> build_bank_transfer_qr(const CompanySettings& settings, bool with_amount,
                                               std::int64_t amount, std::string_view transfer_text,
                                               int module_size);

}  // namespace zarem
