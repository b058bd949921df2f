// LoadImageA on 1024 x 768 WebP, TIFF, GIF, HEIC and AVIF files against each bare
// library decoding the same bytes to 24-bit pixels, as a program without this
// library would. Wall time: libheif's decoders work on threads of their own.
#include <benchmark/benchmark.h>

#include <gif_lib.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "BenchRatios.h"
#include "OvJpegSample.h"
#include "Pixmere.h"
#include "Quorra.h"

namespace {

// Every file holds the same kW x kH picture, so each decoder outputs the same pixel count.
constexpr int kW = 1024, kH = 768;
using Bytes = std::vector<unsigned char>;

// The photo-like source, RGB rows top first.
const Bytes& Source() {
    // Made once, on the first call, by decoding a generated JPEG with our loader; every encoder
    // below reads this buffer.
    static const Bytes rgb = [] {
        const Bytes jpeg = OvMakePhotoJpeg(kW, kH, 1, 95);
        CPxImageData24 img;
        CQrMemoryReadStream s(jpeg.data(), jpeg.size());
        img.LoadImageA(&s, nullptr, 0);
        Bytes out(static_cast<std::size_t>(kW) * kH * 3);
        // Reverses each pixel's three bytes, out byte c taking scanline byte 2 - c, since the
        // encoders below take RGB.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 3; ++c)
                    out[(static_cast<std::size_t>(y) * kW + x) * 3 + c] =
                        img.GetScanLine(y)[3 * x + 2 - c];
        return out;
    }();
    return rgb;
}

Bytes MakeWebp() {
    std::uint8_t* out = nullptr;
    // Lossy at quality 80 from rows of kW * 3 bytes; libwebp allocates `out`, so it is copied and
    // then freed with WebPFree.
    const std::size_t n = WebPEncodeRGB(Source().data(), kW, kH, kW * 3, 80, &out);
    Bytes v(out, out + n);
    WebPFree(out);
    return v;
}

Bytes MakeTiff() {
    // libtiff writes to a named file, so the TIFF goes through a temporary one that is read back
    // whole and then removed.
    char path[] = "/tmp/benchtiffXXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    TIFF* t = TIFFOpen(path, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    // Rows go in order, top first; const_cast because TIFFWriteScanline takes a non-const buffer.
    for (int y = 0; y < kH; ++y)
        TIFFWriteScanline(t, const_cast<unsigned char*>(&Source()[y * kW * 3]), y, 0);
    // Closing flushes the last strip and the directory, so the file is read back only after it.
    TIFFClose(t);
    std::ifstream in(path, std::ios::binary);
    Bytes v(std::istreambuf_iterator<char>(in), {});
    std::remove(path);
    return v;
}

// giflib's output callback: UserData is the Bytes given to EGifOpen, and returning n reports every
// byte written.
int WriteBytes(GifFileType* gif, const GifByteType* data, int n) {
    auto* v = static_cast<Bytes*>(gif->UserData);
    v->insert(v->end(), data, data + n);
    return n;
}

Bytes MakeGif() {
    Bytes v;
    int err = 0;
    GifFileType* gif = EGifOpen(&v, WriteBytes, &err);
    GifColorType colours[256] = {};
    // A 6 x 6 x 6 colour cube in the first 216 entries: index i = 36r + 6g + b with each level
    // 0..5 times 51, so 0..255; the other 40 entries stay black.
    for (int i = 0; i < 216; ++i)
        colours[i] = GifColorType{static_cast<GifByteType>(i / 36 * 51),
                                  static_cast<GifByteType>(i / 6 % 6 * 51),
                                  static_cast<GifByteType>(i % 6 * 51)};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(gif, kW, kH, 8, 0, map);
    // One frame covering the whole screen, not interlaced and with no local map, so decoders use
    // the global one.
    EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr);
    std::vector<GifPixelType> line(kW);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Each channel rounds to the nearest cube level: 200 gives (200 + 25) / 51 = 4, which
            // is 204.
            const unsigned char* p = &Source()[(static_cast<std::size_t>(y) * kW + x) * 3];
            line[x] = static_cast<GifPixelType>((p[0] + 25) / 51 * 36 + (p[1] + 25) / 51 * 6 +
                                                (p[2] + 25) / 51);
        }
        EGifPutLine(gif, line.data(), kW);
    }
    // Closing writes the trailer into v; the map is freed only after it.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return v;
}

