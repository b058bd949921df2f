// Turning a picture upright by its EXIF orientation.
#ifndef PIXMERE_PXORIENT_H
#define PIXMERE_PXORIENT_H

class CPxImageData24;

// True for the orientations (5..8) that swap width and height.
constexpr bool PxOrientationTransposes(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// Turns `image` upright in place for the orientations 2, 3 and 4; others are left.
void PxOrientInPlace(CPxImageData24& image, int orientation);
// Writes `src` turned upright by the orientation 5..8 into `dst`, which is already
// src's height wide and src's width high.
void PxOrientTransposed(const CPxImageData24& src, CPxImageData24& dst, int orientation);

#endif
