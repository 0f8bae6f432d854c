#include "utils/image_media.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <fmt/format.h>
#include <openssl/evp.h>

#include "utils/app_paths.h"
#include "utils/jpeg_encoder.h"
#include "utils/text.h"

namespace zarem {
namespace fs = std::filesystem;

namespace {

double sinc(double x) {
    if (x == 0.0) return 1.0;
    double px = M_PI * x;
    return std::sin(px) / px;
}

double lanczos3(double x) { return std::fabs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }

// Weights of one output position over its source samples.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Taps> lanczos_taps(unsigned src, unsigned dst) {
    std::vector<Taps> taps(dst);
    const double scale = static_cast<double>(src) / dst;
    const double filter_scale = std::max(scale, 1.0);  // widen the kernel when shrinking
    const double support = 3.0 * filter_scale;
    for (unsigned i = 0; i < dst; ++i) {
        double center = (i + 0.5) * scale;
        int lo = std::max(0, static_cast<int>(std::floor(center - support)));
        int hi = std::min(static_cast<int>(src), static_cast<int>(std::ceil(center + support)));
        Taps& t = taps[i];
        t.first = lo;
        double sum = 0;
        for (int s = lo; s < hi; ++s) {
            double w = lanczos3((s + 0.5 - center) / filter_scale);
            t.weights.push_back(w);
            sum += w;
        }
        if (sum != 0)
            for (double& w : t.weights) w /= sum;
    }
    return taps;
}

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// RGBA8 pixels of `rgba` scaled to dw x dh with a separable Lanczos3 filter.
// Colour is filtered premultiplied by alpha so that transparent pixels do
// not bleed dark fringes. The horizontal pass reads the 8-bit source row by
// row, so only the narrowed intermediate image is held in floats.
std::vector<std::uint8_t> scaled_rgba(const QImage& rgba, unsigned dw, unsigned dh) {
    const unsigned sw = static_cast<unsigned>(rgba.width()), sh = static_cast<unsigned>(rgba.height());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(dw) * dh * 4);
    if (sw == dw && sh == dh) {
        for (unsigned y = 0; y < sh; ++y)
            std::copy_n(rgba.constScanLine(static_cast<int>(y)), sw * 4, &out[static_cast<std::size_t>(y) * sw * 4]);
        return out;
    }
    const auto htaps = lanczos_taps(sw, dw);
    const auto vtaps = lanczos_taps(sh, dh);
    std::vector<float> row(static_cast<std::size_t>(sw) * 4);
    std::vector<float> mid(static_cast<std::size_t>(dw) * sh * 4);
    for (unsigned y = 0; y < sh; ++y) {
        const std::uint8_t* line = rgba.constScanLine(static_cast<int>(y));
        for (unsigned x = 0; x < sw; ++x) {
            float a = line[x * 4 + 3] / 255.0f;
            row[x * 4] = line[x * 4] * a;
            row[x * 4 + 1] = line[x * 4 + 1] * a;
            row[x * 4 + 2] = line[x * 4 + 2] * a;
            row[x * 4 + 3] = a;
        }
        for (unsigned x = 0; x < dw; ++x) {
            const Taps& t = htaps[x];
            double acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const float* p = &row[(t.first + k) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
            }
            float* o = &mid[(static_cast<std::size_t>(y) * dw + x) * 4];
            for (int c = 0; c < 4; ++c) o[c] = static_cast<float>(acc[c]);
        }
    }
    for (unsigned y = 0; y < dh; ++y) {
        const Taps& t = vtaps[y];
        for (unsigned x = 0; x < dw; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const float* p = &mid[((t.first + k) * dw + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
            }
            double a = std::clamp(acc[3], 0.0, 1.0);
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * dw + x) * 4];
            for (int c = 0; c < 3; ++c) o[c] = a > 0 ? to_byte(acc[c] / a) : 0;
            o[3] = to_byte(a * 255.0);
        }
    }
    return out;
}

