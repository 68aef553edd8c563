#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "app/Locale.h"
#include "support/EnvironmentRestorer.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    // Without DISPLAY the framework connects to ":0.0" the first time it needs the
    // window system (a mouse cursor, say), so a test would reach whatever X server
    // runs there, or none, by chance. No test uses a display unless it asks: the
    // window tests set DISPLAY themselves from the test display's variable.
    ::setenv ("DISPLAY", ":none", 1);

    tarnwick::setCharacterTypeLocale();
    testing::InitGoogleTest (&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append (new tarnwick::test::EnvironmentRestorer());
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
