/*
 * Works out where the outside tools lie, which PATH their child processes get and how a given
 * yt-dlp was installed. The folder functions start from the HOME, XDG_DATA_HOME and PATH
 * variables; findTool and toolSearchPath put the tool folder ahead of those places, but only while
 * the platform's guard checks accept it. toolSourceName tests a path against the tool folder,
 * Debian's file list and Python's folder layout in turn.
 */
#include "webimport/ToolLocations.h"

#include "platform/Subprocess.h"
#include "platform/ToolFiles.h"

#include <cstdlib>

namespace tarnwick
{
namespace
{
// An unset variable reads as empty text, which is no absolute path, so the callers fall back to
// their defaults.
juce::String environmentText (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

juce::File homeFolder()
{
    const auto home = environmentText ("HOME");
    return juce::File::isAbsolutePath (home) ? juce::File (home)
                                             : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** Absolute entries only: a relative one would make the search depend on
    whichever folder we happen to run in. */
juce::StringArray absolutePathEntries()
{
    juce::StringArray entries;

    // "/usr/bin::bin:/opt/x" gives "/usr/bin" and "/opt/x"; an empty entry would stand for the
    // current folder and is dropped as well.
    for (const auto& entry : juce::StringArray::fromTokens (environmentText ("PATH"), ":", ""))
        if (entry.startsWithChar ('/'))
            entries.add (entry);

    return entries;
}
} // namespace

juce::File toolsFolder()
{
    auto dataHome = environmentText ("XDG_DATA_HOME");
    const auto base = juce::File::isAbsolutePath (dataHome) ? juce::File (dataHome)
                                                            : homeFolder().getChildFile (".local/share");
    return base.getChildFile ("Tarnwick").getChildFile ("Tools");
}

std::vector<juce::File> extraToolFolders()
{
    const auto home = homeFolder();
    return {home.getChildFile (".deno/bin"), home.getChildFile (".local/bin")};
}

std::vector<juce::File> toolSearchFolders()
{
    std::vector<juce::File> folders;

    for (const auto& entry : absolutePathEntries())
        folders.emplace_back (entry);

    for (const auto& folder : extraToolFolders())
        folders.push_back (folder);

    return folders;
}

juce::String findTool (const juce::String& name, const juce::File& tools)
{
    const auto own = tools.getChildFile (name);

    // Both checks are needed: whoever can write to the folder can replace even a well-protected
    // file. A copy that fails is passed over and the search goes on.
    if (platform::isGuardedFolder (tools) && platform::isGuardedFile (own))
        return own.getFullPathName();

    for (const auto& folder : toolSearchFolders())
        if (const auto candidate = folder.getChildFile (name); candidate.existsAsFile())
            return candidate.getFullPathName();

    return {};
}

juce::String toolsFolderRefusal (const juce::File& tools)
{
    // A folder that isn't there, or one without a yt-dlp, is nothing to refuse; only an existing
    // one that fails a guard check gets the sentence.
    if (!tools.isDirectory())
        return {};

    const auto own = tools.getChildFile (toolNames::ytDlp);
    if (platform::isGuardedFolder (tools) && (!own.exists() || platform::isGuardedFile (own)))
        return {};

    return "The tools folder " + tools.getFullPathName() +
           " can be changed by other users, so Tarnwick does not run programs from it.";
}

juce::String toolSearchPath (const juce::File& tools)
{
    juce::StringArray entries;

    if (platform::isGuardedFolder (tools))
        entries.add (tools.getFullPathName());

    // The first mention of a folder keeps its place, so ~/.local/bin stays ahead of the PATH
    // entries even when PATH lists it too.
    for (const auto& folder : extraToolFolders())
        if (folder.isDirectory())
            entries.addIfNotAlreadyThere (folder.getFullPathName());

    for (const auto& entry : absolutePathEntries())
        entries.addIfNotAlreadyThere (entry);

    return entries.joinIntoString (":");
}

bool isDebianPackagePath (const juce::String& path, const juce::File& packageList)
{
    if (path.isEmpty() || !packageList.existsAsFile())
        return false;

    juce::StringArray listed;
    packageList.readLines (listed);

    // Links are resolved on both sides: where /bin links to /usr/bin, "/bin/yt-dlp" still matches
    // the listed "/usr/bin/yt-dlp". If the path can't be resolved, only the literal comparison is
    // left.
    const auto real = platform::realPath (path);

    for (const auto& entry : listed)
    {
        if (entry.isEmpty())
            continue;

        if (entry == path || (real.isNotEmpty() && (entry == real || platform::realPath (entry) == real)))
            return true;
    }

    return false;
}

bool isPipPath (const juce::String& path)
{
    const auto real = platform::realPath (path);

    if (real.isEmpty())
        return false;

    if (real.contains ("/site-packages/"))
        return true;

    // Two levels up from the launcher: "/x/venv/bin/yt-dlp" gives "/x/venv", where a virtual
    // environment keeps its pyvenv.cfg.
    const auto prefix = juce::File (real).getParentDirectory().getParentDirectory();

    if (prefix.getChildFile ("pyvenv.cfg").existsAsFile())
        return true;

    for (const auto& library :
         prefix.getChildFile ("lib").findChildFiles (juce::File::findDirectories, false, "python3*"))
        if (library.getChildFile ("site-packages").getChildFile ("yt_dlp").isDirectory())
            return true;

    return false;
}

// The first test that fits decides, so a file in our own folder is "tarnwick" whatever else it
// looks like.
juce::String toolSourceName (const juce::String& path, const juce::File& tools)
{
    if (path.isNotEmpty() && juce::File (path).isAChildOf (tools))
        return "tarnwick";

    if (isDebianPackagePath (path))
        return "debian";

    if (isPipPath (path))
        return "pip";

    return "path";
}

juce::String scriptInterpreter (const juce::File& script, const juce::String& searchPath)
{
    juce::FileInputStream stream (script);

    if (!stream.openedOk())
        return {};

    // At most 255 bytes are read, which leaves a zero at the end; a longer first line is cut
    // there.
    char head[256] = {};
    const auto count = stream.read (head, (int)sizeof (head) - 1);

    if (count < 2 || head[0] != '#' || head[1] != '!')
        return {};

    auto line = juce::String::fromUTF8 (head + 2, count - 2).upToFirstOccurrenceOf ("\n", false, false);

    // The system reads a carriage return as part of the interpreter's name.
    if (line.containsChar ('\r'))
        return {};

    line = line.trim();
    auto words = juce::StringArray::fromTokens (line, " \t", "");
    words.removeEmptyStrings();

    // A relative interpreter would depend on the current folder, so it counts as not there.
    if (words.isEmpty() || !words[0].startsWithChar ('/'))
        return {};

    auto interpreter = words[0];

    if (juce::File (interpreter).getFileName() == "env")
    {
        // "env -S" and other options are beyond what a tool's first line needs.
        if (words.size() < 2 || words[1].startsWithChar ('-'))
            return {};

        // "#!/usr/bin/env python3" has the words "/usr/bin/env" and "python3"; the second is
        // looked up on the path the child will get, not on our own.
        return platform::findProgramOnPath (words[1], searchPath);
    }

    // Further words on the line are arguments to the interpreter and play no part in the answer.
    return platform::isExecutableFile (interpreter) ? interpreter : juce::String();
}
} // namespace tarnwick
