#pragma once
// Product pictures: normalised once when picked (decoded, shrunk to fit
// 900 x 900, re-encoded without metadata, hashed) and stored content-
// addressed as media assets; shown and exported from a cache folder.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "models/records.h"
#include "models/result.h"

namespace zarem {

inline constexpr unsigned kMediaMaxSide = 900;
// Refused before decoding: a picture this large is no product photo and
// would cost hundreds of megabytes to decode.
inline constexpr std::uint64_t kMediaMaxSourcePixels = 50'000'000;
// Refused before decoding as well: a side beyond this (the scaler's tables
// grow with each side), and a file far too small for the size it declares.
inline constexpr unsigned kMediaMaxSourceSide = 20'000;
inline constexpr std::uint64_t kMediaMinPixelsForSizeCheck = 1'000'000;
inline constexpr std::uint64_t kMediaMaxPixelsPerByte = 2'048;
inline constexpr int kMediaJpegQuality = 82;

// PNG (8-bit RGBA) when the file's extension is png or the picture has an
// alpha channel, otherwise baseline JPEG at quality 82 without chroma
// subsampling. The hash is the SHA-256 of the encoded bytes, in hex.
Result<MediaAsset> prepare_image_for_media_store(const std::filesystem::path& path);

// The cache file of a stored picture: <data>/cache/media/<hash>.<ext>,
// written when missing (or left incomplete by an earlier failed write).
Result<std::filesystem::path> media_cache_path(std::string_view hash, std::string_view mime,
                                               std::span<const unsigned char> bytes);

// "png", "webp", "gif", "bmp", "svg", else "jpg".
std::string media_extension_for_mime(std::string_view mime);

// The kind of picture the bytes are, by their signature: "image/png",
// "image/jpeg", "image/gif", "image/webp" or "image/bmp"; empty for anything
// else (an SVG carries script and is not among the program's pictures).
std::string_view sniff_image_mime(std::span<const unsigned char> bytes);

// Width and height as the picture's own header gives them, read without
// decoding; both 0 when the bytes are none of the five kinds above or the
// header is cut short or says nothing sensible.
struct ImageHeaderSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImageHeaderSize&) const = default;
};
ImageHeaderSize read_image_header_size(std::span<const unsigned char> bytes);

// Size after fitting into the 900 x 900 box, each side at least 1.
std::pair<unsigned, unsigned> media_fitted_size(unsigned width, unsigned height);

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256_hex(std::span<const unsigned char> bytes);

}  // namespace zarem
