/*
 * Builds file names for recordings from a date and time, finds one not yet taken in a folder, and
 * recognises such names again. The builder and the recogniser share one fixed layout, so a change
 * to either must be matched in the other.
 */
#include "model/RecordingName.h"

namespace tarnwick
{
juce::String datedRecordingName (const juce::Time& time)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The 5th of March at 14:07 gives "Recording 05 Mar 14.07"; getMonth() counts from zero and so
    // indexes the table directly.
    return juce::String ("Recording ") + juce::String (time.getDayOfMonth()).paddedLeft ('0', 2) + " " +
           months[juce::jlimit (0, 11, time.getMonth())] + " " +
           juce::String (time.getHours()).paddedLeft ('0', 2) + "." +
           juce::String (time.getMinutes()).paddedLeft ('0', 2);
}

juce::File uniqueDatedRecordingFile (const juce::File& folder, const juce::Time& time)
{
    const auto stem = datedRecordingName (time);
    auto candidate = folder.getChildFile (stem + ".wav");
    // The first name taken leads to " (2)". No file is created here, so the name stays free only
    // until something else uses it.
    for (int number = 2; candidate.exists(); ++number)
        candidate = folder.getChildFile (stem + " (" + juce::String (number) + ").wav");
    return candidate;
}

bool isDatedRecordingName (const juce::String& fileName)
{
    if (!fileName.startsWith ("Recording ") || !fileName.endsWithIgnoreCase (".wav"))
        return false;

    // "Recording " DD " " Mon " " HH "." MM, optionally " (n)"
    const auto stem = fileName.dropLastCharacters (4).substring (10);
    // The checks below read up to index 11, so twelve characters must be there.
    if (stem.length() < 12)
        return false;

    const auto digitsAt = [&stem] (int index, int count)
    {
        for (int i = index; i < index + count; ++i)
            if (!juce::CharacterFunctions::isDigit (stem[i]))
                return false;
        return true;
    };

    if (!digitsAt (0, 2) || stem[2] != ' ' || stem[6] != ' ' || !digitsAt (7, 2) || stem[9] != '.' ||
        !digitsAt (10, 2))
        return false;

    const auto rest = stem.substring (12);
    if (rest.isEmpty())
        return true;

    // For " (2)" the part between the brackets is "2"; the length test refuses " ()", which has no
    // digits to check.
    return rest.startsWith (" (") && rest.endsWithChar (')') && rest.length() > 3 &&
           rest.substring (2, rest.length() - 1).containsOnly ("0123456789");
}

} // namespace tarnwick
