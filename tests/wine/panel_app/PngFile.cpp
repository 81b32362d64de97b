/*
 * Writes an 8-bit RGB image as a PNG file and reads the size back from one. The pixel rows are
 * each prefixed with filter type 0. They are wrapped in a zlib stream of stored deflate blocks
 * ending with the Adler-32 of that data, and that stream becomes a single IDAT chunk between IHDR
 * and IEND. Every chunk is written through putChunk, which adds its big-endian length and CRC-32.
 * readPngSize checks only the signature's first bytes and the IHDR type before taking width and
 * height from it.
 */
#include "PngFile.h"

#include <cstdio>

namespace paneltest {

namespace {

// Bitwise CRC-32 with PNG's reflected polynomial, no table. 0u - (crc & 1) is all ones when the
// low bit is set and 0 otherwise, so the polynomial is applied only then.
std::uint32_t crc32(const std::uint8_t* data, size_t size, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores every length and number.
void putBig32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk is its length, its four-byte type, its data and a CRC. The CRC covers the type and the
// data but not the length, which is why the two are joined before it is taken.
void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBig32(out, crc32(typed.data(), typed.size()));
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb)
{
    // The buffer must hold exactly three bytes per pixel: a 2x2 image needs 12 bytes, and any
    // other size is refused.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3)
        return false;
    // Each row starts with filter type 0.
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<size_t>(width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<size_t>(y) * width * 3,
                   rgb.begin() + static_cast<size_t>(y + 1) * width * 3);
    }
    std::vector<std::uint8_t> zlib = {0x78, 0x01};
    // Adler-32 over the filtered rows, modulo 65521, appended big-endian after the last block.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes, so 100000 bytes become one non-final block of
    // 65535 and a final block of 34465. offset == 0 still gives one final block when the data is
    // empty. The header byte holds only the final flag. Each block's length and its one's
    // complement follow it, low byte first.
    for (size_t offset = 0; offset < raw.size() || offset == 0;) {
        const size_t length = raw.size() - offset > 65535 ? 65535 : raw.size() - offset;
        const bool last = offset + length >= raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(static_cast<std::uint8_t>(length));
        zlib.push_back(static_cast<std::uint8_t>(length >> 8));
        zlib.push_back(static_cast<std::uint8_t>(~length));
        zlib.push_back(static_cast<std::uint8_t>(~length >> 8));
        zlib.insert(zlib.end(), raw.begin() + offset, raw.begin() + offset + length);
        offset += length;
        if (last)
            break;
    }
    putBig32(zlib, (b << 16) | a);

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", zlib);
    putChunk(file, "IEND", {});
    FILE* out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = fwrite(file.data(), 1, file.size(), out) == file.size();
    return fclose(out) == 0 && written;
}

bool readPngSize(const std::string& path, int& width, int& height)
{
    std::uint8_t head[24] = {};
    FILE* in = fopen(path.c_str(), "rb");
    if (!in)
        return false;
    const bool read = fread(head, 1, sizeof head, in) == sizeof head;
    fclose(in);
    // Bytes 12 and 15 are the first and last letters of the IHDR type, and bytes 16 to 23 hold
    // width and height, big-endian.
    if (!read || head[0] != 0x89 || head[1] != 'P' || head[12] != 'I' || head[15] != 'R')
        return false;
    width = (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
    height = (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
    return true;
}

}  // namespace paneltest
