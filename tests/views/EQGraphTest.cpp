/*
 * Drives the equaliser graph through its public calls and hand-built mouse events, then reads the
 * outcome from the model, the stored track or a rendered image. The fixture stacks a store, a
 * model on it and a graph on that model. Graph and tests share two pieces of model state, the
 * current track's bands and focusedEqBand: hovering sets the focus, and the wheel, the menu and
 * the drawing then act on it. Tests that edit bands select a track first. Many expected pixels
 * come from the graph's own mapping, which one test pins to fixed numbers.
 */
#include "views/EQGraph.h"
#include "engine/Equaliser.h"
#include "model/ModelFixture.h"
#include "ui/Rendering.h"
#include "views/KeyboardFixture.h"

namespace tarnwick::test
{
namespace
{
/** One line per item: "-" for a separator, else the text with "[off]" when disabled. */
std::vector<std::string> describe (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    // The iterator stands before the first item until next() is called, and it stays on the top
    // level of the menu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back (item.isSeparator ? "-" : item.text.toStdString() + (item.isEnabled ? "" : " [off]"));
    }
    return lines;
}

// Runs the first item that has both this text and an action. The enabled state is not looked at
// here, so a test that cares about it compares the output of describe.
void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action)
            return it.getItem().action();
    // A match returns from inside the loop, so this point means that nothing ran. The failure is
    // not fatal and the test carries on.
    ADD_FAILURE() << "no item " << text;
}

class EQGraphTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        // The order matters: the model is built on the store, and the graph takes a reference to
        // the finished model.
        ModelFixture::SetUp();
        makeModel (makeStore());
        graph = std::make_unique<EQGraph> (*model);
        graph->setSize (526, 178); // a plot of 500 × 163 at (0, 15)
    }

    void TearDown() override
    {
        // The graph was built on *model, so it goes before the base class tears down what lies
        // beneath it.
        graph.reset();
        ModelFixture::TearDown();
    }

    void selectTrack() { model->selectTrack (addTrack (*model->store, "Tune", 0.0, 60.0).id, false); }

    // Returns a copy, so changing it leaves the model alone. The lookup is dereferenced unchecked,
    // so the id must be one of the existing bands.
    EqBand band (int id) const { return *findBand (model->eqBands(), id); }

    // Edits a copy of the band and hands it back, which keeps its id and kind. Leaving out q sets
    // the width to 1 and does not keep the old one.
    void setBand (int id, double frequency, double gain, double q = 1.0)
    {
        auto changed = band (id);
        changed.frequency = frequency;
        changed.gain = gain;
        changed.q = q;
        model->setEqBand (changed);
    }

    // The event sits at (10, 10), above the plot's top edge at 15, so the band that reacts is
    // chosen by focusedEqBand and not by the pointer.
    void wheel (float deltaY, bool smooth = false)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        details.isSmooth = smooth;
        graph->mouseWheelMove (mouseAt (*graph, 10, 10, {}), details);
    }

    std::unique_ptr<EQGraph> graph;
    // Lives as long as the fixture and so spans a test body that switches Theme between light and
    // dark.
    SchemeRestorer schemeRestorer;
};

// The unit depends on the rounded value: 999.4 becomes 999 and stays in Hz, while 999.6 becomes
// 1000 and reads 1 kHz. In kHz one decimal is kept below 10 and a zero decimal is dropped, so 1950
// gives 2 and 9999 gives 10.
TEST (FormatFrequency, roundsBeforeItChoosesTheUnit)
{
    struct Case
    {
        double hz;
        const char* full;
        const char* compact;
    };
    for (const auto& c :
         {Case{80, "80 Hz", "80"}, Case{999.4, "999 Hz", "999"}, Case{999.6, "1 kHz", "1k"},
          Case{1000, "1 kHz", "1k"}, Case{1234, "1.2 kHz", "1.2k"}, Case{1950, "2 kHz", "2k"},
          Case{2500, "2.5 kHz", "2.5k"}, Case{9940, "9.9 kHz", "9.9k"}, Case{9999, "10 kHz", "10k"},
          Case{10000, "10 kHz", "10k"}, Case{12000, "12 kHz", "12k"}, Case{15000, "15 kHz", "15k"},
          Case{20000, "20 kHz", "20k"}, Case{20, "20 Hz", "20"}})
    {
        EXPECT_EQ (formatFrequency (c.hz, false), c.full) << c.hz;
        EXPECT_EQ (formatFrequency (c.hz, true), c.compact) << c.hz;
    }
}

