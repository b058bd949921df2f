// What several format modules share: a whole file in memory, and EXIF blocks.
#include "PxCodecSupport.h"

#include <cstring>

#include "PxTypes.h"
#include "Quorra.h"

// Reads the rest of the stream from its current position. A stream held in memory is pointed into
// without copying; any other stream is read in chunks into `out.owned`. Clearing `owned` first
// keeps no earlier buffer behind when the memory path is taken.
int PxReadStreamBytes(CQrReadStream& stream, PxStreamBytes& out) {
    out.owned.clear();
    const std::int64_t pos = stream.Tell();
    if (const unsigned char* mem = stream.GetMemory()) {
        const std::int64_t size = stream.GetSize();
        if (pos < 0 || size < pos)
            return PX_E_CORRUPT;
        if (size - pos > kPxMaxFileBytes)
            return PX_E_TOO_LARGE;
        out.data = mem + pos;
        out.size = static_cast<std::size_t>(size - pos);
        return PX_OK;
    }
    constexpr std::int64_t kChunk = 256 * 1024;
    const std::int64_t total = stream.GetSize();
    // The reserve is only a hint: an unknown size (negative) or one past the limit skips it, and
    // the loop below grows the buffer as data arrives.
    if (total > pos && total - pos <= kPxMaxFileBytes)
        out.owned.reserve(static_cast<std::size_t>(total - pos));
    std::size_t used = 0;
    for (;;) {
        // Stops once more than the limit has arrived, so at most one chunk past kPxMaxFileBytes is
        // ever allocated.
        if (static_cast<std::int64_t>(used) >= kPxMaxFileBytes + 1)
            return PX_E_TOO_LARGE;
        // Grows only when less than a chunk of free room remains, so each Read below is offered a
        // full kChunk.
        if (out.owned.size() - used < static_cast<std::size_t>(kChunk))
            out.owned.resize(used + kChunk);
        const std::int64_t got = stream.Read(out.owned.data() + used, kChunk);
        if (got < 0)
            return PX_E_CORRUPT;
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    // The last Read can push `used` past the limit without the loop checking again.
    if (static_cast<std::int64_t>(used) > kPxMaxFileBytes)
        return PX_E_TOO_LARGE;
    out.owned.resize(used);
    out.data = out.owned.data();
    out.size = used;
    return PX_OK;
}

namespace {

bool IsTiffHeader(const unsigned char* p, std::size_t n) {
    return n >= 8 && ((p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
                      (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42));
}

}  // namespace

// Clears `exif` first, so a rejected block leaves it empty rather than keeping an earlier one.
void PxKeepExif(const unsigned char* data, std::size_t size, std::vector<unsigned char>& exif) {
    exif.clear();
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
        data += 6;
        size -= 6;
    }
    // The size limit applies to the block after the six-byte prefix is dropped.
    if (!IsTiffHeader(data, size) || size > kPxMaxExifBytes)
        return;
    exif.assign(data, data + size);
}

// Walks only the first IFD, whose offset in bytes 4..7 counts from the TIFF header; its 2-byte
// entry count is followed by 12-byte entries.
void PxExifClearOrientation(std::vector<unsigned char>& exif) {
    const std::size_t n = exif.size();
    unsigned char* p = exif.data();
    if (!IsTiffHeader(p, n))
        return;
    const bool le = p[0] == 'I';
    auto u16 = [&](std::size_t o) {
        return le ? static_cast<unsigned>(p[o] | p[o + 1] << 8)
                  : static_cast<unsigned>(p[o] << 8 | p[o + 1]);
    };
    const std::size_t ifd = le ? (p[4] | p[5] << 8 | p[6] << 16 | std::size_t{p[7]} << 24)
                               : (std::size_t{p[4]} << 24 | p[5] << 16 | p[6] << 8 | p[7]);
    if (ifd > n || n - ifd < 2)
        return;
    const std::size_t count = u16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        // An entry that does not fit in the block ends the walk, leaving the remaining entries
        // untouched.
        if (e > n || n - e < 12)
            return;
        // Orientation: one SHORT, held in the entry itself.
        if (u16(e) == 0x0112 && u16(e + 2) == 3) {
            // The value sits at offset 8 of the entry; SHORT 1 is written in the block's own byte
            // order: 01 00 for "II", 00 01 for "MM".
            p[e + 8] = le ? 1 : 0;
            p[e + 9] = le ? 0 : 1;
        }
    }
}
