// TIFF through libtiff, read through the stream (in place when it lies in memory):
// the first image, strips or tiles, any layout libtiff's RGBA reader knows (grey,
// RGB, palette, CMYK, YCbCr; 1 to 16 bits), taken band by band in stored order; alpha
// composited over black. CMYK with a profile goes through Little CMS to sRGB here,
// as the loader converts RGB pictures only; other CMYK is converted plainly.
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "PxCodecSupport.h"
#include "PxTiffReader.h"
#include "Quorra.h"

namespace {

// libtiff's largest single allocation (strip and tile buffers, tag arrays).
constexpr tmsize_t kMaxLibraryAlloc = 256LL * 1024 * 1024;
// The rows converted at once hold at most this many pixels.
constexpr long long kMaxBandPixels = 4LL * 1024 * 1024;

// The handle libtiff passes back to every callback below. Offsets libtiff sees are relative to
// start, so a TIFF that begins partway into the stream still reads from offset zero.
struct Client {
    CQrReadStream* stream;
    std::int64_t start;  // where the file begins in the stream
};

// Keeps reading until size bytes arrive or the stream reports end or error (zero or less), then
// returns the count; a short count is how libtiff learns the file is truncated.
tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t size) {
    auto* c = static_cast<Client*>(h);
    tmsize_t got = 0;
    while (got < size) {
        const std::int64_t n = c->stream->Read(static_cast<char*>(buf) + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

// The file is opened for reading only, so any write is refused with -1.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return -1;
}

// Maps libtiff's offsets onto absolute stream positions. SEEK_SET counts from Client::start,
// SEEK_CUR from the stream's current position and SEEK_END from the stream size. On success the
// new position is returned relative to start; failure returns (toff_t)-1.
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    auto* c = static_cast<Client*>(h);
    std::int64_t base = c->start;
    if (whence == SEEK_CUR)
        base = c->stream->Tell();
    else if (whence == SEEK_END) {
        const std::int64_t size = c->stream->GetSize();
        // A stream of unknown size has no end to seek from.
        if (size < 0)
            return static_cast<toff_t>(-1);
        base = size;
    }
    // Rejects an offset that would overflow base plus off as a signed 64-bit position, such as a
    // corrupt offset near 2^64.
    if (off > static_cast<toff_t>(INT64_MAX - base))
        return static_cast<toff_t>(-1);
    const std::int64_t to = base + static_cast<std::int64_t>(off);
    if (c->stream->Seek(to) != 0)
        return static_cast<toff_t>(-1);
    // For example, with start 100, SEEK_SET to 8 moves the stream to 108 and returns 8.
    return static_cast<toff_t>(to - c->start);
}

int CloseProc(thandle_t) {
    return 0;
}

// Gives the file's length as libtiff sees it: the stream size less the bytes before start.
toff_t SizeProc(thandle_t h) {
    auto* c = static_cast<Client*>(h);
    const std::int64_t size = c->stream->GetSize();
    // Unknown: no sanity check may take the file for shorter than it is; reads find its end.
    if (size < 0)
        return static_cast<toff_t>(INT64_MAX / 4);
    // A stream shorter than start reads as an empty file.
    return size < c->start ? 0 : static_cast<toff_t>(size - c->start);
}

// Offers the stream's own memory, from start to its end, as the mapping, so libtiff reads strips
// in place. It returns 0 when there is no memory or the stream is shorter than start, and libtiff
// then reads through ReadProc.
int MapProc(thandle_t h, void** base, toff_t* size) {
    auto* c = static_cast<Client*>(h);
    const unsigned char* mem = c->stream->GetMemory();
    if (!mem || c->stream->GetSize() < c->start)
        return 0;
    // libtiff only reads a mapping opened for reading.
    *base = const_cast<unsigned char*>(mem + c->start);
    *size = static_cast<toff_t>(c->stream->GetSize() - c->start);
    return 1;
}

// Nothing is released, because the mapping is the stream's own memory.
void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages are not printed; an error is remembered as a failure.
int OnError(TIFF*, void* user, const char*, const char*, va_list) {
    *static_cast<bool*>(user) = true;
    // user is the failed flag of PxDecodeTiff. The decoders test it after each read, as well as
    // checking the read's own result.
    return 1;
}
// Warnings are dropped and do not mark the picture as failed.
int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Closes the TIFF before freeing the open options it was opened with.
struct TiffOwner {
    TIFF* p = nullptr;
    TIFFOpenOptions* options = nullptr;
    ~TiffOwner() {
        if (p)
            TIFFClose(p);
        if (options)
            TIFFOpenOptionsFree(options);
    }
};

// TIFFRGBAImageEnd runs only when begun shows that Begin succeeded.
struct RgbaOwner {
    TIFFRGBAImage img;
    bool begun = false;
    ~RgbaOwner() {
        if (begun)
            TIFFRGBAImageEnd(&img);
    }
};

// The transform is deleted before the two profiles it was built from.
struct CmsOwner {
    cmsHPROFILE in = nullptr, out = nullptr;
    cmsHTRANSFORM transform = nullptr;
    ~CmsOwner() {
        if (transform)
            cmsDeleteTransform(transform);
        if (in)
            cmsCloseProfile(in);
        if (out)
            cmsCloseProfile(out);
    }
};

// Copies the header facts of the current directory into facts. Absent fields keep libtiff's
// defaults or the initial values here (photometric 0, orientation 1, unit inch). A missing
// resolution or profile leaves those facts untouched.
void ReadFacts(TIFF* tif, std::uint32_t w, std::uint32_t h, PxFileFacts& facts) {
    std::uint16_t spp = 1, bps = 1, photometric = 0, orientation = 1, unit = RESUNIT_INCH;
    std::uint16_t extra = 0;
    std::uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    facts.nType = CPxImageHeader::TYPE_TIFF;
    facts.nWidth = static_cast<int>(w);
    facts.nHeight = static_cast<int>(h);
    facts.nChannels = spp;
    // For example, 8-bit RGB gives 3 * 8 = 24, and 16-bit RGBA gives 4 * 16 = 64.
    facts.nBitCount = spp * bps;
    // Any extra sample counts as alpha, whatever its declared type.
    facts.bAlpha = extra > 0 ? 1 : 0;
    facts.bTopDown = 1;
    // An orientation outside 1 to 8 is taken as 1.
    facts.nOrientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    // For example, 4 bits per sample gives a 16-entry palette.
    if (photometric == PHOTOMETRIC_PALETTE && bps <= 16)
        facts.nPalette = 1 << bps;
    float xres = 0, yres = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Both resolutions must be present, positive and below a million, and the unit must not be
    // RESUNIT_NONE; otherwise facts keep their resolution.
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) &&
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) && xres > 0 && yres > 0 && xres < 1e6f &&
        yres < 1e6f && unit != RESUNIT_NONE) {
        // Resolution is stored per metre: per centimetre times 100, else per inch times 10000/254.
        // For example, 300 per inch gives 300 * 39.37 + 0.5, truncated to 11811.
        const float perMetre = unit == RESUNIT_CENTIMETER ? 100.0f : 10000.0f / 254.0f;
        facts.nXRes = static_cast<int>(xres * perMetre + 0.5f);
        facts.nYRes = static_cast<int>(yres * perMetre + 0.5f);
    }
    std::uint32_t iccSize = 0;
    void* icc = nullptr;
    // A profile larger than kPxMaxIccBytes is left out.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0 &&
        iccSize <= kPxMaxIccBytes) {
        const auto* p = static_cast<const unsigned char*>(icc);
        facts.icc.assign(p, p + iccSize);
    }
}