Result<std::vector<unsigned char>> encode_png(const std::vector<std::uint8_t>& rgba, unsigned w, unsigned h) {
    // A fresh image from our own pixels: no text chunks, colour profile or
    // other metadata of the source can travel along.
    QImage image(rgba.data(), static_cast<int>(w), static_cast<int>(h), static_cast<qsizetype>(w) * 4,
                 QImage::Format_RGBA8888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return fail("Không thể mã hóa ảnh PNG", writer.errorString().toStdString());
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::uint32_t le32(const QByteArray& b, int at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Walks the segments of the main picture from its start: a whole file
// reaches the end marker, whatever follows it (phones append a video or a
// second picture). Between the markers of a scan only stuffed bytes and
// restart markers occur.
bool jpeg_reaches_its_end(const QByteArray& bytes) {
    const auto n = static_cast<std::size_t>(bytes.size());
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[static_cast<qsizetype>(i)]); };
    std::size_t i = 2;
    while (i + 1 < n) {
        if (at(i) != 0xFF) {  // stray bytes before a marker, as decoders allow
            ++i;
            continue;
        }
        const unsigned marker = at(i + 1);
        if (marker == 0xD9) return true;
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            i += 2;
            continue;
        }
        if (i + 3 >= n) return false;
        i += 2 + (static_cast<std::size_t>(at(i + 2)) << 8 | at(i + 3));
        if (marker != 0xDA) continue;
        while (i + 1 < n && !(at(i) == 0xFF && at(i + 1) != 0x00 && at(i + 1) != 0xFF &&
                              !(at(i + 1) >= 0xD0 && at(i + 1) <= 0xD7)))
            ++i;
    }
    return false;
}

// A run-length BMP covers every pixel only when each row is filled before
// its end-of-line and no delta skips pixels; the decoder leaves the rest as
// the allocator gave it.
bool bmp_runs_cover_picture(const QByteArray& bytes, std::uint64_t offset, std::uint64_t width,
                            std::uint64_t height, bool four_bit) {
    const auto n = static_cast<std::uint64_t>(bytes.size());
    auto at = [&](std::uint64_t i) { return static_cast<unsigned char>(bytes[static_cast<qsizetype>(i)]); };
    std::uint64_t x = 0, y = 0, i = offset;
    while (i + 1 < n) {
        const unsigned count = at(i), value = at(i + 1);
        i += 2;
        if (count > 0) {
            x += count;
            continue;
        }
        if (value == 0) {  // end of line
            if (x < width) return false;
            x = 0;
            if (++y >= height) return true;
        } else if (value == 1) {  // end of picture
            return y >= height || (y + 1 == height && x >= width);
        } else if (value == 2) {  // delta: the skipped pixels are never written
            return false;
        } else {  // literal pixels, padded to a whole 16-bit word
            std::uint64_t literal = four_bit ? (value + 1) / 2 : value;
            i += literal + (literal & 1);
            x += value;
        }
    }
    return false;
}

// The formats whose readers allocate their pictures through Qt, under the
// reader's allocation limit, whether or not they tell the size beforehand.
bool decodes_within_allocation_limit(const QByteArray& format) {
    static const std::array<const char*, 6> kFormats = {"png", "jpeg", "jpg", "gif", "bmp", "webp"};
    return std::any_of(kFormats.begin(), kFormats.end(), [&](const char* f) { return format == f; });
}

