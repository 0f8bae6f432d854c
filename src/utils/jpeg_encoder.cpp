/*
 * Encodes an RGB image as a baseline JPEG with no chroma subsampling. The header segments come
 * first, carrying the same quantization and Huffman tables that the encoder then uses, so a
 * decoder can reverse each step. The image is cut into 8x8 blocks, converted to one brightness and
 * two colour planes, transformed, quantized and Huffman coded. All three planes share one bit
 * stream, and each carries its own previous DC value from block to block. Marker segments are
 * appended straight to the output, entropy-coded data only through the bit writer, which must be
 * flushed before the end marker.
 */
#include "utils/jpeg_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zarem {
namespace {

// Base quantization steps in row-major order, used unscaled at quality 50. They grow towards the
// high frequencies, where loss is less visible.
constexpr std::uint8_t kStdLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64,  78,  87,  103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
constexpr std::uint8_t kStdChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Maps a position in the zigzag scan to its row-major index: scan position 2 holds 8, which is row
// 1, column 0. Low frequencies come first, so the zeros left by quantization gather at the end of
// the scan.
constexpr std::uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A Huffman table in the form the DHT segment stores: bits[i] is the number of codes of length i +
// 1, and values lists the symbols in code order. The sum of bits must equal values.size(), since
// both the code builder and a decoder walk them together.
struct HuffmanSpec {
    std::uint8_t bits[16];
    std::vector<std::uint8_t> values;
};

// DC symbols are the bit lengths of DC differences. The range 0 to 11 is enough: a DC value lies
// within about -1024 to 1020, so a difference stays below 2048.
const HuffmanSpec& dc_luminance() {
    static const HuffmanSpec s{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    return s;
}
const HuffmanSpec& dc_chrominance() {
    static const HuffmanSpec s{{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    return s;
}
// An AC symbol holds the count of preceding zeros in its high four bits and the bit length of the
// coefficient in its low four. Two symbols are special: 0x00 ends the block and 0xF0 stands for
// sixteen zeros.
const HuffmanSpec& ac_luminance() {
    static const HuffmanSpec s{
        {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
        {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
         0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
         0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
         0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
         0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
         0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
         0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
         0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
         0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
    return s;
}
const HuffmanSpec& ac_chrominance() {
    static const HuffmanSpec s{
        {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
        {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
         0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
         0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
         0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
         0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
         0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
         0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
         0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
         0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
    return s;
}

// Code and length per symbol, built from the canonical code lengths.
struct HuffmanCodes {
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> size{};
    // Codes of one length are consecutive, and the counter doubles when the length grows by one.
    // With dc_luminance, symbol 0 gets 00, the counter goes from 1 to 2, symbols 1 to 5 get 010 to
    // 110, then 7 doubles to 14 and symbol 6 gets 1110.
    explicit HuffmanCodes(const HuffmanSpec& spec) {
        std::uint16_t c = 0;
        std::size_t k = 0;
        for (int len = 1; len <= 16; ++len) {
            for (int i = 0; i < spec.bits[len - 1]; ++i, ++k) {
                code[spec.values[k]] = c++;
                size[spec.values[k]] = static_cast<std::uint8_t>(len);
            }
            c = static_cast<std::uint16_t>(c << 1);
        }
    }
};

// Packs codes into bytes, highest bit first. A data byte of 0xFF is followed by 0x00 because a
// decoder would otherwise take it for the start of a marker. The writer keeps a reference, so the
// vector must outlive it.
class BitWriter {
public:
    explicit BitWriter(std::vector<unsigned char>& out) : out_(out) {}
    // Takes the low count bits and ignores anything above them, so callers may pass a negative
    // number cast to unsigned. At most 7 bits are pending between calls, so a 16-bit code fits the
    // 32-bit accumulator easily.
    void put(std::uint32_t bits, int count) {
        acc_ = (acc_ << count) | (bits & ((1u << count) - 1));
        n_ += count;
        while (n_ >= 8) {
            auto byte = static_cast<unsigned char>((acc_ >> (n_ - 8)) & 0xFF);
            out_.push_back(byte);
            if (byte == 0xFF) out_.push_back(0x00);  // byte stuffing
            n_ -= 8;
        }
        acc_ &= (1u << n_) - 1;
    }
    void flush() {
        // Writes only as many one bits as complete the byte: with 3 bits pending, put keeps the
        // low 5 bits of 0x7F.
        if (n_ > 0) put(0x7F, 8 - n_);  // pad with one bits
    }

private:
    std::vector<unsigned char>& out_;
    std::uint32_t acc_ = 0;
    int n_ = 0;
};

void put_u16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v & 0xFF));
}

// cls_id has the table class in its high four bits (0 for DC, 1 for AC) and the table number in
// its low four. The segment length counts its own two bytes but not the marker, giving 31 for a DC
// table of 12 symbols.
void write_dht(std::vector<unsigned char>& out, int cls_id, const HuffmanSpec& spec) {
    out.push_back(0xFF);
    out.push_back(0xC4);
    put_u16(out, static_cast<unsigned>(2 + 1 + 16 + spec.values.size()));
    out.push_back(static_cast<unsigned char>(cls_id));
    out.insert(out.end(), spec.bits, spec.bits + 16);
    out.insert(out.end(), spec.values.begin(), spec.values.end());
}

// cos((2x + 1) u pi / 16) scaled by C(u) / 2.
const std::array<std::array<double, 8>, 8>& dct_matrix() {
    // Built once, on the first call. The rows are orthonormal, so a flat block of value v
    // transforms to a DC coefficient of 8v and zeros elsewhere.
    static const auto m = [] {
        std::array<std::array<double, 8>, 8> t{};
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                t[u][x] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * M_PI / 16.0);
        return t;
    }();
    return m;
}

// The 2D transform is split into a pass along the rows and one down the columns, 1024
// multiplications instead of 4096. The output is row-major with the vertical frequency as row, the
// same order as the quantization tables.
void forward_dct(const double in[64], double out[64]) {
    const auto& m = dct_matrix();
    double tmp[64];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x) s += m[u][x] * in[y * 8 + x];
            tmp[y * 8 + u] = s;
        }
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            double s = 0;
            for (int y = 0; y < 8; ++y) s += m[v][y] * tmp[y * 8 + u];
            out[v * 8 + u] = s;
        }
}

// Number of bits in the magnitude of v: 0 for 0, 3 for both 5 and -5.
int bit_length(int v) {
    int n = 0;
    for (unsigned a = static_cast<unsigned>(std::abs(v)); a; a >>= 1) ++n;
    return n;
}

// Appends one block. prev_dc must belong to the same colour component as the block and is updated
// here, because a decoder rebuilds each DC value by adding up the differences.
void encode_block(BitWriter& w, const double block[64], const std::uint8_t quant[64], int& prev_dc,
                  const HuffmanCodes& dc, const HuffmanCodes& ac) {
    double coef[64];
    forward_dct(block, coef);
    int q[64];
    for (int k = 0; k < 64; ++k) {
        int natural = kZigzag[k];
        // q is in zigzag order, while coef and quant are row-major, so both are read through the
        // same natural index.
        q[k] = static_cast<int>(std::lround(coef[natural] / quant[natural]));
    }
    int diff = q[0] - prev_dc;
    prev_dc = q[0];
    int cat = bit_length(diff);
    w.put(dc.code[cat], dc.size[cat]);
    // A negative value is sent as the low bits of value - 1, which makes its first bit 0, whereas
    // a positive value starts with 1. For -5 the length is 3 and the bits of -6 give 010; 5 gives
    // 101. A zero difference has no extra bits.
    if (cat) w.put(static_cast<std::uint32_t>(diff < 0 ? diff - 1 : diff), cat);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        if (q[k] == 0) {
            ++run;
            continue;
        }
        // The symbol has room for a run of 15 at most. After 20 zeros, one 0xF0 takes sixteen and
        // leaves 4, so a following -5 gets the symbol 0x43. Waiting for a nonzero value avoids
        // writing 0xF0 for zeros that reach the end of the block.
        while (run > 15) {
            w.put(ac.code[0xF0], ac.size[0xF0]);
            run -= 16;
        }
        int size = bit_length(q[k]);
        int symbol = (run << 4) | size;
        w.put(ac.code[symbol], ac.size[symbol]);
        w.put(static_cast<std::uint32_t>(q[k] < 0 ? q[k] - 1 : q[k]), size);
        run = 0;
    }
    // Trailing zeros collapse into one end-of-block code. When the last coefficient is nonzero the
    // block is already full, and the code must be left out.
    if (run > 0) w.put(ac.code[0x00], ac.size[0x00]);
}

}  // namespace

JpegQuantTables jpeg_quant_tables(int quality) {
    // The clamp also keeps 0 out of the division below. The scale is a percentage: 5000 at quality
    // 1, 100 at 50, 50 at 75 and 0 at 100.
    quality = std::clamp(quality, 1, 100);
    int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    JpegQuantTables t{};
    for (int i = 0; i < 64; ++i) {
        // Rounded to the nearest step: at quality 75 the entry 16 becomes (16 * 50 + 50) / 100 =
        // 8. The lower bound of 1 prevents division by zero in encode_block, and 255 is the most
        // an 8-bit table entry can hold.
        t.table[0][i] = static_cast<std::uint8_t>(std::clamp((kStdLuminance[i] * scale + 50) / 100, 1, 255));
        t.table[1][i] = static_cast<std::uint8_t>(std::clamp((kStdChrominance[i] * scale + 50) / 100, 1, 255));
    }
    return t;
}

// rgb must hold width * height * 3 bytes, three per pixel, in rows from the top without padding.
std::vector<unsigned char> encode_jpeg_rgb444(std::span<const std::uint8_t> rgb, unsigned width, unsigned height,
                                              int quality) {
    const JpegQuantTables quant = jpeg_quant_tables(quality);
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(width) * height / 2 + 1024);
    // SOI and a plain JFIF header (1:1 aspect, no thumbnail).
    out.insert(out.end(), {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00,
                           0x01, 0x00, 0x01, 0x00, 0x00});
    for (int t = 0; t < 2; ++t) {
        out.insert(out.end(), {0xFF, 0xDB, 0x00, 0x43, static_cast<unsigned char>(t)});
        // The tables are stored in zigzag order in the file, though they are kept row-major in
        // memory.
        for (int k = 0; k < 64; ++k) out.push_back(quant.table[t][kZigzag[k]]);
    }
    // Frame header: 8 bits per sample, height before width, then three components with 1x1
    // sampling. The first uses quantization table 0, the other two table 1.
    out.insert(out.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08});
    put_u16(out, height);
    put_u16(out, width);
    out.insert(out.end(), {0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});
    write_dht(out, 0x00, dc_luminance());
    write_dht(out, 0x10, ac_luminance());
    write_dht(out, 0x01, dc_chrominance());
    write_dht(out, 0x11, ac_chrominance());
    // Scan header: component 1 uses Huffman tables 0, components 2 and 3 tables 1. This must match
    // the tables and block order in the loop below.
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});

    static const HuffmanCodes dc_y(dc_luminance()), ac_y(ac_luminance()), dc_c(dc_chrominance()),
        ac_c(ac_chrominance());
    BitWriter w(out);
    int prev[3] = {0, 0, 0};
    double blocks[3][64];
    for (unsigned by = 0; by < height; by += 8) {
        for (unsigned bx = 0; bx < width; bx += 8) {
            for (unsigned y = 0; y < 8; ++y) {
                // Edge blocks repeat the last row and column.
                unsigned sy = std::min(by + y, height - 1);
                for (unsigned x = 0; x < 8; ++x) {
                    // With a width of 10, the second block reads columns 8 and 9, then column 9
                    // six more times.
                    unsigned sx = std::min(bx + x, width - 1);
                    const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(sy) * width + sx) * 3;
                    double r = p[0], g = p[1], b = p[2];
                    // The transform expects samples centred on zero. Brightness needs 128
                    // subtracted, while the colour differences are centred already, so the usual
                    // +128 offset is omitted: white gives 127, 0, 0.
                    blocks[0][y * 8 + x] = 0.299 * r + 0.587 * g + 0.114 * b - 128.0;
                    blocks[1][y * 8 + x] = -0.168735892 * r - 0.331264108 * g + 0.5 * b;
                    blocks[2][y * 8 + x] = 0.5 * r - 0.418687589 * g - 0.081312411 * b;
                }
            }
            encode_block(w, blocks[0], quant.table[0], prev[0], dc_y, ac_y);
            encode_block(w, blocks[1], quant.table[1], prev[1], dc_c, ac_c);
            encode_block(w, blocks[2], quant.table[1], prev[2], dc_c, ac_c);
        }
    }
    w.flush();
    // The end marker bypasses the writer, which would put 0x00 after its 0xFF.
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

}  // namespace zarem
