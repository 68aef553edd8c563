/*
 * Finds folders closed to other users and claims file names in them without races. Both public
 * folder functions try candidates from best to worst and accept one only after its kind, owner and
 * mode were checked on the disk; the runtime folder falls back on the temporary one, and that on a
 * folder with a random name. The random folder is the only state kept between calls, under its own
 * lock.
 */
#include "platform/PrivateFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform
{
namespace
{
bool isPrivateFolderOfThisUser (const juce::File& folder)
{
    // lstat, not stat, so a link at the path is seen as a link and fails the folder test below,
    // wherever it leads.
    struct stat info
    {
    };

    if (lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    // The mask covers all group and other bits: mode 0700 gives 0 and passes, 0750 leaves 050 and
    // is refused.
    return S_ISDIR (info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

/** Makes the folder (mode 0700) when it is not there and tells whether what is
    there now can be trusted. */
bool makePrivateFolder (const juce::File& folder)
{
    // An existing entry is no failure here, since the check below decides whether it will do.
    if (mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    return isPrivateFolderOfThisUser (folder);
}

/** The system's temporary folder for files that may be large: $TMPDIR when
    set, else /var/tmp, which lives on the disk (/tmp and the runtime folder
    are often kept in memory). */
juce::File temporaryRoot()
{
    if (const char* tmp = std::getenv ("TMPDIR"); tmp != nullptr && juce::File::isAbsolutePath (tmp))
        return juce::File (juce::String::fromUTF8 (tmp));

    return juce::File ("/var/tmp");
}

/** $XDG_CACHE_HOME/Tarnwick, or ~/.cache/Tarnwick; invalid without either. */
juce::File cacheFolder()
{
    if (const char* cache = std::getenv ("XDG_CACHE_HOME"); cache != nullptr && juce::File::isAbsolutePath (cache))
        return juce::File (juce::String::fromUTF8 (cache)).getChildFile ("Tarnwick");

    if (const char* home = std::getenv ("HOME"); home != nullptr && juce::File::isAbsolutePath (home))
        return juce::File (juce::String::fromUTF8 (home)).getChildFile (".cache/Tarnwick");

    return {};
}

juce::File randomPrivateFolder()
{
    static std::mutex lock;
    static juce::File made;

    const std::scoped_lock guard (lock);

    // Checked again on every call, so a folder that was deleted or opened up meanwhile is replaced
    // by a new one.
    if (made != juce::File() && isPrivateFolderOfThisUser (made))
        return made;

    auto pattern = temporaryRoot()
                       .getChildFile ("tarnwick-" + juce::String ((int)geteuid()) + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    // mkdtemp writes the chosen name over the X characters in place, so the pattern must be a
    // writable string, and it is read back afterwards.
    if (mkdtemp (pattern.data()) == nullptr)
        return {};

    made = juce::File (juce::String::fromUTF8 (pattern.c_str()));
    return made;
}
} // namespace

juce::File privateTemporaryFolder()
{
    const auto folder = temporaryRoot().getChildFile ("tarnwick-" + juce::String ((int)geteuid()));

    if (makePrivateFolder (folder))
        return folder;

    if (const auto cache = cacheFolder(); cache != juce::File() && !std::getenv ("TMPDIR"))
    {
        // makePrivateFolder makes one level only, so the parents must exist first.
        cache.getParentDirectory().createDirectory();
        if (makePrivateFolder (cache))
            return cache;
    }

    return randomPrivateFolder();
}

juce::File privateRuntimeFolder()
{
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
        runtime != nullptr && juce::File::isAbsolutePath (runtime))
    {
        const juce::File runtimeFolder (juce::String::fromUTF8 (runtime));

        // The parent is checked too, because whoever may write in it could swap the folder inside.
        if (isPrivateFolderOfThisUser (runtimeFolder))
        {
            const auto folder = runtimeFolder.getChildFile ("tarnwick");

            if (makePrivateFolder (folder))
                return folder;
        }
    }

    return privateTemporaryFolder();
}

bool createFileExclusively (const juce::File& file)
{
    const int descriptor =
        open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (descriptor < 0)
        return false;

    close (descriptor);
    return true;
}

juce::File reserveNonexistentChildFile (const juce::File& folder, const juce::String& stem,
                                        const juce::String& suffix)
{
    const auto separator = juce::CharacterFunctions::isDigit (stem.getLastCharacter()) ? "_" : "";

    // With suffix ".wav", "song" tries song.wav, song2.wav, song3.wav; "take7" goes on with
    // take7_2.wav, which cannot be mistaken for take72.
    for (int number = 1; number < 100000; ++number)
    {
        const auto candidate = folder.getChildFile (
            number == 1 ? stem + suffix : stem + separator + juce::String (number) + suffix);

        if (createFileExclusively (candidate))
            return candidate;

        // Only a taken name is worth another number; any other error, such as a missing folder,
        // ends the search at once.
        if (errno != EEXIST)
            return {};
    }

    return {};
}
} // namespace tarnwick::platform
