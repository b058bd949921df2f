// WebP through libwebp: still pictures decoded straight into the picture's rows as
// BGR (scaled down by libwebp when a smaller size is asked for); pictures with alpha
// composited over black; of an animation the first frame, placed on its canvas. The
// profile and the EXIF block come from their chunks.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "PxCodecSupport.h"
#include "PxWebpReader.h"
#include "Quorra.h"

namespace {

// Deletes the demuxer on every return from PxDecodeWebp after it is made.
struct DemuxOwner {
    WebPDemuxer* p = nullptr;
    ~DemuxOwner() { WebPDemuxDelete(p); }
};

// Frees an output buffer that libwebp allocated itself. DecodeStill's no-alpha path writes into
// the picture instead and takes no owner.
struct OutputOwner {
    WebPDecBuffer* p = nullptr;
    ~OutputOwner() {
        if (p)
            WebPFreeDecBuffer(p);
    }
};

// Reads a little-endian 32-bit value. The top byte is cast to unsigned before the shift so it
// never reaches an int's sign bit.
unsigned Le32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24;
}

// Maps libwebp's status to the PX_ codes; any status not listed, such as not enough data, becomes
// PX_E_CORRUPT.
int StatusCode(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OK:
            return PX_OK;
        case VP8_STATUS_OUT_OF_MEMORY:
            return PX_E_NOMEM;
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return PX_E_UNSUPPORTED;
        default:
            return PX_E_CORRUPT;
    }
}

// Channels and bit count follow has_alpha alone: 4 and 32 with alpha, 3 and 24 without.
void SetFacts(const WebPBitstreamFeatures& f, int w, int h, PxFileFacts& facts) {
    facts.nType = CPxImageHeader::TYPE_WEBP;
    facts.nWidth = w;
    facts.nHeight = h;
    facts.bAlpha = f.has_alpha ? 1 : 0;
    facts.nChannels = f.has_alpha ? 4 : 3;
    facts.nBitCount = 8 * facts.nChannels;
    facts.bTopDown = 1;
}

// The size to decode at: the stored size, or the smallest of the same aspect that is
// at least as large as asked on each side.
void ScaledSize(int w, int h, const PxDecodeRequest& request, int& sw, int& sh) {
    sw = w;
    sh = h;
    const int mw = request.nMinWidth > 0 ? request.nMinWidth : 0;
    const int mh = request.nMinHeight > 0 ? request.nMinHeight : 0;
    // No request, or any requested side at least the stored side, keeps the stored size, so only
    // downscaling is ever done.
    if ((mw == 0 && mh == 0) || mw >= w || mh >= h)
        return;
    // For example, 4000 by 3000 with 800 by 800 asked gives s = max(0.2, 0.2667) and a size of
    // 1067 by 800. The 1e-9 keeps 3000 * s from rounding up to 801 through float error.
    const double s = std::max(static_cast<double>(mw) / w, static_cast<double>(mh) / h);
    sw = std::max({mw, 1, static_cast<int>(std::ceil(w * s - 1e-9))});
    sh = std::max({mh, 1, static_cast<int>(std::ceil(h * s - 1e-9))});
    sw = std::min(sw, w);
    sh = std::min(sh, h);
}

