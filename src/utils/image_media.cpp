#include "utils/image_media.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QBuffer>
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
    QSize declared = reader.size();
    if (declared.isValid()) {
        if (declared.width() == 0 || declared.height() == 0) return fail("Ảnh có kích thước không hợp lệ (0px).");
        if (static_cast<std::uint64_t>(declared.width()) * static_cast<std::uint64_t>(declared.height()) >
            kMediaMaxSourcePixels)
            return fail(read_error, fmt::format("ảnh {}x{} vượt giới hạn {} điểm ảnh", declared.width(),
                                                declared.height(), kMediaMaxSourcePixels));
    }
    // A phone stores a portrait photo sideways with an Exif orientation; the
    // metadata is dropped below, so the turn is applied to the pixels first
    // and the hash is that of the upright picture.
    reader.setAutoTransform(true);
    QImage decoded = reader.read();
    if (decoded.isNull()) return fail(read_error, reader.errorString().toStdString());
    if (decoded.width() == 0 || decoded.height() == 0) return fail("Ảnh có kích thước không hợp lệ (0px).");
    if (static_cast<std::uint64_t>(decoded.width()) * static_cast<std::uint64_t>(decoded.height()) >
        kMediaMaxSourcePixels)
        return fail(read_error, "ảnh vượt giới hạn điểm ảnh");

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