// The date the picture was taken, from the EXIF directory; this leaves the first
// image's directory, so it comes after the pixels.
void ReadDateTaken(TIFF* tif, PxFileFacts& facts) {
    // Returns with no date when there is no EXIF directory or it cannot be read. Once it is read,
    // the current directory is the EXIF one, so no image tag can be read after this call.
    toff_t exif = 0;
    if (!TIFFGetField(tif, TIFFTAG_EXIFIFD, &exif) || exif == 0 ||
        !TIFFReadEXIFDirectory(tif, exif))
        return;
    const char* date = nullptr;
    // Only a 19-character value is kept, the length of the EXIF YYYY:MM:DD HH:MM:SS form.
    if (TIFFGetField(tif, EXIFTAG_DATETIMEORIGINAL, &date) && date && std::strlen(date) == 19)
        facts.strDateTaken = date;
}

// CMYK of 8 bits in one plane: raw samples, strip rows or tile bands.
bool IsPlainCmyk(TIFF* tif) {
    std::uint16_t spp = 0, bps = 0, photometric = 0, planar = PLANARCONFIG_CONTIG;
    std::uint16_t inkset = INKSET_CMYK;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Only this layout goes to DecodeCmykWithProfile, which hands raw 4-byte pixels to the
    // transform; every other layout goes through DecodeRgba.
    return photometric == PHOTOMETRIC_SEPARATED && inkset == INKSET_CMYK && spp == 4 && bps == 8 &&
           planar == PLANARCONFIG_CONTIG && compression != COMPRESSION_OJPEG;
}

