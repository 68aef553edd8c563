// The import sheet of one large drop: the time to open it, and the time of a
// frame (a scroll step and its paint), for 10,000 files against a sheet of five
// files in the same run; and how many rows have components.
//
// Then the import of 10,000 real files (hard links to one short WAV): how long
// importFiles holds the message thread, how long Cancel takes to end the job
// that reads them when pressed 100 ms into it (against the whole read), the
// longest the message thread is held while the job runs, a frame of the
// overlay meanwhile (the sheet showing how far the reading is), and how long
// the overlay takes to open the 10,000-row sheet and to close it on Cancel.

#include "sidebar/ImportSheet.h"
#include "library/LibraryStore.h"
#include "model/PlayerModel.h"
#include "sidebar/PromptOverlay.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr int largeRowCount = 10000;
constexpr int smallRowCount = 5;
constexpr int framesPerRun = 60;

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

struct SheetFigures
{
    double openSeconds = 0.0;
    double frameSeconds = 0.0;
    int rowComponents = 0;
};

/** Opens the sheet on `rows` files and scrolls it one row a frame, painting each frame. */
SheetFigures measure (PlayerModel& model, int rows, int runs)
{
    std::vector<AddedFile> review;
    for (int i = 0; i < rows; ++i)
    {
        AddedFile row;
        row.path = "/music/take " + juce::String (i + 1) + ".wav";
        row.title = "Take " + juce::String (i + 1);
        row.duration = 61.5;
        review.push_back (row);
    }

    std::vector<double> opens, frames;
    SheetFigures figures;
    for (int run = 0; run < runs; ++run)
    {
        model.importReview = review;
        const auto opening = std::chrono::steady_clock::now();
        ImportSheet sheet (model);
        sheet.setSize (ImportSheet::sheetWidth, sheet.preferredHeight());
        opens.push_back (secondsSince (opening));

        juce::Image image (juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);
        for (int frame = 0; frame < framesPerRun; ++frame)
        {
            const auto start = std::chrono::steady_clock::now();
            const auto step = rows > smallRowCount ? (frame * 37) % (rows - smallRowCount) : 0;
            sheet.getViewport().setViewPosition (0, step * ImportSheet::rowHeight);
            juce::Graphics g (image);
            sheet.paintEntireComponent (g, true);
            frames.push_back (secondsSince (start));
        }
        figures.rowComponents =
            juce::jmax (figures.rowComponents, sheet.getViewport().getViewedComponent()->getNumChildComponents());
    }
    figures.openSeconds = median (opens);
    figures.frameSeconds = median (frames);
    return figures;
}

double minimum (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}

