/*
 * Finds the library's root folder from the environment and checks the names used inside it.
 * libraryRootFolder prefers the program's own variable and falls back to defaultLibraryRootFolder.
 * takeOverFormerLibraryFolder acts just on a root that is not there yet, so it has to run before
 * anything creates that folder. childFileNamed puts a name through isPlainFileName before joining
 * it, while withValidUtf8 repairs a name's bytes for writing.
 */
#include "library/LibraryFolders.h"

namespace tarnwick
{
juce::File defaultLibraryRootFolder()
{
    // JUCE counts a path with a leading "~" as absolute, hence the separate test for it below.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    // The base-directory convention says a relative value is to be ignored.
    if (dataHome.isNotEmpty() && juce::File::isAbsolutePath (dataHome) && !dataHome.startsWithChar ('~'))
        return juce::File (dataHome).getChildFile ("Tarnwick");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".local")
        .getChildFile ("share")
        .getChildFile ("Tarnwick");
}

juce::File libraryRootFolder()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("TARNWICK_LIBRARY_ROOT", {});

    // getChildFile returns an absolute path as it is and resolves a relative one, so one call
    // serves both.
    if (configured.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (configured);

    return defaultLibraryRootFolder();
}

void takeOverFormerLibraryFolder (juce::File& root)
{
    if (root.getFullPathName().isNotEmpty() && root.exists())
        return;

    const auto former = root.getParentDirectory().getChildFile ("Brackfen");

    if (former.isDirectory())
        former.moveFileTo (root);
}

bool isPlainFileName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsChar ('/') &&
           !name.containsChar ('\\');
}

juce::File childFileNamed (const juce::File& folder, const juce::String& name)
{
    if (!isPlainFileName (name))
        return {};

    // Joined by hand: getChildFile would read a leading "~" as a home folder.
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

juce::String withValidUtf8 (const juce::String& name)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (name.toRawUTF8());
    const auto length = name.getNumBytesAsUTF8();
    juce::MemoryOutputStream valid (length + 8);
    static const char replacement[] = "\xef\xbf\xbd";

    for (size_t i = 0; i < length;)
    {
        const auto lead = bytes[i];
        size_t size = 0;
        unsigned int lowest = 0;

        if (lead < 0x80)
            size = 1;
        else if (lead >= 0xc2 && lead <= 0xdf)
            size = 2, lowest = 0x80;
        else if (lead >= 0xe0 && lead <= 0xef)
            size = 3, lowest = 0x800;
        else if (lead >= 0xf0 && lead <= 0xf4)
            size = 4, lowest = 0x10000;

        // Tested before the loop reads continuation bytes, so a sequence cut off at the end of the
        // text is not read past.
        auto ok = size > 0 && i + size <= length;
        // The mask keeps the lead byte's payload bits: 0x1f for two bytes, 0x0f for three, 0x07
        // for four. So c3 a9 gives 3, then 3 << 6 | 0x29 = 0xe9.
        unsigned int codePoint = size == 1 ? lead : lead & (0x7fu >> size);

        for (size_t k = 1; ok && k < size; ++k)
        {
            ok = (bytes[i + k] & 0xc0) == 0x80;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        ok = ok && codePoint >= lowest && codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);

        if (ok)
        {
            valid.write (bytes + i, size);
            i += size;
        }
        else
        {
            // One byte is given up, not the whole sequence, so a valid character right after a
            // broken lead survives. A lone e2 82 yields two replacements.
            valid.write (replacement, 3);
            ++i;
        }
    }

    return valid.toUTF8();
}

} // namespace tarnwick
