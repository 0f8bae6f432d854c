/*
 * Runs picture files through prepare_image_for_media_store and checks the asset that comes back:
 * format, size, hash, and the pixels after Qt decodes the stored bytes again. The inputs are
 * either written by Qt or put together byte by byte, and the fixture places them in a temporary
 * data directory. Refusals are checked by their exact message, and files that declare far more
 * than they hold run under test::run_bounded, so that time and memory count as part of the result.
 * The cache path, the JPEG encoder and the header reader are tested directly, without going
 * through the import.
 */
#include "utils/image_media.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>
#include <zlib.h>

#include "support/hostile_images.h"
#include "support/test_support.h"
#include "utils/jpeg_encoder.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so the comparison in the caller fails rather than this helper.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A photo-like picture: smooth gradients with some detail.
QImage photo(int w, int h, bool alpha = false) {
    // With alpha, the left half (x < w / 2) is fully transparent and the right half opaque. Tests
    // rely on this: pixel (0, 0) shows whether transparency survived, and the bottom-right corner
    // shows whether colour did.
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The divisor is the last index, so the gradient ends exactly at 255 (x = 1199 of 1200
            // gives 255). std::max keeps a side of one pixel from dividing by zero.
            int r = (x * 255) / std::max(1, w - 1), g = (y * 255) / std::max(1, h - 1);
            // Swings between 27 and 227, so the value fits a colour byte without clamping.
            int b = static_cast<int>(127 + 100 * std::sin(x / 17.0) * std::cos(y / 23.0));
            img.setPixel(x, y, qRgba(r, g, b, alpha ? (x < w / 2 ? 0 : 255) : 255));
        }
    return img;
}

// The format is passed explicitly, so the content does not follow the extension. That lets a test
// store PNG bytes under a .jpg name.
bool save(const QImage& img, const fs::path& p, const char* format) {
    QImageWriter w(QString::fromStdString(p.string()), format);
    return w.write(img);
}

// Peak signal-to-noise ratio in decibels over red, green and blue; alpha is left out. Every
// channel being off by 8 gives a mean square of 64 and 10 * log10(65025 / 64), about 30.1 dB.
// Equal pictures would divide by zero, so they get 99. The loops run over the size of a, so b must
// be at least as large.
double psnr(const QImage& a, const QImage& b) {
    double se = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) se += d * d;
        }
    double mse = se / (3.0 * a.width() * a.height());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Markers of a JPEG file up to the start of the scan.
std::vector<std::pair<int, std::string>> jpeg_segments(const std::vector<unsigned char>& d) {
    std::vector<std::pair<int, std::string>> segs;
    // Steps over the two bytes of the start-of-image marker, which has no length field.
    std::size_t i = 2;
    while (i + 4 <= d.size() && d[i] == 0xFF) {
        int marker = d[i + 1];
        // The length is big-endian and counts its own two bytes but not the marker. With len = 16
        // the body is 14 bytes, from i + 4 up to i + 18, where the next marker starts. The
        // declared length is taken as it stands, so the input must be a complete JPEG.
        std::size_t len = (d[i + 2] << 8) | d[i + 3];
        segs.emplace_back(marker, std::string(d.begin() + static_cast<long>(i + 4), d.begin() + static_cast<long>(i + 2 + len)));
        // The scan header is the last segment kept: compressed data follows it, which is not made
        // of segments with lengths.
        if (marker == 0xDA) break;
        i += 2 + len;
    }
    return segs;
}

// GoogleTest builds a new fixture object for each test, so files written by one test are not found
// by the next. file() just forms a path under the directory and creates nothing.
class ImageMedia : public ::testing::Test {
protected:
    fs::path file(const std::string& name) { return dir.root() / name; }
    test::TempDataDir dir;
};

TEST_F(ImageMedia, FitsTheBoxKeepingAspect) {
    // The longer side is capped at 900 and the other follows: 1800 x 1200 becomes 900 x 600. For
    // 901 x 10 the short side works out at 9.99 and must come back as 10, not 9. For 5000 x 1 it
    // would be 0.18 and must stay at 1, since a picture cannot have an empty side. 10 x 10 shows
    // that small pictures are not enlarged.
    struct Case {
        unsigned w, h, fw, fh;
    } cases[] = {{900, 900, 900, 900}, {901, 10, 900, 10}, {5000, 1, 900, 1}, {1800, 1200, 900, 600},
                 {1000, 3000, 300, 900}, {10, 10, 10, 10},  {1, 5000, 1, 900}};
    for (const auto& c : cases) {
        auto [w, h] = media_fitted_size(c.w, c.h);
        EXPECT_EQ(w, c.fw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.fh) << c.w << "x" << c.h;
    }
}

