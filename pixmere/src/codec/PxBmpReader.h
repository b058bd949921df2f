// BMP: our own reader (24- and 32-bit, 8-bit palette, RLE, both row orders).
#ifndef PIXMERE_PXBMPREADER_H
#define PIXMERE_PXBMPREADER_H

#include "PxDecoders.h"

bool PxSniffBmp(const unsigned char* head, std::size_t n);
int PxDecodeBmp(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                const PxDecodeRequest& request);

#endif
