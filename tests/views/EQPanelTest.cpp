/*
 * Checks the panel that puts the equaliser graph beside a column with a reset button and a
 * readout. Band edits and the focus go into the model, refresh() brings the button into line, and
 * the tests read the button, the texts or rendered pixels. With a focused band the column shows
 * that band's values, otherwise a status line. The text helpers for a band are called on the class
 * and need no panel.
 */
#include "views/EQPanel.h"
#include "model/ModelFixture.h"
#include "ui/Rendering.h"

namespace tarnwick::test
{
namespace
{
class EQPanelTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        makeModel (makeStore());
        panel = std::make_unique<EQPanel> (*model);
        panel->setSize (900, 178);
    }

    void TearDown() override
    {
        // The panel holds on to *model, so it is destroyed before the base class tears down.
        panel.reset();
        ModelFixture::TearDown();
    }

    void selectTrack() { model->selectTrack (addTrack (*model->store, "Tune", 0.0, 60.0).id, false); }

    // Bands are found by position, so this relies on ids that start at 1 and follow the list
    // order. The gain may be negative, and the other fields are kept.
    void raiseBand (int id, double gain)
    {
        auto band = model->eqBands()[(size_t)(id - 1)];
        band.gain = gain;
        model->setEqBand (band);
    }

    std::unique_ptr<EQPanel> panel;
    SchemeRestorer schemeRestorer;
};

TEST_F (EQPanelTest, laysOutTheGraphAndTheColumn)
{
    // The column takes 160 px of the 900, and the button sits at its right edge: 900 − 24 = 876.
    EXPECT_EQ (panel->getGraph().getBounds(), juce::Rectangle<int> (0, 0, 740, 178));
    EXPECT_EQ (panel->getResetButton().getBounds(), juce::Rectangle<int> (876, 0, 24, 24));
    EXPECT_EQ (panel->getResetButton().getTooltip(), "Reset this track's EQ to flat");

    // The panel is narrower than the column, so the graph's width stops at 0 instead of reaching
    // −60. The button keeps its place at the right edge and is cut to the panel's height.
    panel->setSize (100, 20);
    EXPECT_EQ (panel->getGraph().getWidth(), 0);
    EXPECT_EQ (panel->getResetButton().getBounds(), juce::Rectangle<int> (76, 0, 24, 20));
}

TEST_F (EQPanelTest, theResetButtonActsOnlyOnAnEqualiserThatIsNotFlat)
{
    selectTrack();
    panel->refresh();
    EXPECT_FLOAT_EQ (panel->getResetButton().getAlpha(), 0.4f);
    EXPECT_FALSE (panel->getResetButton().isEnabled());
    EXPECT_EQ (panel->statusText(), "Drag a handle");

    raiseBand (2, 5.0);
    // The band was changed through the model, so refresh() comes before the button's state is
    // read.
    panel->refresh();
    EXPECT_FLOAT_EQ (panel->getResetButton().getAlpha(), 1.0f);
    EXPECT_TRUE (panel->getResetButton().isEnabled());
    EXPECT_EQ (panel->statusText(), juce::String::fromUTF8 ("Per track · kept until reset"));

    click (panel->getResetButton(), {12, 12}, {12, 12});
    EXPECT_EQ (model->eqBands(), defaultEqBands());
    EXPECT_EQ (storedTrack (*model->currentTrackId).eqBands, defaultEqBands());

    model->unloadCurrentTrack();
    // There is no refresh() in between: the text is worked out from the model at the time of the
    // call.
    EXPECT_EQ (panel->statusText(), "No track");
}

TEST_F (EQPanelTest, theReadoutNamesTheFocusedBand)
{
    struct Case
    {
        EqBand band;
        const char* summary;
        const char* detail;
    };
    // The sign is chosen after rounding, so −0.04 dB reads +0.0 and not −0.0. Peaks show q with
    // two decimals and shelves show their kind instead. The strings hold a true minus sign and a
    // middle dot, hence fromUTF8.
    for (const auto& c :
         {Case{{2, EqBand::Peak, 250.0, 3.5, 1.0}, "250 Hz  +3.5 dB", "Q 1.00 · scroll to widen"},
          Case{{4, EqBand::Peak, 2500.0, -6.0, 2.345}, "2.5 kHz  −6.0 dB", "Q 2.35 · scroll to widen"},
          Case{{1, EqBand::LowShelf, 80.0, 0.0, 1.0}, "80 Hz  +0.0 dB", "Low shelf"},
          Case{{1, EqBand::LowShelf, 80.0, -0.04, 1.0}, "80 Hz  +0.0 dB", "Low shelf"},
          Case{{5, EqBand::HighShelf, 9999.0, 18.0, 1.0}, "10 kHz  +18.0 dB", "High shelf"}})
    {
        EXPECT_EQ (EQPanel::bandSummary (c.band), juce::String::fromUTF8 (c.summary));
        EXPECT_EQ (EQPanel::bandDetail (c.band), juce::String::fromUTF8 (c.detail));
    }
}

TEST_F (EQPanelTest, rendersTheReadoutOrTheStatusInBothSchemes)
{
    selectTrack();
    raiseBand (3, -7.5);

    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        // The focus is written straight to the field, so refresh() follows before rendering.
        model->focusedEqBand = 3;
        panel->refresh();
        auto image = render (*panel, 900, 178);
        saveArtefact (image, "eq-panel");
        // The band's colour dot, 9 px, at the start of the readout.
        EXPECT_TRUE (near (image.getPixelAt (754, 37), Theme::eqBandColour (3), 3));
        EXPECT_LT (closestDistance (image, {768, 30, 132, 14}, Theme::ink()), 40) << "the readout";

        model->focusedEqBand.reset();
        panel->refresh();
        image = render (*panel, 900, 178);
        saveArtefact (image, "eq-panel-status");
        // The wide tolerance makes this check stricter: the pixel must be clearly different from
        // the dot's colour. The status line has no dot, so its text is looked for from x 750 and
        // not 768.
        EXPECT_FALSE (near (image.getPixelAt (754, 37), Theme::eqBandColour (3), 30));
        EXPECT_LT (closestDistance (image, {750, 30, 150, 12}, Theme::mutedInk()), 40) << "the status line";
    }
}
} // namespace
} // namespace tarnwick::test
