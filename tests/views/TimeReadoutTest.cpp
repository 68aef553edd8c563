/*
 * Checks the time readout by its two texts, position and length, then by its pixels in both colour
 * schemes, and last by whether a seek repaints it.
 */
#include "views/TimeReadout.h"
#include "views/WaveformFixture.h"

namespace tarnwick::test
{
using TimeReadoutTest = WaveformFixture;

TEST_F (TimeReadoutTest, theReadoutShowsThePositionToATenthAgainstTheWholeSecondsOfTheLength)
{
    TimeReadout readout (*model);
    EXPECT_EQ (readout.getPositionText(), "0:00.0");
    EXPECT_EQ (readout.getLengthText(), "/ 0:00");
    EXPECT_TRUE (letsClicksThrough (readout));

    selectStoredTrack (61.99);
    model->position = 61.99;
    EXPECT_EQ (readout.getPositionText(), "1:01.9") << "tenths are cut, not rounded";
    EXPECT_EQ (readout.getLengthText(), "/ 1:01");

    SchemeRestorer restore;
    for (const auto dark : bothSchemes)
    {
        Theme::setDark (dark);
        const auto image = render (readout, 104, 13);
        saveArtefact (image, "time-readout");
        // Bold ink on the left half, muted ink on the right.
        EXPECT_LT (closestDistance (image, {0, 0, 52, 13}, Theme::ink()), 40);
        // The length is looked for from x = 57 on, 5 px clear of the left half. This check finds
        // muted ink there; the next makes sure that no full ink strays into it.
        EXPECT_LT (closestDistance (image, {57, 0, 47, 13}, Theme::mutedInk()), 40);
        EXPECT_GT (closestDistance (image, {57, 0, 47, 13}, Theme::ink()), 40);
    }
}

TEST_F (TimeReadoutTest, theReadoutRepaintsOnEveryPositionChange)
{
    selectLoadedTrack (2.0);
    TimeReadout readout (*model);
    auto& repaints = RepaintCounter::install (readout);
    model->seek (1.0);
    EXPECT_GE (repaints.count, 1);
}
} // namespace tarnwick::test