TEST_F(ImageMedia, PhotoBecomesFullChromaJpegAtQuality82) {
    QImage source = photo(1200, 800);
    ASSERT_TRUE(save(source, file("photo.jpg"), "jpeg"));
    auto asset = prepare_image_for_media_store(file("photo.jpg"));
    ASSERT_TRUE(asset) << asset.error().full_text();
    EXPECT_EQ(asset->mime, "image/jpeg");
    EXPECT_EQ(asset->width, 900u);
    EXPECT_EQ(asset->height, 600u);
    // The hash is taken over the stored bytes, not over the source file. SHA-256 written in hex
    // has 64 characters.
    EXPECT_EQ(asset->hash, sha256_hex(asset->data));
    EXPECT_EQ(asset->hash.size(), 64u);

    auto segs = jpeg_segments(asset->data);
    JpegQuantTables q = jpeg_quant_tables(82);
    // Quality 82 scales the standard tables by 200 - 2 * 82 = 36 percent, rounded. The first
    // luminance entry becomes (576 + 50) / 100 = 6, and the last chrominance entry (3564 + 50) /
    // 100 = 36.
    EXPECT_EQ(q.table[0][0], (16 * 36 + 50) / 100);
    EXPECT_EQ(q.table[1][63], (99 * 36 + 50) / 100);
    int tables = 0;
    for (const auto& [marker, body] : segs) {
        EXPECT_NE(marker, 0xE1) << "no Exif";
        EXPECT_NE(marker, 0xE2) << "no colour profile";
        if (marker == 0xE0) {
            EXPECT_EQ(body.substr(0, 5), std::string("JFIF\0", 5));
        }
        if (marker == 0xC0) {
            // A baseline frame header has 6 fixed bytes and 3 for each component, so 15 means
            // three components. Within each triple the second byte holds the sampling factors, at
            // 7, 10 and 13. 0x11 is 1 x 1, and with all three equal the colour planes keep the
            // full resolution.
            ASSERT_EQ(body.size(), 15u);
            for (int c = 0; c < 3; ++c) EXPECT_EQ(static_cast<unsigned char>(body[7 + 3 * c]), 0x11) << "component " << c;
        }
        if (marker == 0xDB) {
            // The first byte identifies the table, and its values follow in zigzag order. Position
            // 0 is the same in zigzag and in row order, so it can be compared without reordering.
            int id = body[0];
            EXPECT_EQ(static_cast<unsigned char>(body[1]), q.table[id][0]);
            ++tables;
        }
        EXPECT_NE(marker, 0xC2) << "baseline only";
    }
    // Counts segments, so the encoder is expected to write the luminance and chrominance tables in
    // a segment of their own.
    EXPECT_EQ(tables, 2);

    // It decodes, and looks like the source scaled down.
    QImage stored = QImage::fromData(asset->data.data(), static_cast<int>(asset->data.size()), "JPEG");
    ASSERT_FALSE(stored.isNull());
    QImage reference = source.scaled(900, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Exact equality is impossible here: JPEG is lossy, and the reference comes from Qt's own
    // smooth scaling. The threshold leaves room for both but not for a shifted or wrongly coloured
    // picture.
    EXPECT_GT(psnr(stored, reference), 30.0);

    // Deterministic: the same file gives the same row.
    auto again = prepare_image_for_media_store(file("photo.jpg"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->hash, asset->hash);
}

TEST_F(ImageMedia, ChoosesPngForAlphaOrPngFiles) {
    // WebP support depends on the Qt plugins installed, so its cases are skipped where Qt cannot
    // write the format.
    const bool webp = QImageWriter::supportedImageFormats().contains("webp");
    // The expected type follows two rules. A PNG file stays PNG even when it is opaque, and a
    // picture with alpha becomes PNG whatever its name or format. The remaining opaque pictures
    // become JPEG.
    struct Case {
        const char* name;
        QImage image;
        const char* format;
        const char* mime;
    } cases[] = {
        {"transparent.png", photo(40, 30, true), "png", "image/png"},
        {"opaque.PNG", photo(40, 30), "png", "image/png"},
        {"opaque.bmp", photo(40, 30), "bmp", "image/jpeg"},
        {"alpha_as_jpeg_name.jpg", photo(40, 30, true), "png", "image/png"},
        {"opaque.webp", photo(40, 30), "webp", "image/jpeg"},
        {"alpha.webp", photo(40, 30, true), "webp", "image/png"},
    };
    for (const auto& c : cases) {
        if (std::string(c.format) == "webp" && !webp) continue;
        ASSERT_TRUE(save(c.image, file(c.name), c.format)) << c.name;
        auto asset = prepare_image_for_media_store(file(c.name));
        ASSERT_TRUE(asset) << c.name << ": " << asset.error().full_text();
        EXPECT_EQ(asset->mime, c.mime) << c.name;
        EXPECT_EQ(asset->width, 40u) << c.name;
        QImage back = QImage::fromData(asset->data.data(), static_cast<int>(asset->data.size()));
        ASSERT_FALSE(back.isNull()) << c.name;
        if (std::string(c.mime) == "image/png") {
            // Compared with the file as Qt reads it back, not with c.image, because writing the
            // WebP file may itself have changed the pixels. At (0, 0) just the alpha is compared,
            // since the colour under a fully transparent pixel cannot be seen.
            QImage source(QString::fromStdString(file(c.name).string()));
            EXPECT_EQ(back.pixel(39, 29), source.pixel(39, 29)) << c.name << ": PNG is lossless";
            EXPECT_EQ(qAlpha(back.pixel(0, 0)), qAlpha(source.pixel(0, 0))) << c.name;
        }
    }
}

TEST_F(ImageMedia, ShrinkingKeepsFlatColoursAndTransparentEdgesClean) {
    // The transparent half is black underneath. Averaging colours without weighting them by alpha
    // would let that black in: a pixel made half of each would have a red of 100 instead of 200.
    QImage img(1800, 900, QImage::Format_ARGB32);
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1800; ++x) img.setPixel(x, y, x < 900 ? qRgba(0, 0, 0, 0) : qRgba(200, 30, 40, 255));
    ASSERT_TRUE(save(img, file("half.png"), "png"));
    auto asset = prepare_image_for_media_store(file("half.png"));
    ASSERT_TRUE(asset);
    ASSERT_EQ(asset->width, 900u);
    ASSERT_EQ(asset->height, 450u);
    QImage back = QImage::fromData(asset->data.data(), static_cast<int>(asset->data.size()), "PNG")
                      .convertToFormat(QImage::Format_ARGB32);
    // Halving the width moves the edge from x = 900 to x = 450. The loop starts ten pixels before
    // it to take in the columns the filter blends.
    for (int x = 440; x < 900; ++x) {
        QRgb p = back.pixel(x, 200);
        // At very low alpha the colour is rounded too coarsely to compare, and it is hardly
        // visible.
        if (qAlpha(p) < 8) continue;
        // No dark fringe where transparent meets red: the colour stays red
        // (a little filter ringing aside).
        EXPECT_NEAR(qRed(p), 200, 12) << x;
        EXPECT_NEAR(qGreen(p), 30, 12) << x;
    }
    // These two points lie far from the edge, where no blending takes place, so the values must be
    // exact.
    EXPECT_EQ(qAlpha(back.pixel(10, 10)), 0);
    EXPECT_EQ(back.pixel(800, 10), qRgba(200, 30, 40, 255));
}

TEST_F(ImageMedia, MetadataOfTheSourceIsDropped) {
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo(64, 48).save(&buf, "JPEG"));
    std::string exif = std::string("\xFF\xE1\x00\x16", 4) + std::string("Exif\0\0MM\0*\0\0\0\x08\0\0\0\0", 20);
    // The segment is spliced in right after the two-byte start marker, ahead of the segments Qt
    // wrote.
    std::string bytes = jpeg.left(2).toStdString() + exif + jpeg.mid(2).toStdString();
    std::ofstream(file("exif.jpg"), std::ios::binary) << bytes;
    auto asset = prepare_image_for_media_store(file("exif.jpg"));
    ASSERT_TRUE(asset) << asset.error().full_text();
    std::string stored(asset->data.begin(), asset->data.end());
    // The whole output is searched, so the text may not survive in any segment.
    EXPECT_EQ(stored.find("Exif"), std::string::npos);
}

