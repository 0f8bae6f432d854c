#pragma once
// A small baseline JPEG encoder for stored product pictures. Qt's writer
// always subsamples the chroma (4:2:0), which smears the thin coloured lines
// of technical drawings and labels; pictures are stored with every component
// sampled 1 x 1 instead.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zarem {

// The standard quantisation tables of the JPEG standard scaled by the usual
// quality rule (factor 5000 / q below 50, 200 - 2q from 50), each entry at
// least 1 and at most 255. Natural (row-major) order; [0] luminance, [1]
// chrominance.
struct JpegQuantTables {
    std::uint8_t table[2][64];
};
JpegQuantTables jpeg_quant_tables(int quality);

// Encodes 8-bit RGB pixels (width * height * 3 bytes, rows top to bottom) as
// a baseline JFIF file: Y, Cb and Cr each sampled 1 x 1, the standard Huffman
// tables, no Exif and no colour profile. Deterministic for equal input.
std::vector<unsigned char> encode_jpeg_rgb444(std::span<const std::uint8_t> rgb, unsigned width, unsigned height,
                                              int quality);

}  // namespace zarem
