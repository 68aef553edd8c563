#include "views/LoopTimecodeChip.h"
#include "views/WaveformFixture.h"

namespace tarnwick::test
{
using LoopTimecodeChipTest = WaveformFixture;

TEST_F (LoopTimecodeChipTest, theChipShowsTheDisplayedRangeFilledWhileTheLoopIsOn)
{
    SchemeRestorer restore;
    selectStoredTrack (100.0);
    LoopTimecodeChip chip (*model);
    EXPECT_TRUE (letsClicksThrough (chip));

    auto rendered = [&chip] { return render (chip, 129, 19); };
    const auto inside = juce::Rectangle<int> (40, 4, 80, 11); // where the text goes, right of the icon

    // Nothing at all without a loop start or a drag.
    EXPECT_EQ (chip.getRangeText(), "");
    EXPECT_EQ (pixelsUnlike (rendered(), {0, 0, 129, 19}, Theme::window()), 0);

    // Only A: the frame and the icon, no text.
    model->loopA = 12.34;
    EXPECT_EQ (chip.getRangeText(), "");
    auto image = rendered();
    EXPECT_GT (pixelsUnlike (image, {0, 0, 129, 19}, Theme::window()), 0);
    EXPECT_EQ (pixelsUnlike (image, inside, Theme::window()), 0);

    for (const auto dark : bothSchemes)
    {
        Theme::setDark (dark);

        // A selection being dragged shows the dragged range, unfilled.
        model->selectionDragActive = true;
        model->selectionDragStart = 61.99;
        model->selectionDragEnd = 63.05;
        EXPECT_EQ (chip.getRangeText(), juce::String::fromUTF8 ("1:01.9 → 1:03.0"));
        image = rendered();
        saveArtefact (image, "loop-chip-dragging");
        EXPECT_TRUE (near (image.getPixelAt (64, 2), Theme::window()));
        EXPECT_LT (closestDistance (image, inside, Theme::mutedInk()), 40);

        // The loop itself, on: filled in the loop colour.
        model->selectionDragActive = false;
        model->selectionDragStart.reset();
        model->selectionDragEnd.reset();
        model->loopA = 1.0;
        model->loopB = 2.5;
        model->loopEnabled = true;
        EXPECT_EQ (chip.getRangeText(), juce::String::fromUTF8 ("0:01.0 → 0:02.5"));
        image = rendered();
        saveArtefact (image, "loop-chip-on");
        EXPECT_TRUE (near (image.getPixelAt (64, 2), WaveformColours::loopRegion()));
        EXPECT_LT (closestDistance (image, inside, WaveformColours::loopWaveform()), 40);
        model->loopA = 12.34;
        model->loopB.reset();
        model->loopEnabled = false;
    }
}

TEST_F (LoopTimecodeChipTest, theChipFollowsADragStepByStep)
{
    selectLoadedTrack (5.0);
    LoopTimecodeChip chip (*model);
    auto& repaints = RepaintCounter::install (chip);
    model->updateSelectionDrag (1.0, 2.0);
    model->updateSelectionDrag (1.0, 2.5);
    EXPECT_GE (repaints.count, 2);
}
} // namespace tarnwick::test
