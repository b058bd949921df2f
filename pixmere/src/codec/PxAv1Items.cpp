// The AV1 items of a HEIF file, read from its 'meta' box as libheif reads them: the
// item types from 'iinf', the data's place from 'iloc' (in the file or in 'idat'),
// the configurations ('av1C') from 'ipco'.
// AV1 decoders differ in how they take broken data: an empty item or a row of bytes
// that are not OBUs costs a small leak and a line on stderr in one of them. Such an
// item is found here, cheaply, so that the decoder that copes with it is chosen.
#include "PxAv1Items.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t Fourcc(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<unsigned char>(s[3]);
}

struct Span {
    const unsigned char* p = nullptr;
    std::size_t n = 0;
};

// Big-endian fields of a box's payload; every read fails past its end.
struct Fields {
    Span s;
    std::size_t at = 0;
    bool Get(std::size_t bytes, std::uint64_t& v) {
        if (bytes > s.n - at)
            return false;
        v = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            v = v << 8 | s.p[at++];
        return true;
    }
    bool Skip(std::size_t bytes) {
        if (bytes > s.n - at)
            return false;
        at += bytes;
        return true;
    }
};

// The box at `at` within `in`: its type and payload; false at the end or when it
// does not fit.
bool NextBox(Span in, std::size_t& at, std::uint32_t& type, Span& body) {
    Fields f{in, at};
    std::uint64_t size = 0, t = 0;
    if (!f.Get(4, size) || !f.Get(4, t))
        return false;
    if (size == 1 && !f.Get(8, size))
        return false;
    else if (size == 0)
        size = in.n - at;
    const std::size_t header = f.at - at;
    if (size < header || size > in.n - at)
        return false;
    type = static_cast<std::uint32_t>(t);
    body = {in.p + f.at, static_cast<std::size_t>(size) - header};
    at += static_cast<std::size_t>(size);
    return true;
}

// The first child of the given type.
bool Child(Span in, std::uint32_t want, Span& body) {
    std::uint32_t type = 0;
    for (std::size_t at = 0; NextBox(in, at, type, body);)
        if (type == want)
            return true;
    return false;
}

// The ids of the items 'iinf' types as AV1, sorted.
bool Av1Ids(Span iinf, std::vector<std::uint32_t>& ids) {
    Fields f{iinf};
    std::uint64_t version = 0, count = 0;
    if (!f.Get(1, version) || !f.Skip(3) || !f.Get(version == 0 ? 2 : 4, count))
        return false;
    std::size_t at = f.at;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint32_t type = 0;
        Span infe;
        if (!NextBox(iinf, at, type, infe))
            return false;
        Fields e{infe};
        std::uint64_t v = 0, id = 0, itemType = 0;
        if (type != Fourcc("infe") || !e.Get(1, v) || v < 2)
            continue;
        if (!e.Skip(3) || !e.Get(v == 2 ? 2 : 4, id) || !e.Skip(2) || !e.Get(4, itemType))
            return false;
        if (itemType == Fourcc("av01"))
            ids.push_back(static_cast<std::uint32_t>(id));
    }
    std::sort(ids.begin(), ids.end());
    return true;
}

// An item's bytes, which may lie in several extents.
constexpr int kMaxExtents = 8;
struct ItemBytes {
    Span extents[kMaxExtents];
    int count = 0, i = 0;
    std::size_t at = 0;
    bool AtEnd() {
        while (i < count && at == extents[i].n) {
            ++i;
            at = 0;
        }
        return i == count;
    }
    bool Byte(unsigned& b) {
        if (AtEnd())
            return false;
        b = extents[i].p[at++];
        return true;
    }
    bool Skip(std::uint64_t n) {
        while (n > 0) {
            if (AtEnd())
                return false;
            const std::size_t step =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, extents[i].n - at));
            at += step;
            n -= step;
        }
        return true;
    }
    std::uint64_t Left() const {
        std::uint64_t left = 0;
        for (int k = i; k < count; ++k)
            left += extents[k].n - (k == i ? at : 0);
        return left;
    }
};

// OBUs of known types whose sizes fit the item, a frame among them if asked.
bool ObusLookSound(ItemBytes bytes, bool needFrame = true) {
    bool frame = false;
    while (!bytes.AtEnd()) {
        unsigned header = 0, ext = 0;
        bytes.Byte(header);
        const unsigned type = header >> 3 & 15;
        if ((header & 0x80) != 0 || type == 0 || (type > 8 && type != 15))
            return false;
        if ((header & 4) != 0 && !bytes.Byte(ext))
            return false;
        std::uint64_t size = 0;
        if ((header & 2) != 0) {
            unsigned b = 0x80;
            for (int k = 0; k < 8 && (b & 0x80) != 0; ++k) {
                if (!bytes.Byte(b))
                    return false;
                size |= static_cast<std::uint64_t>(b & 0x7F) << (7 * k);
            }
            if ((b & 0x80) != 0)
                return false;
        } else {
            size = bytes.Left();
        }
        if (!bytes.Skip(size))
            return false;
        frame = frame || type == 3 || type == 6;
    }
    return frame || !needFrame;
}

