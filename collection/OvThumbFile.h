// The pieces of a thumbnail file: the MD5 that names it, the PNG with its text chunks,
// and the write under a temporary name that readers never see half done.
#ifndef ORVANE_COLLECTION_OVTHUMBFILE_H
#define ORVANE_COLLECTION_OVTHUMBFILE_H

#include <map>
#include <string>
#include <utility>
#include <vector>

class CPxImageData24;

namespace ovcollection {

// The MD5 of `text` as 32 lowercase hex digits; empty when the digest fails.
std::string Md5Hex(const std::string& text);

// Encodes `image` as an 8-bit RGB PNG with fast compression and the text chunks
// (keyword, text) ahead of the pixels. Returns 0, PX_E_EMPTY or -10000.
int EncodeThumbnailPng(const CPxImageData24& image,
                       const std::vector<std::pair<std::string, std::string>>& texts,
                       std::vector<unsigned char>& out);

// The uncompressed text chunks (tEXt, and iTXt without compression) of a PNG in
// memory, keyword to text. False when the bytes are no PNG.
bool ReadPngTexts(const std::vector<unsigned char>& png, std::map<std::string, std::string>& texts);

// Reads the whole file; false when it cannot be opened or read, or is larger than
// `limit` bytes.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, long long limit);

// Creates the folder and the missing ones above it with mode 0700. False on failure.
bool MakeFolders(const std::string& folder);

// Writes `bytes` to a new file beside `path` (mode 0600) and renames it to `path`.
// Returns 0 or -10001.
int WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace ovcollection

#endif