TEST_F(ImageMedia, ExifOrientationIsAppliedBeforeTheMetadataGoes) {
    // A 40 x 20 landscape frame as the camera stored it, red in its top-left corner.
    QImage frame(40, 20, QImage::Format_RGB32);
    frame.fill(Qt::white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) frame.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    // High quality keeps the small red corner distinct through two rounds of JPEG compression,
    // this one and the import's.
    ASSERT_TRUE(frame.save(&buf, "JPEG", 95));
    struct Case {
        int orientation;
        int width, height;
        QPoint red;  // a pixel inside the marked corner of the upright picture
    };
    // The red corner starts at the top left of the stored frame. Orientation 3 turns the picture
    // by 180 degrees and moves it to the bottom right. 6 turns it clockwise, so it lands at the
    // top right of a 20 x 40 picture, and 8 turns it the other way, to the bottom left. The points
    // lie inside the 8 x 8 mark, away from its blurred border.
    const Case cases[] = {
        {1, 40, 20, {3, 3}},
        {3, 40, 20, {36, 16}},
        {6, 20, 40, {16, 3}},
        {8, 20, 40, {3, 36}},
    };
    for (const Case& c : cases) {
        // APP1 "Exif" with one IFD entry: tag 0x0112 (orientation), SHORT, 1 value.
        std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                           std::string("\x01\x12\0\x03\0\0\0\x01", 8) +
                           std::string{'\0', static_cast<char>(c.orientation), '\0', '\0'} + std::string(4, '\0');
        std::string body = std::string("Exif\0\0", 6) + tiff;
        // The length field counts itself: 6 bytes of signature, 26 of TIFF data and 2 for the
        // field make 34, written high byte first.
        const std::size_t len = body.size() + 2;
        std::string app1 = std::string("\xFF\xE1", 2) + static_cast<char>(len >> 8) + static_cast<char>(len & 0xFF) + body;
        const std::string name = "turned" + std::to_string(c.orientation) + ".jpg";
        std::ofstream(file(name), std::ios::binary) << jpeg.left(2).toStdString() + app1 + jpeg.mid(2).toStdString();
        auto asset = prepare_image_for_media_store(file(name));
        ASSERT_TRUE(asset) << asset.error().full_text();
        EXPECT_EQ(asset->width, static_cast<unsigned>(c.width)) << c.orientation;
        EXPECT_EQ(asset->height, static_cast<unsigned>(c.height)) << c.orientation;
        QImage stored = QImage::fromData(asset->data.data(), static_cast<int>(asset->data.size()));
        ASSERT_EQ(stored.size(), QSize(c.width, c.height)) << c.orientation;
        const QRgb px = stored.pixel(c.red);
        // Green is what tells the mark from the background, as white has full red too. The limits
        // are loose because of the compression.
        EXPECT_GT(qRed(px), 180) << c.orientation;
        EXPECT_LT(qGreen(px), 90) << c.orientation;
        std::string bytes(asset->data.begin(), asset->data.end());
        EXPECT_EQ(bytes.find("Exif"), std::string::npos) << c.orientation;
    }
}