// Converts CMYK through the file's profile to sRGB, row by row, straight into the picture's rows.
// An unusable profile (unparsed, not CMYK, or no transform) returns PX_E_UNSUPPORTED so the caller
// falls back to DecodeRgba; a read error returns PX_E_CORRUPT.
int DecodeCmykWithProfile(TIFF* tif, int w, int h, const std::vector<unsigned char>& icc,
                          CPxImageData24& image, const bool& failed) {
    CmsOwner cms;
    cms.in = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (!cms.in || cmsGetColorSpace(cms.in) != cmsSigCmykData)
        return PX_E_UNSUPPORTED;
    cms.out = cmsCreate_sRGBProfile();
    if (!cms.out)
        return PX_E_NOMEM;
    // TYPE_BGR_8 writes the picture's own byte order, three bytes per pixel.
    cms.transform =
        cmsCreateTransform(cms.in, TYPE_CMYK_8, cms.out, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    if (!cms.transform)
        return PX_E_UNSUPPORTED;
    if (image.ReserveImage(w, h) != 0)
        return PX_E_NOMEM;
    if (!TIFFIsTiled(tif)) {
        // A scanline shorter than w four-byte pixels would be overrun by the transform.
        std::vector<unsigned char> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        if (row.size() < static_cast<std::size_t>(w) * 4)
            return PX_E_CORRUPT;
        for (int y = 0; y < h; ++y) {
            // A read that returns data but raised an error through OnError still fails the
            // picture.
            if (TIFFReadScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0 || failed)
                return PX_E_CORRUPT;
            cmsDoTransform(cms.transform, row.data(), image.GetScanLine(y),
                           static_cast<cmsUInt32Number>(w));
        }
        return PX_OK;
    }
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    // A tile may hold at most kMaxBandPixels pixels: 2048 by 2048 passes, but 4096 by 2048 does
    // not.
    if (tw == 0 || th == 0 || static_cast<long long>(tw) * th > kMaxBandPixels)
        return PX_E_UNSUPPORTED;
    std::vector<unsigned char> tile(static_cast<std::size_t>(TIFFTileSize(tif)));
    // One band holds th full picture rows of CMYK, gathered from one row of tiles before
    // conversion.
    std::vector<unsigned char> band(static_cast<std::size_t>(w) * 4 * th);
    // The tile buffer must hold tw * th four-byte pixels for the copies below.
    if (tile.size() < static_cast<std::size_t>(tw) * th * 4)
        return PX_E_CORRUPT;
    for (std::uint32_t y0 = 0; y0 < static_cast<std::uint32_t>(h); y0 += th) {
        // The last band may be short. For example, with h 1000 and th 256, the band at row 768 has
        // 232 rows.
        const std::uint32_t rows = std::min(th, static_cast<std::uint32_t>(h) - y0);
        for (std::uint32_t x0 = 0; x0 < static_cast<std::uint32_t>(w); x0 += tw) {
            if (TIFFReadTile(tif, tile.data(), x0, y0, 0, 0) < 0 || failed)
                return PX_E_CORRUPT;
            // Tiles on the right edge are clipped. For example, with w 100 and tw 64, the tile at
            // 64 supplies 36 columns.
            const std::uint32_t cols = std::min(tw, static_cast<std::uint32_t>(w) - x0);
            for (std::uint32_t r = 0; r < rows; ++r)
                std::memcpy(&band[(static_cast<std::size_t>(r) * w + x0) * 4],
                            &tile[static_cast<std::size_t>(r) * tw * 4], cols * 4);
        }
        // Only the first rows rows are converted, so leftover data in a short last band is never
        // used.
        for (std::uint32_t r = 0; r < rows; ++r)
            cmsDoTransform(cms.transform, &band[static_cast<std::size_t>(r) * w * 4],
                           image.GetScanLine(static_cast<int>(y0 + r)),
                           static_cast<cmsUInt32Number>(w));
    }
    return PX_OK;
}

// Everything else through libtiff's RGBA reader, band by band, in stored order.
int DecodeRgba(TIFF* tif, int w, int h, CPxImageData24& image, const bool& failed) {
    // Layouts the RGBA reader cannot handle are reported as unsupported; the message text is not
    // used.
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message))
        return PX_E_UNSUPPORTED;
    RgbaOwner rgba;
    // A Begin failure that also raised a libtiff error counts as corrupt rather than unsupported.
    if (!TIFFRGBAImageBegin(&rgba.img, tif, 0, message))
        return failed ? PX_E_CORRUPT : PX_E_UNSUPPORTED;
    rgba.begun = true;
    // The loader turns the picture upright; keep the rows and columns as stored.
    rgba.img.req_orientation = rgba.img.orientation;
    // Grey with alpha arrives unpremultiplied; the colour layouts premultiplied.
    const bool multiply = rgba.img.alpha != 0 && (rgba.img.photometric == PHOTOMETRIC_MINISBLACK ||
                                                  rgba.img.photometric == PHOTOMETRIC_MINISWHITE);
    // The band follows the file's own unit, tile height or rows per strip, so bands line up with
    // stored strips or tiles.
    std::uint32_t unit = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    // The unit is clamped to 1 to h, so a missing or huge rows-per-strip, such as libtiff's
    // default of 2^32-1, becomes h.
    long long band = std::clamp<long long>(unit, 1, h);
    // Wide pictures shrink the band. For example, w 10000 with 1000-row strips is 10 million
    // pixels, so band becomes 4194304 / 10000 = 419 rows.
    if (band * w > kMaxBandPixels)
        band = std::max<long long>(1, kMaxBandPixels / w);
    if (image.ReserveImage(w, h) != 0)
        return PX_E_NOMEM;
    // One raster of band * w packed pixels is reused for every band.
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(band) * w);
    for (int y0 = 0; y0 < h; y0 += static_cast<int>(band)) {
        const int rows = static_cast<int>(std::min<long long>(band, h - y0));
        // row_offset tells the reader where the band starts. Because req_orientation was kept as
        // stored, raster row r is picture row y0 + r.
        rgba.img.row_offset = y0;
        rgba.img.col_offset = 0;
        if (!TIFFRGBAImageGet(&rgba.img, raster.data(), static_cast<std::uint32_t>(w),
                              static_cast<std::uint32_t>(rows)) ||
            failed)
            return PX_E_CORRUPT;
        for (int r = 0; r < rows; ++r) {
            const std::uint32_t* src = &raster[static_cast<std::size_t>(r) * w];
            unsigned char* dst = image.GetScanLine(y0 + r);
            for (int x = 0; x < w; ++x, dst += 3) {
                const std::uint32_t p = src[x];
                unsigned b = TIFFGetB(p), g = TIFFGetG(p), red = TIFFGetR(p);
                // Multiplying by alpha is compositing over black. For example, blue 200 at alpha
                // 128 gives (25600 + 127) / 255 = 100.
                if (multiply) {
                    const unsigned a = TIFFGetA(p);
                    b = (b * a + 127) / 255;
                    g = (g * a + 127) / 255;
                    red = (red * a + 127) / 255;
                }
                // Bytes are stored as blue, green, red, the picture's 24-bit order.
                dst[0] = static_cast<unsigned char>(b);
                dst[1] = static_cast<unsigned char>(g);
                dst[2] = static_cast<unsigned char>(red);
            }
        }
    }
    return PX_OK;
}

}  // namespace

