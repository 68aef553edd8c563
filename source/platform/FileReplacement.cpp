#include "platform/FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform
{
namespace
{
juce::String errorText (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}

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
} // namespace

juce::String replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    const auto targetPath = target.getFullPathName();
    juce::String temporaryPath;
    int descriptor = -1;

    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        temporaryPath =
            targetPath + ".tmp-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        descriptor =
            ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (descriptor < 0 && errno != EEXIST)
            return errorText (errno);
    }

    if (descriptor < 0)
        return errorText (EEXIST);

    int error = 0;
    auto ok = writeAll (descriptor, static_cast<const char*> (data), numBytes, error);

    if (ok && ::fsync (descriptor) != 0)
    {
        error = errno;
        ok = false;
    }

    if (::close (descriptor) != 0 && ok)
    {
        error = errno;
        ok = false;
    }

    if (ok && std::rename (temporaryPath.toRawUTF8(), targetPath.toRawUTF8()) != 0)
    {
        error = errno;
        ok = false;
    }

    if (!ok)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return errorText (error);
    }

    return {};
}
} // namespace tarnwick::platform
