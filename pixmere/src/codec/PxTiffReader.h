// TIFF through libtiff.
#ifndef PIXMERE_PXTIFFREADER_H
#define PIXMERE_PXTIFFREADER_H

#include "PxDecoders.h"

// Needs four bytes: 'II' with 42 or 43 then 0, or 'MM' with 0 then 42 or 43.
bool PxSniffTiff(const unsigned char* head, std::size_t n);
int PxDecodeTiff(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                 const PxDecodeRequest& request);

#endif
