// PNG through libpng.
#ifndef PIXMERE_PXPNGCODEC_H
#define PIXMERE_PXPNGCODEC_H

#include "PxDecoders.h"

// True only when at least eight bytes are given and they equal the eight-byte PNG signature.
bool PxSniffPng(const unsigned char* head, std::size_t n);
int PxDecodePng(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                const PxDecodeRequest& request);

#endif
