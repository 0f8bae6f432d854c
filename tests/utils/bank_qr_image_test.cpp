/*
 * Checks the way from company bank settings to a PNG with a QR code. bank_transfer_qr_content
 * chooses between a VietQR payload, plain text lines and nothing; encode_qr_code_matrix lays a
 * text out as modules and render_qr_code_png draws them; build_bank_transfer_qr joins these steps.
 * The tests decode the PNG with Qt and compare it with a matrix encoded from the same text, so
 * that matrix is the reference for size and pixels.
 */
#include "utils/bank_qr_image.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>

#include "utils/bank_qr.h"

namespace zarem {
namespace {

// Data that is not a PNG gives a null image of width 0, so the size checks of the callers fail on
// it.
QImage decode_png(const PngBytes& png) {
    return QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
}

CompanySettings bank_settings(const char* bin, const char* account, const char* holder = "",
                              const char* free_text = "") {
    CompanySettings s;
    s.bank_bin = bin;
    s.bank_account_no = account;
    s.bank_account_holder = holder;
    s.bank_account = free_text;
    return s;
}

// The side is the modules plus a margin of 4 on each side, times the module size: 21 modules at 4
// pixels give (21 + 8) * 4 = 116, and 25 modules give 132.
TEST(BankQrImage, ImageSideByModuleSize) {
    struct Case {
        std::string text;
        int module_size;
        int modules;
    };
    const Case cases[] = {
        {"", 4, 21},                         // an empty text is still a version-1 code
        {"", 5, 21},
        {std::string(34, '7'), 4, 21},       // numeric mode: 34 digits fit version 1 at M
        {std::string(35, '7'), 4, 25},
        {"HELLO WORLD 12345678", 4, 21},     // alphanumeric: 20 characters fit version 1
        {"hello world 12345678", 4, 25},     // lower case needs byte mode
        {"x", 0, 21},                        // a module size below 1 draws 1 pixel per module
    };
    for (const auto& c : cases) {
        const auto label = testing::Message() << c.text.size() << " chars at " << c.module_size;
        const auto matrix = encode_qr_code_matrix(c.text);
        ASSERT_TRUE(matrix) << label;
        EXPECT_EQ(matrix->size, c.modules) << label;
        const auto png = render_qr_code_png(c.text, c.module_size);
        ASSERT_TRUE(png) << label;
        const QImage image = decode_png(*png);
        // Mirrors the renderer's lower limit, so the row with module size 0 expects 29 pixels
        // rather than none.
        const int scale = std::max(c.module_size, 1);
        EXPECT_EQ(image.width(), (c.modules + 8) * scale) << label;
        EXPECT_EQ(image.height(), (c.modules + 8) * scale) << label;
    }
}

TEST(BankQrImage, PngIsRgbaWithModulesWhereTheMatrixSaysAndAQuietZone) {
    const std::string payload = *build_vietqr_payload("970436", "0123456789", true, 1500000, "Coc");
    const auto matrix = encode_qr_code_matrix(payload);
    ASSERT_TRUE(matrix);
    const auto png = render_qr_code_png(payload, 5);
    ASSERT_TRUE(png);
    // IHDR: bit depth 8, colour type 6 (RGBA).
    ASSERT_GT(png->size(), 26u);
    // The 8 bytes of signature, 4 of chunk length, 4 of chunk type and 4 each for width and height
    // put the bit depth at offset 24 and the colour type at 25.
    EXPECT_EQ((*png)[24], 8);
    EXPECT_EQ((*png)[25], 6);

    const QImage image = decode_png(*png).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(image.width(), (matrix->size + 8) * 5);
    const int side = image.width();
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // From pixel to module, less the margin of 4: pixels 0 to 4 give -4, and pixel 20 is
            // the first of module 0.
            const int mx = x / 5 - 4, my = y / 5 - 4;
            // Tested before is_dark is called, so the matrix is not asked about coordinates in the
            // margin, which must be white.
            const bool in_symbol = mx >= 0 && my >= 0 && mx < matrix->size && my < matrix->size;
            const bool dark = in_symbol && matrix->is_dark(mx, my);
            const QRgb px = image.pixel(x, y);
            // ASSERT stops at the first wrong pixel; with EXPECT one shifted module would print
            // thousands of failures.
            ASSERT_EQ(qAlpha(px), 255) << x << "," << y;
            ASSERT_EQ(qRed(px), dark ? 0 : 255) << x << "," << y;
            ASSERT_EQ(qGreen(px), qRed(px));
            ASSERT_EQ(qBlue(px), qRed(px));
        }
    }
}

