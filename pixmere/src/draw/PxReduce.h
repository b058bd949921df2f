// Reduction of a picture by the exact area average.
#ifndef PIXMERE_PXREDUCE_H
#define PIXMERE_PXREDUCE_H

class CPxImageData24;

// Writes `src` reduced to dst's size: each target pixel is the average of the source
// area under it, border pixels weighted by the share they cover. dst is no wider and
// no higher than src; both hold pixels.
void PxReduceInto(const CPxImageData24& src, CPxImageData24& dst);

#endif
