// Reads the header and pixels of an uncompressed Windows BMP file, with the standard library only,
// so the artwork can be checked byte for byte without trusting the library that wrote it.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace artwork {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct BmpFile {
    // File header and BITMAPINFOHEADER fields as stored.
    std::uint32_t fileSize = 0;       // bfSize
    std::uint32_t dataOffset = 0;     // bfOffBits
    std::uint32_t infoSize = 0;       // biSize
    std::int32_t width = 0;
    std::int32_t height = 0;          // positive: rows stored bottom-up
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;     // biClrUsed; 0 means "all 2^bitCount"
    std::size_t actualSize = 0;       // bytes really in the file
    std::vector<Rgb> palette;         // for 8-bit files
    std::vector<Rgb> pixels;          // width * |height|, top row first
    std::vector<std::uint8_t> indices;  // for 8-bit files, top row first

    int rows() const { return height < 0 ? -height : height; }
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::size_t paletteEntries() const {
        return colorsUsed != 0 ? colorsUsed : (bitCount <= 8 ? (1u << bitCount) : 0u);
    }
};

namespace detail {
inline std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (std::uint32_t(d[at + 3]) << 24);
}
inline std::uint16_t le16(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
}  // namespace detail

// Returns nothing, with a reason in *why, when the bytes are not an uncompressed 8- or 24-bit BMP
// whose stored sizes agree with the bytes present.
inline std::optional<BmpFile> parseBmp(const std::vector<std::uint8_t>& d, std::string* why = nullptr) {
    auto fail = [why](const char* reason) -> std::optional<BmpFile> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (d.size() < 54) return fail("shorter than the two headers");
    if (d[0] != 'B' || d[1] != 'M') return fail("no BM signature");
    BmpFile f;
    f.actualSize = d.size();
    f.fileSize = detail::le32(d, 2);
    f.dataOffset = detail::le32(d, 10);
    f.infoSize = detail::le32(d, 14);
    f.width = static_cast<std::int32_t>(detail::le32(d, 18));
    f.height = static_cast<std::int32_t>(detail::le32(d, 22));
    f.planes = detail::le16(d, 26);
    f.bitCount = detail::le16(d, 28);
    f.compression = detail::le32(d, 30);
    f.colorsUsed = detail::le32(d, 46);
    if (f.infoSize < 40) return fail("info header shorter than 40 bytes");
    if (f.width <= 0 || f.height == 0) return fail("empty image");
    if (f.compression != 0) return fail("compressed");
    if (f.bitCount != 8 && f.bitCount != 24) return fail("neither 8 nor 24 bits per pixel");

    const std::size_t paletteAt = 14 + f.infoSize;
    const std::size_t entries = f.paletteEntries();
    if (entries > 256) return fail("palette larger than 256 entries");
    if (paletteAt + 4 * entries > d.size()) return fail("palette runs past the end");
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t p = paletteAt + 4 * i;
        f.palette.push_back({d[p + 2], d[p + 1], d[p]});
    }
    const std::size_t stride = ((std::size_t(f.width) * f.bitCount + 31) / 32) * 4;
    const int rows = f.rows();
    if (f.dataOffset < paletteAt + 4 * entries) return fail("pixels overlap the palette");
    if (f.dataOffset + stride * rows > d.size()) return fail("pixel rows run past the end");
    f.pixels.resize(std::size_t(f.width) * rows);
    if (f.bitCount == 8) f.indices.resize(f.pixels.size());
    for (int row = 0; row < rows; ++row) {
        const int y = f.height > 0 ? rows - 1 - row : row;
        const std::size_t base = f.dataOffset + stride * row;
        for (int x = 0; x < f.width; ++x) {
            Rgb c;
            if (f.bitCount == 24) {
                const std::size_t p = base + 3 * std::size_t(x);
                c = {d[p + 2], d[p + 1], d[p]};
            } else {
                const std::uint8_t i = d[base + x];
                if (i >= f.palette.size()) return fail("pixel index outside the palette");
                c = f.palette[i];
                f.indices[std::size_t(y) * f.width + x] = i;
            }
            f.pixels[std::size_t(y) * f.width + x] = c;
        }
    }
    return f;
}

inline std::optional<BmpFile> readBmp(const std::string& path, std::string* why = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why) *why = "cannot open";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseBmp(bytes, why);
}

}  // namespace artwork
