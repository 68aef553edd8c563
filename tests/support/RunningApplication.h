#pragma once

#include "platform/ChildProgram.h"
#include "platform/ScreenProbe.h"
#include "support/TemporaryFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::test
{
/** One of the displays that scripts/test-services starts: bare, or run by a
    window manager. */
struct TestDisplay
{
    juce::String name;
    bool managed = false;
};

/** The display of that kind, or nothing when the test services did not start it. */
inline std::optional<TestDisplay> testDisplay (bool managed)
{
    auto name = juce::SystemStats::getEnvironmentVariable (
        managed ? "TARNWICK_TEST_WM_DISPLAY" : "TARNWICK_TEST_DISPLAY", {});
    if (name.isEmpty())
        return std::nullopt;
    return TestDisplay{name, managed};
}

/** Runs an X tool (xprop, xwininfo, xdotool, import) on the display to its end:
    its output, or nothing when it failed. */
inline std::optional<juce::String> runOnDisplay (const juce::String& display,
                                                 const juce::StringArray& command, int timeoutMs = 20000)
{
    juce::StringArray arguments{"/usr/bin/env", "DISPLAY=" + display};
    arguments.addArray (command);
    juce::ChildProcess process;
    if (!process.start (arguments, juce::ChildProcess::wantStdOut))
        return std::nullopt;
    auto output = process.readAllProcessOutput();
    if (!process.waitForProcessToFinish (timeoutMs) || process.getExitCode() != 0)
        return std::nullopt;
    return output;
}

/** Runs the condition every 50 ms until it holds or the time is up. */
template <typename Condition> bool eventually (Condition condition, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (50);
    }
    return true;
}

/** The built application, started on a test display with a library root of
    the test's own, and the windows it shows there as the X tools see them. */
class RunningApplication
{
public:
    /** runtimeFolder: the runtime folder of an earlier application to share
        (its recordings), else one of this application's own. */
    RunningApplication (TestDisplay testDisplay, juce::File libraryRoot, juce::File runtimeFolder = {})
        : display (std::move (testDisplay)), root (std::move (libraryRoot)),
          runtime (runtimeFolder != juce::File() ? runtimeFolder : ownRuntime.get())
    {
        // A private runtime folder: the instance's socket, temporary files and
        // recordings stay apart from other tests'.
        ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    }

    ~RunningApplication()
    {
        if (program.isRunning())
        {
            program.requestQuit();
            if (!program.waitForExit (20000))
                program.kill();
        }
    }

    /** Starts the application with the arguments and waits for its main window. */
    bool start (const juce::StringArray& arguments = {})
    {
        juce::StringArray command{TARNWICK_APPLICATION_PATH};
        command.addArray (arguments);
        if (!program.start (command, environment()))
            return false;

        return eventually (
                   [this]
                   {
                       mainWindow = findWindow ("^TarnWick$");
                       return mainWindow.isNotEmpty() || !program.isRunning();
                   }) &&
               mainWindow.isNotEmpty();
    }

    /** The environment of the application and of every later launch. */
    juce::StringArray environment() const
    {
        return {"DISPLAY=" + display.name, "TARNWICK_LIBRARY_ROOT=" + root.getFullPathName(),
                "XDG_RUNTIME_DIR=" + runtime.getFullPathName(), "TMPDIR=" + runtime.getFullPathName()};
    }

    /** The application's private temporary folder (its recordings wait there): the
        system's temporary folder, which this application's is set to, holds one per user. */
    juce::File temporaryFolder() const { return runtime.getChildFile ("tarnwick-" + juce::String ((int) geteuid())); }

    const TestDisplay& getDisplay() const noexcept { return display; }
    const juce::String& getMainWindow() const noexcept { return mainWindow; }
    platform::ChildProgram& getProgram() noexcept { return program; }

    /** The first shown window whose name matches the pattern, or empty. */
    juce::String findWindow (const juce::String& namePattern) const
    {
        auto found =
            runOnDisplay (display.name, {"xdotool", "search", "--onlyvisible", "--name", namePattern});
        return found ? found->upToFirstOccurrenceOf ("\n", false, false).trim() : juce::String();
    }

