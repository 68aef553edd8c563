/*
 * Replaces a file in one step, so that a reader finds either the old content or the new. The
 * content goes through a DescriptorStream to a temporary file beside the resolved target, which is
 * given its permissions, synced, closed and renamed over the target; then the folder is synced.
 * The data must be synced before the rename, or a crash could leave the target's name on
 * incomplete content. A failure up to the rename removes the temporary file and returns the
 * system's error text; an empty string means success. removeUnfinishedReplacements sweeps up
 * temporary files left by an interrupted run.
 */
#include "platform/FileReplacement.h"

#include "platform/DescriptorWrites.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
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

/** An unbuffered stream onto an open file that remembers its first failure. */
class DescriptorStream : public juce::OutputStream
{
public:
    // The descriptor stays the caller's: the stream neither closes nor syncs it.
    explicit DescriptorStream (int fileDescriptor) : descriptor (fileDescriptor) {}

    int error = 0;

    void flush() override {}

    bool setPosition (juce::int64 newPosition) override
    {
        // After a failure nothing more is attempted, so the first errno is the one reported.
        if (error != 0 || ::lseek (descriptor, (off_t)newPosition, SEEK_SET) < 0)
        {
            error = error != 0 ? error : errno;
            return false;
        }

        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        if (error != 0 || !writeAll (descriptor, static_cast<const char*> (data), numBytes, error))
            return false;

        position += (juce::int64)numBytes;
        return true;
    }

private:
    int descriptor;
    juce::int64 position = 0;
};

/** The file a path leads to: the path itself, or for a symbolic link (even
    one whose file does not exist yet) the file at the end of the links. */
juce::String resolvedTarget (const juce::String& path)
{
    auto current = path.toStdString();

    // The limit ends a loop of links, such as a to b and back to a.
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat info
        {
        };

        if (::lstat (current.c_str(), &info) != 0 || !S_ISLNK (info.st_mode))
            return juce::String::fromUTF8 (current.c_str());

        char link[PATH_MAX];
        // readlink adds no terminating zero, so one byte is held back for it.
        const auto length = ::readlink (current.c_str(), link, sizeof (link) - 1);

        if (length < 0)
            return juce::String::fromUTF8 (current.c_str());

        link[length] = 0;

        if (link[0] == '/')
        {
            current = link;
        }
        else
        {
            const auto slash = current.rfind ('/');
            current = (slash == std::string::npos ? std::string() : current.substr (0, slash + 1)) + link;
        }
    }

    return juce::String::fromUTF8 (current.c_str());
}

/** A fresh random number on any thread: the framework's shared generator is
    not safe to use from two at once. */
juce::int64 randomName()
{
    std::random_device device;
    return (juce::int64) (((uint64_t)device() << 32) ^ (uint64_t)device());
}

/** Makes the rename durable: without it a power cut can undo the rename. */
void flushFolderOf (const juce::String& path)
{
    const auto folder = path.upToLastOccurrenceOf ("/", false, false);
    const auto descriptor =
        ::open (folder.isEmpty() ? "." : folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    // Failing to open or sync the folder is not reported, as the new content is already in place.
    if (descriptor >= 0)
    {
        ::fsync (descriptor);
        ::close (descriptor);
    }
}
} // namespace

juce::String replaceFileAtomically (const juce::File& target,
                                    const std::function<bool (juce::OutputStream&)>& write,
                                    int newFilePermissions)
{
    const auto targetPath = resolvedTarget (target.getFullPathName());
    juce::String temporaryPath;
    int descriptor = -1;

    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        temporaryPath = targetPath + ".tmp-" + juce::String::toHexString (randomName());
        // O_EXCL fails with EEXIST on a name already taken, even by a symbolic link, so no
        // existing file is written to; another name is then tried.
        descriptor = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             (mode_t)newFilePermissions);

        if (descriptor < 0 && errno != EEXIST)
            return errorText (errno);
    }

    if (descriptor < 0)
        return errorText (EEXIST);

    int error = 0;
    auto ok = true;

    // The replacement keeps the permissions the target has now; a new file
    // gets exactly the ones asked for, whatever the process's mask.
    struct stat existing
    {
    };
    // The mask drops the file type bits from st_mode: 0100644 becomes 0644.
    const auto mode = ::stat (targetPath.toRawUTF8(), &existing) == 0 ? (mode_t)(existing.st_mode & 07777)
                                                                      : (mode_t)newFilePermissions;

    if (::fchmod (descriptor, mode) != 0)
    {
        error = errno;
        ok = false;
    }

    if (ok)
    {
        DescriptorStream stream (descriptor);
        const auto wrote = write (stream);
        error = stream.error;
        ok = wrote && error == 0;

        // The writer can give up without a stream failure, which leaves no errno to report.
        if (!wrote && error == 0)
            error = EIO;
    }

    if (ok && ::fsync (descriptor) != 0)
    {
        error = errno;
        ok = false;
    }

    // Closed even after a failure, but an earlier error is kept.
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

    flushFolderOf (targetPath);
    return {};
}

juce::String replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes,
                                    int newFilePermissions)
{
    return replaceFileAtomically (
        target, [data, numBytes] (juce::OutputStream& stream) { return stream.write (data, numBytes); },
        newFilePermissions);
}

// A replacement in progress has a matching name too, so none may be running in the folder for the
// targets named.
void removeUnfinishedReplacements (const juce::File& folder, const juce::String& targetName)
{
    const auto pattern = targetName.isNotEmpty() ? targetName + ".tmp-*" : juce::String ("*.tmp-*");

    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, pattern, juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto name = entry.getFile().getFileName();
        const auto suffix = name.fromLastOccurrenceOf (".tmp-", false, false);
        const auto target = name.upToLastOccurrenceOf (".tmp-", false, false);

        // song.wav.tmp-1a2b splits into song.wav and 1a2b and is deleted; song.wav.tmp-old stays,
        // as its suffix is not hexadecimal. The name is compared again because wildcards in
        // targetName would widen the pattern.
        if (target.isNotEmpty() && (targetName.isEmpty() || target == targetName) && suffix.isNotEmpty() && suffix.containsOnly ("0123456789abcdefABCDEF") &&
            !entry.getFile().isSymbolicLink())
            entry.getFile().deleteFile();
    }
}
} // namespace tarnwick::platform
