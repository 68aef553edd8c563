/*
 * Drives the shared AudioOutput through opening, following the system default, letting go and
 * failing, with a test device type in place of real hardware. A test sets the device names and the
 * index of the default, runs the message loop so that the change arrives, then checks which device
 * the manager holds. Opening ahead, or after a release, happens on another thread, so those tests
 * call waitUntilSettled before they look at the device. The output is a single instance that
 * outlives each test, while the fixture installs the device type anew for every one.
 */
#include "engine/AudioOutput.h"
#include "support/TestAudioDevice.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace
{
struct AudioOutputTest : public ::testing::Test
{
    // Must stay declared before type: members initialise in declaration order, and install reads
    // output.deviceManager.
    AudioOutput& output = AudioOutput::instance();
    TestAudioDeviceType& type = TestAudioDeviceType::install (output.deviceManager);

    // Gives an empty string when no device is open, so a name comparison fails cleanly instead of
    // dereferencing null.
    juce::String currentName() const
    {
        auto* device = output.deviceManager.getCurrentAudioDevice();
        return device != nullptr ? device->getName() : juce::String();
    }

    // Runs the message loop for 60 ms; without it a change message posted by setDevices would
    // still be queued when the checks run.
    static void dispatch() { juce::MessageManager::getInstance()->runDispatchLoopUntil (60); }
};
} // namespace

TEST_F (AudioOutputTest, opensTheDefaultDeviceOnceAndOnlyOnDemand)
{
    // The second argument indexes the list, so 1 makes "Headphones" the default, not the first
    // entry.
    type.setDevices ({"Speakers", "Headphones"}, 1);
    dispatch();
    EXPECT_EQ (output.deviceManager.getCurrentAudioDevice(), nullptr)
        << "a change message while closed does nothing";

    ASSERT_TRUE (output.ensureOpen());
    EXPECT_EQ (currentName(), "Headphones");
    EXPECT_EQ (output.deviceManager.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(),
               2);

    ASSERT_TRUE (output.ensureOpen());
    EXPECT_EQ (type.openAttempts ("Headphones"), 1) << "a second call does not reopen";

    output.close();
    EXPECT_EQ (output.deviceManager.getCurrentAudioDevice(), nullptr);
}

TEST_F (AudioOutputTest, followsTheSystemDefault)
{
    ASSERT_TRUE (output.ensureOpen());
    EXPECT_EQ (currentName(), "Test Output");

    type.setDevices ({"Test Output", "USB"}, 1);
    dispatch();
    EXPECT_EQ (currentName(), "USB");

    // Both names stay listed and only the default is withdrawn, so a switch here could not be
    // blamed on a vanished device.
    type.setDevices ({"Test Output", "USB"}, -1);
    dispatch();
    EXPECT_EQ (currentName(), "USB") << "no default leaves the device alone";
}

TEST_F (AudioOutputTest, opensTheNewDefaultAfterBeingLetGo)
{
    ASSERT_TRUE (output.ensureOpen());
    output.release();
    EXPECT_FALSE (output.isOpenNow());
    output.waitUntilSettled();
    EXPECT_EQ (output.deviceManager.getCurrentAudioDevice(), nullptr);

    type.setDevices ({"Test Output", "USB"}, 1);
    dispatch();
    EXPECT_EQ (output.deviceManager.getCurrentAudioDevice(), nullptr) << "a change while let go opens nothing";

    ASSERT_TRUE (output.ensureOpen()) << "true while it opens on its own thread";
    output.waitUntilSettled();
    EXPECT_EQ (currentName(), "USB");

    // The default goes away while let go: the next open finds the one left.
    output.release();
    output.waitUntilSettled();
    type.setDevices ({"Test Output"}, 0);
    dispatch();
    ASSERT_TRUE (output.ensureOpen());
    output.waitUntilSettled();
    EXPECT_EQ (currentName(), "Test Output");
    EXPECT_TRUE (output.isOpenNow());

    // No device at all: the opening fails, and the output says so next time.
    output.release();
    output.waitUntilSettled();
    type.failingDevices.add ("Test Output");
    // The result is ignored because true may only mean that an opening has begun; the failure
    // shows once it has settled.
    output.ensureOpen();
    output.waitUntilSettled();
    EXPECT_FALSE (output.isOpenNow());
    EXPECT_FALSE (output.ensureOpen());
}

TEST_F (AudioOutputTest, opensAheadOnItsOwnThreadOnlyWhileNothingWasOpened)
{
    output.openAhead();
    EXPECT_TRUE (output.isOpenNow()) << "counts as open while it opens";
    ASSERT_TRUE (output.ensureOpen());
    output.waitUntilSettled();
    EXPECT_EQ (currentName(), "Test Output");
    EXPECT_EQ (type.openAttempts ("Test Output"), 1) << "the play after it opens nothing again";

    output.release();
    output.waitUntilSettled();
    output.openAhead();
    EXPECT_FALSE (output.isOpenNow()) << "a device let go opens again at the next play, not ahead";

    // No device: the opening ahead leaves the output closed, and the next
    // ensureOpen tries again and says so.
    auto& fresh = TestAudioDeviceType::install (output.deviceManager);
    fresh.failingDevices.add ("Test Output");
    output.openAhead();
    output.waitUntilSettled();
    EXPECT_FALSE (output.isOpenNow());
    EXPECT_FALSE (output.ensureOpen());
    // One attempt came from openAhead and one from ensureOpen, which shows that the first failure
    // does not block a later try.
    EXPECT_EQ (fresh.openAttempts ("Test Output"), 2);
}

TEST_F (AudioOutputTest, triesABrokenDefaultOncePerChangeOfTheSystem)
{
    ASSERT_TRUE (output.ensureOpen());
    type.failingDevices.add ("Broken");

    type.setDevices ({"Test Output", "Broken"}, 1);
    dispatch();
    EXPECT_EQ (type.openAttempts ("Broken"), 1) << "a failed switch must not retry on its own change message";

    // The same list again (a device appears and goes) is a new chance.
    type.setDevices ({"Test Output", "Broken", "Other"}, 1);
    dispatch();
    // The count adds up across changes: one attempt for the first list plus one for this list
    // makes 2.
    EXPECT_EQ (type.openAttempts ("Broken"), 2);

    // Cleared before the list changes, so that the attempt this change sets off can succeed.
    type.failingDevices.clear();
    type.setDevices ({"Test Output", "Broken"}, 1);
    dispatch();
    EXPECT_EQ (currentName(), "Broken");
}
