// libFuzzer target for the ".peaks" reader: a readable input is written and read
// again, giving the same overview and the same bytes. Built and run by scripts/fuzz.

#include "engine/PeakOverview.h"

#include <cstdint>
#include <cstdlib>

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto overview = parsePeakOverview (data, size);

    if (!overview)
        return 0;

    const auto written = serialisePeakOverview (*overview);
    const auto again = parsePeakOverview (written.getData(), written.getSize());

    if (!again || !(*again == *overview) || !(serialisePeakOverview (*again) == written))
        std::abort();

    return 0;
}
