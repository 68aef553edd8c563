#pragma once

#include "app/MainWindow.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "ui/TarnwickLookAndFeel.h"
#include "ui/Tooltips.h"

#include <memory>

namespace tarnwick
{
/** The process's application object: starts and ends the program in a fixed
    order, owns the look-and-feel, the tooltips and the main window, and
    hands the paths named on a command line (its own, or a later launch's) to
    the player model's import.

    One instance runs per user and library: the entry point claims the
    library's single-instance socket before the framework starts and gives it
    to the application, which imports what later launches send. Message
    thread only. */
class TarnwickApplication : public juce::JUCEApplication
{
public:
    /** instance: the claimed single-instance guard, or null to run unguarded.
        arguments: the command line's arguments, whose files are imported at
        start; main hands them over itself (see Main.cpp). */
    explicit TarnwickApplication (std::unique_ptr<platform::SingleInstance> instance = {},
                                  juce::StringArray arguments = {});
    ~TarnwickApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /** True: the framework's own guard is one lock per machine and cannot hand
        over on this platform; SingleInstance keeps one instance per library. */
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The tokens of a command line that name an existing file or folder, as
        full paths in command-line order: split at blanks, tabs and line breaks,
        double quotes grouping, one pair of enclosing quotes removed; a relative
        path is taken from the working folder. */
    static std::vector<juce::String> existingPathsIn (const juce::String& commandLine,
                                                      const juce::File& workingFolder);
    /** The arguments that name an existing file or folder, as full paths. */
    static std::vector<juce::String> existingPaths (const juce::StringArray& arguments,
                                                    const juce::File& workingFolder);
    /** Each argument as a full path taken from the working folder; empty ones dropped. */
    static juce::StringArray absolutePaths (const juce::StringArray& arguments,
                                            const juce::File& workingFolder);

    MainWindow* getMainWindow() noexcept { return mainWindow.get(); }

private:
    void importPaths (const std::vector<juce::String>& paths);
    void closeDialogsAndCallOutBoxes();

    std::unique_ptr<TarnwickLookAndFeel> lookAndFeel;
    std::unique_ptr<Tooltips> tooltips;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<platform::SingleInstance> singleInstance;
    std::unique_ptr<platform::QuitSignals> quitSignals;
    juce::StringArray commandLineArguments;
};
} // namespace tarnwick
