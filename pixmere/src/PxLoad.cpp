// Loading: the format is told from the first bytes, its module decodes, then one
// pipeline serves every format: the EXIF facts, the reduction asked for, the colour
// profile, the orientation.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "Quorra.h"
#include "codec/PxColour.h"
#include "codec/PxDecoders.h"
#include "codec/PxExif.h"
#include "draw/PxOrient.h"
#include "draw/PxReduce.h"

class CPxLoadPipeline {
public:
    // The format of the file at the stream's position; the stream is put back there.
    static int Find(CQrReadStream& stream, std::int64_t start, const PxFormat*& format) {
        unsigned char head[kPxSniffBytes] = {};
        // A stream may hand out fewer bytes than asked for: read until full or the end.
        std::int64_t got = 0;
        for (std::int64_t n; got < static_cast<std::int64_t>(sizeof head) &&
                             (n = stream.Read(head + got, sizeof head - got)) > 0;)
            got += n;
        format = got > 0 ? PxFindFormat(head, static_cast<std::size_t>(got)) : nullptr;
        if (!format)
            return PX_E_FORMAT;
        return stream.Seek(start) == 0 ? PX_OK : PX_E_CORRUPT;
    }

    static int Decode(const PxFormat& format, CQrReadStream& stream, CPxImageData24& image,
                      PxFileFacts& facts, const PxDecodeRequest& request) {
        int rc;
        // Failures are codes: a working buffer that cannot be had is one too.
        try {
            rc = format.Decode(stream, image, facts, request);
        } catch (const std::bad_alloc&) {
            rc = PX_E_NOMEM;
        }
        if (rc == PX_OK && !facts.exif.empty()) {
            int orientation = 0;
            std::string date;
            PxReadExif(facts.exif.data(), facts.exif.size(), orientation, date);
            if (facts.nOrientation == 1 && orientation != 0)
                facts.nOrientation = orientation;
            if (facts.strDateTaken.empty())
                facts.strDateTaken = date;
        }
        if (facts.nOrientation < 1 || facts.nOrientation > 8)
            facts.nOrientation = 1;
        return rc;
    }

    // The stored-orientation size that the upright fit into maxWidth x maxHeight
    // takes; the stored size when no box is given.
    static void StoredFit(const PxFileFacts& facts, int maxWidth, int maxHeight, int& width,
                          int& height) {
        width = facts.nWidth;
        height = facts.nHeight;
        if (maxWidth <= 0 || maxHeight <= 0)
            return;
        const bool swap = PxOrientationTransposes(facts.nOrientation);
        int fw = 0, fh = 0;
        if (PxFitSize(swap ? height : width, swap ? width : height, maxWidth, maxHeight, &fw,
                      &fh) != PX_OK)
            return;
        width = swap ? fh : fw;
        height = swap ? fw : fh;
    }

    // After a decode: reduces to fit the box (when given), converts to sRGB and turns
    // the picture upright.
    static int Finish(CPxImageData24& image, const PxFileFacts& facts, int maxWidth,
                      int maxHeight) {
        image.ZeroPadding();  // the decoders write the pixels only
        int w = 0, h = 0;
        StoredFit(facts, maxWidth, maxHeight, w, h);
        w = std::min(w, image.m_nWidth);
        h = std::min(h, image.m_nHeight);
        if (w != image.m_nWidth || h != image.m_nHeight) {
            CPxImageData24 small(image.GetAllocator());
            const int rc = small.ReserveImage(w, h);
            if (rc != PX_OK)
                return rc;
            PxReduceInto(image, small);
            image.FreeData();  // the full picture goes back before the next is taken
            if (image.AdoptPixels(small) != PX_OK)
                return PX_E_NOMEM;
        }
        // A profile that cannot be used leaves the picture as decoded: still a picture.
        if (!facts.icc.empty() && !facts.bColourDone)
            PxConvertToSrgb(image, facts.icc);
        const int orientation = facts.nOrientation;
        if (!PxOrientationTransposes(orientation)) {
            PxOrientInPlace(image, orientation);
            return PX_OK;
        }
        // The turned picture needs a second buffer, from the same allocator.
        CPxImageData24 turned(image.GetAllocator());
        const int rc = turned.ReserveImage(image.m_nHeight, image.m_nWidth);
        if (rc != PX_OK)
            return rc;
        PxOrientTransposed(image, turned, orientation);
        image.FreeData();
        return image.AdoptPixels(turned);
    }

