// Start-up of the application: from launch to the first frame its window
// paints, on an Xvfb display of the benchmark's own, with a library of 5,000
// tracks (20 notes each) against an empty library in the same run; and the
// peak memory of both, as the kernel counts it for the application alone.
// Usage: build/bench/startup [runs] [tracks] [path of Tarnwick]
//        build/bench/startup write TRACKS FOLDER   (the large library alone, to
//        start the application on by hand with TARNWICK_LIBRARY_ROOT=FOLDER)

#include "BenchLibrary.h"
#include "library/LibraryStore.h"
#include "BenchApplication.h"
#include "BenchTone.h"
#include "platform/ChildProgram.h"
#include "platform/ScreenProbe.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace
{
using namespace tarnwick;

int trackCount = 5000;
constexpr int notesPerTrack = 20;
const juce::Rectangle<int> windowBounds{100, 100, 1180, 760};
// A point in the main component's margin, below the 24-pixel menu bar.
const juce::Point<int> marginPoint{windowBounds.getX() + 4, windowBounds.getY() + 24 + 4};
const juce::Colour lightWindowColour{0xffe7e4da};

/** A library a musician has kept for years: every track with its notes, tags,
    markers and a note group, in groups of twenty, the first one selected. Its
    media files are links to one short recording. */
bool writeLargeLibrary (const juce::File& root)
{
    const auto media = root.getChildFile ("Media");
    const auto recording = root.getChildFile ("recording.wav");
    if (!bench::writeTone (recording, 1.0))
        return false;
    media.createDirectory();

    auto document = bench::practisedLibrary (trackCount, notesPerTrack, 5, trackCount / 20);
    for (const auto& track : document.tracks)
        if (!recording.createSymbolicLink (media.getChildFile (track.fileName), true))
            return false;
    document.selectedTrackID = document.tracks.front().id;

    LibraryStore::Options options;
    options.root = root;
    options.saveDelaySeconds = 0.0;
    LibraryStore store (options);
    store.updateDocument ([&document] (LibraryDocument& stored) { stored = document; });
    store.saveNow();
    return root.getChildFile ("library.json").existsAsFile();
}

void writeWindowState (const juce::File& root)
{
    root.createDirectory();
    root.getChildFile ("window-state.txt")
        .replaceWithText (juce::String (windowBounds.getX()) + " " + juce::String (windowBounds.getY()) +
                          " " + juce::String (windowBounds.getWidth()) + " " +
                          juce::String (windowBounds.getHeight()));
}

struct Start
{
    double firstFrameMs = 0.0;
    /** The high-water mark when the first frame is seen, and at the end (the quit included). */
    juce::int64 startPeakBytes = 0, peakBytes = 0;
};

/** The kernel's high-water mark of the program's memory since its exec. */
juce::int64 peakResidentBytesOf (int processId)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/" + juce::String (processId) + "/status").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith ("VmHWM:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;
    return 0;
}

/** Launches the application on the library and waits for its window's first
    frame on the screen; then quits it and reads its peak memory. */
