// libFuzzer target for the second launch's message: whatever the socket brings,
// a message read is a list of absolute paths that writes back to the same bytes.
// Built and run by scripts/fuzz.

#include "platform/SingleInstance.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace tarnwick::platform;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto paths = SingleInstance::decodePaths (data, size);

    if (!paths)
        return 0;

    for (const auto& path : *paths)
        if (!path.startsWithChar ('/'))
            std::abort();

    const auto written = SingleInstance::encodePaths (*paths);
    if (written.getSize() != size || std::memcmp (written.getData(), data, size) != 0)
        std::abort();

    return 0;
}
