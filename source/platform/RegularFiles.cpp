/*
 * Reads, lists, renames and copies files through POSIX calls, so that kind, links and errors are
 * handled explicitly. Reading and copying share one pattern: check the kind by path, open without
 * blocking, then check the opened descriptor, since the path may have changed in between. Errors
 * are returned as values, and descriptors close themselves on every way out.
 */
#include "platform/RegularFiles.h"

#include "platform/DescriptorWrites.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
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

// The pointer leads into the file's own path string, so it must not be kept longer than the file
// object.
const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

/** Closes the descriptor when it goes. */
struct Descriptor
{
    explicit Descriptor (int fd) : value (fd) {}
    ~Descriptor()
    {
        if (value >= 0)
            ::close (value);
    }

    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    /** Closes now, reporting a failure of the close itself. */
    bool close()
    {
        const auto fd = value;
        // Cleared before closing, so the destructor does not close the number a second time, when
        // another thread may already have been given it.
        value = -1;
        return ::close (fd) == 0;
    }

    int value;
};

} // namespace

RegularFileRead readRegularFile (const juce::File& file, size_t maxBytes, size_t padding)
{
    RegularFileRead result;
    const juce::String path = file.getFullPathName();
    struct stat before
    {
    };

    // stat follows links without opening anything, so a FIFO or a device is
    // recognised before an open could block on it or have effects of its own.
    if (::stat (path.toRawUTF8(), &before) != 0)
    {
        // ENOTDIR means that a part of the path is a file, ELOOP that links run in a circle; both
        // count as nothing there, without a problem text.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            result.outcome = RegularFileRead::Outcome::missing;
        else
        {
            result.outcome = RegularFileRead::Outcome::failed;
            result.problem = errorText (errno);
        }
        return result;
    }

    if (!S_ISREG (before.st_mode))
    {
        result.outcome = RegularFileRead::Outcome::notRegular;
        return result;
    }

    if ((unsigned long long)before.st_size > (unsigned long long)maxBytes)
    {
        result.outcome = RegularFileRead::Outcome::tooLarge;
        return result;
    }

    // Non-blocking, in case something else was put at the path since.
    Descriptor descriptor (::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));

    if (descriptor.value < 0)
    {
        result.outcome = RegularFileRead::Outcome::failed;
        result.problem = errorText (errno);
        return result;
    }

    struct stat opened
    {
    };

    // This looks at the descriptor itself, so the answer stays true for what is read below,
    // whatever happens to the path.
    if (::fstat (descriptor.value, &opened) != 0 || !S_ISREG (opened.st_mode))
    {
        result.outcome = RegularFileRead::Outcome::notRegular;
        return result;
    }

    if ((unsigned long long)opened.st_size > (unsigned long long)maxBytes)
    {
        result.outcome = RegularFileRead::Outcome::tooLarge;
        return result;
    }

    // The file may grow while it is read; never beyond the limit.
    result.bytes.reserve ((size_t)opened.st_size + padding);
    char block[1 << 16];

    for (;;)
    {
        const auto got = ::read (descriptor.value, block, sizeof (block));

        if (got < 0)
        {
            // A signal interrupted the read before any byte came; nothing is lost by asking again.
            if (errno == EINTR)
                continue;

            result.outcome = RegularFileRead::Outcome::failed;
            result.problem = errorText (errno);
            result.bytes = {};
            return result;
        }

        if (got == 0)
            break;

        // Checked before appending, so the string never passes the limit. With maxBytes 100000, a
        // block of 65536 followed by one of 40000 would make 105536, and the result is tooLarge
        // with no bytes.
        if (result.bytes.size() + (size_t)got > maxBytes)
        {
            result.outcome = RegularFileRead::Outcome::tooLarge;
            result.bytes = {};
            return result;
        }

        result.bytes.append (block, (size_t)got);
    }

    // A file that grew after fstat may have used up the space reserved for the padding.
    if (result.bytes.capacity() < result.bytes.size() + padding)
        result.bytes.reserve (result.bytes.size() + padding);

    result.outcome = RegularFileRead::Outcome::read;
    return result;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat (pathOf (file), &info) == 0 && S_ISREG (info.st_mode);
}

