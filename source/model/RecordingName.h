#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick
{
/** The name a finished recording is given before it is offered for import:
    "Recording " + day of month, abbreviated month, hour and minute, as in
    "Recording 07 Mar 21.05". Month names are always the English ones, so the
    name does not change with the user's language. No extension. */
juce::String datedRecordingName (const juce::Time& time);

/** A file in folder named after datedRecordingName that did not exist when it
    was chosen: the plain name + ".wav" first, then " (2)", " (3)" and so on
    before the extension, so a second recording in the same minute never
    replaces the first. Any thread. */
juce::File uniqueDatedRecordingFile (const juce::File& folder, const juce::Time& time);

/** True for a file name that datedRecordingName (with or without a number)
    and ".wav" can produce. */
bool isDatedRecordingName (const juce::String& fileName);

} // namespace tarnwick
