// Lays out and draws a text read from arbitrary bytes as a text object renders it: any
// size, style, picture size and text (invalid UTF-8, any script, zero-width runs) must
// give a defined result within the picture limit, and quickly.
//
// Input: points (1 byte, signed), width and height (2 bytes each, little-endian, modulo
// 4200; 0 is measured), style (1 byte: bold, italic, underline, strike-out, two bits
// choosing the family, one making the points four times as many), then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "OvControl.h"
#include "screen/OvDC.h"

namespace {

constexpr std::size_t kHeader = 6;
const char* const kFamilies[] = {"", "DejaVu Serif", "DejaVu Sans Mono", "No Such Family"};

// One control for the whole run, so that its faces are loaded once; it is ended at exit,
// before leaks are looked for, as a program ends its control.
struct Shared {
    Shared() {
        if (control.Init(0, nullptr) != 0)
            std::abort();
    }
    ~Shared() { control.Exit(); }
    COvControl control;
};

COvControl& Control() {
    static Shared shared;
    return shared.control;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader)
        return 0;
    const int style = data[5];
    const int points = static_cast<std::int8_t>(data[0]) * ((style & 0x40) ? 4 : 1);
    const int width = (data[1] | data[2] << 8) % 4200;
    const int height = (data[3] | data[4] << 8) % 4200;
    const char* family = kFamilies[(style >> 4) & 3];
    // The text ends at its first zero byte, as the library's callers pass it.
    const std::string text(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

    COvDC dc;
    if (dc.Init(&Control(), width, height, text.c_str(), family, points) != 0)
        return 0;
    if (dc.m_Rect.right > COvDC::kMaxSide || dc.m_Rect.bottom > COvDC::kMaxSide)
        std::abort();
    dc.SetBackColor(CPxRGB{255, 255, 255});
    dc.DrawText(text.c_str(), points, CPxRGB{0, 0, 0}, (style & 1) ? 700 : 0, style & 2, style & 4,
                style & 8, family);
    return 0;
}