// Some decoders report success on a file cut short: the BMP reader leaves the
// rows it never read as they were allocated, and the JPEG reader makes up the
// rest of the picture. Such a file is caught by what it must hold.
bool looks_cut_short(const QByteArray& format, const fs::path& path, std::uint64_t file_size, QSize declared) {
    QFile file(QString::fromStdString(path.string()));
    if (format == "bmp") {
        if (!declared.isValid()) return false;
        if (!file.open(QIODevice::ReadOnly)) return true;
        const QByteArray head = file.read(34);
        if (head.size() < 26) return true;
        const std::uint64_t data_offset = le32(head, 10);
        const std::uint32_t info_size = le32(head, 14);
        auto u16 = [&](int i) {
            return static_cast<unsigned>(static_cast<unsigned char>(head[i]) | static_cast<unsigned char>(head[i + 1]) << 8);
        };
        // Bits per pixel and compression where the header holds them; the
        // smallest depth otherwise, so that the bound stays a lower bound.
        unsigned bits = 1;
        std::uint32_t compression = 0;
        if (info_size >= 40 && head.size() >= 34) {
            bits = std::max(1u, u16(28));
            compression = le32(head, 30);
        } else if (info_size == 12) {
            bits = std::max(1u, u16(24));
        }
        const auto width = static_cast<std::uint64_t>(declared.width());
        const auto height = static_cast<std::uint64_t>(declared.height());
        if (compression == 1 || compression == 2) {
            file.seek(0);
            return !bmp_runs_cover_picture(file.readAll(), data_offset, width, height, compression == 2);
        }
        const std::uint64_t stride = (width * bits + 31) / 32 * 4;
        return file_size < data_offset + stride * height;
    }
    if (format == "jpeg" || format == "jpg") {
        if (!file.open(QIODevice::ReadOnly)) return true;
        return !jpeg_reaches_its_end(file.readAll());
    }
    return false;
}

}  // namespace

std::pair<unsigned, unsigned> media_fitted_size(unsigned width, unsigned height) {
    if (width <= kMediaMaxSide && height <= kMediaMaxSide) return {width, height};
    double ratio = std::min(static_cast<double>(kMediaMaxSide) / width, static_cast<double>(kMediaMaxSide) / height);
    auto side = [&](unsigned v) { return std::max(1u, static_cast<unsigned>(std::lround(v * ratio))); };
    return {side(width), side(height)};
}