TEST_F(ImageMedia, UnreadableAndHugePicturesAreRefused) {
    std::ofstream(file("junk.png"), std::ios::binary) << "not a picture at all";
    // A PNG header declaring 10000 x 6000 pixels.
    auto be32 = [](std::string& s, std::uint32_t v) {
        // PNG stores its integers with the high byte first, so the loop starts at the top byte.
        for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    };
    std::string png("\x89PNG\r\n\x1a\n", 8), ihdr = "IHDR";
    be32(ihdr, 10000);
    be32(ihdr, 6000);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    // The chunk length counts the 13 data bytes alone, while the checksum below covers the 4 type
    // letters as well, hence 17. With correct checksums the header stays well formed and its
    // declared size can be read.
    be32(png, 13);
    png += ihdr;
    be32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), 17)));
    be32(png, 0);
    png += "IDAT";
    be32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4)));
    std::ofstream(file("huge.png"), std::ios::binary) << png;

    for (const char* name : {"junk.png", "missing.jpg", "huge.png"}) {
        auto r = prepare_image_for_media_store(file(name));
        ASSERT_FALSE(r) << name;
        // Damaged, absent and oversized files share one message, which names the full path.
        EXPECT_EQ(r.error().message, "Không thể đọc file ảnh: " + file(name).string()) << name;
    }
}

