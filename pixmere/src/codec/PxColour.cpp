// Little CMS behind CPxColourConverter. Each converter has its own context, so no
// state (error handler, plug-ins, caches) is shared between loads.
#include "PxColour.h"

#include <lcms2.h>

#include "PxImage.h"

namespace {

// A damaged profile is the caller's to report (or ignore); Little CMS stays silent.
void Quiet(cmsContext, cmsUInt32Number, const char*) {}

}  // namespace

// Frees the transform and the context through Close.
CPxColourConverter::~CPxColourConverter() {
    Close();
}

// Frees the transform before the context it was created in. Nulling both lets Close run again
// safely, as Open and the destructor both call it.
void CPxColourConverter::Close() {
    if (m_pTransform)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_pTransform));
    if (m_pContext)
        cmsDeleteContext(static_cast<cmsContext>(m_pContext));
    m_pTransform = nullptr;
    m_pContext = nullptr;
}

bool CPxColourConverter::Open(const unsigned char* icc, std::size_t n, Input input) {
    Close();
    // Fewer than 132 bytes cannot hold an ICC header (128 bytes) and its tag count. Sizes above 32
    // bits cannot be passed to Little CMS.
    if (!icc || n < 132 || n > 0xFFFFFFFFu)
        return false;
    cmsContext ctx = cmsCreateContext(nullptr, nullptr);
    if (!ctx)
        return false;
    m_pContext = ctx;
    // Set before the profile is parsed, so a damaged profile raises no message.
    cmsSetLogErrorHandlerTHR(ctx, Quiet);
    cmsHPROFILE in = cmsOpenProfileFromMemTHR(ctx, icc, static_cast<cmsUInt32Number>(n));
    if (!in)
        return false;
    // Only a profile whose colour space matches `input` is used; the sRGB output profile is made
    // only then.
    const cmsColorSpaceSignature want = input == INPUT_BGR ? cmsSigRgbData : cmsSigCmykData;
    cmsHPROFILE out = nullptr;
    if (cmsGetColorSpace(in) == want && (out = cmsCreate_sRGBProfileTHR(ctx)) != nullptr) {
        const cmsUInt32Number format = input == INPUT_BGR ? TYPE_BGR_8 : TYPE_CMYK_8_REV;
        m_pTransform =
            cmsCreateTransformTHR(ctx, in, format, out, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    }
    if (out)
        cmsCloseProfile(out);
    cmsCloseProfile(in);
    // Dropping the context as well means that, after a failed Open, neither handle is held.
    if (!m_pTransform) {
        Close();
        return false;
    }
    return true;
}

void CPxColourConverter::Convert(const void* src, unsigned char* dst, int width) const {
    if (m_pTransform && width > 0)
        cmsDoTransform(static_cast<cmsHTRANSFORM>(m_pTransform), src, dst,
                       static_cast<cmsUInt32Number>(width));
}

// Converts each scan line in place, which works because both the input and the output are 3-byte
// BGR.
bool PxConvertToSrgb(CPxImageData24& image, const std::vector<unsigned char>& icc) {
    CPxColourConverter converter;
    if (image.IsEmpty() || !converter.Open(icc.data(), icc.size(), CPxColourConverter::INPUT_BGR))
        return false;
    for (int y = 0; y < image.GetHeight(); ++y)
        converter.Convert(image.GetScanLine(y), image.GetScanLine(y), image.GetWidth());
    return true;
}
