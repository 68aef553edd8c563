#include "app/Locale.h"
#include "app/TarnwickApplication.h"
#include "library/LibraryFolders.h"
#include "library/LibraryReadAhead.h"

#include <cstdio>

namespace
{
/** The guard claimed before the framework starts, handed to the application object. */
std::unique_ptr<tarnwick::platform::SingleInstance> claimedInstance;
/** The command line's arguments, likewise. */
juce::StringArray commandLineArguments;

juce::JUCEApplicationBase* createApplication()
{
    return new tarnwick::TarnwickApplication (std::move (claimedInstance), std::move (commandLineArguments));
}
} // namespace

int main (int argc, char* argv[])
{
    tarnwick::setCharacterTypeLocale();

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // One instance per library: a later launch hands its files to the running
    // one and ends before opening a window.
    auto instance = std::make_unique<tarnwick::platform::SingleInstance> (tarnwick::libraryRootFolder());
    const auto paths =
        tarnwick::TarnwickApplication::absolutePaths (arguments, juce::File::getCurrentWorkingDirectory());

    switch (instance->start (paths))
    {
        case tarnwick::platform::SingleInstance::Outcome::handedOver:
            return 0;
        case tarnwick::platform::SingleInstance::Outcome::noAnswer:
            std::fputs ("Tarnwick is already running with this library but did not answer; "
                        "try again in a moment.\n",
                        stderr);
            return 1;
        case tarnwick::platform::SingleInstance::Outcome::running:
            claimedInstance = std::move (instance);
            break;
        case tarnwick::platform::SingleInstance::Outcome::unavailable:
            break;
    }

    // The library is read while the framework, the fonts and the window start.
    tarnwick::readLibraryAhead (tarnwick::libraryRootFolder());

    // The framework is given the program's name alone: it would join the
    // arguments into one line, a copy per argument, which for the 10,000
    // files of "Tarnwick ~/Music/*" holds the start for a third of a second.
    commandLineArguments = arguments;
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (1, (const char**)argv);
}
