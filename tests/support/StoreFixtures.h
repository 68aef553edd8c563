#pragma once

#include "library/LibraryStore.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace tarnwick::test
{
/** A store listener that counts what it hears. */
struct RecordingStoreListener : LibraryStore::Listener
{
    void libraryChanged() override { ++changes; }
    void filesNotCopied (const std::vector<juce::String>& fileNames) override
    {
        notCopied.push_back (fileNames);
    }
    void librarySaveFailed (const juce::String& message) override { saveFailures.add (message); }

    int changes = 0;
    std::vector<std::vector<juce::String>> notCopied;
    juce::StringArray saveFailures;
};

inline LibraryStore::Options storeOptionsFor (const juce::File& root, double saveDelaySeconds = 0.0)
{
    LibraryStore::Options options;
    options.root = root;
    options.saveDelaySeconds = saveDelaySeconds;
    return options;
}

/** Sets an environment variable for the rest of the test (each test is its
    own process), or unsets it when the value is absent. */
inline void setEnvironment (const char* name, const std::optional<juce::String>& value)
{
    if (value)
        ::setenv (name, value->toRawUTF8(), 1);
    else
        ::unsetenv (name);
}

/** Runs the message loop for the given time, so timers fire. */
inline void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace tarnwick::test