// Needs four bytes: 'II' with 42 or 43 then 0 (little-endian), or 'MM' with 0 then 42 or 43
// (big-endian); 43 marks BigTIFF.
bool PxSniffTiff(const unsigned char* head, std::size_t n) {
    return n >= 4 &&
           ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) &&
             head[3] == 0) ||
            (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43)));
}

// Opens the TIFF at the stream's current position, checks its size and fills facts. Unless only
// the header is asked for, it decodes the first image: plain CMYK with a profile goes to
// DecodeCmykWithProfile, and everything else, or that on PX_E_UNSUPPORTED, goes to DecodeRgba. The
// date is read last because it leaves the image's directory.
int PxDecodeTiff(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                 const PxDecodeRequest& request) {
    // Tell() here becomes Client::start, the origin of every offset libtiff uses.
    Client client{&stream, stream.Tell()};
    bool failed = false;
    TiffOwner tiff;
    tiff.options = TIFFOpenOptionsAlloc();
    if (!tiff.options)
        return PX_E_NOMEM;
    TIFFOpenOptionsSetMaxSingleMemAlloc(tiff.options, kMaxLibraryAlloc);
    // OnError sets failed for the whole life of the TIFF, including reads made inside the
    // decoders.
    TIFFOpenOptionsSetErrorHandlerExtR(tiff.options, OnError, &failed);
    TIFFOpenOptionsSetWarningHandlerExtR(tiff.options, OnWarning, nullptr);
    // Without the stream in memory, "m" keeps libtiff from asking for a mapping.
    const char* mode = stream.GetMemory() ? "r" : "rm";
    tiff.p = TIFFClientOpenExt("stream", mode, &client, ReadProc, WriteProc, SeekProc, CloseProc,
                               SizeProc, MapProc, UnmapProc, tiff.options);
    // Any open failure, such as a bad header or a breach of the allocation limit, is reported as
    // corrupt.
    if (!tiff.p)
        return PX_E_CORRUPT;
    // What libtiff could mend while reading the directory does not fail the picture.
    failed = false;
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tiff.p, TIFFTAG_IMAGEWIDTH, &w) ||
        !TIFFGetField(tiff.p, TIFFTAG_IMAGELENGTH, &h))
        return PX_E_CORRUPT;
    // The size is checked before any pixel buffer is reserved.
    if (!PxSizeAllowed(w, h))
        return PX_E_TOO_LARGE;
    ReadFacts(tiff.p, w, h, facts);
    int rc = PX_OK;
    if (!request.bHeaderOnly) {
        // rc starts at PX_OK. DecodeRgba runs only for a non-CMYK layout, a missing profile, or
        // PX_E_UNSUPPORTED from the profile attempt; any other CMYK failure is returned as it is.
        const bool cmyk = IsPlainCmyk(tiff.p);
        if (cmyk && !facts.icc.empty())
            rc = DecodeCmykWithProfile(tiff.p, static_cast<int>(w), static_cast<int>(h), facts.icc,
                                       image, failed);
        if (!cmyk || facts.icc.empty() || rc == PX_E_UNSUPPORTED)
            rc = DecodeRgba(tiff.p, static_cast<int>(w), static_cast<int>(h), image, failed);
        // The pixels are sRGB now, whatever the profile was made for.
        std::uint16_t photometric = 0;
        TIFFGetField(tiff.p, TIFFTAG_PHOTOMETRIC, &photometric);
        // This is set for any separated picture, whichever path decoded it.
        if (photometric == PHOTOMETRIC_SEPARATED)
            facts.bColourDone = true;
    }
    // This also runs for header-only requests, where rc stays PX_OK.
    if (rc == PX_OK)
        ReadDateTaken(tiff.p, facts);
    return rc;
}
