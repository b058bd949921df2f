// HEIC and AVIF through libheif: the primary image, or the smallest of its thumbnails
// that is still as large as asked for. libheif reads the whole file: in place when
// the stream lies in memory, else from a copy of at most kPxMaxFileBytes.
//
// libheif applies the container's rotation, mirror and crop itself, so the picture
// comes out upright: the orientation reported is 1, and the EXIF block handed on has
// its orientation set to 1 too, for a camera's EXIF orientation tells the same turn
// the container already made and must not be applied twice. Its other entries (the
// date) stay. Alpha is composited over black.
#include <libheif/heif.h>

#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__) || defined(__SSE2__)
#include <immintrin.h>
#define PX_HAVE_SSSE3_SWAP 1
#endif

#include "PxAv1Items.h"
#include "PxCodecSupport.h"
#include "PxHeifReader.h"
#include "Quorra.h"

namespace {

struct ContextOwner {
    heif_context* p = heif_context_alloc();
    ~ContextOwner() { heif_context_free(p); }
};
struct HandleOwner {
    heif_image_handle* p = nullptr;
    ~HandleOwner() { heif_image_handle_release(p); }
};
struct ImageOwner {
    heif_image* p = nullptr;
    ~ImageOwner() { heif_image_release(p); }
};
struct OptionsOwner {
    heif_decoding_options* p = heif_decoding_options_alloc();
    ~OptionsOwner() { heif_decoding_options_free(p); }
};

int Code(const heif_error& error) {
    switch (error.code) {
        case heif_error_Ok:
            return PX_OK;
        case heif_error_Memory_allocation_error:
            return PX_E_NOMEM;
        case heif_error_Unsupported_filetype:
        case heif_error_Unsupported_feature:
            return PX_E_UNSUPPORTED;
        default:
            return PX_E_CORRUPT;
    }
}

bool IsBrand(const unsigned char* p, const char* const* brands) {
    for (; *brands; ++brands)
        if (std::memcmp(p, *brands, 4) == 0)
            return true;
    return false;
}

const char* const kHeifBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                   "mif1", "msf1", "avif", "avis", nullptr};
const char* const kAvifBrands[] = {"avif", "avis", nullptr};
// The AV1 decoder for items that look broken: slower than libheif's default
// (dav1d), which leaks and writes to stderr on an empty item, but it refuses them
// cleanly.
const char kCarefulAv1Decoder[] = "aom";

// AVIF when the file type box names an AV1 brand, as major or compatible brand.
bool IsAvif(const unsigned char* data, std::size_t size) {
    if (size < 16)
        return false;
    const std::size_t box =
        static_cast<std::size_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
    if (IsBrand(data + 8, kAvifBrands))
        return true;
    for (std::size_t at = 16; at + 4 <= box && at + 4 <= size; at += 4)
        if (IsBrand(data + at, kAvifBrands))
            return true;
    return false;
}

void ReadProfileAndExif(const heif_image_handle* handle, PxFileFacts& facts) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size > 0 && size <= kPxMaxIccBytes) {
            facts.icc.resize(size);
            if (heif_image_handle_get_raw_color_profile(handle, facts.icc.data()).code !=
                heif_error_Ok)
                facts.icc.clear();
        }
    }
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1)
        return;
    const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size < 4 || size > kPxMaxExifBytes)
        return;
    std::vector<unsigned char> block(size);
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
        return;
    // The block starts with the offset of the TIFF header after these four bytes.
    const std::size_t offset =
        static_cast<std::size_t>(block[0]) << 24 | block[1] << 16 | block[2] << 8 | block[3];
    if (offset > size - 4)
        return;
    PxKeepExif(block.data() + 4 + offset, size - 4 - offset, facts.exif);
    PxExifClearOrientation(facts.exif);
}

// The smallest thumbnail at least as large as asked on each side, if any.
void PickThumbnail(const heif_image_handle* primary, const PxDecodeRequest& request,
                   HandleOwner& chosen) {
    if (request.nMinWidth <= 0 && request.nMinHeight <= 0)
        return;
    heif_item_id ids[8];
    const int n = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids, 8);
    long long best = static_cast<long long>(heif_image_handle_get_width(primary)) *
                     heif_image_handle_get_height(primary);
    for (int i = 0; i < n; ++i) {
        HandleOwner thumb;
        if (heif_image_handle_get_thumbnail(primary, ids[i], &thumb.p).code != heif_error_Ok)
            continue;
        const int w = heif_image_handle_get_width(thumb.p);
        const int h = heif_image_handle_get_height(thumb.p);
        if (w >= request.nMinWidth && h >= request.nMinHeight && PxSizeAllowed(w, h) &&
            static_cast<long long>(w) * h < best) {
            best = static_cast<long long>(w) * h;
            std::swap(chosen.p, thumb.p);
        }
    }
}

