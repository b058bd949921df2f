// Folders of pictures made at test time, and a thumbnail cache of their own: every
// test runs in a fresh temporary folder with XDG_CACHE_HOME pointing inside it.
#ifndef ORVANE_TESTS_COLLECTIONFIXTURE_H
#define ORVANE_TESTS_COLLECTIONFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "OvCollection.h"
#include "Pixmere.h"

namespace ovcolltest {

using Bytes = std::vector<unsigned char>;

// A JPEG of one colour, stored w x h, with an EXIF block giving the orientation and
// the date taken (none when empty).
Bytes JpegWithExif(int w, int h, const CPxRGB& colour, int orientation, const std::string& date);
// A PNG of one colour.
Bytes PngOf(int w, int h, const CPxRGB& colour);
// A PNG of one colour written with libpng, carrying the text chunks: a thumbnail as
// another program makes it.
Bytes ForeignThumbnail(int w, int h, const CPxRGB& colour,
                       const std::map<std::string, std::string>& texts);

// What a PNG file holds: its size and its text chunks, read back with libpng.
struct PngFacts {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::map<std::string, std::string> texts;
};
PngFacts ReadPng(const std::string& path);

// The file's permission bits, -1 when it is not there.
int ModeOf(const std::string& path);
std::int64_t MTimeOf(const std::string& path);

class CollectionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes bytes to root/relative, making the folders; returns the absolute path.
    std::string Write(const std::string& relative, const Bytes& bytes);
    std::string Path(const std::string& relative) const { return m_strRoot + "/" + relative; }
    // The thumbnail folder the desktop uses under this test's XDG_CACHE_HOME.
    std::string Thumbnails() const { return m_strRoot + "/cache/thumbnails"; }

    std::string m_strRoot;

private:
    std::string m_strOldCache;
    bool m_bHadCache = false;
};

}  // namespace ovcolltest

#endif
