#include "platform/DescriptorWrites.h"

#include <cerrno>
#include <unistd.h>

namespace tarnwick::platform
{
bool writeAll (int descriptor, const char* bytes, size_t numBytes, int& error)
{
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, bytes, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }

        // A short write is followed by another try, which reports the reason
        // (a full disk, a size limit) when nothing more can be written.
        bytes += written;
        numBytes -= (size_t)written;
    }

    return true;
}
} // namespace tarnwick::platform
