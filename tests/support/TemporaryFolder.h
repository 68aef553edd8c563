#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick::test
{
/** A fresh, empty folder below the system's temporary folder, deleted with
    everything in it when the object goes. */
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tarnwick-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const juce::File& get() const noexcept { return folder; }
    juce::File child (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};
} // namespace tarnwick::test