void RgbRow(const unsigned char* src, unsigned char* dst, int w) {
    for (int x = 0; x < w; ++x, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

#ifdef PX_HAVE_SSSE3_SWAP
// Five pixels per byte shuffle: 16 bytes read and written, the 16th (the next
// pixel's first) written as read and then overwritten by the next step. Compilers do
// not vectorise the 3-byte swap, which costs near a tenth of a whole picture's decode.
__attribute__((target("ssse3"))) void RgbRowSsse3(const unsigned char* src, unsigned char* dst,
                                                  int w) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int x = 0;
    for (; x + 6 <= w; x += 5, src += 15, dst += 15)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dst),
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), order));
    RgbRow(src, dst, w - x);
}
#endif

using RowSwap = void (*)(const unsigned char*, unsigned char*, int);
RowSwap PickRgbRow() {
#ifdef PX_HAVE_SSSE3_SWAP
    if (__builtin_cpu_supports("ssse3"))
        return RgbRowSsse3;
#endif
    return RgbRow;
}

}  // namespace

bool PxSniffHeif(const unsigned char* head, std::size_t n) {
    return n >= 12 && std::memcmp(head + 4, "ftyp", 4) == 0 && IsBrand(head + 8, kHeifBrands);
}

int PxDecodeHeif(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                 const PxDecodeRequest& request) {
    PxStreamBytes bytes;
    int rc = PxReadStreamBytes(stream, bytes);
    if (rc != PX_OK)
        return rc;
    ContextOwner ctx;
    if (!ctx.p)
        return PX_E_NOMEM;
    heif_context_set_maximum_image_size_limit(ctx.p, PX_MAX_SIDE);
    // Tiles are decoded on the loading thread itself.
    heif_context_set_max_decoding_threads(ctx.p, 0);
    rc = Code(heif_context_read_from_memory_without_copy(ctx.p, bytes.data, bytes.size, nullptr));
    if (rc != PX_OK)
        return rc;
    HandleOwner primary;
    rc = Code(heif_context_get_primary_image_handle(ctx.p, &primary.p));
    if (rc != PX_OK)
        return rc;
    const int w = heif_image_handle_get_width(primary.p);
    const int h = heif_image_handle_get_height(primary.p);
    if (!PxSizeAllowed(w, h))
        return PX_E_TOO_LARGE;
    const bool alpha = heif_image_handle_has_alpha_channel(primary.p) != 0;
    facts.nType =
        IsAvif(bytes.data, bytes.size) ? CPxImageHeader::TYPE_AVIF : CPxImageHeader::TYPE_HEIC;
    facts.nWidth = w;
    facts.nHeight = h;
    facts.bAlpha = alpha ? 1 : 0;
    facts.nChannels = alpha ? 4 : 3;
    facts.nBitCount = facts.nChannels * heif_image_handle_get_luma_bits_per_pixel(primary.p);
    facts.bTopDown = 1;
    facts.nOrientation = 1;
    ReadProfileAndExif(primary.p, facts);
    if (request.bHeaderOnly)
        return PX_OK;

    HandleOwner thumbnail;
    PickThumbnail(primary.p, request, thumbnail);
    const heif_image_handle* handle = thumbnail.p ? thumbnail.p : primary.p;
    OptionsOwner options;
    if (!options.p)
        return PX_E_NOMEM;
    options.p->convert_hdr_to_8bit = 1;
    // A file whose boxes cannot be read is refused by libheif before it decodes; one
    // not named AVIF may then hold HEVC alone, which the careful decoder cannot take.
    const PxAv1Items av1 = PxCheckAv1Items(bytes.data, bytes.size);
    if (av1 == PxAv1Items::kBroken ||
        (av1 == PxAv1Items::kUnreadable && facts.nType == CPxImageHeader::TYPE_AVIF))
        options.p->decoder_id = kCarefulAv1Decoder;
    ImageOwner decoded;
    rc = Code(heif_decode_image(handle, &decoded.p, heif_colorspace_RGB,
                                alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                options.p));
    if (rc != PX_OK)
        return rc;
    const int iw = heif_image_get_width(decoded.p, heif_channel_interleaved);
    const int ih = heif_image_get_height(decoded.p, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(decoded.p, heif_channel_interleaved, &stride);
    if (!plane || !PxSizeAllowed(iw, ih) || stride < iw * (alpha ? 4 : 3))
        return PX_E_CORRUPT;
    if (image.ReserveImage(iw, ih) != 0)
        return PX_E_NOMEM;
    const RowSwap rgbRow = PickRgbRow();
    for (int y = 0; y < ih; ++y) {
        const std::uint8_t* src = plane + static_cast<std::size_t>(y) * stride;
        if (alpha)
            PxCompositeRowOverBlack<true>(src, image.GetScanLine(y), iw);
        else
            rgbRow(src, image.GetScanLine(y), iw);
    }
    return PX_OK;
}
