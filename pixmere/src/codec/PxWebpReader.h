// WebP through libwebp.
#ifndef PIXMERE_PXWEBPREADER_H
#define PIXMERE_PXWEBPREADER_H

#include "PxDecoders.h"

// Sees only the n bytes at head, so it can run before any decoding.
bool PxSniffWebp(const unsigned char* head, std::size_t n);
// Fills image and facts from stream as request asks, and returns an int.
int PxDecodeWebp(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                 const PxDecodeRequest& request);

#endif