std::string sha256_hex(std::span<const unsigned char> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    std::string hex;
    hex.reserve(len * 2);
    for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

Result<MediaAsset> prepare_image_for_media_store(const fs::path& path) {
    const std::string read_error = "Không thể đọc file ảnh: " + path.string();
    QImageReader reader(QString::fromStdString(path.string()));
    // Room for the largest picture we accept, decoded as 32-bit pixels.
    reader.setAllocationLimit(static_cast<int>(kMediaMaxSourcePixels * 4 / (1024 * 1024) + 16));
    std::error_code size_ec;
    const std::uint64_t file_size = fs::file_size(path, size_ec);
    if (size_ec) return fail(read_error, size_ec.message());
    // Refuses a size before the pixels are decoded, and again after, for a
    // reader that could not tell it beforehand.
    auto refuse_size = [&](QSize size) -> std::optional<Error> {
        if (size.width() == 0 || size.height() == 0) return Error("Ảnh có kích thước không hợp lệ (0px).");
        const auto pixels = static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height());
        if (pixels > kMediaMaxSourcePixels)
            return Error(read_error, fmt::format("ảnh {}x{} vượt giới hạn {} điểm ảnh", size.width(), size.height(),
                                                 kMediaMaxSourcePixels));
        // The scaler's work grows with each side, not only with the area.
        if (static_cast<unsigned>(size.width()) > kMediaMaxSourceSide ||
            static_cast<unsigned>(size.height()) > kMediaMaxSourceSide)
            return Error(read_error, fmt::format("ảnh {}x{} có cạnh vượt giới hạn {} điểm ảnh", size.width(),
                                                 size.height(), kMediaMaxSourceSide));
        // Even a picture of one flat colour needs a byte for every two
        // thousand or so of its pixels; fewer is a header with nothing behind.
        if (pixels > kMediaMinPixelsForSizeCheck && file_size < pixels / kMediaMaxPixelsPerByte)
            return Error(read_error,
                         fmt::format("tệp {} byte quá nhỏ cho ảnh {}x{}", file_size, size.width(), size.height()));
        return std::nullopt;
    };
    QSize declared = reader.size();  // (-1, -1) when the reader cannot tell
    // A top-down BMP declares its height negative; it is as tall as that.
    if (declared.width() > 0 && declared.height() < -1) declared.setHeight(-declared.height());
    if (declared.isValid()) {
        if (auto refused = refuse_size(declared)) return fail(*refused);
    } else if (!decodes_within_allocation_limit(reader.format())) {
        // A decoder of its own library (MNG) sizes its buffers from the file
        // before Qt's allocation limit can see them: 100 bytes asked it for
        // 132 MB. Such a format is read only when it tells its size first.
        return fail(read_error, fmt::format("định dạng ảnh {} không cho biết kích thước trước khi giải mã",
                                            reader.format().toStdString()));
    }
    if (looks_cut_short(reader.format(), path, file_size, declared))
        return fail(read_error, "tệp ảnh bị cắt ngắn");
    // A phone stores a portrait photo sideways with an Exif orientation; the
    // metadata is dropped below, so the turn is applied to the pixels first
    // and the hash is that of the upright picture.
    reader.setAutoTransform(true);
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull())
        return fail(read_error, "dữ liệu ảnh bị hỏng hoặc không đọc được");
    if (auto refused = refuse_size(decoded.size())) return fail(*refused);

    const bool png = equals_ignore_ascii_case(path.extension().string(), ".png") || decoded.hasAlphaChannel();
    QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
    decoded = QImage();  // a large source is held only once
    if (rgba.isNull()) return fail(read_error, "không đủ bộ nhớ để chuyển đổi ảnh");
    auto [w, h] = media_fitted_size(static_cast<unsigned>(rgba.width()), static_cast<unsigned>(rgba.height()));
    std::vector<std::uint8_t> pixels = scaled_rgba(rgba, w, h);

    MediaAsset asset;
    asset.width = w;
    asset.height = h;
    if (png) {
        asset.mime = "image/png";
        asset.data = ZTRY(encode_png(pixels, w, h));
    } else {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
        for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
            // Without alpha every pixel is opaque; the channel is dropped.
            rgb[i * 3] = pixels[i * 4];
            rgb[i * 3 + 1] = pixels[i * 4 + 1];
            rgb[i * 3 + 2] = pixels[i * 4 + 2];
        }
        asset.mime = "image/jpeg";
        asset.data = encode_jpeg_rgb444(rgb, w, h, kMediaJpegQuality);
    }
    asset.hash = sha256_hex(asset.data);
    return asset;
}

std::string media_extension_for_mime(std::string_view mime) {
    std::string m = ascii_lower(trim_text(mime));
    if (m == "image/png") return "png";
    if (m == "image/webp") return "webp";
    if (m == "image/gif") return "gif";
    if (m == "image/bmp") return "bmp";
    if (m == "image/svg+xml") return "svg";
    return "jpg";
}

std::string_view sniff_image_mime(std::span<const unsigned char> b) {
    auto starts = [&](std::initializer_list<unsigned char> sig, std::size_t at = 0) {
        if (b.size() < at + sig.size()) return false;
        return std::equal(sig.begin(), sig.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    };
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "image/png";
    if (starts({0xFF, 0xD8, 0xFF})) return "image/jpeg";
    if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return "image/gif";
    if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return "image/webp";
    if (starts({'B', 'M'}) && b.size() >= 26) return "image/bmp";
    return {};
}

namespace {

// Readers that answer 0 past the end, so a cut header reads as no size.
struct HeaderBytes {
    std::span<const unsigned char> b;
    bool has(std::size_t at, std::size_t n) const { return at <= b.size() && n <= b.size() - at; }
    std::uint32_t u8(std::size_t at) const { return has(at, 1) ? b[at] : 0u; }
    std::uint32_t be16(std::size_t at) const { return u8(at) << 8 | u8(at + 1); }
    std::uint32_t le16(std::size_t at) const { return u8(at) | u8(at + 1) << 8; }
    std::uint32_t be32(std::size_t at) const { return be16(at) << 16 | be16(at + 2); }
    std::uint32_t le24(std::size_t at) const { return le16(at) | u8(at + 2) << 16; }
    std::uint32_t le32(std::size_t at) const { return le16(at) | le16(at + 2) << 16; }
};

ImageHeaderSize sized(std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0) return {};
    return {w, h};
}

ImageHeaderSize jpeg_size(const HeaderBytes& r) {
    std::size_t at = 2;
    while (r.has(at, 4)) {
        if (r.u8(at) != 0xFF) return {};
        std::uint32_t marker = r.u8(at + 1);
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return {};  // image data before any frame header
        const std::uint32_t length = r.be16(at + 2);
        if (length < 2) return {};
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!r.has(at + 4, 5)) return {};
            return sized(r.be16(at + 7), r.be16(at + 5));
        }
        at += 2 + length;
    }
    return {};
}