// The frequency axis is logarithmic: 500 px over three decades is 166.7 px per decade. The gain
// axis is linear: 163 px less 12 at either end leaves 139 px for 36 dB, so 9 dB lies 34.75 px
// above the centre line at 96.5. Values outside the ranges are held at the ends in both
// directions.
TEST_F (EQGraphTest, mapsThreeDecadesAcrossAndThirtySixDecibelsDown)
{
    EXPECT_EQ (graph->plotArea(), juce::Rectangle<float> (0.0f, 15.0f, 500.0f, 163.0f));

    for (const auto& [hz, x] : std::vector<std::pair<double, float>>{{20.0, 0.0f},
                                                                     {200.0, 500.0f / 3.0f},
                                                                     {2000.0, 1000.0f / 3.0f},
                                                                     {20000.0, 500.0f},
                                                                     {5.0, 0.0f},
                                                                     {40000.0, 500.0f}})
        EXPECT_NEAR (graph->frequencyToX (hz), x, 1.0e-3f) << hz;
    EXPECT_NEAR (graph->xToFrequency (250.0f), 20.0 * std::pow (10.0, 1.5), 1.0e-6);
    EXPECT_DOUBLE_EQ (graph->xToFrequency (-30.0f), 20.0);
    EXPECT_DOUBLE_EQ (graph->xToFrequency (900.0f), 20000.0);

    // 12 px stay free above +18 dB and below −18 dB.
    for (const auto& [db, y] : std::vector<std::pair<double, float>>{
             {18.0, 27.0f}, {0.0, 96.5f}, {-18.0, 166.0f}, {30.0, 27.0f}, {-30.0, 166.0f}, {9.0, 61.75f}})
        EXPECT_NEAR (graph->gainToY (db), y, 1.0e-3f) << db;
    EXPECT_NEAR (graph->yToGain (61.75f), 9.0, 1.0e-6);
    EXPECT_DOUBLE_EQ (graph->yToGain (0.0f), 18.0);
    EXPECT_DOUBLE_EQ (graph->yToGain (178.0f), -18.0);

    // The component is smaller than its own margins here. The plot is held at 1 × 1 px, which
    // keeps the divisions by its width and height finite.
    graph->setSize (20, 10);
    EXPECT_EQ (graph->plotArea(), juce::Rectangle<float> (0.0f, 15.0f, 1.0f, 1.0f));
    EXPECT_TRUE (std::isfinite (graph->xToFrequency (0.5f)));
    EXPECT_TRUE (std::isfinite (graph->yToGain (15.5f)));
    EXPECT_TRUE (std::isfinite (graph->gainToY (3.0)));
}

TEST_F (EQGraphTest, findsTheNearestHandleWithin24PixelsAndTheLaterBandOnATie)
{
    selectTrack();
    setBand (2, 200.0, 0.0);
    const auto handle = graph->bandPoint (band (2));
    // The reach is a circle and not a square: 14² + 19² = 557 is inside 24² = 576, and 17² + 17² =
    // 578 is just outside.
    EXPECT_EQ (graph->bandAt (handle + juce::Point<float> (14.0f, 19.0f))->id, 2) << "23.6 px away";
    EXPECT_FALSE (graph->bandAt (handle + juce::Point<float> (17.0f, 17.0f))) << "24.04 px away";

    setBand (3, 200.0, 0.0);
    EXPECT_EQ (graph->bandAt (handle)->id, 3) << "the later of two bands in one place";
    // One decibel is about 3.9 px, so band 3 is still within reach, but band 2 is at distance 0.
    // The later band wins on equal distance alone.
    setBand (3, 200.0, 1.0);
    EXPECT_EQ (graph->bandAt (handle)->id, 2) << "the nearer one";
}

