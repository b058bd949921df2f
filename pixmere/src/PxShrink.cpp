// Pictures that keep a summed-area table and a shrunk copy for shrunk drawing.
#include "PxShrink.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "draw/PxShrinkTable.h"

// The table (one grid step at a time) and the shrunk copy, together within the
// picture's allowance. The lock guards both. A table is shared with the
// drawings that read it, so replacing it never pulls it from under them; the copy is
// read under the lock.
struct CPxShrinkImage24::Tables {
    std::mutex lock;
    std::shared_ptr<const PxShrinkTable> table;
    CPxImageData24 copy;
    // The size asked last, for which a copy is worth making.
    std::int64_t lastWidth = 0, lastHeight = 0;

    std::size_t TableBytes() const {
        return table ? table->sums.capacity() * sizeof(std::uint32_t) : 0;
    }
    std::size_t CopyBytes() const {
        return static_cast<std::size_t>(copy.GetLineBytes()) * copy.GetHeight();
    }
};

namespace {

std::size_t Allowance(const CPxImageData24& image) {
    return CPxShrinkImage24::GetShrinkAllowance(image.GetWidth(), image.GetHeight());
}

}  // namespace

std::size_t CPxShrinkImage24::GetShrinkAllowance(int width, int height) {
    if (width <= 0 || height <= 0)
        return 0;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
    return std::max(bytes / 4, PxShrinkTableBytes(width, height, 2)) + bytes / 64;
}

CPxShrinkImage24::CPxShrinkImage24(CPxMemoryAllocator* allocator)
    : CPxImageData24(allocator), m_pTables(std::make_unique<Tables>()) {}

CPxShrinkImage24::CPxShrinkImage24(const CPxShrinkImage24& other)
    : CPxImageData24(other), m_pTables(std::make_unique<Tables>()) {}

CPxShrinkImage24& CPxShrinkImage24::operator=(const CPxShrinkImage24& other) {
    if (this != &other) {
        CPxImageData24::operator=(other);
        FreeShrink();
    }
    return *this;
}

CPxShrinkImage24::~CPxShrinkImage24() = default;

std::shared_ptr<const PxShrinkTable> PxFindShrinkTable(const CPxShrinkImage24& image, int width,
                                                       int height) {
    if (image.IsEmpty() || !PxShrinkApplies(image.GetWidth(), image.GetHeight(), width, height))
        return nullptr;
    const int shift = PxShrinkShift(image.GetWidth(), image.GetHeight(), width, height);
    CPxShrinkImage24::Tables& tables = *image.m_pTables;
    std::lock_guard<std::mutex> hold(tables.lock);
    if (tables.table && tables.table->shift == shift)
        return tables.table;
    const std::size_t bytes = PxShrinkTableBytes(image.GetWidth(), image.GetHeight(), shift);
    const std::size_t allowed = Allowance(image);
    tables.table.reset();
    if (bytes + tables.CopyBytes() > allowed)
        tables.copy.FreeData();
    try {
        auto table = std::make_shared<PxShrinkTable>();
        PxMakeShrinkTable(image, shift, *table);
        tables.table = std::move(table);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return tables.table;
}

bool PxDrawShrunkCopy(const CPxShrinkImage24& image, CPxImageData24& dst, std::int64_t x,
                      std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t cx0,
                      std::int64_t cy0, std::int64_t cx1, std::int64_t cy1,
                      void (*make)(const CPxImageData24& image, CPxImageData24& copy)) {
    if (x < 0 || y < 0 || x + w > dst.GetWidth() || y + h > dst.GetHeight())
        return false;
    CPxShrinkImage24::Tables& tables = *image.m_pTables;
    const auto sameSize = [&](const CPxImageData24& copy) {
        return !copy.IsEmpty() && copy.GetWidth() == w && copy.GetHeight() == h;
    };
    std::unique_lock<std::mutex> hold(tables.lock);
    if (!sameSize(tables.copy)) {
        const bool again = tables.lastWidth == w && tables.lastHeight == h;
        tables.lastWidth = w;
        tables.lastHeight = h;
        // Rows of a copy are padded to 4 bytes.
        const std::size_t bytes =
            static_cast<std::size_t>((3 * w + 3) / 4 * 4) * static_cast<std::size_t>(h);
        if (!again || bytes > Allowance(image))
            return false;
        // Made outside the lock, as making it may make the table; bands that meet here
        // at once each make it, and one is kept.
        hold.unlock();
        CPxImageData24 made;
        if (made.NewImage(static_cast<int>(w), static_cast<int>(h)) != 0)
            return false;
        try {
            make(image, made);
        } catch (const std::bad_alloc&) {
            return false;
        }
        hold.lock();
        if (!sameSize(tables.copy)) {
            // The copy of a size read without the table goes before a table kept for
            // another size.
            if (bytes + tables.TableBytes() > Allowance(image))
                tables.table.reset();
            tables.copy = made;
        }
    }
    const CPxImageData24& copy = tables.copy;
    const std::size_t n = 3 * static_cast<std::size_t>(cx1 - cx0);
    for (std::int64_t ty = cy0; ty < cy1; ++ty)
        std::memcpy(dst.GetScanLine(static_cast<int>(ty)) + 3 * cx0,
                    copy.GetScanLine(static_cast<int>(ty - y)) + 3 * (cx0 - x), n);
    return true;
}

int CPxShrinkImage24::PrepareShrink(int width, int height) {
    if (IsEmpty() || !PxShrinkApplies(GetWidth(), GetHeight(), width, height))
        return 0;
    return PxFindShrinkTable(*this, width, height) != nullptr ? 0 : PX_E_NOMEM;
}

void CPxShrinkImage24::FreeShrink() {
    std::lock_guard<std::mutex> hold(m_pTables->lock);
    m_pTables->table.reset();
    m_pTables->copy.FreeData();
    m_pTables->lastWidth = m_pTables->lastHeight = 0;
}

std::size_t CPxShrinkImage24::GetShrinkBytes() const {
    std::lock_guard<std::mutex> hold(m_pTables->lock);
    return m_pTables->TableBytes() + m_pTables->CopyBytes();
}

void CPxShrinkImage24::ImageSizeChanged() {
    FreeShrink();
    CPxImageData24::ImageSizeChanged();
}
