// The WebP, TIFF, GIF and HEIF modules on arbitrary bytes, each reached directly
// rather than by its signature. The first byte picks the module, the second what is
// asked (the facts alone, or a smaller size); the rest is the file. The result must
// be a code or a picture, never a fault, a leak or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Pixmere.h"
#include "Quorra.h"
#include "codec/PxDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    static const int kTypes[] = {CPxImageHeader::TYPE_WEBP, CPxImageHeader::TYPE_TIFF,
                                 CPxImageHeader::TYPE_GIF, CPxImageHeader::TYPE_HEIC};
    const PxFormat* format = PxFormatOfType(kTypes[data[0] % 4]);
    if (!format)
        std::abort();
    PxDecodeRequest request;
    request.bHeaderOnly = (data[1] & 1) != 0;
    if (data[1] & 2) {
        request.nMinWidth = 1 + (data[1] >> 2);
        request.nMinHeight = 1 + (data[1] >> 4);
    }
    CPxImageData24 img;
    PxFileFacts facts;
    CQrMemoryReadStream stream(data + 2, size - 2);
    const int rc = format->Decode(stream, img, facts, request);
    if (rc > 0 || (rc == 0 && !request.bHeaderOnly && img.IsEmpty()))
        std::abort();
    if (rc == 0 && !img.IsEmpty()) {
        volatile unsigned sum = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            sum = sum + img.GetScanLine(y)[3 * img.GetWidth() - 1];
    }
    return 0;
}
