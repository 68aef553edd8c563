/*
 * Checks, on a running engine, that its sound thread gets nice level -10, read from what the
 * kernel keeps under /proc/self/task. The test skips itself when the user's limits forbid that
 * level; otherwise it loads a file and polls the thread's level until it is right or the tries run
 * out.
 */
#include "engine/AudioEngine.h"
#include "engine/AudioOutput.h"
#include "support/AudioFixtures.h"
#include "support/NiceLevels.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioDevice.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <vector>

namespace tarnwick::test
{
namespace
{
/** The nice levels of this process's threads named so (the name as the kernel keeps it). */
std::vector<int> niceLevelsOfThreadsNamed (const juce::String& name)
{
    std::vector<int> levels;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
    {
        if (entry.getFile().getChildFile ("comm").loadFileAsString().trim() != name)
            continue;

        // The fields after the name in parentheses; the nice level is the 19th of the line.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        juce::StringArray fields;
        // The name may itself hold spaces or parentheses, so the split starts after the last one.
        // What follows begins with the line's 3rd field, so the 19th is fields[16].
        fields.addTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        fields.removeEmptyStrings();
        levels.push_back (fields[16].getIntValue());
    }
    return levels;
}
} // namespace

TEST (AudioEngineProducerPriority, theProducerRunsAtAHigherPriorityWhereTheUsersLimitsAllow)
{
    if (!mayReachNiceLevel (-10))
        GTEST_SKIP() << "the user's limits keep the nice level where it is";

    TestAudioDeviceType::install (AudioOutput::instance().deviceManager, 44100.0, 512);
    TemporaryFolder folder;
    const auto file = folder.child ("sine.wav");
    ASSERT_TRUE (writeWav (file, makeSine (2, 44100, 440.0, 44100.0, 0.5f), 44100.0));
    AudioEngine engine;
    ASSERT_TRUE (engine.load (file, 0.0));

    std::vector<int> levels;
    // About a second in all. The thread may not exist yet, or not have its new level; empty() is
    // asked first because front() needs an element.
    for (int i = 0; i < 200 && (levels.empty() || levels.front() != -10); ++i)
    {
        juce::Thread::sleep (5);
        levels = niceLevelsOfThreadsNamed ("tarnwick.sound");
    }
    ASSERT_EQ (levels.size(), 1u);
    EXPECT_EQ (levels.front(), -10);
}
} // namespace tarnwick::test
