// Conversion of pictures with an embedded colour profile to sRGB, through Little CMS.
#ifndef PIXMERE_PXCOLOUR_H
#define PIXMERE_PXCOLOUR_H

#include <cstddef>
#include <vector>

class CPxImageData24;

// A conversion from one embedded profile to sRGB, perceptual intent. Each load makes
// its own: nothing is shared between loads or threads.
class CPxColourConverter {
public:
    // What the rows handed to Convert hold.
    enum Input {
        INPUT_BGR,           // 3 bytes blue, green, red
        INPUT_CMYK_INVERTED  // 4 bytes C, M, Y, K with 255 meaning no ink (Adobe's files)
    };

    CPxColourConverter() = default;
    CPxColourConverter(const CPxColourConverter&) = delete;
    CPxColourConverter& operator=(const CPxColourConverter&) = delete;
    ~CPxColourConverter();

    // Prepares the conversion from the profile `icc` (n bytes). False when the profile
    // is damaged or of another colour space than `input`: the caller then keeps its
    // own reading of the pixels. The profile need not outlive the call.
    bool Open(const unsigned char* icc, std::size_t n, Input input);
    // Converts `width` pixels of `src` into BGR at `dst` (which may be `src` for BGR).
    void Convert(const void* src, unsigned char* dst, int width) const;

private:
    void Close();
    void* m_pContext = nullptr;
    void* m_pTransform = nullptr;
};

// Converts `image` in place from the profile `icc` to sRGB. False, leaving the pixels
// as they are, when the profile cannot be used for an RGB picture.
bool PxConvertToSrgb(CPxImageData24& image, const std::vector<unsigned char>& icc);

#endif
