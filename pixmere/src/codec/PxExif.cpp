// A small bounds-checked reader of TIFF directories, for the two EXIF tags used.
#include "PxExif.h"

#include <cstdint>

namespace {

// Tag numbers as they appear in the first two bytes of each 12-byte directory entry.
constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;
// Entry types, read from entry bytes 2..3. When the count is 1, a single SHORT or LONG sits in the
// value field at entry byte 8.
constexpr std::uint16_t kTypeAscii = 2, kTypeShort = 3, kTypeLong = 4;
// Real directories hold a few dozen entries; a hostile count is cut here.
constexpr std::uint32_t kMaxEntries = 512;
// The length of "YYYY:MM:DD HH:MM:SS" without a terminating zero. A date entry with a smaller
// count is ignored.
constexpr std::size_t kDateLength = 19;

// Reads integers in the block's byte order. Only Has checks bounds, so callers must check an
// offset with Has before passing it to U16, U32 or At.
class Reader {
public:
    Reader(const unsigned char* data, std::size_t n, bool big) : m_p(data), m_n(n), m_big(big) {}

    // Subtracting instead of adding keeps a huge at or count from overflowing. With n=100,
    // Has(96,4) is true and Has(97,4) is false.
    bool Has(std::uint64_t at, std::uint64_t count) const { return at <= m_n && count <= m_n - at; }
    std::uint16_t U16(std::size_t at) const {
        const unsigned a = m_p[at], b = m_p[at + 1];
        // Bytes 0x12 0x34 read as 0x1234 in big-endian order and as 0x3412 in little-endian order.
        return static_cast<std::uint16_t>(m_big ? (a << 8) | b : (b << 8) | a);
    }
    std::uint32_t U32(std::size_t at) const {
        // The first half is the high half in big-endian order and the low half in little-endian
        // order.
        const std::uint32_t hi = U16(m_big ? at : at + 2), lo = U16(m_big ? at + 2 : at);
        return (hi << 16) | lo;
    }
    const unsigned char* At(std::size_t at) const { return m_p + at; }

private:
    const unsigned char* m_p;
    std::size_t m_n;
    bool m_big;
};

// Checks only the shape of the text: digits, ':' at 4, 7, 13 and 16, and a space at 10. Values
// such as month 13 still pass.
bool IsDate(const unsigned char* s) {
    for (std::size_t i = 0; i < kDateLength; ++i) {
        const char c = static_cast<char>(s[i]);
        const bool sep = i == 4 || i == 7 || i == 13 || i == 16;
        if (i == 10 ? c != ' ' : sep ? c != ':' : (c < '0' || c > '9'))
            return false;
    }
    return true;
}

// The entries of the directory at `ifd`: calls visit(tag, type, count, entry offset).
template <class Visit>
void Walk(const Reader& r, std::uint32_t ifd, Visit visit) {
    // A directory offset outside the block yields no entries at all.
    if (!r.Has(ifd, 2))
        return;
    const std::uint32_t count = r.U16(ifd);
    for (std::uint32_t i = 0; i < count && i < kMaxEntries; ++i) {
        // Each entry takes 12 bytes after the 2-byte count. The sum is 64-bit, so an offset near
        // 2^32 cannot wrap.
        const std::uint64_t at = ifd + 2 + 12ull * i;
        // A directory cut short by the end of the block is read up to its last whole entry.
        if (!r.Has(at, 12))
            return;
        const std::size_t e = static_cast<std::size_t>(at);
        visit(r.U16(e), r.U16(e + 2), r.U32(e + 4), e);
    }
}

}  // namespace

void PxReadExif(const unsigned char* data, std::size_t n, int& orientation, std::string& date) {
    // Eight bytes is the least a header can be: byte-order mark, 42, and the IFD0 offset.
    if (!data || n < 8)
        return;
    bool big;
    if (data[0] == 'I' && data[1] == 'I')
        big = false;
    else if (data[0] == 'M' && data[1] == 'M')
        big = true;
    else
        return;
    const Reader r(data, n, big);
    if (r.U16(2) != 42)
        return;
    std::uint32_t exifIfd = 0;
    // The IFD0 offset sits at bytes 4..7; Walk checks it.
    Walk(r, r.U32(4),
         [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::size_t e) {
             if (tag == kTagOrientation && type == kTypeShort && count == 1) {
                 const int v = r.U16(e + 8);
                 if (v >= 1 && v <= 8)
                     orientation = v;
             } else if (tag == kTagExifIfd && (type == kTypeLong || type == 13) && count == 1) {
                 // If the tag appears more than once, the last entry wins.
                 exifIfd = r.U32(e + 8);
             }
         });
    // The sub-IFD is followed once: no chains, no loops.
    if (exifIfd == 0)
        return;
    Walk(r, exifIfd,
         [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::size_t e) {
             // A count above 19, such as 20 with the zero, still copies only the first 19 bytes.
             if (tag != kTagDateTimeOriginal || type != kTypeAscii || count < kDateLength)
                 return;
             const std::uint32_t at = r.U32(e + 8);  // 20 bytes never fit in the entry itself
             // A later matching entry that passes these checks overwrites the date taken from an
             // earlier one.
             if (r.Has(at, kDateLength) && IsDate(r.At(at)))
                 date.assign(reinterpret_cast<const char*>(r.At(at)), kDateLength);
         });
}