ImageHeaderSize webp_size(const HeaderBytes& r) {
    auto chunk_is = [&](const char* tag) {
        return r.has(12, 4) && std::equal(tag, tag + 4, r.b.begin() + 12,
                                          [](char a, unsigned char c) { return static_cast<unsigned char>(a) == c; });
    };
    if (chunk_is("VP8 ")) {
        if (!r.has(20, 10) || r.u8(23) != 0x9D || r.u8(24) != 0x01 || r.u8(25) != 0x2A) return {};
        return sized(r.le16(26) & 0x3FFF, r.le16(28) & 0x3FFF);
    }
    if (chunk_is("VP8L")) {
        if (!r.has(20, 5) || r.u8(20) != 0x2F) return {};
        const std::uint32_t bits = r.le32(21);
        return sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (chunk_is("VP8X")) {
        if (!r.has(24, 6)) return {};
        return sized(r.le24(24) + 1, r.le24(27) + 1);
    }
    return {};
}

ImageHeaderSize bmp_size(const HeaderBytes& r) {
    const std::uint32_t header = r.le32(14);
    if (header == 12) return r.has(18, 4) ? sized(r.le16(18), r.le16(20)) : ImageHeaderSize{};
    if (header < 40 || !r.has(18, 8)) return {};
    const auto width = static_cast<std::int32_t>(r.le32(18));
    const auto height = static_cast<std::int32_t>(r.le32(22));  // negative: stored top-down
    if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min()) return {};
    return sized(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height < 0 ? -height : height));
}

}  // namespace

ImageHeaderSize read_image_header_size(std::span<const unsigned char> bytes) {
    const HeaderBytes r{bytes};
    const std::string_view mime = sniff_image_mime(bytes);
    if (mime == "image/png") {
        const bool ihdr = r.has(12, 12) && r.u8(12) == 'I' && r.u8(13) == 'H' && r.u8(14) == 'D' && r.u8(15) == 'R';
        return ihdr ? sized(r.be32(16), r.be32(20)) : ImageHeaderSize{};
    }
    if (mime == "image/jpeg") return jpeg_size(r);
    if (mime == "image/gif") return r.has(6, 4) ? sized(r.le16(6), r.le16(8)) : ImageHeaderSize{};
    if (mime == "image/webp") return webp_size(r);
    if (mime == "image/bmp") return bmp_size(r);
    return {};
}

Result<fs::path> media_cache_path(std::string_view hash, std::string_view mime, std::span<const unsigned char> bytes) {
    std::string key = trim_text(hash);
    bool valid = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    if (!valid) return fail("Mã hash ảnh không hợp lệ.");
    fs::path dir = ZTRY(app_data_dir()) / "cache" / "media";
    if (auto made = create_dir_all(dir); !made)
        return fail("Không thể tạo thư mục bộ nhớ đệm ảnh: " + dir.string(), made.error().message);
    fs::path file = dir / (key + "." + media_extension_for_mime(mime));
    // The content is fixed by its hash, so an existing file of the right size
    // is used as it is; one of another size was cut short and is replaced.
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (!ec && size == bytes.size()) return file;
    std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = write_file_atomically(file, data); !written)
        return fail("Không thể ghi tệp ảnh vào bộ nhớ đệm: " + file.string(), written.error().message);
    return file;
}

}  // namespace zarem
