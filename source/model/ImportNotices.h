#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tarnwick
{
/** The sidebar notice for files an import could not take: "skipped " + their
    number + ": " + the first four names joined with ", ", then " +" + the rest
    + " more" when there are more than four. Empty for no names. */
juce::String skippedFilesNotice (const std::vector<juce::String>& fileNames);

/** The notice for files that could not be copied into the library, in the
    same form: "couldn't copy " + their number + ": " + names. Empty for none. */
juce::String filesNotCopiedNotice (const std::vector<juce::String>& fileNames);

/** The notice for files whose sound could not be read to its end (damage that
    decoding could not get past), in the same form: "couldn't read to the end "
    + their number + ": " + names. Empty for none. */
juce::String readInPartNotice (const std::vector<juce::String>& fileNames);

} // namespace tarnwick