TEST(BankQrImage, TooLongTextIsAnError) {
    // Lower case needs byte mode, where even the largest QR code holds fewer than 3000 bytes.
    const auto png = render_qr_code_png(std::string(3000, 'a'), 4);
    ASSERT_FALSE(png);
    EXPECT_FALSE(png.error().message.empty());
}

// A bin and an account that the payload builder accepts give a VietQR text. Otherwise the known
// details are written as lines, each left out when empty, with the purpose trimmed. Without an
// account and a free text there is no content, even if bank, holder and amount are given.
TEST(BankQrImage, ContentOfTheCompanyCode) {
    struct Case {
        const char* name;
        CompanySettings settings;
        bool with_amount;
        std::int64_t amount;
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"VietQR when bin and account allow", bank_settings("970436", "0123456789", "CONG TY ABC"), false,
         0, "", *build_vietqr_payload("970436", "0123456789", false, 0, "")},
        {"no bin: plain lines", bank_settings("", "0123456789"), false, 0, "", "STK: 0123456789"},
        {"account no payload accepts", bank_settings("970436", "0123.456", "CONG TY ABC", "CN Ha Noi"), true,
         1500000, " Đặt cọc SO-1 ",
         "Ngan hang: Vietcombank\nSTK: 0123.456\nChu TK: CONG TY ABC\nCN Ha Noi\nSo tien: 1500000 VND\n"
         "ND: Đặt cọc SO-1"},
        {"no amount line without the flag", bank_settings("", "0123456789"), false, 1500000, "",
         "STK: 0123456789"},
        {"no amount line for 0", bank_settings("", "0123456789"), true, 0, "", "STK: 0123456789"},
        {"free text alone", bank_settings("970436", "", "", "VCB 0123 CN HN"), false, 0, "",
         "Ngan hang: Vietcombank\nVCB 0123 CN HN"},
        {"neither account nor free text", bank_settings("970436", "", "CONG TY ABC"), true, 5, "x",
         std::nullopt},
        {"nothing at all", bank_settings("", ""), false, 0, "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bank_transfer_qr_content(c.settings, c.with_amount, c.amount, c.text), c.expected) << c.name;
}

TEST(BankQrImage, BuildBankTransferQr) {
    const auto png = build_bank_transfer_qr(bank_settings("970436", "0123456789"), true, 1500000, "Coc", 4);
    ASSERT_TRUE(png);
    const auto matrix =
        encode_qr_code_matrix(*build_vietqr_payload("970436", "0123456789", true, 1500000, "Coc"));
    // The expected width comes from the payload itself, so it also shows that amount and purpose
    // reached the code if they change its size.
    EXPECT_EQ(decode_png(*png).width(), (matrix->size + 8) * 4);

    // A bank without an account or free text gives no content, hence no image.
    EXPECT_FALSE(build_bank_transfer_qr(bank_settings("970436", ""), false, 0, "", 4));
    // A free bank text too long for any QR code gives no image rather than an error.
    EXPECT_FALSE(build_bank_transfer_qr(bank_settings("", "", "", std::string(3000, 'a').c_str()), false,
                                        0, "", 4));
}

}  // namespace
}  // namespace zarem
