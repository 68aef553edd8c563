/*
 * Creates, checks and replaces files and folders through direct POSIX calls. The ownership and
 * mode checks share one lstat helper, so a link is judged as itself and fails the type test.
 * Nothing is cached: an answer describes the moment of the call.
 */
#include "platform/ToolFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform
{
namespace
{
bool statWithoutFollowing (const juce::File& file, struct stat& info)
{
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}
} // namespace

bool makePrivateFolder (const juce::File& folder)
{
    if (!folder.getParentDirectory().createDirectory())
        return false;

    const auto path = folder.getFullPathName();

    // EEXIST settles nothing yet: the name may belong to a file, a link or another user's folder,
    // which the next check turns away.
    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info
    {
    };

    // This comes before chmod because chmod follows links and would change the target's mode.
    if (!statWithoutFollowing (folder, info) || !S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
        return false;

    // 077 covers all group and other bits: 0755 leaves 055 and is tightened, 0700 leaves 0 and is
    // not touched.
    if ((info.st_mode & 077) != 0 && ::chmod (path.toRawUTF8(), 0700) != 0)
        return false;

    return isPrivateFolder (folder);
}

bool isPrivateFolder (const juce::File& folder)
{
    struct stat info
    {
    };

    return statWithoutFollowing (folder, info) && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

bool isGuardedFolder (const juce::File& folder)
{
    struct stat info
    {
    };

    // 022 picks the write bits of group and others: 0755 leaves 0 and passes, 0775 leaves 020 and
    // fails.
    return statWithoutFollowing (folder, info) && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 022) == 0;
}

bool isGuardedFile (const juce::File& file)
{
    struct stat info
    {
    };

    return statWithoutFollowing (file, info) && S_ISREG (info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 022) == 0;
}

bool makeExecutable (const juce::File& file)
{
    return ::chmod (file.getFullPathName().toRawUTF8(), 0700) == 0;
}

juce::String renameOver (const juce::File& from, const juce::File& to)
{
    // Both paths must lie on one file system; otherwise rename fails and the caller gets the error
    // text.
    if (::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
        return {};

    return systemErrorText (errno);
}

juce::String realPath (const juce::String& path)
{
    char resolved[PATH_MAX];

    if (path.isEmpty() || ::realpath (path.toRawUTF8(), resolved) == nullptr)
        return {};

    return juce::String::fromUTF8 (resolved);
}

juce::String systemErrorText (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}
} // namespace tarnwick::platform
