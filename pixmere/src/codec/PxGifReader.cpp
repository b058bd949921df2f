// GIF through giflib, read record by record from the stream: the first frame, placed
// on its logical screen, which is black where the frame does not cover it and where
// the frame is transparent (as alpha is composited over black elsewhere). Later
// frames are not read.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "PxGifReader.h"
#include "Quorra.h"

namespace {

int ReadFromStream(GifFileType* gif, GifByteType* out, int size) {
    auto* s = static_cast<CQrReadStream*>(gif->UserData);
    int got = 0;
    while (got < size) {
        const std::int64_t n = s->Read(out + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<int>(n);
    }
    return got;
}

struct GifOwner {
    GifFileType* p = nullptr;
    ~GifOwner() {
        int error = 0;
        if (p)
            DGifCloseFile(p, &error);
    }
};

int Code(int error) {
    return error == D_GIF_ERR_NOT_ENOUGH_MEM ? PX_E_NOMEM : PX_E_CORRUPT;
}

// The frame's rows in the order they are stored: top to bottom, or by the four passes
// of an interlaced frame.
struct RowOrder {
    int height;
    bool interlaced;
    int pass = 0, y = 0;
    int Next() {
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        if (!interlaced)
            return y++;
        while (y >= height && pass < 3) {
            ++pass;
            y = kStart[pass];
        }
        const int row = y;
        y += kStep[pass];
        return row;
    }
};

int DecodeFrame(GifFileType* gif, int transparent, CPxImageData24& image, PxFileFacts& facts) {
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return Code(gif->Error);
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors)
        return PX_E_CORRUPT;
    if (!PxSizeAllowed(desc.Width, desc.Height))
        return PX_E_TOO_LARGE;
    facts.nPalette = map->ColorCount;
    facts.bAlpha = transparent >= 0 ? 1 : 0;
    facts.bInterlaced = desc.Interlace ? 1 : 0;
    // The screen starts black: what the frame leaves uncovered shows as nothing.
    if (image.NewImage(gif->SWidth, gif->SHeight) != 0)
        return PX_E_NOMEM;
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    // Every index as its BGR bytes; those past the palette are black, as is the screen.
    unsigned char colours[256][3] = {};
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
        colours[i][0] = map->Colors[i].Blue;
        colours[i][1] = map->Colors[i].Green;
        colours[i][2] = map->Colors[i].Red;
    }
    RowOrder order{desc.Height, desc.Interlace};
    for (int i = 0; i < desc.Height; ++i) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
            return Code(gif->Error);
        const int y = desc.Top + order.Next();
        if (y >= gif->SHeight || desc.Left >= gif->SWidth)
            continue;
        unsigned char* dst = image.GetScanLine(y) + 3 * desc.Left;
        const int w = std::min(desc.Width, gif->SWidth - desc.Left);
        for (int x = 0; x < w; ++x, dst += 3) {
            const int index = line[x];
            if (index != transparent)
                std::memcpy(dst, colours[index], 3);
        }
    }
    return PX_OK;
}

}  // namespace

bool PxSniffGif(const unsigned char* head, std::size_t n) {
    return n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
}

int PxDecodeGif(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                const PxDecodeRequest& request) {
    int error = 0;
    GifOwner gif;
    gif.p = DGifOpen(&stream, ReadFromStream, &error);
    if (!gif.p)
        return Code(error);
    if (!PxSizeAllowed(gif.p->SWidth, gif.p->SHeight))
        return PX_E_TOO_LARGE;
    facts.nType = CPxImageHeader::TYPE_GIF;
    facts.nWidth = gif.p->SWidth;
    facts.nHeight = gif.p->SHeight;
    facts.nChannels = 1;
    facts.nBitCount = 8;
    facts.bTopDown = 1;
    if (gif.p->SColorMap)
        facts.nPalette = gif.p->SColorMap->ColorCount;
    if (request.bHeaderOnly)
        return PX_OK;
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.p, &type) == GIF_ERROR)
            return Code(gif.p->Error);
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DecodeFrame(gif.p, transparent, image, facts);
        if (type != EXTENSION_RECORD_TYPE)
            return PX_E_CORRUPT;  // the end, or a record giflib does not know, before any frame
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.p, &code, &block) == GIF_ERROR)
            return Code(gif.p->Error);
        // The graphic control block that precedes the frame names its transparent index.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            transparent = (block[1] & 1) ? block[4] : -1;
        while (block) {
            if (DGifGetExtensionNext(gif.p, &block) == GIF_ERROR)
                return Code(gif.p->Error);
        }
    }
}
