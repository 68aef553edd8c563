/*
 * Checks the piano keyboard view through a model: a test writes a pitch profile, a loop or a flag
 * into the model, calls refresh and reads back the chips, the status message or the switch. A
 * refresh has to come between a new profile and a look at the chips. Tones take a longer path,
 * from a press on a chip through the model's tone player to the test sound card, where heardLevel
 * measures them.
 */
#include "views/PianoKeyboard.h"
#include "views/KeyboardFixture.h"

namespace tarnwick::test
{
namespace
{
// Puts a keyboard on the fixture's model. The keyboard is built from a reference to that model, so
// it is made after the base SetUp and destroyed before the base TearDown.
class PianoKeyboardTest : public KeyboardFixture
{
protected:
    void SetUp() override
    {
        KeyboardFixture::SetUp();
        model->keyboardVisible = true;
        keyboard = std::make_unique<PianoKeyboard> (*model);
        keyboard->setSize (1000, 74);
    }

    void TearDown() override
    {
        keyboard.reset();
        KeyboardFixture::TearDown();
    }

    std::vector<std::pair<int, double>> chipNotes() const
    {
        std::vector<std::pair<int, double>> notes;
        for (const auto& chip : keyboard->getChips())
            notes.emplace_back (chip->getNote(), chip->getStrength());
        return notes;
    }

