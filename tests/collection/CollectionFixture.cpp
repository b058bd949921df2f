/*
 * Builds test pictures in memory and reads facts back from written files for the collection tests.
 * JPEGs come from the sample encoder, with an EXIF APP1 segment spliced in after the JFIF segment
 * when an orientation other than 1 or a date is asked for. PNGs are written by libpng into a byte
 * vector, optionally with uncompressed text chunks, and ReadPng reads only a PNG's header chunks
 * to report its size and texts. CollectionTest gives each test a fresh temporary root and points
 * XDG_CACHE_HOME into it; SetUp must run before Path or Write, and TearDown puts the variable
 * back.
 */
#include "CollectionFixture.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "OvJpegSample.h"

namespace ovcolltest {

namespace {

// Appends the low n bytes of v, most significant first; Put(b, 42, 2) appends 0x00 0x2A.
void Put(Bytes& b, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A big-endian TIFF block: IFD0 with the orientation and, with a date, the pointer to
// an Exif IFD holding DateTimeOriginal.
Bytes Exif(int orientation, const std::string& date) {
    // The six-byte "Exif\0\0" header, then "MM" marking the TIFF data as big-endian; TIFF offsets
    // count from that "M".
    Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M'};
    Put(b, 42, 2);
    // IFD0 starts right after the 8-byte TIFF header.
    Put(b, 8, 4);
    Put(b, date.empty() ? 1 : 2, 2);
    Put(b, 0x0112, 2);  // orientation: SHORT, 1 value
    Put(b, 3, 2);
    Put(b, 1, 4);
    Put(b, static_cast<std::uint32_t>(orientation), 2);
    // Pads the two-byte SHORT to the entry's four-byte value field.
    Put(b, 0, 2);
    // 8 header bytes + 2 for the entry count + two 12-byte entries + 4 for the next-IFD pointer =
    // 38. It is only used when a date adds the second entry.
    const std::uint32_t sub = 8 + 2 + 2 * 12 + 4;
    if (!date.empty()) {
        Put(b, 0x8769, 2);  // Exif IFD: LONG offset
        Put(b, 4, 2);
        Put(b, 1, 4);
        Put(b, sub, 4);
    }
    // No IFD1 follows.
    Put(b, 0, 4);
    if (date.empty())
        return b;
    // The buffer already holds 6 + 38 = 44 bytes here, so this keeps its length and places the
    // Exif IFD at TIFF offset sub.
    b.resize(6 + sub);
    Put(b, 1, 2);
    Put(b, 0x9003, 2);  // DateTimeOriginal: ASCII, 20 bytes after the IFD
    Put(b, 2, 2);
    // 20 bytes: a 19-character "YYYY:MM:DD HH:MM:SS" date and its NUL; other date lengths do not
    // match this count.
    Put(b, 20, 4);
    // 38 + 2 + 12 + 4 = 56, the first byte after this IFD, where the date text is appended.
    Put(b, sub + 2 + 12 + 4, 4);
    Put(b, 0, 4);
    b.insert(b.end(), date.begin(), date.end());
    b.push_back(0);
    return b;
}

// libpng's write callback: appends each chunk of output to the vector given as the io pointer.
void WriteToVector(png_structp png, png_bytep data, std::size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
void FlushNothing(png_structp) {}

// Holds a reference, so the bytes must outlive the read.
struct MemoryCursor {
    const Bytes& bytes;
    std::size_t at;
};
void ReadFromMemory(png_structp png, png_bytep data, std::size_t size) {
    auto* cursor = static_cast<MemoryCursor*>(png_get_io_ptr(png));
    // at never exceeds the size, so the subtraction cannot wrap; png_error jumps back to
    // ReadPngInfo's setjmp.
    if (size > cursor->bytes.size() - cursor->at)
        png_error(png, "cut short");
    std::memcpy(data, cursor->bytes.data() + cursor->at, size);
    cursor->at += size;
}

// libpng's part alone, so that its error jump skips no C++ object.
bool WritePng(png_structp png, png_infop info, int w, int h, std::vector<png_text>& chunks,
              png_bytep row, Bytes* out) {
    // Non-zero when a libpng error jumps back here; the caller then drops whatever was written.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, WriteToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The text entries point into the caller's map strings, which stay alive for the whole write.
    if (!chunks.empty())
        png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
    png_write_info(png, info);
    // The same row for every line gives one solid colour.
    for (int y = 0; y < h; ++y)
        png_write_row(png, row);
    png_write_end(png, info);
    return true;
}

bool ReadPngInfo(png_structp png, png_infop info, MemoryCursor* cursor) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, cursor, ReadFromMemory);
    // Reads up to the first image data; text chunks written before it are then available.
    png_read_info(png, info);
    return true;
}

}  // namespace

// The pixels are stored as w x h; the EXIF orientation is what a reader uses to turn them upright.
Bytes JpegWithExif(int w, int h, const CPxRGB& colour, int orientation, const std::string& date) {
    const Bytes jpeg = OvEncodeJpeg(w, h, 3, JCS_RGB, 95, false, [&](int, unsigned char* row) {
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<unsigned char>(colour.r);
            row[3 * x + 1] = static_cast<unsigned char>(colour.g);
            row[3 * x + 2] = static_cast<unsigned char>(colour.b);
        }
    });
    // Orientation 1 with no date needs no EXIF, so the encoder's bytes are returned as they are.
    if (orientation == 1 && date.empty())
        return jpeg;
    const Bytes exif = Exif(orientation, date);
    // After SOI and libjpeg's JFIF segment.
    const std::size_t at = 4 + ((jpeg[4] << 8) | jpeg[5]);
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<long>(at));
    out.push_back(0xFF);
    out.push_back(0xE1);
    // The APP1 length also counts its own two bytes.
    Put(out, static_cast<std::uint32_t>(exif.size() + 2), 2);
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
    return out;
}

