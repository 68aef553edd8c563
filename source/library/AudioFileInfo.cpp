#include "library/AudioFileInfo.h"

namespace tarnwick
{
juce::AudioFormatManager& sharedFormatManager()
{
    // Static initialisation is thread-safe, so concurrent first calls register once.
    struct Registered
    {
        Registered() { manager.registerBasicFormats(); }
        juce::AudioFormatManager manager;
    };
    static Registered registered;
    return registered.manager;
}
} // namespace tarnwick
