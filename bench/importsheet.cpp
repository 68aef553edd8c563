// The import sheet of one large drop: the time to open it, and the time of a
// frame (a scroll step and its paint), for 10,000 files against a sheet of five
// files in the same run; and how many rows have components.

#include "sidebar/ImportSheet.h"
#include "library/LibraryStore.h"
#include "model/PlayerModel.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

    model.reset();
    folder.deleteRecursively();
    return 0;
}