TEST_F (EQGraphTest, hoverFocusesABandForTheReadoutAndADragMovesItWhereItWasGrabbed)
{
    selectTrack();
    const auto centre = graph->bandPoint (band (3)); // 900 Hz, 0 dB
    // Drains the notifications left by the set-up, so that the next count comes from the hover.
    flushChanges();

    graph->mouseMove (mouseAt (*graph, centre.x + 5.0f, centre.y - 4.0f, {}));
    EXPECT_EQ (model->focusedEqBand, 3);
    EXPECT_GE (flushChanges(), 1) << "the panel's readout follows";
    graph->mouseMove (mouseAt (*graph, centre.x + 6.0f, centre.y - 4.0f, {}));
    EXPECT_EQ (flushChanges(), 0) << "the same focus sends nothing";

    // The press is 5 px right of and 4 px above the centre, and the drag keeps that offset. A
    // pointer at (300, 50) therefore puts the band at (295, 54), about 1178 Hz and +11 dB, and the
    // handle does not jump at the first step.
    const juce::Point<float> grab (centre.x + 5.0f, centre.y - 4.0f);
    graph->mouseDown (mouseAt (*graph, grab.x, grab.y));
    ASSERT_TRUE (graph->isDragging());
    const juce::Point<float> to (300.0f, 50.0f);
    graph->mouseDrag (dragEvent (*graph, grab, to));
    EXPECT_NEAR (band (3).frequency, graph->xToFrequency (to.x - 5.0f), 1.0e-6);
    EXPECT_NEAR (band (3).gain, graph->yToGain (to.y + 4.0f), 1.0e-6);
    EXPECT_DOUBLE_EQ (band (3).q, 1.0);
    EXPECT_EQ (band (3).kind, EqBand::Peak);
    EXPECT_EQ (storedTrack (*model->currentTrackId).eqBands, model->eqBands()) << "kept in the track";

    // Past the edges the band stops at 20 kHz and −18 dB; leaving mid-drag keeps the focus.
    graph->mouseDrag (dragEvent (*graph, grab, {900.0f, 400.0f}));
    EXPECT_DOUBLE_EQ (band (3).frequency, 20000.0);
    EXPECT_DOUBLE_EQ (band (3).gain, -18.0);
    graph->mouseExit (mouseAt (*graph, 900.0f, 400.0f, {}));
    EXPECT_EQ (model->focusedEqBand, 3);

    graph->mouseUp (mouseAt (*graph, 900.0f, 400.0f, {}));
    EXPECT_FALSE (graph->isDragging());
    EXPECT_EQ (model->focusedEqBand, 3) << "the focus stays after a release";
    // The same exit event that was ignored during the drag now clears the focus, because the
    // button is up.
    graph->mouseExit (mouseAt (*graph, 900.0f, 400.0f, {}));
    EXPECT_FALSE (model->focusedEqBand);

    // A press beside every handle starts nothing.
    graph->mouseDown (mouseAt (*graph, 5.0f, 170.0f));
    EXPECT_FALSE (graph->isDragging());
}

TEST_F (EQGraphTest, oneWheelNotchChangesTheWidthOfAPeakByAboutTenPercent)
{
    selectTrack();
    // The delta used here for one notch of a stepped wheel. Smooth devices send small deltas and
    // take the other branch of wheelFactor, where the factor is exp (delta × 5.12): 0.05 gives
    // about 1.29.
    constexpr float notch = 50.0f / 256.0f;
    EXPECT_NEAR (EQGraph::wheelFactor (notch, false), 1.1, 0.005);
    EXPECT_NEAR (EQGraph::wheelFactor (-notch, false), 1.0 / 1.1, 0.005);

    model->focusedEqBand = 2;
    wheel (-notch);
    EXPECT_NEAR (band (2).q, 1.0 / EQGraph::wheelFactor (notch, false), 1.0e-9) << "down widens";
    // The first notch brings q back to 1 and the second takes it to about 1.1, which shows that up
    // and down are exact inverses.
    wheel (notch);
    wheel (notch);
    EXPECT_NEAR (band (2).q, EQGraph::wheelFactor (notch, false), 1.0e-9);
    wheel (0.05f, true);
    EXPECT_NEAR (band (2).q, EQGraph::wheelFactor (notch, false) * EQGraph::wheelFactor (0.05f, true),
                 1.0e-9);
    EXPECT_NEAR (EQGraph::wheelFactor (0.05f, true), std::exp (0.05 * 512.0 * 0.01), 1.0e-6);

    // Sixty notches of about 1.1 would multiply q by roughly 300, far past the limit, so the test
    // does not depend on the exact step.
    for (int i = 0; i < 60; ++i)
        wheel (notch);
    EXPECT_DOUBLE_EQ (band (2).q, 8.0) << "q stops at 8";

    for (const std::optional<int> focus :
         {std::optional<int> (1), std::optional<int> (5), std::optional<int>()})
    {
        const auto before = model->eqBands();
        model->focusedEqBand = focus;
        wheel (notch);
        EXPECT_EQ (model->eqBands(), before) << "shelves and no focus ignore the wheel";
    }
}

