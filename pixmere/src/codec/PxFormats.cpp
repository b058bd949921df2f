// The table of file formats: one row per format module, tried in order.
#include "PxBmpReader.h"
#include "PxDecoders.h"
#include "PxGifReader.h"
#include "PxHeifReader.h"
#include "PxJpegReader.h"
#include "PxPngCodec.h"
#include "PxTiffReader.h"
#include "PxWebpReader.h"

namespace {

// PxFindFormat returns the first row whose sniffer accepts the head. A head that matches two
// sniffers therefore goes to the earlier row.
const PxFormat kFormats[] = {
    {CPxImageHeader::TYPE_PNG, "PNG", PxSniffPng, PxDecodePng},
    {CPxImageHeader::TYPE_JPEG, "JPEG", PxSniffJpeg, PxDecodeJpeg},
    {CPxImageHeader::TYPE_BMP, "BMP", PxSniffBmp, PxDecodeBmp},
    {CPxImageHeader::TYPE_WEBP, "WebP", PxSniffWebp, PxDecodeWebp},
    {CPxImageHeader::TYPE_TIFF, "TIFF", PxSniffTiff, PxDecodeTiff},
    {CPxImageHeader::TYPE_GIF, "GIF", PxSniffGif, PxDecodeGif},
    {CPxImageHeader::TYPE_HEIC, "HEIF", PxSniffHeif, PxDecodeHeif},
};

}  // namespace

// Returns null when no sniffer accepts the head. Each sniffer checks n against the bytes it needs.
const PxFormat* PxFindFormat(const unsigned char* head, std::size_t n) {
    for (const PxFormat& format : kFormats) {
        if (format.Sniff(head, n))
            return &format;
    }
    return nullptr;
}

// The table has no row for TYPE_AVIF, which the HEIF decoder reports, so that type finds null.
const PxFormat* PxFormatOfType(int nType) {
    for (const PxFormat& format : kFormats) {
        if (format.nType == nType)
            return &format;
    }
    return nullptr;
}