TEST_F(ImageMedia, CachePathValidatesHashAndWritesOnce) {
    std::vector<unsigned char> bytes = {1, 2, 3, 4};
    // A hash becomes a file name, so separators, dots, inner spaces, letters outside ASCII and
    // blank values must all be refused before a path is formed.
    for (const char* bad : {"abc/../x", "   ", "", "héllo", "a.b", "a b"}) {
        auto r = media_cache_path(bad, "image/png", bytes);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message, "Mã hash ảnh không hợp lệ.") << bad;
    }
    struct Case {
        const char* mime;
        const char* ext;
    } cases[] = {{" IMAGE/PNG ", "png"}, {"image/webp", "webp"}, {"image/gif", "gif"}, {"image/bmp", "bmp"},
                 {"image/svg+xml", "svg"}, {"image/jpg", "jpg"},  {"", "jpg"}};
    // Case and surrounding spaces do not matter, and an empty type falls back to jpg.
    for (const auto& c : cases) EXPECT_EQ(media_extension_for_mime(c.mime), c.ext) << c.mime;

    // Surrounding spaces are trimmed, but the case of the hash is kept. Underscore and hyphen are
    // accepted beside letters and digits.
    auto first = media_cache_path(" Abc_1-f ", " IMAGE/PNG ", bytes);
    ASSERT_TRUE(first) << first.error().full_text();
    EXPECT_EQ(*first, dir.data_dir() / "cache" / "media" / "Abc_1-f.png");
    EXPECT_EQ(read_bytes(*first), std::string("\x01\x02\x03\x04", 4));
    auto stamp = fs::last_write_time(*first);

    auto second = media_cache_path("Abc_1-f", "image/png", bytes);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    // An unchanged modification time shows that the second call reused the file instead of writing
    // the same bytes again.
    EXPECT_EQ(fs::last_write_time(*second), stamp);

    // A file cut short by an earlier failure is written again.
    std::ofstream(*first, std::ios::binary | std::ios::trunc) << "\x01";
    auto repaired = media_cache_path("Abc_1-f", "image/png", bytes);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(read_bytes(*repaired), std::string("\x01\x02\x03\x04", 4));

    auto jpg = media_cache_path("h", "image/jpg", bytes);
    ASSERT_TRUE(jpg);
    EXPECT_EQ(jpg->filename(), "h.jpg");
}

TEST(JpegEncoder, QualityRuleAndOddSizes) {
    JpegQuantTables q50 = jpeg_quant_tables(50), q100 = jpeg_quant_tables(100), q1 = jpeg_quant_tables(1);
    // At quality 50 the scale is 100 percent and the standard 16 stays. At 100 the scale is 0, and
    // the result is raised to 1 because a divisor of zero is not allowed. At 1 the scale is 5000
    // percent: 99 becomes 4950 and is capped at 255, the most a byte holds.
    EXPECT_EQ(q50.table[0][0], 16);
    EXPECT_EQ(q100.table[0][63], 1);
    EXPECT_EQ(q1.table[1][63], 255);
    // None of these sides is a multiple of 8, so the encoder has to fill up partial blocks: 17 x 9
    // takes 3 x 2 blocks of 8 x 8.
    for (auto [w, h] : {std::pair{1u, 1u}, {7u, 3u}, {17u, 9u}}) {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37);
        auto data = encode_jpeg_rgb444(rgb, w, h, 82);
        QImage img = QImage::fromData(data.data(), static_cast<int>(data.size()), "JPEG");
        ASSERT_FALSE(img.isNull()) << w << "x" << h;
        EXPECT_EQ(img.width(), static_cast<int>(w));
        EXPECT_EQ(img.height(), static_cast<int>(h));
    }
}

}  // namespace
}  // namespace zarem

#include "support/bounded_run.h"

namespace zarem {
namespace {

// Makes the 54 header bytes and nothing more; the caller appends the pixel data. Width and height
// are written as given and not checked against data_bytes, which is how a test declares a huge
// picture in a tiny file. A negative height goes through the unsigned cast as its two's
// complement.
std::string bmp_header(std::int32_t width, std::int32_t height, std::size_t data_bytes) {
    auto le32 = [](std::string& s, std::uint32_t v) {
        // BMP stores its integers with the low byte first, the reverse of PNG.
        for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    };
    std::string s = "BM";
    le32(s, static_cast<std::uint32_t>(54 + data_bytes));
    le32(s, 0);
    // Pixel data begins after the 14-byte file header and the 40-byte info header. rle8 below
    // patches this offset when it puts a palette in between.
    le32(s, 54);
    le32(s, 40);
    le32(s, static_cast<std::uint32_t>(width));
    le32(s, static_cast<std::uint32_t>(height));
    s += std::string("\x01\x00\x18\x00", 4);  // one plane, 24 bits
    le32(s, 0);                               // no compression
    le32(s, static_cast<std::uint32_t>(data_bytes));
    le32(s, 2835);
    le32(s, 2835);
    le32(s, 0);
    le32(s, 0);
    return s;
}

// A 66-byte BMP declaring 50,000,000 x 1 passed the area cap and cost the
// scaler 3.6 GiB; a file this small cannot hold such a picture anyway.
TEST_F(ImageMedia, ThinOrHollowPicturesAreRefusedBeforeDecoding) {
    std::ofstream(file("thin.bmp"), std::ios::binary) << bmp_header(50'000'000, 1, 12) << std::string(12, '\x7f');
    // This one has ordinary proportions, so a limit on the side length alone might let it pass.
    // Its rows would take 5,000 * 3 * 5,000 = 75,000,000 bytes, and the file holds 12.
    std::ofstream(file("hollow.bmp"), std::ios::binary) << bmp_header(5'000, 5'000, 12) << std::string(12, '\x7f');
    for (const char* name : {"thin.bmp", "hollow.bmp"}) {
        SCOPED_TRACE(name);
        const fs::path p = file(name);
        const auto run = test::run_bounded(
            [&] {
                // The outcome is returned as a bool and read back as work_ok, next to the measured
                // time and memory.
                auto r = prepare_image_for_media_store(p);
                return !r && r.error().message == "Không thể đọc file ảnh: " + p.string();
            },
            60);
        // Comes first because the other figures mean little for a run that did not finish.
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.work_ok);
        EXPECT_LT(run.cpu_seconds, 5.0) << "wall " << run.seconds << " s";
        // The limit is 64 MiB, less than the pixels of either picture would need, so decoding
        // first and refusing afterwards would fail here.
        EXPECT_LT(run.peak_growth_kib, 64 * 1024) << run.peak_growth_kib;
    }
}

// A 100-byte MNG file made libmng allocate 132 MB for one frame: its reader
// cannot tell the size before decoding and allocates outside Qt's limit.
// Such a format is refused unless it declares its size first.
TEST_F(ImageMedia, AFormatThatCannotTellItsSizeFirstIsRefused) {
    std::ofstream(file("tall.mng"), std::ios::binary) << test::kTallFrameMng;
    const fs::path p = file("tall.mng");
    const auto run = test::run_bounded(
        [&] {
            auto r = prepare_image_for_media_store(p);
            // The detail text is checked too, so a refusal for some other reason does not pass.
            return !r && r.error().message == "Không thể đọc file ảnh: " + p.string() &&
                   r.error().full_text().find("mng không cho biết kích thước") != std::string::npos;
        },
        60);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.work_ok);
    EXPECT_LT(run.peak_growth_kib, 64 * 1024) << run.peak_growth_kib;
}

