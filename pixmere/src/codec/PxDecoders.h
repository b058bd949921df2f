// The decoders behind CPxImageData24::LoadImageA, one per file format.
#ifndef PIXMERE_PXDECODERS_H
#define PIXMERE_PXDECODERS_H

#include <cstddef>
#include <string>
#include <vector>

#include "PxImage.h"

class CQrReadStream;

// What a decoder learned about the file; handed to the caller as a CPxImageHeader.
struct PxFileFacts {
    int nType = CPxImageHeader::TYPE_UNKNOWN;
    int nWidth = 0;
    int nHeight = 0;
    int nBitCount = 0;
    int nChannels = 0;
    int nPalette = 0;
    int bAlpha = 0;
    int bInterlaced = 0;
    int bTopDown = 0;
    int nXRes = 0;
    int nYRes = 0;
    long long nFileSize = -1;
    // How the stored picture is turned to stand upright, numbered as EXIF numbers it
    // (1 as stored .. 8). Decoders leave the pixels as stored; the loader turns them.
    int nOrientation = 1;
    // The embedded colour profile (ICC), empty without one. The loader converts the
    // picture to sRGB with it, unless the decoder did (bColourDone, e.g. for CMYK).
    std::vector<unsigned char> icc;
    bool bColourDone = false;
    // The EXIF block from its TIFF header on, empty without one. The loader reads the
    // orientation and the date from it, each unless the decoder set it itself.
    std::vector<unsigned char> exif;
    // When the picture was taken, "YYYY:MM:DD HH:MM:SS", empty when not recorded.
    std::string strDateTaken;
};

// What the loader asks of a decoder.
struct PxDecodeRequest {
    int flag = 0;  // LoadImageA's flag (CPxImageData24::PX_LOAD_FAST)
    // Only the facts: the decoder reads as little of the stream as the format allows
    // and decodes no pixels.
    bool bHeaderOnly = false;
    // When positive: the decoder may decode smaller than the stored size by what its
    // format offers cheaply (JPEG's DCT scaling, WebP's scaled decoding), as long as
    // the stored-orientation result stays at least this large on each side. The loader
    // reduces to the exact size asked afterwards.
    int nMinWidth = 0;
    int nMinHeight = 0;
};

// One file format: told by its first bytes, decoded by its module. Each module is a
// file pair under codec/ and a row of the table in PxFormats.cpp.
struct PxFormat {
    int nType;  // CPxImageHeader::TYPE_...
    const char* pName;
    // True when the first n bytes of a file (n is at most kPxSniffBytes, fewer only for
    // a shorter file) are this format's.
    bool (*Sniff)(const unsigned char* head, std::size_t n);
    // Reads from the stream's current position; 0 or a negative code. On failure the
    // image may hold a partial picture, which the caller frees. Sizes are checked
    // against the pixel limit before allocating.
    int (*Decode)(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                  const PxDecodeRequest& request);
};

// How many first bytes the formats are told apart by.
constexpr std::size_t kPxSniffBytes = 32;

// The format whose signature the first bytes carry, or null.
const PxFormat* PxFindFormat(const unsigned char* head, std::size_t n);
// The row of a type (CPxImageHeader::TYPE_...), or null; HEIC's row reads AVIF too.
const PxFormat* PxFormatOfType(int nType);

// The header handed to callers that ask for one.
class CPxFileHeader final : public CPxImageHeader {
public:
    explicit CPxFileHeader(const PxFileFacts& facts) : m_Facts(facts) {
        m_nImageType = facts.nType;
        m_nOrientation = facts.nOrientation;
        const bool swap = facts.nOrientation >= 5 && facts.nOrientation <= 8;
        m_nUprightWidth = swap ? facts.nHeight : facts.nWidth;
        m_nUprightHeight = swap ? facts.nWidth : facts.nHeight;
        m_bColourProfile = facts.icc.empty() ? 0 : 1;
        facts.strDateTaken.copy(m_szDateTaken, sizeof m_szDateTaken - 1);
        // The profile and the EXIF block are the pipeline's; the header keeps no copy.
        m_Facts.icc.clear();
        m_Facts.icc.shrink_to_fit();
        m_Facts.exif.clear();
        m_Facts.exif.shrink_to_fit();
    }
    int GetWidth() const override { return m_Facts.nWidth; }
    int GetHeight() const override { return m_Facts.nHeight; }
    int GetBitCount() const override { return m_Facts.nBitCount; }
    int GetChannels() const override { return m_Facts.nChannels; }
    int GetPaletteSize() const override { return m_Facts.nPalette; }
    int HasAlpha() const override { return m_Facts.bAlpha; }
    int IsInterlaced() const override { return m_Facts.bInterlaced; }
    int IsTopDown() const override { return m_Facts.bTopDown; }
    int GetXResolution() const override { return m_Facts.nXRes; }
    int GetYResolution() const override { return m_Facts.nYRes; }
    long long GetFileSize() const override { return m_Facts.nFileSize; }

private:
    PxFileFacts m_Facts;
};

// ReserveImage for a decoder: the padding of the rows is left as it is (the loader
// zeroes it after a decode), so that only the rows written become resident.
int PxReserveForDecode(CPxImageData24& image, int width, int height);

#endif