// libheif's writer callback, appending to the Bytes passed as `user`.
heif_error WriteHeif(heif_context*, const void* data, std::size_t n, void* user) {
    auto* v = static_cast<Bytes*>(user);
    v->insert(v->end(), static_cast<const unsigned char*>(data),
              static_cast<const unsigned char*>(data) + n);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The same picture as HEIC or AVIF, with whichever encoder libheif offers for `format`, at lossy
// quality 80.
Bytes MakeHeif(heif_compression_format format) {
    heif_context* ctx = heif_context_alloc();
    heif_encoder* enc = nullptr;
    heif_context_get_encoder_for_format(ctx, format, &enc);
    heif_encoder_set_lossy_quality(enc, 80);
    heif_encoder_set_parameter(enc, "speed", "8");
    heif_image* img = nullptr;
    heif_image_create(kW, kH, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
    heif_image_add_plane(img, heif_channel_interleaved, kW, kH, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    // Row by row, since the plane's stride may exceed kW * 3.
    for (int y = 0; y < kH; ++y)
        std::memcpy(plane + static_cast<std::size_t>(y) * stride, &Source()[y * kW * 3], kW * 3);
    heif_context_encode_image(ctx, img, enc, nullptr, nullptr);
    Bytes v;
    // Writer version 1 with the callback; the context's encoded image ends up in v.
    heif_writer writer{1, WriteHeif};
    heif_context_write(ctx, &writer, &v);
    heif_image_release(img);
    heif_encoder_release(enc);
    heif_context_free(ctx);
    return v;
}

const Bytes& File(int kind) {
    // Made once, on the first call, in the order of the enum below; each bench calls File before
    // its timed loop, so encoding is never timed.
    static const std::vector<Bytes> files = {MakeWebp(), MakeTiff(), MakeGif(),
                                             MakeHeif(heif_compression_HEVC),
                                             MakeHeif(heif_compression_AV1)};
    return files[kind];
}

// Indices into File and the Arg values of Ours, so kWebp's run is named Ours/0.
enum { kWebp, kTiff, kGif, kHeic, kAvif };

// range(0) picks the file; a new stream per iteration makes each load start at the first byte, and
// `img` is reused across iterations.
void Ours(benchmark::State& state) {
    const Bytes& f = File(static_cast<int>(state.range(0)));
    CPxImageData24 img;
    for (auto _ : state) {
        CQrMemoryReadStream s(f.data(), f.size());
        if (img.LoadImageA(&s, nullptr, 0) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.GetData());
    }
}

void Bare_Libwebp(benchmark::State& state) {
    const Bytes& f = File(kWebp);
    Bytes out(static_cast<std::size_t>(kW) * kH * 3);
    for (auto _ : state) {
        // Decodes straight into a preallocated buffer in BGR order with kW * 3-byte rows; a null
        // return means failure.
        if (!WebPDecodeBGRInto(f.data(), f.size(), out.data(), out.size(), kW * 3))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
}

// An in-memory file for libtiff's and giflib's callbacks: the bytes and the read position.
struct Mem {
    const Bytes* f;
    toff_t pos;
};
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<Mem*>(h);
    // Clamps the read to the bytes left, so a read at the end returns 0.
    n = std::min<tmsize_t>(n, static_cast<tmsize_t>(m->f->size() - m->pos));
    std::memcpy(buf, m->f->data() + m->pos, static_cast<std::size_t>(n));
    m->pos += n;
    return n;
}
tmsize_t MemWrite(thandle_t, void*, tmsize_t) {
    return -1;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<Mem*>(h);
    // SEEK_SET is absolute, SEEK_CUR relative to pos, and any other whence relative to the end.
    m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->f->size() + off;
    return m->pos;
}
int MemClose(thandle_t) {
    return 0;
}
toff_t MemSize(thandle_t h) {
    return static_cast<Mem*>(h)->f->size();
}
// Hands libtiff the whole buffer as its mapping; returning 1 reports success, and MemUnmap has
// nothing to release.
int MemMap(thandle_t h, void** base, toff_t* size) {
    auto* m = static_cast<Mem*>(h);
    *base = const_cast<unsigned char*>(m->f->data());
    *size = m->f->size();
    return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

void Bare_Libtiff(benchmark::State& state) {
    const Bytes& f = File(kTiff);
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(kW) * kH);
    for (auto _ : state) {
        // A fresh Mem per iteration so each open reads from the start.
        Mem m{&f, 0};
        TIFF* t = TIFFClientOpen("m", "r", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                                 MemMap, MemUnmap);
        // Decodes to packed 32-bit RGBA rows, top row first, with stopOnError 0.
        if (!t || !TIFFReadRGBAImageOriented(t, kW, kH, raster.data(), ORIENTATION_TOPLEFT, 0))
            state.SkipWithError("decode failed");
        TIFFClose(t);
        benchmark::DoNotOptimize(raster.data());
    }
}

int GifRead(GifFileType* gif, GifByteType* out, int n) {
    auto* m = static_cast<Mem*>(gif->UserData);
    // The same clamped read as MemRead, for giflib.
    n = std::min<int>(n, static_cast<int>(m->f->size() - m->pos));
    std::memcpy(out, m->f->data() + m->pos, static_cast<std::size_t>(n));
    m->pos += n;
    return n;
}

void Bare_Giflib(benchmark::State& state) {
    const Bytes& f = File(kGif);
    Bytes out(static_cast<std::size_t>(kW) * kH * 3);
    for (auto _ : state) {
        Mem m{&f, 0};
        int err = 0;
        GifFileType* gif = DGifOpen(&m, GifRead, &err);
        // The loop breaks after an error because the code below reads gif's fields.
        if (!gif || DGifSlurp(gif) != GIF_OK) {
            state.SkipWithError("decode failed");
            break;
        }
        // MakeGif writes one full-frame image with only a global map, so frame 0's indices cover
        // all kW x kH pixels and index SColorMap.
        const SavedImage& frame = gif->SavedImages[0];
        const ColorMapObject* map = gif->SColorMap;
        for (std::size_t i = 0; i < static_cast<std::size_t>(kW) * kH; ++i) {
            const GifColorType& c = map->Colors[frame.RasterBits[i]];
            // Written blue first, the order the libwebp bench decodes to.
            out[3 * i] = c.Blue;
            out[3 * i + 1] = c.Green;
            out[3 * i + 2] = c.Red;
        }
        DGifCloseFile(gif, &err);
        benchmark::DoNotOptimize(out.data());
    }
}

// libheif's default decoders: libde265 for HEVC, dav1d for AV1; or the one named.
void BareHeif(benchmark::State& state, int kind, const char* decoder) {
    // Context, handle, options and image are made and released each iteration, so parsing the
    // container is timed along with decoding.
    const Bytes& f = File(kind);
    for (auto _ : state) {
        heif_context* ctx = heif_context_alloc();
        heif_context_set_max_decoding_threads(ctx, 0);
        heif_image_handle* handle = nullptr;
        heif_image* img = nullptr;
        heif_decoding_options* options = heif_decoding_options_alloc();
        // A null decoder_id leaves the choice to libheif; otherwise the named decoder is asked
        // for.
        options->decoder_id = decoder;
        // The || chain stops at the first call whose error code is nonzero.
        if (heif_context_read_from_memory_without_copy(ctx, f.data(), f.size(), nullptr).code ||
            heif_context_get_primary_image_handle(ctx, &handle).code ||
            heif_decode_image(handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                              options)
                .code)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img);
        heif_decoding_options_free(options);
        heif_image_release(img);
        heif_image_handle_release(handle);
        heif_context_free(ctx);
    }
}
void Bare_LibheifHeic(benchmark::State& state) {
    BareHeif(state, kHeic, nullptr);
}
void Bare_LibheifAvifAom(benchmark::State& state) {
    BareHeif(state, kAvif, "aom");
}
void Bare_LibheifAvifDav1d(benchmark::State& state) {
    BareHeif(state, kAvif, "dav1d");
}

}  // namespace

// UseRealTime adds /real_time to each name, which makes the ratio reporter compare wall times;
// Repetitions(5) adds /repeats:5, which it strips.
BENCHMARK(Ours)
    ->Arg(kWebp)
    ->Arg(kTiff)
    ->Arg(kGif)
    ->Arg(kHeic)
    ->Arg(kAvif)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(Bare_Libwebp)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(Bare_Libtiff)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(Bare_Giflib)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(Bare_LibheifHeic)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(Bare_LibheifAvifAom)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(Bare_LibheifAvifDav1d)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

int main(int argc, char** argv) {
    // Runs in random interleaved order; a goal of 0.95 lets ours take up to 1 / 0.95, about 1.053
    // times the bare time. Ours/4 is compared with both AVIF decoders.
    return RunInterleavedWithRatios(
        argc, argv,
        {{"LoadImageA WebP 1024x768 vs bare libwebp", "Ours/0", "Bare_Libwebp", 0.95},
         {"LoadImageA TIFF LZW 1024x768 vs bare libtiff RGBA", "Ours/1", "Bare_Libtiff", 0.95},
         {"LoadImageA GIF 1024x768 vs bare giflib", "Ours/2", "Bare_Giflib", 0.95},
         {"LoadImageA HEIC 1024x768 vs bare libheif", "Ours/3", "Bare_LibheifHeic", 0.95},
         {"LoadImageA AVIF 1024x768 vs bare libheif, libaom", "Ours/4", "Bare_LibheifAvifAom",
          0.95},
         {"LoadImageA AVIF 1024x768 vs bare libheif, dav1d", "Ours/4", "Bare_LibheifAvifDav1d",
          0.95}});
}
