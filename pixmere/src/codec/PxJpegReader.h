// JPEG through libjpeg-turbo.
#ifndef PIXMERE_PXJPEGREADER_H
#define PIXMERE_PXJPEGREADER_H

#include "PxDecoders.h"

// Declared with the same parameters and return types as the PNG, TIFF and WebP readers' sniff and
// decode functions.
bool PxSniffJpeg(const unsigned char* head, std::size_t n);
int PxDecodeJpeg(CQrReadStream& stream, CPxImageData24& image, PxFileFacts& facts,
                 const PxDecodeRequest& request);

#endif