// A file cut short decoded "successfully" with the unread rows left as the
// allocator gave them, and was stored.
TEST_F(ImageMedia, PictureCutShortIsUnreadable) {
    const QImage source = photo(120, 90);
    for (const char* format : {"bmp", "png", "jpeg"}) {
        SCOPED_TRACE(format);
        const fs::path whole = file(std::string("whole.") + format);
        ASSERT_TRUE(save(source, whole, format));
        // The whole file must be accepted first. Otherwise the refusal of the cut copy could come
        // from a format that is not readable at all.
        ASSERT_TRUE(prepare_image_for_media_store(whole));
        const std::string bytes = read_bytes(whole);
        const fs::path cut = file(std::string("cut.") + format);
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        auto r = prepare_image_for_media_store(cut);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "Không thể đọc file ảnh: " + cut.string());
    }

    // Run-length rows that stop early leave the rest of the picture unwritten.
    auto rle8 = [&](const std::string& name, const std::string& runs) {
        // Turns the 24-bit header into one for a 4 x 2 picture with 256 grey levels. The palette
        // takes 256 * 4 = 1024 bytes, so the pixel offset becomes 54 + 1024 = 1078, or 0x0436,
        // stored as 0x36 and 0x04 in bytes 10 and 11.
        std::string palette;
        for (int i = 0; i < 256; ++i) palette += std::string{static_cast<char>(i), static_cast<char>(i), static_cast<char>(i), 0};
        std::string bmp = bmp_header(4, 2, palette.size() + runs.size());
        bmp[10] = static_cast<char>((54 + palette.size()) & 0xFF);
        bmp[11] = static_cast<char>((54 + palette.size()) >> 8);
        bmp[28] = 8;  // 8 bits
        bmp[30] = 1;  // run-length coded
        bmp[46] = 0;  // 256 colours
        bmp[47] = 1;
        std::ofstream(file(name), std::ios::binary) << bmp << palette << runs;
        return file(name);
    };
    // Four pixels, end of row, four pixels, end of picture: all 8 pixels are written, so this one
    // is accepted.
    EXPECT_TRUE(prepare_image_for_media_store(rle8("runs.bmp", std::string("\x04\x10\x00\x00\x04\x20\x00\x01", 8))));
    // One row of four and then the end marker, which leaves the second row without data.
    EXPECT_FALSE(prepare_image_for_media_store(rle8("runs_short.bmp", std::string("\x04\x10\x00\x01", 4))));
    // A jump of one column and one row, then the end marker, so no pixel is written at all.
    EXPECT_FALSE(prepare_image_for_media_store(rle8("runs_delta.bmp", std::string("\x00\x02\x01\x01\x00\x01", 6))));
    // Found by the fuzzer: 50 bytes with a header of an unknown size that the
    // decoder still read as 240 x 1057.
    const std::string found("BMF\0\0\0\0\0\0\0" "7\0!\0\x02\0\0\0\xF0\0!\x04\x01\0\x18\0\0\0\0\0\0\0" "7\0!\0\x01\0\x18\x08\xFF\0:\0\0\0\0\x08\xFF\xFF", 50);
    std::ofstream(file("found.bmp"), std::ios::binary) << found;
    EXPECT_FALSE(prepare_image_for_media_store(file("found.bmp")));
    // Also found: a top-down BMP (negative height) whose size the reader
    // reports as invalid, 16898 x 255 pixels from 71 bytes.
    std::ofstream(file("top_down.bmp"), std::ios::binary) << bmp_header(16'898, -255, 17) << std::string(17, '\xFF');
    auto top_down = prepare_image_for_media_store(file("top_down.bmp"));
    ASSERT_FALSE(top_down);
    EXPECT_EQ(top_down.error().message, "Không thể đọc file ảnh: " + file("top_down.bmp").string());

    // What a phone appends after the picture (a video, a second image) is no
    // sign of a cut, even when it holds marker bytes.
    const std::string jpeg = read_bytes(file("whole.jpeg"));
    const fs::path trailer = file("motion.jpg");
    // The trailer contains FF DA, the marker that starts a scan, so a search for the last such
    // marker would land outside the picture. The literal is split after \x18 because the f of
    // "ftyp" would otherwise be read as part of the hex escape.
    std::ofstream(trailer, std::ios::binary) << jpeg << std::string("\x00\x00\x00\x18" "ftypmp42" "\xFF\xDA\x00\x08" "junk", 20);
    EXPECT_TRUE(prepare_image_for_media_store(trailer));
}

}  // namespace
}  // namespace zarem

