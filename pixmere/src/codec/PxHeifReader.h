// HEIC and AVIF through libheif.
#ifndef PIXMERE_PXHEIFREADER_H
#define PIXMERE_PXHEIFREADER_H

#include "PxDecoders.h"

// Needs "ftyp" at byte 4 and a HEIF or AVIF major brand.
bool PxSniffHeif(const unsigned char* head, std::size_t n);
// Returns the picture upright, reporting orientation 1.
int PxDecodeHeif(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                 const PxDecodeRequest& request);

#endif
