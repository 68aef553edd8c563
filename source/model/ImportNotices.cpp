/*
 * Words the import notices: each public function passes its own lead text to one shared helper,
 * which counts, shortens and joins the file names.
 */
#include "model/ImportNotices.h"

namespace tarnwick
{
namespace
{
// The lead must end in a space, as the number follows it directly.
juce::String listedNotice (const juce::String& lead, const std::vector<juce::String>& fileNames)
{
    if (fileNames.empty())
        return {};

    constexpr size_t namesShown = 4;
    const auto count = fileNames.size();
    juce::StringArray shown;
    for (size_t i = 0; i < std::min (count, namesShown); ++i)
        shown.add (fileNames[i]);

    // Counts all names, not just those shown: six give "skipped 6: a, b, c, d +2 more".
    auto text = lead + juce::String ((juce::int64)count) + ": " + shown.joinIntoString (", ");
    // Both sizes are unsigned, so the subtraction needs this test to keep it from wrapping.
    if (count > namesShown)
        text << " +" << juce::String ((juce::int64) (count - namesShown)) << " more";
    return text;
}
} // namespace

juce::String skippedFilesNotice (const std::vector<juce::String>& fileNames)
{
    return listedNotice ("skipped ", fileNames);
}

juce::String filesNotCopiedNotice (const std::vector<juce::String>& fileNames)
{
    return listedNotice ("couldn't copy ", fileNames);
}

juce::String readInPartNotice (const std::vector<juce::String>& fileNames)
{
    return listedNotice ("couldn't read to the end ", fileNames);
}

} // namespace tarnwick
