// The built-in handler of pictures.
#include <climits>
#include <cstdint>
#include <memory>

#include "OvControl.h"
#include "OvData.h"
#include "Pixmere.h"
#include "data/OvMemManager.h"
#include "data/OvPixelPool.h"

namespace {

// The most bytes of pixels a decoder fills from one byte of its stream, about what
// the densest deflate data expands to (1032): the pixel memory a header claims is
// backed at once only up to what the stream can fill, the rest as rows are written.
constexpr std::int64_t kPixelBytesPerStreamByte = 1024;

std::size_t FillableBytes(CQrReadStream* stream) {
    const std::int64_t size = stream->GetSize();
    const std::int64_t left = size - stream->Tell();
    if (size < 0 || left <= 0)
        return 0;  // unknown: nothing is backed ahead of the decoder
    if (left > INT64_MAX / kPixelBytesPerStreamByte)
        return SIZE_MAX;
    return static_cast<std::size_t>(left * kPixelBytesPerStreamByte);
}

}  // namespace

void COvImageDataHandler::Free() {
    delete this;
}

void COvImageDataHandler::FreeData(void** data) {
    if (data == nullptr || *data == nullptr)
        return;
    delete static_cast<CPxShrinkImage24*>(*data);
    *data = nullptr;
}

void* COvImageDataHandler::CreateData(CQrReadStream* stream, int* size) {
    if (stream == nullptr)
        return nullptr;
    // Pixels come from the data layer's pool, which recycles those of evicted pictures.
    COvMemManager* manager = m_pControl != nullptr ? m_pControl->m_pMemManager : nullptr;
    // A picture that keeps what makes drawing it small cheap, a shrunk copy and a table,
    // within an allowance counted here with its pixels.
    auto image =
        std::make_unique<CPxShrinkImage24>(manager != nullptr ? manager->GetPixelPool() : nullptr);
    COvPixelPool::BackingLimit backing(FillableBytes(stream));
    if (image->LoadImageA(stream, nullptr, 0) < 0)
        return nullptr;
    // The pixel limit keeps this far below the int range; clamp anyway so that a
    // size can never wrap negative and break the budget.
    const std::int64_t pixels = static_cast<std::int64_t>(image->GetWidth()) * image->GetHeight();
    const std::int64_t bytes = pixels * 3 +
                               static_cast<std::int64_t>(CPxShrinkImage24::GetShrinkAllowance(
                                   image->GetWidth(), image->GetHeight())) +
                               64;
    if (size != nullptr)
        *size = bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
    return image.release();
}