// The facts alone: the header's features, then the chunks walked by their sizes, the
// image data skipped unread.
int Probe(CQrReadStream& stream, PxFileFacts& facts) {
    // Chunk positions are taken relative to where the file starts in the stream.
    const std::int64_t start = stream.Tell();
    unsigned char head[64];
    std::int64_t got = 0;
    // Reads up to 64 bytes, or fewer for a short file.
    for (std::int64_t n; got < static_cast<std::int64_t>(sizeof head) &&
                         (n = stream.Read(head + got, sizeof head - got)) > 0;)
        got += n;
    WebPBitstreamFeatures f;
    const VP8StatusCode status = WebPGetFeatures(head, static_cast<std::size_t>(got), &f);
    if (status != VP8_STATUS_OK)
        return status == VP8_STATUS_NOT_ENOUGH_DATA ? PX_E_CORRUPT : StatusCode(status);
    if (!PxSizeAllowed(f.width, f.height))
        return PX_E_TOO_LARGE;
    SetFacts(f, f.width, f.height, facts);
    // Chunks are walked only for the extended format, whose first chunk is VP8X. Thirty bytes
    // covers the 12-byte RIFF header, the 8-byte chunk header and VP8X's 10-byte payload.
    if (got < 30 || std::memcmp(head + 12, "VP8X", 4) != 0)
        return PX_OK;
    // The RIFF size counts from byte 8, so end lies one past the file's last byte.
    const std::int64_t end = start + 8 + static_cast<std::int64_t>(Le32(head + 4));
    for (std::int64_t at = start + 12; at + 8 <= end;) {
        unsigned char chunk[8];
        if (stream.Seek(at) != 0 || stream.ReadExact(chunk, 8) != 0)
            break;
        const std::int64_t size = Le32(chunk + 4);
        const bool icc = std::memcmp(chunk, "ICCP", 4) == 0;
        const bool exif = std::memcmp(chunk, "EXIF", 4) == 0;
        // Only profile and EXIF chunks within their limits are read; all other chunks, and
        // oversize ones, are skipped by seeking.
        if ((icc && size <= static_cast<std::int64_t>(kPxMaxIccBytes)) ||
            (exif && size <= static_cast<std::int64_t>(kPxMaxExifBytes))) {
            std::vector<unsigned char> payload(static_cast<std::size_t>(size));
            // A chunk cut short by the stream's end fails the probe.
            if (stream.ReadExact(payload.data(), size) != 0)
                return PX_E_CORRUPT;
            if (icc)
                facts.icc.swap(payload);
            else
                PxKeepExif(payload.data(), payload.size(), facts.exif);
        }
        // Chunks are padded to even length. For example, size 9 advances 8 + 9 + 1 = 18 bytes.
        at += 8 + size + (size & 1);
    }
    return PX_OK;
}

// The first frame of an animation: decoded whole, then placed over black on the canvas.
int DecodeFirstFrame(WebPDemuxer* demux, int cw, int ch, CPxImageData24& image) {
    // Frame numbers start at 1 in libwebp's demux API.
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux, 1, &frame))
        return PX_E_CORRUPT;
    struct IteratorOwner {
        WebPIterator* p;
        ~IteratorOwner() { WebPDemuxReleaseIterator(p); }
    } owner{&frame};
    // The frame must lie wholly inside the canvas, so placing it below stays within the picture's
    // rows.
    if (frame.x_offset < 0 || frame.y_offset < 0 || frame.width <= 0 || frame.height <= 0 ||
        frame.x_offset + frame.width > cw || frame.y_offset + frame.height > ch)
        return PX_E_CORRUPT;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return PX_E_UNSUPPORTED;
    OutputOwner output{&config.output};
    config.output.colorspace = MODE_BGRA;
    const int rc = StatusCode(WebPDecode(frame.fragment.bytes, frame.fragment.size, &config));
    if (rc != PX_OK)
        return rc;
    // The rows below assume the decoded size equals the frame's, so any difference is treated as
    // corrupt.
    if (config.output.width != frame.width || config.output.height != frame.height)
        return PX_E_CORRUPT;
    if (image.NewImage(cw, ch) != 0)
        return PX_E_NOMEM;
    const WebPRGBABuffer& rgba = config.output.u.RGBA;
    // Each frame row goes to canvas row y_offset + y, starting 3 * x_offset bytes in from the
    // left.
    for (int y = 0; y < frame.height; ++y)
        PxCompositeRowOverBlack<false>(rgba.rgba + static_cast<std::size_t>(y) * rgba.stride,
                                       image.GetScanLine(frame.y_offset + y) + 3 * frame.x_offset,
                                       frame.width);
    return PX_OK;
}

