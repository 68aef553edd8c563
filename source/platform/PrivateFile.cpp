/*
 * Creates an empty file readable and writable by its owner alone; O_EXCL makes the existence check
 * and the creation one step.
 */
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::platform
{
bool createPrivateFile (const juce::File& file)
{
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return false;

    ::close (descriptor);
    return true;
}

} // namespace tarnwick::platform
