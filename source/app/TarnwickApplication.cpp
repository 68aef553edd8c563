/*
 * Brings the program up and down and turns command-line text into paths to import. This launch's
 * arguments and those of later launches pass through existingPaths to the main window's component,
 * so relative, empty and missing names are treated alike. The look-and-feel is made before the
 * window and outlives it.
 */
#include "app/TarnwickApplication.h"

#include "app/Updates.h"
#include "engine/AudioOutput.h"
#include "ui/AboutView.h"
#include "ui/Theme.h"

#include <utility>

namespace tarnwick
{
TarnwickApplication::TarnwickApplication (std::unique_ptr<platform::SingleInstance> instance,
                                          juce::StringArray arguments)
    : singleInstance (std::move (instance)), commandLineArguments (std::move (arguments))
{
}

// After shutdown these are already null and the resets do nothing; otherwise the window goes first
// and the look-and-feel last.
TarnwickApplication::~TarnwickApplication()
{
    mainWindow.reset();
    tooltips.reset();
    lookAndFeel.reset();
}

const juce::String TarnwickApplication::getApplicationName()
{
    return "Tarnwick";
}

const juce::String TarnwickApplication::getApplicationVersion()
{
    return TARNWICK_VERSION_STRING;
}

bool TarnwickApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void TarnwickApplication::initialise (const juce::String&)
{
    quitSignals = std::make_unique<platform::QuitSignals> ([this] { systemRequestedQuit(); });

    Theme::loadFonts();

    lookAndFeel = std::make_unique<TarnwickLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    tooltips = std::make_unique<Tooltips> (700);
    mainWindow = std::make_unique<MainWindow>();
    tooltips->followNewWindows();

    lookAndFeel->applyThemeColours();
    mainWindow->sendLookAndFeelChange();

    Updates::initialiseIfConfigured();

    // Set only once the main window exists, because importPaths drops what arrives without one.
    if (singleInstance != nullptr)
        singleInstance->setPathsReceiver (
            [this] (const juce::StringArray& paths)
            { importPaths (existingPaths (paths, juce::File::getCurrentWorkingDirectory())); });

    // The arguments as the system passed them, so that a path holding quotes
    // or blanks arrives whole.
    importPaths (
        existingPaths (std::exchange (commandLineArguments, {}), juce::File::getCurrentWorkingDirectory()));
}

void TarnwickApplication::shutdown()
{
    // A launch from now on waits for this instance to end, then runs itself.
    if (singleInstance != nullptr)
    {
        // The receiver captures this and reaches the main window, so it is cleared before either
        // goes.
        singleInstance->setPathsReceiver (nullptr);
        singleInstance->stopListening();
    }

    // The model is reached through the window, so the save comes before the reset below.
    if (mainWindow != nullptr)
        mainWindow->getMainComponent().getModel().storePositionAndSave();

    mainWindow.reset();
    tooltips.reset();
    Updates::shutdown();
    AudioOutput::instance().close();
    closeAboutWindow();
    closeDialogsAndCallOutBoxes();
    Theme::releaseFonts();

    // The framework keeps only a plain pointer to the default, which would dangle if the object
    // were deleted first.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();

    quitSignals.reset();
    singleInstance.reset();
}

void TarnwickApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    importPaths (existingPathsIn (commandLine, juce::File::getCurrentWorkingDirectory()));
}

void TarnwickApplication::systemRequestedQuit()
{
    // This only asks the message loop to stop; the teardown follows in shutdown.
    quit();
}

void TarnwickApplication::importPaths (const std::vector<juce::String>& paths)
{
    if (mainWindow != nullptr)
        mainWindow->getMainComponent().importPaths (paths);
}

void TarnwickApplication::closeDialogsAndCallOutBoxes()
{
    // Licence dialogs, alerts and the shortcut sheet use the look-and-feel:
    // they go while it is still there. The framework would delete them from
    // the message loop, which has stopped.
    juce::PopupMenu::dismissAllActiveMenus();
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->cancelAllModalComponents();

    auto& desktop = juce::Desktop::getInstance();
    // Deleting a window takes it off the desktop and moves later ones down, so the walk runs from
    // the end: with three windows it visits 2, 1, 0 and skips none.
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* window = desktop.getComponent (i);
        if (dynamic_cast<juce::DialogWindow*> (window) != nullptr ||
            dynamic_cast<juce::CallOutBox*> (window) != nullptr ||
            dynamic_cast<juce::AlertWindow*> (window) != nullptr)
            delete window;
    }
}

//==============================================================================
std::vector<juce::String> TarnwickApplication::existingPathsIn (const juce::String& commandLine,
                                                                const juce::File& workingFolder)
{
    juce::StringArray tokens;
    // Quotes stay on the tokens here and come off in the loop below: a "b c.mp3" splits into a and
    // "b c.mp3", which then becomes b c.mp3. Two blanks in a row give an empty token, which
    // absolutePaths drops.
    tokens.addTokens (commandLine, " \n\r\t", "\"");

    juce::StringArray unquoted;
    for (const auto& token : tokens)
        unquoted.add (token.unquoted());

    return existingPaths (unquoted, workingFolder);
}

std::vector<juce::String> TarnwickApplication::existingPaths (const juce::StringArray& arguments,
                                                              const juce::File& workingFolder)
{
    std::vector<juce::String> paths;
    // Names that do not exist are left out without a message; order and duplicates are kept.
    for (const auto& path : absolutePaths (arguments, workingFolder))
        if (juce::File (path).exists())
            paths.push_back (path);
    return paths;
}

juce::StringArray TarnwickApplication::absolutePaths (const juce::StringArray& arguments,
                                                      const juce::File& workingFolder)
{
    juce::StringArray paths;
    // An empty argument would resolve to the working folder itself and import all of it. From
    // /music, a/b.mp3 becomes /music/a/b.mp3, while an absolute path is kept.
    for (const auto& argument : arguments)
        if (argument.isNotEmpty())
            paths.add (workingFolder.getChildFile (argument).getFullPathName());
    return paths;
}
} // namespace tarnwick