    int countWindows (const juce::String& namePattern) const
    {
        auto found =
            runOnDisplay (display.name, {"xdotool", "search", "--onlyvisible", "--name", namePattern});
        return found ? juce::StringArray::fromLines (found->trim()).size() : 0;
    }

    juce::String property (const juce::String& window, const juce::String& name) const
    {
        return runOnDisplay (display.name, {"xprop", "-id", window, name}).value_or (juce::String());
    }

    /** The window's area inside its frame, in screen coordinates. */
    juce::Rectangle<int> geometry (const juce::String& window) const
    {
        const auto info = runOnDisplay (display.name, {"xwininfo", "-id", window}).value_or (juce::String());
        auto field = [&info] (const char* label)
        { return info.fromFirstOccurrenceOf (label, false, false).trim().getIntValue(); };
        return {field ("Absolute upper-left X:"), field ("Absolute upper-left Y:"), field ("Width:"),
                field ("Height:")};
    }

    /** The smallest size the window gives the window manager, when it gives one. */
    std::optional<juce::Point<int>> minimumSizeHint (const juce::String& window) const
    {
        const auto hints = property (window, "WM_NORMAL_HINTS");
        const auto size = hints.fromFirstOccurrenceOf ("program specified minimum size:", false, false)
                              .upToFirstOccurrenceOf ("\n", false, false);
        if (size.isEmpty())
            return std::nullopt;
        return juce::Point<int> (size.upToFirstOccurrenceOf ("by", false, false).trim().getIntValue(),
                                 size.fromFirstOccurrenceOf ("by", false, false).trim().getIntValue());
    }

    juce::Image screenshot() const
    {
        TemporaryFolder folder;
        const auto file = folder.child ("screen.png");
        if (!runOnDisplay (display.name, {"import", "-window", "root", file.getFullPathName()}))
            return {};
        return juce::ImageFileFormat::loadFrom (file);
    }

    /** Gives the window the keyboard focus, as a click or the window manager
        would, and waits until it has it. The request goes again when it fails
        or the focus has not come within a second: on a busy machine the X
        server or the window manager can take a request that comes too early,
        or too late, and leave the focus where it was. */
    bool focus (const juce::String& window) const
    {
        const juce::String request = display.managed ? "windowactivate" : "windowfocus";
        const juce::String question = display.managed ? "getactivewindow" : "getwindowfocus";
        auto hasFocus = [&]
        {
            const auto focused = runOnDisplay (display.name, {"xdotool", question}, 5000);
            return focused && focused->trim() == window.trim();
        };

        return eventually (
            [&]
            {
                if (!runOnDisplay (display.name, {"xdotool", request, window}, 5000))
                    return false;
                return eventually (hasFocus, 1000);
            });
    }

    /** Types the keys (xdotool's names: "Right", "shift+Right", "F11"…) into the
        focused window; sent again only when the tool could not send them. */
    bool keys (const juce::StringArray& names) const
    {
        juce::StringArray command{"xdotool", "key", "--delay", "40"};
        command.addArray (names);
        return eventually ([&] { return runOnDisplay (display.name, command).has_value(); }, 5000);
    }

    bool click (juce::Point<int> screenPoint) const
    {
        // No --sync: it waits long when the pointer is already there, and the
        // server handles the move and the click in order anyway.
        return runOnDisplay (display.name, {"xdotool", "mousemove", juce::String (screenPoint.x),
                                            juce::String (screenPoint.y), "click", "1"})
            .has_value();
    }

    /** Asks the application to end, as a session does, and waits for it. */
    std::optional<platform::ChildProgram::Exit> quit()
    {
        program.requestQuit();
        return program.waitForExit (20000);
    }

private:
    TestDisplay display;
    juce::File root;
    TemporaryFolder ownRuntime;
    juce::File runtime;
    platform::ChildProgram program;
    juce::String mainWindow;
};
} // namespace tarnwick::test