    std::unique_ptr<PianoKeyboard> keyboard;
};

TEST_F (PianoKeyboardTest, laysOutTheStripTheSwitchAndTheChipsInTheRightColumn)
{
    model->displayedProfile = profileOf ({{60, 0.9}, {61, 0.7}, {70, 0.5}});
    keyboard->refresh();
    // The right column is 150 px wide, so it starts at 1000 - 150 = 850; a gap of 10 px before it
    // leaves 840 px for the keys.
    EXPECT_EQ (keyboard->getKeyStrip().getBounds(), juce::Rectangle<int> (0, 0, 840, 74));
    EXPECT_EQ (keyboard->getHeatToggle().getBounds(), juce::Rectangle<int> (850, 0, 26, 26));

    const auto& chips = keyboard->getChips();
    ASSERT_EQ (chips.size(), 3u);
    int x = 850;
    for (const auto& chip : chips)
    {
        const auto width =
            (int)std::ceil (Theme::font (10.0f, 2).getStringWidthFloat (noteName (chip->getNote()))) + 10;
        EXPECT_EQ (chip->getBounds(), juce::Rectangle<int> (x, 30, width, 17)) << chip->getNote();
        x += width + 5;
    }

    keyboard->setSize (120, 74);
    EXPECT_EQ (keyboard->getKeyStrip().getWidth(), 0) << "a narrow keyboard is all column";
    EXPECT_EQ (keyboard->getHeatToggle().getX(), 0);
    for (const auto& chip : chips)
        EXPECT_LE (chip->getRight(), 120);
}

TEST_F (PianoKeyboardTest, showsTheStrongestThreePitchesLowerNoteFirstOnATie)
{
    selectTrackWithLoop();
    // By strength, 67 leads with 1.0, then 60 and 64 tie at 0.8 and the lower one goes first. That
    // fills the three places, so 55 at 0.4 and 72 at 0.2 get no chip.
    model->displayedProfile = profileOf ({{55, 0.4}, {64, 0.8}, {60, 0.8}, {67, 1.0}, {72, 0.2}});
    keyboard->refresh();
    EXPECT_EQ (chipNotes(), (std::vector<std::pair<int, double>>{{67, 1.0}, {60, 0.8}, {64, 0.8}}));
    EXPECT_TRUE (keyboard->getMessage().isEmpty());
    EXPECT_EQ (keyboard->getChips()[0]->getTooltip(), "Hold to hear this pitch");
}

TEST_F (PianoKeyboardTest, saysAnalysingOnlyWhileAnAnalysisWillRunAndOtherwiseWhatToDo)
{
    const auto analysing = juce::String::fromUTF8 ("Analysing loop…");
    auto loopTo = [this] (std::optional<double> a, std::optional<double> b)
    {
        model->loopA = a;
        model->loopB = b;
        model->applyLoop(); // as every loop operation ends
    };
    auto messageNow = [this]
    {
        keyboard->refresh();
        return keyboard->getMessage();
    };

    EXPECT_EQ (messageNow(), "Choose a track");

    auto missing = addTrack (*model->store, "Missing", 0.0, 10.0);
    model->selectTrack (missing.id, false);
    loopTo (1.0, 2.0);
    EXPECT_EQ (messageNow(), "Media file missing");

    selectTrackWithLoop();
    loopTo (std::nullopt, std::nullopt);
    EXPECT_EQ (messageNow(), "Select a passage");

    loopTo (0.5, std::nullopt);
    EXPECT_EQ (messageNow(), "Select a passage") << "a loop start alone starts no analysis";
    loopTo (0.5, 0.52);
    EXPECT_EQ (messageNow(), "Select a passage") << "nor does a loop too short to play";

    loopTo (0.5, 1.5);
    EXPECT_TRUE (model->isLoopAnalysisWanted());
    EXPECT_EQ (messageNow(), analysing);

    // The profile ends where the loop does but starts at 0.2 instead of 0.5. One differing end is
    // enough to make it stale, so the view goes on waiting.
    model->displayedProfile = profileOf ({}, 0.2, 1.5);
    EXPECT_EQ (messageNow(), analysing) << "a profile of another passage";
    // profileOf covers 0.5 to 1.5 by default, which is the loop's range, so this empty profile
    // counts as a finished result rather than as none.
    model->displayedProfile = profileOf ({});
    EXPECT_EQ (messageNow(), "No clear pitch") << "the analysis of this passage found nothing";
    EXPECT_TRUE (keyboard->getChips().empty());

    model->setHeatmapEnabled (false);
    EXPECT_EQ (messageNow(), "");
    EXPECT_EQ (keyboard->getHeatToggle().getKind(), GlyphKind::Eye);
    EXPECT_FALSE (keyboard->getHeatToggle().getCustomFill());

    model->setHeatmapEnabled (true);
    model->displayedProfile = profileOf ({{60, 0.5}});
    keyboard->refresh();
    EXPECT_EQ (keyboard->getHeatToggle().getKind(), GlyphKind::EyeFilled);
    EXPECT_EQ (keyboard->getHeatToggle().getCustomFill(),
               std::optional<juce::Colour> (Theme::surfaceActive()));
}

TEST_F (PianoKeyboardTest, aLoopRestoredAtStartUpIsAnalysedWithoutTheUser)
{
    // The last session left the keyboard shown and a loop on the selected track.
    keyboard.reset();
    // The store is filled before a model is made from it, so the loop and the selection reach the
    // model as saved state, not through a user action.
    auto store = makeStore();
    auto track = addTrack (*store, "Tune", 2.0);
    store->updateDocument (
        [&track] (LibraryDocument& document)
        {
            document.keyboardVisible = true;
            document.selectedTrackID = track.id;
            document.tracks.back().loopA = 0.5;
            document.tracks.back().loopB = 1.5;
            document.tracks.back().loopEnabled = true;
        });
    // Takes down the first set-up before a second model is made. The test framework calls TearDown
    // once more after the test, so it runs twice here; the keyboard is already empty this time,
    // and resetting an empty pointer does nothing.
    TearDown();
    makeModel (std::move (store));
    keyboard = std::make_unique<PianoKeyboard> (*model);
    keyboard->setSize (1000, 74);
    ASSERT_TRUE (model->isLoopAnalysisWanted());

    // No switching the heat map off and on: the chips come by themselves.
    ASSERT_TRUE (runUntil (
        [this]
        {
            keyboard->refresh();
            return !keyboard->getChips().empty();
        }));
    EXPECT_EQ (keyboard->getChips()[0]->getNote(), 69) << "the track is an A 440 Hz";
    EXPECT_TRUE (keyboard->getMessage().isEmpty());
}

TEST_F (PianoKeyboardTest, theSwitchTurnsTheHeatMapOffAndOn)
{
    ASSERT_TRUE (model->heatmapEnabled);
    click (keyboard->getHeatToggle(), {13, 13}, {13, 13});
    EXPECT_FALSE (model->heatmapEnabled);
    click (keyboard->getHeatToggle(), {13, 13}, {13, 13});
    EXPECT_TRUE (model->heatmapEnabled);
    EXPECT_EQ (keyboard->getHeatToggle().getTooltip(), "Visualiser: pitch heat map of the selected passage");
}

TEST_F (PianoKeyboardTest, aHeldChipOutlivesChangeMessagesAndItsRemovalEndsTheTone)
{
    selectTrackWithLoop();
    model->displayedProfile = profileOf ({{69, 0.9}, {64, 0.6}});
    keyboard->refresh();
    ASSERT_EQ (keyboard->getChips().size(), 2u);
    // A raw pointer, kept to see whether a refresh leaves this very chip in place. It dangles once
    // a profile with other pitches has been shown.
    auto* chip = keyboard->getChips()[0].get();
    ASSERT_EQ (chip->getNote(), 69);

    chip->mouseDown (mouseAt (*chip, 5, 5));
    EXPECT_TRUE (chip->isHeld());
    EXPECT_DOUBLE_EQ (model->tonePlayer.getFrequency(), 440.0);
    EXPECT_GT (heardLevel(), soundingLevel);

    // Playback sends a change message about once a second; each one refreshes the keyboard.
    for (int i = 0; i < 3; ++i)
    {
        model->sendChangeMessage();
        flushChanges();
        keyboard->refresh();
    }
    ASSERT_EQ (keyboard->getChips()[0].get(), chip) << "the same pitches keep their chips";
    EXPECT_GT (heardLevel(), soundingLevel);

    chip->mouseDrag (dragEvent (*chip, {5, 5}, {5, -17}));
    EXPECT_GT (model->toneLevel(), 0.6) << "dragging up raises the level";

    // A new analysis replaces the chips before the release arrives.
    model->displayedProfile = profileOf ({{62, 0.7}});
    // The new profile shares no pitch with 69 and 64, so this refresh destroys the held chip. No
    // mouseUp will reach it, which is why its removal has to stop the tone.
    keyboard->refresh();
    ASSERT_EQ (chipNotes(), (std::vector<std::pair<int, double>>{{62, 0.7}}));
    EXPECT_LT (heardLevel(), silentLevel) << "the chip took its tone with it";

    auto* next = keyboard->getChips()[0].get();
    next->mouseDown (mouseAt (*next, 5, 5, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (next->isHeld());
    next->mouseDown (mouseAt (*next, 5, 5));
    EXPECT_GT (heardLevel(), soundingLevel);
    next->mouseUp (mouseAt (*next, 5, 5, {}));
    EXPECT_LT (heardLevel(), silentLevel);

    // Turning the map off takes the chips away, and a held one's tone.
    next->mouseDown (mouseAt (*next, 5, 5));
    model->heatmapEnabled = false;
    keyboard->refresh();
    EXPECT_TRUE (keyboard->getChips().empty());
    EXPECT_LT (heardLevel(), silentLevel);
}

TEST_F (PianoKeyboardTest, rendersTheKeysChipsAndStatusInBothSchemes)
{
    selectTrackWithLoop();
    keyboard->setSize (900, 74);
    keyboard->getKeyStrip().resized();

    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        // Five pitches compete for three places: 60, 64 and 67 get chips. Index 0 therefore has
        // strength 1.0, the weight used for the expected red below, and index 1, the one held, is
        // note 64.
        model->displayedProfile = profileOf ({{60, 1.0}, {64, 0.7}, {67, 0.45}, {72, 0.2}, {63, 0.3}});
        keyboard->refresh();
        auto* held = keyboard->getChips()[1].get();
        held->mouseDown (mouseAt (*held, 5, 5));
        const auto image = render (*keyboard, 900, 74);
        saveArtefact (image, "piano-keyboard");

        const auto chipArea = keyboard->getChips()[0]->getBounds();
        // The sample lies 2 px inside the left edge, at half height, where the chip's background
        // shows beside the note name.
        EXPECT_TRUE (near (image.getPixelAt (chipArea.getX() + 2, chipArea.getCentreY()),
                           Theme::window().overlaidWith (Theme::accentRedWeighted (1.0)), 3));
        EXPECT_TRUE (
            near (image.getPixelAt (held->getX() + 2, held->getBounds().getCentreY()), Theme::fillInk(), 3))
            << "a held chip is filled in ink";
        held->mouseUp (mouseAt (*held, 5, 5, {}));

        // Without a profile the loop is still waiting for its analysis, so the status line takes
        // the place of the chips. The column of a 900 px keyboard starts at 900 - 150 = 750.
        model->displayedProfile.reset();
        keyboard->refresh();
        const auto waiting = render (*keyboard, 900, 74);
        saveArtefact (waiting, "piano-keyboard-analysing");
        EXPECT_LT (closestDistance (waiting, {750, 30, 150, 17}, Theme::mutedInk()), 40)
            << "the status line is drawn where the chips would be";
    }
}
} // namespace
} // namespace tarnwick::test
