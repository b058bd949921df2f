// A look at the AV1 items of a HEIF file before they are decoded.
#ifndef PIXMERE_PXAV1ITEMS_H
#define PIXMERE_PXAV1ITEMS_H

#include <cstddef>

enum class PxAv1Items {
    kNone,        // the file names no AV1 item
    kSound,       // each holds data in the file that reads as well-formed OBUs, a frame among them
    kBroken,      // one does not
    kUnreadable,  // the boxes that would say cannot be read
};

// Reads only the box and OBU headers, never the frames.
PxAv1Items PxCheckAv1Items(const unsigned char* file, std::size_t size);

#endif
