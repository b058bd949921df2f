// The little the loader reads of an EXIF block: the orientation and the date taken.
#ifndef PIXMERE_PXEXIF_H
#define PIXMERE_PXEXIF_H

#include <cstddef>
#include <string>

// Reads the TIFF-structured EXIF block `data` (from its byte-order mark on). Sets
// `orientation` (1..8) when IFD0 records a valid one and `date` ("YYYY:MM:DD
// HH:MM:SS") when the Exif sub-IFD records DateTimeOriginal; leaves them otherwise.
// Every offset is checked against `n`; a damaged block yields what could be read.
void PxReadExif(const unsigned char* data, std::size_t n, int& orientation, std::string& date);

#endif
