// PNG through libpng: the decoder (every colour type and depth becomes 24-bit BGR,
// alpha composited over black) and the 8-bit RGB encoder.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "PxCodec.h"
#include "PxCodecSupport.h"
#include "PxPngCodec.h"
#include "Quorra.h"

namespace {

constexpr png_uint_32 kChunkCache = 16;
constexpr png_alloc_size_t kChunkBytes = 256 * 1024;

void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void ReadFromStream(png_structp png, png_bytep out, std::size_t size) {
    auto* s = static_cast<CQrReadStream*>(png_get_io_ptr(png));
    if (s->ReadExact(out, static_cast<std::int64_t>(size)) != 0)
        png_error(png, "truncated");
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// The profile (iCCP), which libpng keeps once read.
void TakeProfile(png_structp png, png_infop info, PxFileFacts& facts) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (facts.icc.empty() &&
        png_get_iCCP(png, info, &name, &compression, &profile, &length) == PNG_INFO_iCCP &&
        profile && length > 0)
        facts.icc.assign(profile, profile + length);
}

// The EXIF block (eXIf), before the pixels or after them. libpng's own eXIf reader
// allocates what the chunk's length claims before reading it; read as an unknown
// chunk instead, it is held to the chunk size limit.
int OnChunk(png_structp png, png_unknown_chunkp chunk) {
    auto* facts = static_cast<PxFileFacts*>(png_get_user_chunk_ptr(png));
    if (std::memcmp(chunk->name, "eXIf", 4) != 0)
        return 0;  // not ours: left to the chunk's handling (dropped)
    if (facts->exif.empty() && chunk->data && chunk->size > 0) {
        // NOTE: no exception may cross libpng's C frames; a block that cannot be had
        // is left out.
        try {
            facts->exif.assign(chunk->data, chunk->data + chunk->size);
        } catch (const std::bad_alloc&) {
            facts->exif.clear();
        }
    }
    return 1;
}

// NOTE: libpng reports errors by longjmp; nothing with a destructor may live in the
// frames it jumps over, so every owner is the caller's.
int DecodeRows(PngReader& r, CPxImageData24& image, PxFileFacts& facts, bool headerOnly,
               std::vector<unsigned char>& temp, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(r.png)))
        return PX_E_CORRUPT;
    png_read_info(r.png, r.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(r.png, r.info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    if (!PxSizeAllowed(w, h))
        return PX_E_TOO_LARGE;

    facts.nType = CPxImageHeader::TYPE_PNG;
    facts.nWidth = static_cast<int>(w);
    facts.nHeight = static_cast<int>(h);
    facts.nChannels = png_get_channels(r.png, r.info);
    facts.nBitCount = depth * facts.nChannels;
    facts.bInterlaced = interlace != PNG_INTERLACE_NONE;
    facts.bTopDown = 1;
    png_uint_32 xres = 0, yres = 0;
    int unit = 0;
    if (png_get_pHYs(r.png, r.info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER) {
        facts.nXRes = static_cast<int>(xres);
        facts.nYRes = static_cast<int>(yres);
    }
    TakeProfile(r.png, r.info, facts);
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_colorp pal = nullptr;
        int n = 0;
        if (png_get_PLTE(r.png, r.info, &pal, &n))
            facts.nPalette = n;
        png_set_palette_to_rgb(r.png);
    }
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(r.png);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(r.png);
        facts.bAlpha = 1;
    }
    if (colour & PNG_COLOR_MASK_ALPHA)
        facts.bAlpha = 1;
    if (headerOnly)
        return PX_OK;
    if (depth == 16)
        png_set_scale_16(r.png);
    if (!(colour & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    const int channels = png_get_channels(r.png, r.info);
    if (channels != 3 && channels != 4)
        return PX_E_UNSUPPORTED;

    if (PxReserveForDecode(image, static_cast<int>(w), static_cast<int>(h)) != 0)
        return PX_E_NOMEM;
    const int height = static_cast<int>(h), width = static_cast<int>(w);
    if (channels == 3) {
        rows.resize(h);
        for (int y = 0; y < height; ++y)
            rows[y] = image.GetScanLine(y);
        png_read_image(r.png, rows.data());
    } else if (passes == 1) {
        temp.resize(static_cast<std::size_t>(w) * 4);
        for (int y = 0; y < height; ++y) {
            png_read_row(r.png, temp.data(), nullptr);
            PxCompositeRowOverBlack<false>(temp.data(), image.GetScanLine(y), width);
        }
    } else {
        temp.resize(static_cast<std::size_t>(w) * 4 * h);
        rows.resize(h);
        for (int y = 0; y < height; ++y)
            rows[y] = temp.data() + static_cast<std::size_t>(y) * w * 4;
        png_read_image(r.png, rows.data());
        for (int y = 0; y < height; ++y)
            PxCompositeRowOverBlack<false>(rows[y], image.GetScanLine(y), width);
    }
    png_read_end(r.png, r.info);
    return PX_OK;
}

void WriteToVector(png_structp png, png_bytep data, std::size_t size) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    // NOTE: an exception must not cross libpng's C frames; it becomes libpng's error,
    // raised once the exception is gone.
    bool failed = false;
    try {
        out->insert(out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed)
        png_error(png, "out of memory");
}
void FlushNothing(png_structp) {}

int EncodeRows(PngWriter& wr, const CPxImageData24& image, const PxPngOptions& options,
               std::vector<png_text>& texts, std::vector<unsigned char>& out,
               std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(wr.png)))
        return PX_E_NOMEM;
    png_set_write_fn(wr.png, &out, WriteToVector, FlushNothing);
    png_set_IHDR(wr.png, wr.info, static_cast<png_uint_32>(image.m_nWidth),
                 static_cast<png_uint_32>(image.m_nHeight), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(wr.png, options.nLevel);
    if (options.bSubFilter)
        png_set_filter(wr.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    if (!texts.empty())
        png_set_text(wr.png, wr.info, texts.data(), static_cast<int>(texts.size()));
    png_write_info(wr.png, wr.info);
    png_set_bgr(wr.png);
    png_write_image(wr.png, rows.data());
    png_write_end(wr.png, nullptr);
    return PX_OK;
}

}  // namespace

bool PxSniffPng(const unsigned char* head, std::size_t n) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return n >= 8 && std::memcmp(head, kSignature, 8) == 0;
}