    static int Load(CPxImageData24& image, CQrReadStream* stream, CPxImageHeader** header, int flag,
                    int maxWidth, int maxHeight) {
        if (header)
            *header = nullptr;
        if (!stream)
            return PX_E_ARGUMENT;
        const std::int64_t start = stream->Tell();
        const PxFormat* format = nullptr;
        int rc = Find(*stream, start, format);
        PxDecodeRequest request;
        request.flag = flag;
        if (rc == PX_OK && maxWidth > 0) {
            // The facts first: how small the format may decode depends on the size and
            // the orientation.
            PxFileFacts probe;
            PxDecodeRequest headerOnly;
            headerOnly.bHeaderOnly = true;
            CPxImageData24 none;
            rc = Decode(*format, *stream, none, probe, headerOnly);
            StoredFit(probe, maxWidth, maxHeight, request.nMinWidth, request.nMinHeight);
            if (rc == PX_OK && stream->Seek(start) != 0)
                rc = PX_E_CORRUPT;
        }
        PxFileFacts facts;
        if (rc == PX_OK)
            rc = Decode(*format, *stream, image, facts, request);
        if (rc == PX_OK)
            rc = Finish(image, facts, maxWidth, maxHeight);
        if (rc == PX_OK && header) {
            *header = new (std::nothrow) CPxFileHeader(facts);
            if (!*header)
                rc = PX_E_NOMEM;  // the caller asked for the header: no silent half result
        }
        return rc;
    }
};

namespace {

template <class Work>
int WithFile(const char* path, Work work) {
    if (!path)
        return PX_E_ARGUMENT;
    CQrFileStreamCreator files;
    std::unique_ptr<CQrReadStream> stream(files.CreateStream(path));
    if (!stream)
        return PX_E_OPEN;
    return work(stream.get());
}

}  // namespace

int CPxImageData24::LoadImageA(const char* path, CPxImageHeader** header, int flag) {
    if (header)
        *header = nullptr;
    const int rc = WithFile(path, [&](CQrReadStream* s) { return LoadImageA(s, header, flag); });
    if (rc != PX_OK)
        FreeData();
    return rc;
}

int CPxImageData24::LoadImageA(CQrReadStream* stream, CPxImageHeader** header, int flag) {
    const int rc = CPxLoadPipeline::Load(*this, stream, header, flag, 0, 0);
    if (rc != PX_OK)
        FreeData();
    return rc;
}

int CPxImageData24::LoadImageFit(const char* path, int maxWidth, int maxHeight,
                                 CPxImageHeader** header, int flag) {
    if (header)
        *header = nullptr;
    const int rc = WithFile(
        path, [&](CQrReadStream* s) { return LoadImageFit(s, maxWidth, maxHeight, header, flag); });
    if (rc != PX_OK)
        FreeData();
    return rc;
}

int CPxImageData24::LoadImageFit(CQrReadStream* stream, int maxWidth, int maxHeight,
                                 CPxImageHeader** header, int flag) {
    if (header)
        *header = nullptr;
    int rc = PX_E_ARGUMENT;
    if (maxWidth > 0 && maxHeight > 0)
        rc = CPxLoadPipeline::Load(*this, stream, header, flag, maxWidth, maxHeight);
    if (rc != PX_OK)
        FreeData();
    return rc;
}

int PxProbeImage(CQrReadStream* stream, CPxImageHeader** header) {
    if (!header)
        return PX_E_ARGUMENT;
    *header = nullptr;
    if (!stream)
        return PX_E_ARGUMENT;
    const PxFormat* format = nullptr;
    int rc = CPxLoadPipeline::Find(*stream, stream->Tell(), format);
    PxFileFacts facts;
    if (rc == PX_OK) {
        PxDecodeRequest request;
        request.bHeaderOnly = true;
        CPxImageData24 none;
        rc = CPxLoadPipeline::Decode(*format, *stream, none, facts, request);
    }
    if (rc == PX_OK) {
        *header = new (std::nothrow) CPxFileHeader(facts);
        if (!*header)
            rc = PX_E_NOMEM;
    }
    return rc;
}

int PxProbeImage(const char* path, CPxImageHeader** header) {
    if (!header)
        return PX_E_ARGUMENT;
    *header = nullptr;
    return WithFile(path, [&](CQrReadStream* s) { return PxProbeImage(s, header); });
}

int PxFitSize(int width, int height, int maxWidth, int maxHeight, int* fitWidth, int* fitHeight) {
    if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0 || !fitWidth || !fitHeight)
        return PX_E_ARGUMENT;
    long long w = width, h = height;
    if (w > maxWidth || h > maxHeight) {
        if (w * maxHeight >= h * maxWidth) {  // the width limits
            h = std::max(1LL, (2 * h * maxWidth + w) / (2 * w));
            w = maxWidth;
        } else {
            w = std::max(1LL, (2 * w * maxHeight + h) / (2 * h));
            h = maxHeight;
        }
    }
    *fitWidth = static_cast<int>(w);
    *fitHeight = static_cast<int>(h);
    return PX_OK;
}

int PxReduceImage(const CPxImageData24& src, CPxImageData24& dst, int width, int height) {
    int rc = PX_OK;
    if (src.IsEmpty())
        rc = PX_E_EMPTY;
    else if (&src == &dst || width <= 0 || height <= 0 || width > src.GetWidth() ||
             height > src.GetHeight())
        rc = PX_E_ARGUMENT;
    else
        rc = dst.ReserveImage(width, height);
    if (rc != PX_OK) {
        dst.FreeData();
        return rc;
    }
    PxReduceInto(src, dst);
    return PX_OK;
}