int DecodeStill(const PxStreamBytes& bytes, const WebPBitstreamFeatures& f,
                const PxDecodeRequest& request, CPxImageData24& image) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return PX_E_UNSUPPORTED;
    int w = f.width, h = f.height;
    ScaledSize(f.width, f.height, request, w, h);
    // Scaling is asked for only when ScaledSize chose a smaller size, and the picture is reserved
    // at that size.
    if (w != f.width || h != f.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = w;
        config.options.scaled_height = h;
    }
    if (image.ReserveImage(w, h) != 0)
        return PX_E_NOMEM;
    // Without alpha, libwebp writes BGR straight into the picture's memory with the picture's line
    // stride, so there is no copy and no buffer to free.
    if (!f.has_alpha) {
        // Straight into the picture's bottom-up rows: flipped output starts at the last row.
        config.options.flip = 1;
        config.output.colorspace = MODE_BGR;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = image.GetData();
        config.output.u.RGBA.stride = image.GetLineBytes();
        // The buffer size is the line bytes times the decoded height h.
        config.output.u.RGBA.size = static_cast<std::size_t>(image.GetLineBytes()) * h;
        return StatusCode(WebPDecode(bytes.data, bytes.size, &config));
    }
    OutputOwner output{&config.output};
    config.output.colorspace = MODE_BGRA;
    const int rc = StatusCode(WebPDecode(bytes.data, bytes.size, &config));
    if (rc != PX_OK)
        return rc;
    // BGRA output is checked against the requested size before its rows are composited.
    if (config.output.width != w || config.output.height != h)
        return PX_E_CORRUPT;
    const WebPRGBABuffer& rgba = config.output.u.RGBA;
    for (int y = 0; y < h; ++y)
        PxCompositeRowOverBlack<false>(rgba.rgba + static_cast<std::size_t>(y) * rgba.stride,
                                       image.GetScanLine(y), w);
    return PX_OK;
}

}  // namespace

// Needs 16 bytes: RIFF, then WEBP at offset 8, then a chunk name starting with VP8 at offset 12,
// which covers VP8, VP8L and VP8X.
bool PxSniffWebp(const unsigned char* head, std::size_t n) {
    return n >= 16 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0 &&
           std::memcmp(head + 12, "VP8", 3) == 0;
}

// Header-only requests go to Probe, which skips the pixels. Otherwise the whole file is read into
// memory and demuxed, the profile and EXIF are taken, and then the first frame or the still
// picture is decoded.
int PxDecodeWebp(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                 const PxDecodeRequest& request) {
    if (request.bHeaderOnly)
        return Probe(stream, facts);
    PxStreamBytes bytes;
    int rc = PxReadStreamBytes(stream, bytes);
    if (rc != PX_OK)
        return rc;
    WebPBitstreamFeatures f;
    rc = StatusCode(WebPGetFeatures(bytes.data, bytes.size, &f));
    if (rc != PX_OK)
        return rc;
    WebPData data{bytes.data, bytes.size};
    DemuxOwner demux{WebPDemux(&data)};
    if (!demux.p)
        return PX_E_CORRUPT;
    const int cw = static_cast<int>(WebPDemuxGetI(demux.p, WEBP_FF_CANVAS_WIDTH));
    const int ch = static_cast<int>(WebPDemuxGetI(demux.p, WEBP_FF_CANVAS_HEIGHT));
    // The canvas size is what the size check and the facts use, for still and animated files
    // alike.
    if (!PxSizeAllowed(cw, ch))
        return PX_E_TOO_LARGE;
    SetFacts(f, cw, ch, facts);
    const std::uint32_t flags = WebPDemuxGetI(demux.p, WEBP_FF_FORMAT_FLAGS);
    WebPChunkIterator chunk;
    // Chunks are looked up only when the VP8X flags announce them, and an oversize profile is left
    // out.
    if ((flags & ICCP_FLAG) && WebPDemuxGetChunk(demux.p, "ICCP", 1, &chunk)) {
        if (chunk.chunk.size <= kPxMaxIccBytes)
            facts.icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    if ((flags & EXIF_FLAG) && WebPDemuxGetChunk(demux.p, "EXIF", 1, &chunk)) {
        PxKeepExif(chunk.chunk.bytes, chunk.chunk.size, facts.exif);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (f.has_animation)
        return DecodeFirstFrame(demux.p, cw, ch, image);
    // A still picture must fill its canvas, because DecodeStill decodes at the bitstream's size.
    if (f.width != cw || f.height != ch)
        return PX_E_CORRUPT;
    return DecodeStill(bytes, f, request, image);
}
