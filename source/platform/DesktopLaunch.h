#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tarnwick::platform
{
/** Hands a file or a link to the desktop: the file manager and the default
    application for a link or a document.

    Programs are started without a shell, from an argument vector, so no text
    handed over is ever read as a command; each runs in a session of its own
    with its standard streams on /dev/null and no other descriptor of ours,
    and is waited for on a short-lived thread of its own, so it never lingers
    as a zombie. The calls return at once and may be made on any thread; the
    programs get the environment as it was at the call. */

/** Shows the file selected in the file manager (the desktop's
    org.freedesktop.FileManager1 service through gdbus), or, when that fails,
    opens the folder that holds it. */
void revealInFileManager (const juce::File& file);

/** Opens a link or a file with the desktop's default application (xdg-open),
    or, when that fails, with the default web browser (x-www-browser). The text
    reaches the program as its one argument. An empty text, or one that starts
    with "-" and so would be read as an option, is refused: false, and nothing
    runs. */
bool openWithDefaultApplication (const juce::String& linkOrPath);

/** The "file://" URI of an absolute path, each byte outside the unreserved
    characters and "/" written as %XX, so the URI holds no quote, space or
    backslash. */
juce::String fileUri (const juce::File& file);

/** Runs each argument vector in turn (the first entry is the program, looked
    up on PATH) until one starts and exits with status 0, on a thread of its
    own; then calls onFinished, when given, on that thread with whether one
    succeeded. The building block of the calls above. At shut-down the
    thread stops waiting, leaves a program still running to run on, and is
    joined. */
void runFirstThatSucceeds (std::vector<juce::StringArray> commands,
                           std::function<void (bool succeeded)> onFinished = {});
} // namespace tarnwick::platform
