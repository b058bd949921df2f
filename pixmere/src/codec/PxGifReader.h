// GIF through giflib.
#ifndef PIXMERE_PXGIFREADER_H
#define PIXMERE_PXGIFREADER_H

#include "PxDecoders.h"

// True only for the six-byte GIF87a or GIF89a signature.
bool PxSniffGif(const unsigned char* head, std::size_t n);
// Reads only the first frame, placed on a black screen.
int PxDecodeGif(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                const PxDecodeRequest& request);

#endif
