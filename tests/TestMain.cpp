#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "app/Locale.h"
#include "support/EnvironmentRestorer.h"

int main (int argc, char** argv)
{
    tarnwick::setCharacterTypeLocale();
    testing::InitGoogleTest (&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append (new tarnwick::test::EnvironmentRestorer());
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
