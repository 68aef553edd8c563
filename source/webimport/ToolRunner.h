#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string_view>

namespace tarnwick
{
/** Asked while a tool runs, about every 20 ms; true ends the run at once. */
using ToolStopCheck = std::function<bool()>;

/** What one run of an outside tool came to. */
struct ToolRunResult
{
    /** Everything it printed on standard output and standard error, in order,
        as decodeOutput gives it. */
    juce::String output;
    /** Empty when it started; else the sentence for the user (launchErrorText). */
    juce::String launchError;
    bool timedOut = false;
    /** Ended by us because the caller asked it to stop (the application is closing). */
    bool stopped = false;
    /** The signal that ended it (not one of ours at its time limit), or 0. */
    int signal = 0;
    /** Its exit code; meaningful only when it ran to its own end. */
    int exitCode = 1;

    bool started() const { return launchError.isEmpty(); }
    /** It started, ran to its own end and exited with 0. */
    bool succeeded() const { return started() && !timedOut && !stopped && signal == 0 && exitCode == 0; }
    /** Why it did not end on its own ("It took too long …"); empty when it did. */
    juce::String abnormalEndText() const;
};

/** Runs a tool synchronously: the program's path first, then its arguments, each
    passed as it stands. Output is collected until the program ends; at the time
    limit, or as soon as stopRequested answers true, its whole process group is
    ended, and that counts as a failure. The child's PATH is searchPath when that
    is not empty, else ours.

    Pool threads only; it blocks the calling thread. Holds no lock, so several may
    run at once. */
ToolRunResult runTool (const juce::StringArray& arguments, int timeLimitMs,
                       const juce::String& searchPath = {}, const ToolStopCheck& stopRequested = {});

/** runTool in the form its callers of old used: returns the output, stores the exit
    code and the launch error when asked. A run ended at its time limit reports
    exit code 124, one stopped on request 125 and one ended by a signal 128 + the
    signal, never 0. */
juce::String runProcess (const juce::StringArray& arguments, int timeLimitMs, int* exitCode,
                         juce::String* launchError, const juce::String& searchPath = {},
                         const ToolStopCheck& stopRequested = {});

/** The sentence for a program that could not be started, from the system's error
    number. The sentences name yt-dlp; the deno set-up puts its own name in. */
juce::String launchErrorText (int error);

/** A tool's output bytes as text to show or send: decoded by the checked UTF-8
    decoder, then without terminal codes and control characters. */
juce::String decodeOutput (std::string_view bytes);

/** The text without terminal escape sequences (colours, cursor moves, titles)
    and without control characters other than tabs and line feeds: what a tool
    prints must not reach a label, a log or a report as anything but plain text. */
juce::String withoutControlCharacters (const juce::String& text);
} // namespace tarnwick