std::optional<Start> timeStart (const juce::String& application, const juce::String& display,
                                const juce::File& root, const platform::ScreenProbe& screen)
{
    platform::ChildProgram program;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    if (!program.start ({application},
                        {"DISPLAY=" + display, "TARNWICK_LIBRARY_ROOT=" + root.getFullPathName(),
                         // Recordings that other runs left would be offered in a sheet over the window.
                         "TMPDIR=" + root.getChildFile ("Temporary").getFullPathName()}))
        return std::nullopt;

    Start result;
    for (;;)
    {
        if (auto colour = screen.pixelAt (marginPoint); colour && *colour == lightWindowColour)
            break;
        if (!program.isRunning() || juce::Time::getMillisecondCounterHiRes() - started > 120000.0)
            return std::nullopt;
        juce::Thread::sleep (1);
    }
    result.firstFrameMs = juce::Time::getMillisecondCounterHiRes() - started;
    result.startPeakBytes = peakResidentBytesOf (program.getProcessId());

    program.requestQuit();
    const auto exit = program.waitForExit (60000);
    if (!exit || exit->exitCode != 0)
        return std::nullopt;
    result.peakBytes = exit->peakResidentBytes;
    return result;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    if (argc > 3 && juce::String (argv[1]) == "write")
    {
        trackCount = juce::jmax (20, juce::String (argv[2]).getIntValue());
        const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
        writeWindowState (root);
        return writeLargeLibrary (root) ? 0 : 1;
    }

    const auto runs = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 5;
    if (argc > 2)
        trackCount = juce::jmax (20, juce::String (argv[2]).getIntValue());
    const auto application = bench::applicationPath (argc, argv, 3);
    if (!juce::File (application).existsAsFile())
    {
        std::fprintf (stderr, "startup: no application at %s\n", application.toRawUTF8());
        return 1;
    }

    // A screen of our own, so nothing else is drawn where we look.
    juce::ChildProcess xvfb;
    const auto screenName = bench::startScreen (xvfb);
    if (!screenName)
    {
        std::fprintf (stderr, "startup: Xvfb did not start (scripts/install-deps installs it)\n");
        return 1;
    }
    const auto display = *screenName;
    auto screen = std::make_unique<platform::ScreenProbe> (display);
    if (!screen->isOpen())
    {
        std::fprintf (stderr, "startup: cannot open the display %s\n", display.toRawUTF8());
        screen.reset();
        xvfb.kill();
        return 1;
    }

    const auto folder = juce::File::createTempFile ("tarnwick-startup-bench");
    const auto emptyRoot = folder.getChildFile ("Empty"), largeRoot = folder.getChildFile ("Large");
    writeWindowState (emptyRoot);
    writeWindowState (largeRoot);
    emptyRoot.getChildFile ("Temporary").createDirectory();
    largeRoot.getChildFile ("Temporary").createDirectory();
    std::printf ("Writing a library of %d tracks with %d notes each...\n", trackCount, notesPerTrack);
    if (!writeLargeLibrary (largeRoot))
    {
        std::fprintf (stderr, "startup: could not write the library\n");
        screen.reset();
        xvfb.kill();
        folder.deleteRecursively();
        return 1;
    }
    const auto libraryBytes = (double)largeRoot.getChildFile ("library.json").getSize();
    std::printf ("library.json: %.1f MB\n", libraryBytes / 1.0e6);

    std::vector<double> emptyMs, largeMs;
    juce::int64 emptyPeak = 0, largePeak = 0, emptyStartPeak = 0, largeStartPeak = 0;
    bool failed = false;
    for (int run = 0; run < runs && !failed; ++run)
    {
        // Alternating, so that both meet the machine in the same state.
        for (auto* root :
             run % 2 == 0 ? std::vector{&emptyRoot, &largeRoot} : std::vector{&largeRoot, &emptyRoot})
        {
            const auto start = timeStart (application, display, *root, *screen);
            if (!start)
            {
                failed = true;
                break;
            }
            const auto isLarge = root == &largeRoot;
            (isLarge ? largeMs : emptyMs).push_back (start->firstFrameMs);
            auto& peak = isLarge ? largePeak : emptyPeak;
            peak = juce::jmax (peak, start->peakBytes);
            auto& startPeak = isLarge ? largeStartPeak : emptyStartPeak;
            startPeak = juce::jmax (startPeak, start->startPeakBytes);
            std::printf ("  run %d, %s library: first frame after %.0f ms, peak %.0f MB then, %.0f MB by "
                         "the end\n",
                         run + 1, isLarge ? "large" : "empty", start->firstFrameMs,
                         (double)start->startPeakBytes / 1.0e6, (double)start->peakBytes / 1.0e6);
        }
    }

    // Our connection goes before the server does, or Xlib ends the program.
    screen.reset();
    xvfb.kill();
    folder.deleteRecursively();
    if (failed)
    {
        std::fprintf (stderr, "startup: the application did not start and end in order\n");
        return 1;
    }

    const auto empty = median (emptyMs), large = median (largeMs);
    std::printf ("\nLaunch to first painted frame (median of %d):\n", runs);
    std::printf ("  empty library      %8.0f ms\n", empty);
    std::printf ("  %d tracks        %8.0f ms   %.2fx the empty library (goal: within %s)\n", trackCount,
                 large, large / empty, trackCount > 5000 ? "3x" : "1.5x");
    std::printf ("Peak memory up to the first frame (and by the end, the quit's save included):\n");
    std::printf ("  empty library      %8.0f MB  (%.0f MB)\n", (double)emptyStartPeak / 1.0e6,
                 (double)emptyPeak / 1.0e6);
    std::printf ("  %d tracks        %8.0f MB  (%.0f MB)   %.2fx the empty library\n", trackCount,
                 (double)largeStartPeak / 1.0e6, (double)largePeak / 1.0e6,
                 (double)largeStartPeak / (double)emptyStartPeak);
    std::printf ("  above the empty library: %.2fx library.json (goal: within 3x)\n",
                 (double)(largeStartPeak - emptyStartPeak) / libraryBytes);
    return 0;
}
