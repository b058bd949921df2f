/*
 * Provides the low-level steps of the thumbnail cache: naming a file by the MD5 of a URI, writing
 * and reading a PNG's text chunks, reading a whole file up to a size limit, creating folders, and
 * publishing a file by rename. A reader fetches a file with ReadWholeFile and checks it with
 * ReadPngTexts. A writer builds the PNG with EncodeThumbnailPng, creates its folder with
 * MakeFolders and then writes it with WriteFileAtomically, which puts the finished file in place
 * with a single rename.
 */
#include "collection/OvThumbFile.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "OvTypes.h"
#include "Pixmere.h"

namespace ovcollection {

// Each digest byte is written as two hex digits, high nibble first, so MD5's 16 bytes become 32
// characters.
std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

namespace {

// PNG stores chunk lengths as big-endian 32-bit values.
std::uint32_t BigEndian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

int EncodeThumbnailPng(const CPxImageData24& image,
                       const std::vector<std::pair<std::string, std::string>>& texts,
                       std::vector<unsigned char>& out) {
    PxPngOptions options;
    // Versions are made while the user watches: the fastest level with the one filter
    // that pays for itself on photos (trying every filter costs more than the deflate),
    // a little larger than the slow default.
    options.nLevel = 1;
    options.bSubFilter = true;
    options.texts = texts;
    return PxEncodePngWith(image, options, out);
}

bool ReadPngTexts(const std::vector<unsigned char>& png,
                  std::map<std::string, std::string>& texts) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    texts.clear();
    // Texts are cleared first, so a false result always leaves an empty map.
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0)
        return false;
    std::size_t at = 8;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, which makes 12
    // bytes besides the data. When fewer than 12 bytes remain, the loop ends and returns true even
    // without IEND.
    while (png.size() - at >= 12) {
        const std::size_t length = BigEndian(&png[at]);
        // The length is checked against the bytes that remain before any pointer into the data is
        // formed. The check uses subtraction, so a huge length cannot overflow the sum.
        if (length > png.size() - at - 12)
            return false;
        const unsigned char* type = &png[at + 4];
        const char* data = reinterpret_cast<const char*>(&png[at + 8]);
        const char* end = data + length;
        // The keyword ends at the first NUL in the data; a chunk with no NUL is skipped.
        const char* key_end = static_cast<const char*>(std::memchr(data, 0, length));
        if (std::memcmp(type, "IEND", 4) == 0)
            return true;
        if (key_end != nullptr && std::memcmp(type, "tEXt", 4) == 0) {
            // A later chunk with the same keyword replaces the text of an earlier one.
            texts[std::string(data, key_end)] = std::string(key_end + 1, end);
        } else if (key_end != nullptr && std::memcmp(type, "iTXt", 4) == 0 && end - key_end > 2 &&
                   key_end[1] == 0) {
            // keyword, 0, compression flag (0), method, language tag, 0, translated
            // keyword, 0, text.
            const char* p = key_end + 3;
            // Skips the language tag and the translated keyword, each ended by a NUL. If either
            // NUL is missing, p becomes null and the chunk is dropped.
            for (int field = 0; field < 2 && p != nullptr && p < end; ++field) {
                p = static_cast<const char*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
                p = p ? p + 1 : nullptr;
            }
            if (p != nullptr && p <= end)
                texts[std::string(data, key_end)] = std::string(p, end);
        }
        at += length + 12;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, long long limit) {
    bytes.clear();
    // O_NONBLOCK stops open from waiting on a FIFO, which the S_ISREG check then rejects.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A read that returns 0 before the expected size is reached ends the loop with
            // failure.
            ok = n > 0;
            done += ok ? static_cast<std::size_t>(n) : 0;
        }
    }
    ::close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

// Recurses up to the first ancestor that exists, then creates the folders downward. EEXIST counts
// as success in case another process made the folder in between. If something other than a folder
// stands at any level, the call fails.
bool MakeFolders(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

int WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes) {
    // mkstemp replaces the trailing XXXXXX in place, so temp ends up holding the real name of the
    // file it created.
    std::string temp = path + ".XXXXXX";
    // mkstemp creates the file with mode 0600, exclusively.
    const int fd = ::mkstemp(&temp[0]);
    if (fd < 0)
        return OV_E_FILE;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    // A failed close counts as a failed write, even after every byte was written.
    ok = ::close(fd) == 0 && ok;
    // rename replaces any existing file at path in one step. On any failure the temporary file is
    // removed.
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return OV_E_FILE;
    }
    return 0;
}

}  // namespace ovcollection