namespace zarem {
namespace {

using Bytes = std::vector<unsigned char>;

// EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. A
// failed save is recorded and the bytes written so far are still returned.
Bytes encoded_with_qt(const QImage& img, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buffer, format)) << format;
    return Bytes(out.begin(), out.end());
}

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A GIF's logical screen, a WebP's three chunk forms and the two BMP
// headers, written byte by byte: the writers at hand make none of them.
Bytes gif_header(unsigned w, unsigned h) {
    // Width and height are 16 bits each, low byte first: 640 is 0x0280 and becomes 80 02. They
    // start right after the 6-byte signature, so a copy cut to 7 bytes has half a width.
    Bytes b = text_bytes("GIF89a");
    for (unsigned v : {w, h}) {
        b.push_back(static_cast<unsigned char>(v & 0xFF));
        b.push_back(static_cast<unsigned char>(v >> 8));
    }
    b.insert(b.end(), {0xF7, 0x00, 0x00});
    return b;
}

// The chunk name must have exactly four characters, hence the space in "VP8 ". The payload then
// starts at byte 20. Both length fields are constants that do not follow the payload, so the
// result suits reading a header, not decoding.
Bytes riff_webp(std::string_view chunk, Bytes payload) {
    Bytes b = text_bytes("RIFF");
    b.insert(b.end(), {0x40, 0, 0, 0});
    const Bytes rest = text_bytes(std::string("WEBP") + std::string(chunk));
    b.insert(b.end(), rest.begin(), rest.end());
    b.insert(b.end(), {0x20, 0, 0, 0});
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes webp_lossy(unsigned w, unsigned h) {
    // The size follows three bytes of frame tag and the start code 9D 01 2A, so the width begins
    // at byte 26 of the file. The case cut to 27 bytes therefore ends in the middle of the width.
    return riff_webp("VP8 ", {0x30, 0x01, 0x00, 0x9D, 0x01, 0x2A, static_cast<unsigned char>(w & 0xFF),
                              static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(h & 0xFF),
                              static_cast<unsigned char>(h >> 8)});
}

Bytes webp_lossless(unsigned w, unsigned h) {
    // Both sides are stored less one in 14 bits, the width in the low bits. 16383 x 1 gives 16382
    // | 0 = 0x3FFE, which checks that a nearly full width does not spill into the height.
    const std::uint32_t bits = (w - 1) | (h - 1) << 14;
    return riff_webp("VP8L", {0x2F, static_cast<unsigned char>(bits & 0xFF), static_cast<unsigned char>(bits >> 8),
                              static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)});
}

Bytes webp_extended(unsigned w, unsigned h) {
    // Here the sides are 24 bits each, again less one and low byte first: 5000 is stored as 4999 =
    // 0x1387, bytes 87 13 00.
    return riff_webp("VP8X", {0x10, 0, 0, 0, static_cast<unsigned char>((w - 1) & 0xFF),
                              static_cast<unsigned char>((w - 1) >> 8), static_cast<unsigned char>((w - 1) >> 16),
                              static_cast<unsigned char>((h - 1) & 0xFF), static_cast<unsigned char>((h - 1) >> 8),
                              static_cast<unsigned char>((h - 1) >> 16)});
}