// The OBUs of each AV1 configuration, which libheif puts before the item's own.
bool ConfigsLookSound(Span ipco) {
    std::uint32_t type = 0;
    Span av1c;
    for (std::size_t at = 0; NextBox(ipco, at, type, av1c);) {
        if (type != Fourcc("av1C"))
            continue;
        ItemBytes bytes;
        if (av1c.n < 4)
            return false;
        bytes.extents[bytes.count++] = {av1c.p + 4, av1c.n - 4};
        if (!ObusLookSound(bytes, false))
            return false;
    }
    return true;
}

bool ValidFieldSize(std::uint64_t n) {
    return n == 0 || n == 4 || n == 8;
}

// Every AV1 item listed in 'iloc', its data in the file or in 'idat'; each id in
// `ids` must be met.
PxAv1Items CheckItems(Span iloc, Span file, Span idat, const std::vector<std::uint32_t>& ids) {
    Fields f{iloc};
    std::uint64_t version = 0, sizes = 0, count = 0;
    if (!f.Get(1, version) || version > 2 || !f.Skip(3) || !f.Get(2, sizes) ||
        !f.Get(version < 2 ? 2 : 4, count))
        return PxAv1Items::kUnreadable;
    const std::uint64_t offsetSize = sizes >> 12, lengthSize = sizes >> 8 & 15,
                        baseSize = sizes >> 4 & 15, indexSize = version > 0 ? sizes & 15 : 0;
    if (!ValidFieldSize(offsetSize) || !ValidFieldSize(lengthSize) || !ValidFieldSize(baseSize) ||
        !ValidFieldSize(indexSize))
        return PxAv1Items::kUnreadable;
    std::vector<bool> met(ids.size());
    for (std::uint64_t item = 0; item < count; ++item) {
        std::uint64_t id = 0, method = 0, dref = 0, base = 0, extents = 0;
        if (!f.Get(version < 2 ? 2 : 4, id) || (version > 0 && !f.Get(2, method)) ||
            !f.Get(2, dref) || !f.Get(baseSize, base) || !f.Get(2, extents))
            return PxAv1Items::kUnreadable;
        const auto it = std::lower_bound(ids.begin(), ids.end(), id);
        const bool av1 = it != ids.end() && *it == id;
        method &= 15;
        const Span region = method == 0 ? file : idat;
        bool sound = dref == 0 && method < 2 && extents <= kMaxExtents;
        ItemBytes bytes;
        std::uint64_t total = 0;
        for (std::uint64_t e = 0; e < extents; ++e) {
            std::uint64_t offset = 0, length = 0;
            if (!f.Skip(indexSize) || !f.Get(offsetSize, offset) || !f.Get(lengthSize, length))
                return PxAv1Items::kUnreadable;
            if (!av1 || !sound)
                continue;
            if (base > region.n || offset > region.n - base || length > region.n - base - offset) {
                sound = false;
                continue;
            }
            bytes.extents[bytes.count++] = {region.p + base + offset,
                                            static_cast<std::size_t>(length)};
            total += length;
        }
        if (!av1)
            continue;
        if (!sound || total == 0 || !ObusLookSound(bytes))
            return PxAv1Items::kBroken;
        met[static_cast<std::size_t>(it - ids.begin())] = true;
    }
    return std::find(met.begin(), met.end(), false) == met.end() ? PxAv1Items::kSound
                                                                 : PxAv1Items::kBroken;
}

}  // namespace

PxAv1Items PxCheckAv1Items(const unsigned char* file, std::size_t size) {
    const Span whole{file, size};
    Span meta, iinf, iloc, idat;
    if (!Child(whole, Fourcc("meta"), meta) || meta.n < 4)
        return PxAv1Items::kUnreadable;
    // A full box: its version and flags come before the children.
    meta = {meta.p + 4, meta.n - 4};
    std::vector<std::uint32_t> ids;
    if (!Child(meta, Fourcc("iinf"), iinf) || !Av1Ids(iinf, ids))
        return PxAv1Items::kUnreadable;
    if (ids.empty())
        return PxAv1Items::kNone;
    if (!Child(meta, Fourcc("iloc"), iloc))
        return PxAv1Items::kBroken;
    Span iprp, ipco;
    if (!Child(meta, Fourcc("iprp"), iprp) || !Child(iprp, Fourcc("ipco"), ipco) ||
        !ConfigsLookSound(ipco))
        return PxAv1Items::kBroken;
    Child(meta, Fourcc("idat"), idat);
    return CheckItems(iloc, whole, idat, ids);
}
