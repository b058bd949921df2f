// Reads arbitrary bytes as a scene file of the orvane program. The result must be a
// scene or a SceneError, never a fault, a leak, another exception or a large
// allocation, however deep the nesting or large the numbers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SceneFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        // Relative picture names are looked for in a folder that is not there; the
        // seeds name /etc/passwd, which is, to reach what follows the names.
        const ovapp::SceneSpec scene = ovapp::ParseScene(text, "fuzz.json", "/nonexistent");
        ovapp::FindCamera(scene, "1");
    } catch (const ovapp::SceneError&) {
    }
    return 0;
}