// The 12-byte header has 16-bit sides. The high bytes are fixed at zero, so w and h must stay
// below 256. Byte 14 is the header size, which one case below overwrites to get an unknown header.
Bytes bmp_core(unsigned w, unsigned h) {
    Bytes b = text_bytes("BM");
    b.resize(14, 0);
    b.insert(b.end(), {12, 0, 0, 0, static_cast<unsigned char>(w), 0, static_cast<unsigned char>(h), 0, 1, 0, 24, 0});
    return b;
}

// Works on its own copy, so the caller's bytes stay whole. Asking for more than there is returns
// everything instead of padding with zeros.
Bytes cut(Bytes b, std::size_t n) {
    b.resize(std::min(n, b.size()));
    return b;
}

TEST(ImageHeader, KindAndSizeFromTheBytes) {
    const QImage wide = photo(37, 21);
    Bytes bmp_top_down = encoded_with_qt(wide, "BMP");
    // The same header with a negative height: rows stored top-down.
    const std::int32_t minus = -21;
    // The height sits at byte 22: 14 bytes of file header, then 4 of header size and 4 of width.
    // The reader must report 21, not the negative value.
    std::memcpy(bmp_top_down.data() + 22, &minus, 4);
    // A JPEG whose frame header comes after an APP segment and fill bytes.
    Bytes jpeg = encoded_with_qt(wide, "JPG");
    Bytes jpeg_padded(jpeg.begin(), jpeg.begin() + 2);
    // The segment length 6 covers its own two bytes and the four letters. The two FF bytes after
    // it are fill, which JPEG allows before a marker; the next marker brings its own FF.
    jpeg_padded.insert(jpeg_padded.end(), {0xFF, 0xE1, 0x00, 0x06, 'x', 'y', 'z', 'w', 0xFF, 0xFF});
    jpeg_padded.insert(jpeg_padded.end(), jpeg.begin() + 2, jpeg.end());

    struct Case {
        const char* name;
        Bytes bytes;
        std::string_view mime;
        ImageHeaderSize size;
    };
    // Type and size are separate answers. A PNG cut to 20 bytes is still recognised, but it ends
    // after the width, so no size is reported. The BMP cut to 24 bytes is not recognised at all,
    // while one with an unknown header size keeps its type and loses its size. A GIF of 0 x 5
    // gives no size either: one zero side discards both.
    const Case cases[] = {
        {"png", encoded_with_qt(wide, "PNG"), "image/png", {37, 21}},
        {"jpeg", jpeg, "image/jpeg", {37, 21}},
        {"jpeg with segments and fill before the frame", jpeg_padded, "image/jpeg", {37, 21}},
        {"gif", gif_header(640, 480), "image/gif", {640, 480}},
        {"bmp", encoded_with_qt(wide, "BMP"), "image/bmp", {37, 21}},
        {"bmp stored top-down", bmp_top_down, "image/bmp", {37, 21}},
        {"bmp with the old core header", bmp_core(9, 7), "image/bmp", {9, 7}},
        {"webp lossy", webp_lossy(300, 200), "image/webp", {300, 200}},
        {"webp lossless", webp_lossless(16383, 1), "image/webp", {16383, 1}},
        {"webp extended", webp_extended(5000, 4000), "image/webp", {5000, 4000}},
        {"svg", text_bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>"), "", {}},
        {"tiff", {'I', 'I', 42, 0, 8, 0, 0, 0}, "", {}},
        {"empty", {}, "", {}},
        {"png cut inside its header", cut(encoded_with_qt(wide, "PNG"), 20), "image/png", {}},
        {"jpeg cut before its frame", cut(jpeg, 4), "image/jpeg", {}},
        {"gif cut after the signature", cut(gif_header(1, 1), 7), "image/gif", {}},
        {"webp cut inside its frame", cut(webp_lossy(3, 3), 27), "image/webp", {}},
        {"bmp cut inside its header", cut(encoded_with_qt(wide, "BMP"), 24), "", {}},
        {"bmp with an unknown header size", [] {
             Bytes b = bmp_core(9, 7);
             b[14] = 5;
             return b;
         }(), "image/bmp", {}},
        {"gif of zero width", gif_header(0, 5), "image/gif", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sniff_image_mime(c.bytes), c.mime) << c.name;
        const ImageHeaderSize got = read_image_header_size(c.bytes);
        EXPECT_EQ(got.width, c.size.width) << c.name;
        EXPECT_EQ(got.height, c.size.height) << c.name;
    }
}

}  // namespace
}  // namespace zarem
