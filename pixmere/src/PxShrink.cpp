// Pictures that keep summed-area tables for shrunk drawing.
#include "PxShrink.h"

#include <mutex>
#include <new>

#include "draw/PxShrinkTable.h"

// One table per grid step, made on first use. The lock guards the slots: a table,
// once made, stays unchanged until the picture changes size or FreeShrink.
struct CPxShrinkImage24::Tables {
    std::mutex lock;
    std::unique_ptr<PxShrinkTable> level[31];
};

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

const PxShrinkTable* PxFindShrinkTable(const CPxShrinkImage24& image, int width, int height) {
    if (image.IsEmpty() || !PxShrinkApplies(image.GetWidth(), image.GetHeight(), width, height))
        return nullptr;
    CPxShrinkImage24::Tables& tables = *image.m_pTables;
    const int shift = PxShrinkShift(image.GetWidth(), image.GetHeight(), width, height);
    std::lock_guard<std::mutex> hold(tables.lock);
    std::unique_ptr<PxShrinkTable>& slot = tables.level[shift];
    if (!slot) {
        try {
            auto table = std::make_unique<PxShrinkTable>();
            PxMakeShrinkTable(image, shift, *table);
            slot = std::move(table);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return slot.get();
}

int CPxShrinkImage24::PrepareShrink(int width, int height) {
    if (IsEmpty() || !PxShrinkApplies(GetWidth(), GetHeight(), width, height))
        return 0;
    return PxFindShrinkTable(*this, width, height) != nullptr ? 0 : -10000;
}

void CPxShrinkImage24::FreeShrink() {
    std::lock_guard<std::mutex> hold(m_pTables->lock);
    for (std::unique_ptr<PxShrinkTable>& slot : m_pTables->level)
        slot.reset();
}

std::size_t CPxShrinkImage24::GetShrinkBytes() const {
    std::lock_guard<std::mutex> hold(m_pTables->lock);
    std::size_t bytes = 0;
    for (const std::unique_ptr<PxShrinkTable>& slot : m_pTables->level)
        if (slot)
            bytes += slot->sums.capacity() * sizeof(std::uint32_t);
    return bytes;
}

void CPxShrinkImage24::ImageSizeChanged() {
    FreeShrink();
    CPxImageData24::ImageSizeChanged();
}