std::optional<std::chrono::system_clock::time_point> statusChangeTime (const juce::File& file)
{
    struct stat info
    {
    };
    if (::lstat (pathOf (file), &info) != 0)
        return std::nullopt;

    // Seconds and nanoseconds are added first, then cut to the clock's own tick: 12 s and
    // 345678901 ns make 12.345678901 s.
    const auto since = std::chrono::seconds (info.st_ctim.tv_sec) + std::chrono::nanoseconds (info.st_ctim.tv_nsec);
    return std::chrono::system_clock::time_point (
        std::chrono::duration_cast<std::chrono::system_clock::duration> (since));
}

std::vector<juce::String> possibleRegularFilesIn (const juce::File& folder)
{
    std::vector<juce::String> names;
    auto* listing = ::opendir (pathOf (folder));
    if (listing == nullptr)
        return names;

    while (const auto* entry = ::readdir (listing))
    {
        // Some file systems do not report the kind in the listing, so unknown entries are kept
        // rather than lost.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        const std::string_view name (entry->d_name);
        if (name != "." && name != "..")
            names.push_back (juce::String::fromUTF8 (entry->d_name));
    }

    ::closedir (listing);
    return names;
}

bool somethingIsAt (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (pathOf (file), &info) == 0;
}

juce::String renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    // The kernel checks the target and renames in one step, so a file that appears at the last
    // moment is not replaced.
    if (::renameat2 (AT_FDCWD, pathOf (from), AT_FDCWD, pathOf (to), RENAME_NOREPLACE) == 0)
        return {};

    return errorText (errno);
}

juce::String copyFileDurably (const juce::File& source, const juce::File& destination,
                              const std::function<bool (double)>& progress)
{
    if (!isRegularFile (source))
        return "not a regular file";

    Descriptor in (::open (pathOf (source), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));

    if (in.value < 0)
        return errorText (errno);

    struct stat info
    {
    };

    if (::fstat (in.value, &info) != 0 || !S_ISREG (info.st_mode))
        return "not a regular file";

    const auto destinationPath = destination.getFullPathName();
    Descriptor out (
        ::open (destinationPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));

    // Returns without the clean-up below: whatever is at the destination now was not made by this
    // call and must stay.
    if (out.value < 0)
        return errorText (errno);

    // For failures after the destination was created. Callers turn errno into text before the
    // call, so unlink cannot change the message.
    const auto fail = [&destinationPath] (const juce::String& problem)
    {
        ::unlink (destinationPath.toRawUTF8());
        return problem;
    };

    // At least 1, so an empty source gives no division by zero. Full blocks of 1 MiB from a 3 MiB
    // file report about 0.33, 0.67 and 1.0; a source that grows meanwhile stays at 1.0.
    const auto total = (double)std::max<off_t> (1, info.st_size);
    std::vector<char> block ((size_t)1 << 20);
    double copied = 0.0;

    for (;;)
    {
        const auto got = ::read (in.value, block.data(), block.size());

        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return fail (errorText (errno));
        }

        if (got == 0)
            break;

        int error = 0;

        if (!writeAll (out.value, block.data(), (size_t)got, error))
            return fail (errorText (error));

        copied += (double)got;

        if (progress && !progress (std::min (1.0, copied / total)))
            return fail ("Cancelled.");
    }

    // The contents are flushed before the folder entry, so an entry flushed below does not name a
    // file whose data is still only in memory.
    if (::fsync (out.value) != 0)
        return fail (errorText (errno));

    // Some file systems report a failed write only on close, which the destructor would ignore.
    if (!out.close())
        return fail (errorText (errno));

    syncFolder (destination.getParentDirectory());
    return {};
}

bool syncFolder (const juce::File& folder)
{
    // A folder can only be opened for reading, which is enough for fsync; O_DIRECTORY makes the
    // open fail on anything else.
    Descriptor descriptor (::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return descriptor.value >= 0 && ::fsync (descriptor.value) == 0;
}
} // namespace tarnwick::platform