int PxDecodePng(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                const PxDecodeRequest& request) {
    PngReader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!r.png)
        return PX_E_NOMEM;
    r.info = png_create_info_struct(r.png);
    if (!r.info)
        return PX_E_NOMEM;
    png_set_read_fn(r.png, &stream, ReadFromStream);
    png_set_user_limits(r.png, PX_MAX_SIDE, PX_MAX_SIDE);
    // Of the ancillary chunks only the profile and the EXIF block are used, but libpng
    // keeps those it knows (text too) until the end: a small file of many compressed
    // chunks must not make it inflate and hold much. At most kChunkCache of them are
    // kept, each of at most kChunkBytes (a larger profile is dropped: the picture is
    // then taken as sRGB); the rest are skipped unread.
    png_set_chunk_cache_max(r.png, kChunkCache);
    png_set_chunk_malloc_max(r.png, kChunkBytes);
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    static const png_byte kExif[] = {'e', 'X', 'I', 'f', 0};
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_ALWAYS, kExif, 1);
    png_set_read_user_chunk_fn(r.png, &facts, OnChunk);
    std::vector<unsigned char> temp;
    std::vector<png_bytep> rows;
    return DecodeRows(r, image, facts, request.bHeaderOnly, temp, rows);
}

int PxEncodePng(const CPxImageData24& image, std::vector<unsigned char>& out) {
    // Snapshots are written often; a fast level keeps them cheap at little cost in size.
    return PxEncodePngWith(image, PxPngOptions{}, out);
}

int PxEncodePngWith(const CPxImageData24& image, const PxPngOptions& options,
                    std::vector<unsigned char>& out) {
    out.clear();
    if (image.IsEmpty() || options.nLevel < 0 || options.nLevel > 9)
        return image.IsEmpty() ? PX_E_EMPTY : PX_E_ARGUMENT;
    PngWriter wr;
    wr.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!wr.png)
        return PX_E_NOMEM;
    wr.info = png_create_info_struct(wr.png);
    if (!wr.info)
        return PX_E_NOMEM;
    std::vector<png_text> texts(options.texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::memset(&texts[i], 0, sizeof(png_text));
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<char*>(options.texts[i].first.c_str());
        texts[i].text = const_cast<char*>(options.texts[i].second.c_str());
        texts[i].text_length = options.texts[i].second.size();
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.m_nHeight));
    for (int y = 0; y < image.m_nHeight; ++y)
        rows[y] = image.GetScanLine(y);
    const int rc = EncodeRows(wr, image, options, texts, out, rows);
    if (rc != 0)
        out.clear();
    return rc;
}
