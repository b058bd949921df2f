// LoadImageA: the format is told from the first bytes, then its module decodes.
#include <cstring>
#include <memory>
#include <new>

#include "Quorra.h"
#include "codec/PxDecoders.h"

int CPxImageData24::LoadImageA(const char* path, CPxImageHeader** header, int flag) {
    if (header)
        *header = nullptr;
    if (!path) {
        FreeData();
        return PX_E_ARGUMENT;
    }
    CQrFileStreamCreator files;
    std::unique_ptr<CQrReadStream> stream(files.CreateStream(path));
    if (!stream) {
        FreeData();
        return PX_E_OPEN;
    }
    return LoadImageA(stream.get(), header, flag);
}

int CPxImageData24::LoadImageA(CQrReadStream* stream, CPxImageHeader** header, int flag) {
    if (header)
        *header = nullptr;
    if (!stream) {
        FreeData();
        return PX_E_ARGUMENT;
    }
    const std::int64_t start = stream->Tell();
    unsigned char head[kPxSniffBytes] = {};
    // A stream may hand out fewer bytes than asked for: read until full or the end.
    std::int64_t got = 0;
    for (std::int64_t n; got < static_cast<std::int64_t>(sizeof head) &&
                         (n = stream->Read(head + got, sizeof head - got)) > 0;)
        got += n;
    const PxFormat* format = got > 0 ? PxFindFormat(head, static_cast<std::size_t>(got)) : nullptr;
    PxFileFacts facts;
    int rc = PX_E_FORMAT;
    if (format != nullptr && stream->Seek(start) == 0) {
        PxDecodeRequest request;
        request.flag = flag;
        // Failures are codes: a working buffer that cannot be had is one too.
        try {
            rc = format->Decode(*stream, *this, facts, request);
        } catch (const std::bad_alloc&) {
            rc = PX_E_NOMEM;
        }
    }
    if (rc == PX_OK && header) {
        *header = new (std::nothrow) CPxFileHeader(facts);
        if (!*header)
            rc = PX_E_NOMEM;  // the caller asked for the header: no silent half result
    }
    if (rc != PX_OK)
        FreeData();
    return rc;
}