TEST_F (EQGraphTest, theMenuFlattensTheFocusedBandAndResetsTheEqualiser)
{
    selectTrack();
    EXPECT_EQ (describe (graph->createContextMenu()), (std::vector<std::string>{"Reset EQ [off]"}));

    // With a focused band the menu gains its own entry and a separator. Reset stays disabled while
    // the bands are at their defaults.
    model->focusedEqBand = 4;
    EXPECT_EQ (describe (graph->createContextMenu()),
               (std::vector<std::string>{"Flatten Band 4", "-", "Reset EQ [off]"}))
        << "flattening is offered for a band already flat";

    setBand (4, 3000.0, 6.0, 2.0);
    setBand (2, 300.0, -4.0);
    const auto menu = graph->createContextMenu();
    EXPECT_EQ (describe (menu), (std::vector<std::string>{"Flatten Band 4", "-", "Reset EQ"}));
    choose (menu, "Flatten Band 4");
    EXPECT_DOUBLE_EQ (band (4).gain, 0.0);
    // Flattening clears the gain but keeps the width, and it leaves the other bands as they were.
    // The reset below also restores frequency and width.
    EXPECT_DOUBLE_EQ (band (4).q, 2.0);
    EXPECT_DOUBLE_EQ (band (2).gain, -4.0);

    choose (graph->createContextMenu(), "Reset EQ");
    EXPECT_EQ (model->eqBands(), defaultEqBands());
}

TEST_F (EQGraphTest, drawsTheGridTheResponseAndTheHandlesInBothSchemes)
{
    selectTrack();
    setBand (1, 80.0, 6.0);
    setBand (3, 900.0, -9.0, 2.0);
    setBand (5, 8000.0, 4.0);
    model->focusedEqBand = 3;

    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        const auto image = render (*graph, 526, 178);
        saveArtefact (image, "eq-graph");

        for (const auto& b : model->eqBands())
        {
            const auto centre = graph->bandPoint (b).roundToInt();
            // Beside the number in the middle, the handle shows its band's colour.
            EXPECT_TRUE (near (image.getPixelAt (centre.x - 7, centre.y), Theme::eqBandColour (b.id), 3))
                << b.id;
        }

        // The shading of the focused peak's width, away from the curve and the handle.
        const auto [lower, upper] = bandEdges (band (3));
        // Halfway in pixels between the lower edge and the peak. At y 30 the point is near the top
        // of the plot, while the cut of this band pulls the curve below the 0 dB line.
        const auto inside =
            (int)std::round ((graph->frequencyToX (lower) + graph->frequencyToX (900.0)) / 2.0f);
        EXPECT_TRUE (near (image.getPixelAt (inside, 30),
                           Theme::window().overlaidWith (juce::Colour (0x21e9b14cu)), 3));

        // The low shelf's boost is filled between the curve and the 0 dB line.
        const auto fill = dark ? juce::Colour (0x6b8e7fc4u) : juce::Colour (0x6b9b8fcbu);
        // x 10 is about 23 Hz, deep in the low shelf, where the curve is near +6 dB. The +3 dB
        // height lies inside the fill, and the +8 dB height checked next lies above the curve on
        // plain background.
        EXPECT_TRUE (
            near (image.getPixelAt (10, (int)graph->gainToY (3.0)), Theme::window().overlaidWith (fill), 3));
        EXPECT_TRUE (near (image.getPixelAt (10, (int)graph->gainToY (8.0)), Theme::window(), 3));
        EXPECT_LT (closestDistance (image, {0, 0, 30, 15}, Theme::mutedInk()), 60) << "the label 20";
    }
}
} // namespace
} // namespace tarnwick::test
