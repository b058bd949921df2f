// What several format modules share: a whole file in memory, and EXIF blocks.
#ifndef PIXMERE_PXCODECSUPPORT_H
#define PIXMERE_PXCODECSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <vector>

class CQrReadStream;

// The largest file the whole-file decoders (WebP, HEIF) read into memory when the
// stream does not already hold it there: a compressed picture of the largest allowed
// size fits well within it.
constexpr std::int64_t kPxMaxFileBytes = 256LL * 1024 * 1024;

// The embedded profiles and EXIF blocks a decoder keeps; larger ones are ignored.
constexpr std::size_t kPxMaxIccBytes = 4 * 1024 * 1024;
constexpr std::size_t kPxMaxExifBytes = 1024 * 1024;

// Composites a row of 4-byte pixels with their alpha last over black into BGR: BGRA
// rows as they are, RGBA rows (kRgba) with red and blue swapped. Inline: decoders call
// it once a row.
template <bool kRgba>
inline void PxCompositeRowOverBlack(const unsigned char* src, unsigned char* dst, int w) {
    for (int x = 0; x < w; ++x, src += 4, dst += 3) {
        const unsigned a = src[3];
        dst[0] = static_cast<unsigned char>((src[kRgba ? 2 : 0] * a + 127) / 255);
        dst[1] = static_cast<unsigned char>((src[1] * a + 127) / 255);
        dst[2] = static_cast<unsigned char>((src[kRgba ? 0 : 2] * a + 127) / 255);
    }
}

// The rest of a stream from its current position, in place when the stream lies in
// memory, else read into `owned`, which grows only as data arrives (so a short file
// costs little whatever the size it claims).
struct PxStreamBytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::vector<unsigned char> owned;
};

// Returns 0, PX_E_TOO_LARGE past kPxMaxFileBytes, PX_E_CORRUPT when the stream fails.
int PxReadStreamBytes(CQrReadStream& stream, PxStreamBytes& out);

// Keeps an EXIF block from its TIFF header on in `exif`: a leading "Exif\0\0" (as some
// writers put it in WebP and HEIF) is dropped. Blocks that do not start with a TIFF
// header, and oversized ones, are not kept.
void PxKeepExif(const unsigned char* data, std::size_t size, std::vector<unsigned char>& exif);

// Sets the orientation recorded in an EXIF block (from its TIFF header on) to 1, in
// place; for pictures whose decoder has already turned them upright.
void PxExifClearOrientation(std::vector<unsigned char>& exif);

#endif