/** 10,000 hard links (copies where links fail) to one half-second WAV. */
std::vector<juce::String> makeFiles (const juce::File& folder, int count)
{
    folder.createDirectory();
    const auto original = folder.getChildFile ("take.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (original), 44100.0, 2, 16, {}, 0));
        juce::AudioBuffer<float> buffer (2, 22050);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    std::vector<juce::String> paths;
    for (int i = 0; i < count; ++i)
    {
        const auto file = folder.getChildFile ("take " + juce::String (i + 1).paddedLeft ('0', 5) + ".wav");
        std::error_code error;
        std::filesystem::create_hard_link (original.getFullPathName().toStdString(),
                                           file.getFullPathName().toStdString(), error);
        if (error && !original.copyFileTo (file))
            continue;
        paths.push_back (file.getFullPathName());
    }
    return paths;
}

/** Runs the message loop in short slices until the condition holds; the
    longest slice the loop spent on one round of messages is kept. */
template <typename Condition> bool runUntil (Condition condition, double timeoutSeconds, double& longestSlice)
{
    const auto start = std::chrono::steady_clock::now();
    while (!condition())
    {
        if (secondsSince (start) > timeoutSeconds)
            return false;
        const auto slice = std::chrono::steady_clock::now();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        longestSlice = std::max (longestSlice, secondsSince (slice));
    }
    return true;
}

struct ImportFigures
{
    double requestSeconds = 0.0;
    double wholeReadSeconds = 0.0;
    double cancelSeconds = 0.0;
    double longestSliceSeconds = 0.0;
    size_t rowsAfterCancel = 0;
    double sheetOpenSeconds = 0.0;
    double sheetCancelSeconds = 0.0;
};

ImportFigures measureImport (PlayerModel& model, const std::vector<juce::String>& paths, int runs)
{
    std::vector<double> requests, wholeReads, cancels, slices, opens, sheetCancels, readingFrames;
    int framesShowingReading = 0;
    ImportFigures figures;

    for (int run = 0; run < runs; ++run)
    {
        // The whole read, with the overlay refreshed and painted as a frame
        // would after each round of messages, then the sheet it opens and its Cancel.
        PromptOverlay overlay (model);
        overlay.setSize (1400, 900);
        juce::Image frame (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
        bool warmedUp = false;
        const auto paintFrame = [&]
        {
            const auto painting = std::chrono::steady_clock::now();
            overlay.refresh();
            juce::Graphics g (frame);
            overlay.paintEntireComponent (g, true);
            // The first paint into a fresh image pays for its pages.
            if (!std::exchange (warmedUp, true))
                return;
            readingFrames.push_back (secondsSince (painting));
            if (auto* sheet = dynamic_cast<ImportSheet*> (overlay.getSheet());
                sheet != nullptr && sheet->showsReading())
                ++framesShowingReading;
        };

        double longest = 0.0;
        auto start = std::chrono::steady_clock::now();
        model.importFiles (paths);
        requests.push_back (secondsSince (start));
        runUntil ([&] { return paintFrame(), !model.busy; }, 600.0, longest);
        wholeReads.push_back (secondsSince (start));
        slices.push_back (longest);

        PromptOverlay opened (model);
        opened.setSize (1400, 900);
        start = std::chrono::steady_clock::now();
        opened.refresh();
        opens.push_back (secondsSince (start));

        start = std::chrono::steady_clock::now();
        if (auto* sheet = opened.getSheet())
            sheet->cancel();
        opened.refresh();
        sheetCancels.push_back (secondsSince (start));
        overlay.refresh();

        // Cancel pressed 100 ms into the read.
        longest = 0.0;
        model.importFiles (paths);
        runUntil ([] { return false; }, 0.1, longest);
        start = std::chrono::steady_clock::now();
        model.cancelImport();
        runUntil ([&] { return !model.busy; }, 600.0, longest);
        cancels.push_back (secondsSince (start));
        slices.push_back (longest);
        figures.rowsAfterCancel =
            std::max (figures.rowsAfterCancel, model.importReview ? model.importReview->size() : 0);
        model.cancelImport();
        runUntil ([] { return false; }, 0.05, longest);
    }

    figures.requestSeconds = median (requests);
    figures.wholeReadSeconds = median (wholeReads);
    figures.cancelSeconds = median (cancels);
    figures.longestSliceSeconds = median (slices);
    figures.sheetOpenSeconds = median (opens);
    figures.sheetCancelSeconds = median (sheetCancels);

    std::printf ("Import of %d files (min / median of %d runs):\n", (int)paths.size(), runs);
    std::printf ("  importFiles holds the message thread %.2f / %.2f ms\n", minimum (requests) * 1e3,
                 figures.requestSeconds * 1e3);
    std::printf ("  the whole read: %.0f / %.0f ms\n", minimum (wholeReads) * 1e3,
                 figures.wholeReadSeconds * 1e3);
    std::printf (
        "  Cancel 100 ms in ends the job after %.2f / %.2f ms (%.4fx the whole read; goal: under 100 ms),"
        " rows offered after it: %d\n",
        minimum (cancels) * 1e3, figures.cancelSeconds * 1e3,
        figures.cancelSeconds / figures.wholeReadSeconds, (int)figures.rowsAfterCancel);
    std::printf ("  longest message-thread slice while reading: %.2f / %.2f ms (goal: under 16 ms)\n",
                 minimum (slices) * 1e3, figures.longestSliceSeconds * 1e3);
    std::printf (
        "  a frame while reading (the overlay refreshed and painted): %.2f / %.2f ms, longest %.2f ms"
        " (goal: under 16 ms); %d of %d frames showed the reading sheet\n",
        minimum (readingFrames) * 1e3, median (readingFrames) * 1e3,
        *std::max_element (readingFrames.begin(), readingFrames.end()) * 1e3, framesShowingReading,
        (int)readingFrames.size());
    std::printf ("  overlay opens the %d-row sheet in %.2f / %.2f ms; its Cancel takes %.2f / %.2f ms\n",
                 (int)paths.size(), minimum (opens) * 1e3, figures.sheetOpenSeconds * 1e3,
                 minimum (sheetCancels) * 1e3, figures.sheetCancelSeconds * 1e3);
    return figures;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto runs = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 3;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tarnwick-bench-" + juce::Uuid().toString());

    LibraryStore::Options storeOptions;
    storeOptions.root = folder.getChildFile ("Library");
    storeOptions.saveDelaySeconds = 3600.0;
    PlayerModel::Options options;
    options.timerIntervalMs = 0;
    auto model = std::make_unique<PlayerModel> (std::make_unique<LibraryStore> (std::move (storeOptions)), options);

    const auto small = measure (*model, smallRowCount, runs);
    const auto large = measure (*model, largeRowCount, runs);
    model->importReview.reset();

    std::printf ("Import sheet (median of %d runs, %d frames each):\n", runs, framesPerRun);
    std::printf ("  %5d files: open %8.2f ms, frame %6.2f ms, %d row components\n", smallRowCount,
                 small.openSeconds * 1e3, small.frameSeconds * 1e3, small.rowComponents);
    std::printf ("  %5d files: open %8.2f ms, frame %6.2f ms, %d row components\n", largeRowCount,
                 large.openSeconds * 1e3, large.frameSeconds * 1e3, large.rowComponents);
    std::printf ("  frame at %d files: %.2fx the %d-file sheet, %.2f ms (goal: under 16 ms)\n", largeRowCount,
                 large.frameSeconds / small.frameSeconds, smallRowCount, large.frameSeconds * 1e3);
    std::printf ("  open at %d files: %.2fx the %d-file sheet\n", largeRowCount,
                 large.openSeconds / small.openSeconds, smallRowCount);

    measureImport (*model, makeFiles (folder.getChildFile ("Files"), largeRowCount), runs);

    model.reset();
    folder.deleteRecursively();
    return 0;
}