Bytes PngOf(int w, int h, const CPxRGB& colour) {
    return ForeignThumbnail(w, h, colour, {});
}

Bytes ForeignThumbnail(int w, int h, const CPxRGB& colour,
                       const std::map<std::string, std::string>& texts) {
    std::vector<png_text> chunks;
    for (const auto& [key, text] : texts) {
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<char*>(key.c_str());
        t.text = const_cast<char*>(text.c_str());
        t.text_length = text.size();
        chunks.push_back(t);
    }
    Bytes row(static_cast<std::size_t>(w) * 3);
    for (int x = 0; x < w; ++x) {
        row[3 * x] = static_cast<unsigned char>(colour.r);
        row[3 * x + 1] = static_cast<unsigned char>(colour.g);
        row[3 * x + 2] = static_cast<unsigned char>(colour.b);
    }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On a libpng error the result is an empty vector rather than a partial file.
    if (!WritePng(png, info, w, h, chunks, row.data(), &out))
        out.clear();
    png_destroy_write_struct(&png, &info);
    return out;
}

PngFacts ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngFacts facts;
    // A read error other than end of file gives the facts as default-constructed, without ok set.
    if (!in.good() && !in.eof())
        return facts;
    MemoryCursor cursor{bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!ReadPngInfo(png, info, &cursor)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return facts;
    }
    facts.width = static_cast<int>(png_get_image_width(png, info));
    facts.height = static_cast<int>(png_get_image_height(png, info));
    png_textp text = nullptr;
    const int count = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < count; ++i)
        facts.texts[text[i].key] = std::string(text[i].text, text[i].text_length);
    facts.ok = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return facts;
}

int ModeOf(const std::string& path) {
    struct stat st;
    // Permission bits with the setuid, setgid and sticky bits; -1 when stat fails.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::int64_t MTimeOf(const std::string& path) {
    struct stat st;
    // Whole seconds only; -1 when stat fails.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

void CollectionTest::SetUp() {
    char name[] = "/tmp/ovcollectionXXXXXX";
    // mkdtemp replaces the XXXXXX in place; on failure the assertion ends SetUp early.
    ASSERT_NE(::mkdtemp(name), nullptr);
    m_strRoot = name;
    const char* old = std::getenv("XDG_CACHE_HOME");
    // Tells an unset variable from an empty one, so TearDown can restore either exactly.
    m_bHadCache = old != nullptr;
    m_strOldCache = old ? old : "";
    ::setenv("XDG_CACHE_HOME", (m_strRoot + "/cache").c_str(), 1);
}

void CollectionTest::TearDown() {
    if (m_bHadCache)
        ::setenv("XDG_CACHE_HOME", m_strOldCache.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    // The error_code form keeps a failed removal from throwing in TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(m_strRoot, ignored);
}

std::string CollectionTest::Write(const std::string& relative, const Bytes& bytes) {
    const std::string path = Path(relative);
    // Creates nested folders such as "photos/sub" first; the full path is returned for use in
    // arguments.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(OvWriteFile(path.c_str(), bytes)) << path;
    return path;
}

}  // namespace ovcolltest
