/*
 * Tests the control bar against a real player model over a temporary library: its layout at each
 * width, the texts and states it shows, and what its widgets write back. Widgets are found by
 * component ID, and their callbacks are mostly called directly, without simulated drags. Data
 * flows both ways: a callback changes the model at once, while a change made to the model's fields
 * shows only after refresh. The last test covers the zoom slider alone.
 */
#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"
#include "ui/ControlBar.h"
#include "ui/Rendering.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tarnwick
{
using test::near;

namespace
{
/** A model over a library in a fresh folder, with its timer stopped. */
struct ModelFixture
{
    // Declared before the model, so it is destroyed after it and the library's folder outlives the
    // store that uses it.
    test::TemporaryFolder folder;
    std::unique_ptr<PlayerModel> model;

    ModelFixture()
    {
        LibraryStore::Options storeOptions;
        storeOptions.root = folder.child ("Library");
        storeOptions.saveDelaySeconds = 0.0;
        PlayerModel::Options modelOptions;
        modelOptions.timerIntervalMs = 0;
        model = std::make_unique<PlayerModel> (std::make_unique<LibraryStore> (storeOptions), modelOptions);
    }

    /** Adds a second of silence with the given channels and makes it current. */
    void selectNewTrack (int channels)
    {
        // The channel count is in the name, so the mono and the stereo track of one test are
        // separate files.
        auto file = folder.child ("tone-" + juce::String (channels) + ".wav");
        {
            // The writer's scope ends before the file is added: its destructor completes the WAV
            // header and closes the stream, which it owns.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                new juce::FileOutputStream (file), 44100.0, (unsigned int)channels, 16, {}, 0));
            // 44100 samples at 44100 Hz make the one second that the row's duration states. The
            // buffer's memory starts undefined, hence the clear.
            juce::AudioBuffer<float> silence (channels, 44100);
            silence.clear();
            writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
        }
        AddedFile row;
        row.path = file.getFullPathName();
        row.title = "Tone";
        row.duration = 1.0;
        auto tracks = model->store->addFiles ({row});
        // On failure this leaves the helper but not the calling test; it keeps front from being
        // called on an empty list.
        ASSERT_EQ (tracks.size(), 1u);
        model->selectTrack (tracks.front().id, false);
    }
};

// Finds a widget by ID among the bar's children, then one level further down, inside groups.
// Deeper widgets are not found. A missing ID and a widget of another type both throw, which fails
// the test with the ID in the message instead of crashing on a null pointer.
template <typename Widget> Widget& child (juce::Component& bar, const juce::String& id)
{
    auto* found = bar.findChildWithID (id);
    if (found == nullptr)
        for (auto* c : bar.getChildren())
            if ((found = c->findChildWithID (id)) != nullptr)
                break;
    auto* widget = dynamic_cast<Widget*> (found);
    if (widget == nullptr)
        throw std::runtime_error (("no widget " + id).toStdString());
    return *widget;
}
} // namespace

TEST (ControlBar, threeCompactLevelsWithFixedHeights)
{
    ModelFixture fixture;
    ControlBar bar (*fixture.model, false);
    ControlBar viewer (*fixture.model, true);

    struct Case
    {
        int width, level, height;
    };
    // The widths sit on both sides of each limit: 1044 is the last for one row and 1043 the first
    // for two; 540 is the last for two and 539 the first for three. Width 0 stands for a bar that
    // has no size yet.
    const Case cases[] = {{1440, 0, 46}, {1044, 0, 46}, {1043, 1, 99},
                          {540, 1, 99},  {539, 2, 145}, {0, 2, 145}};
    for (auto [width, level, height] : cases)
    {
        EXPECT_EQ (ControlBar::compactLevelForWidth (width), level) << width;
        EXPECT_EQ (bar.preferredHeight (width), height) << width;
        EXPECT_EQ (viewer.preferredHeight (width), 46) << width;
    }
}

TEST (ControlBar, layoutPlacesTheBlocksOfEachLevel)
{
    ModelFixture fixture;
    ControlBar bar (*fixture.model, false);
    // Bounds are relative to the widget's own parent, which for a widget inside a group is the
    // group.
    auto bounds = [&] (const char* id) { return child<juce::Component> (bar, id).getBounds(); };

    // One row: zoom and volume are stacked on the left, and the buttons are centred in the 46
    // pixels, (46 − 38) / 2 = 4 for the play button and (46 − 30) / 2 = 8 for the smaller ones.
    bar.setSize (1440, 46);
    EXPECT_EQ (bounds ("zoomSlider"), juce::Rectangle<int> (0, 2, 158, 16));
    EXPECT_EQ (bounds ("volumeSlider"), juce::Rectangle<int> (15, 27, 128, 16));
    EXPECT_EQ (bounds ("playButton"), juce::Rectangle<int> (174, 4, 38, 38));
    EXPECT_EQ (bounds ("returnButton").getX(), 220);
    EXPECT_EQ (bounds ("backButton"), juce::Rectangle<int> (274, 8, 30, 30));
    // The equaliser button starts 168 pixels from the right edge at all three sizes: 1440 gives
    // 1272, 800 gives 632 and 500 gives 332.
    EXPECT_EQ (bounds ("eqButton"), juce::Rectangle<int> (1272, 8, 30, 30));
    EXPECT_EQ (bounds ("videoButton").getX(), 1410);
    EXPECT_EQ (bounds ("loopButton").getPosition(), juce::Point<int> (1152, 0));
    EXPECT_EQ (bounds ("balanceGroup"), juce::Rectangle<int> (1152, 30, 100, 16));
    // Pitch blocks from 356 to 1136: the speed block takes max(208, (780 − 40) / 3) = 246.
    EXPECT_EQ (bounds ("speedLabel"), juce::Rectangle<int> (356, 2, 38, 22));
    // Four presets come before this one, each 30 wide with a gap of 4, after the label's 38 and
    // another gap of 4.
    EXPECT_EQ (bounds ("speedPreset100"), juce::Rectangle<int> (356 + 38 + 4 * 34 + 4, 2, 30, 22));
    EXPECT_EQ (bounds ("semitoneBubble"), juce::Rectangle<int> (356 + 246 + 20, 2, 54, 22));
    EXPECT_EQ (bounds ("pitchResetButton"), juce::Rectangle<int> (356 + 246 + 20 + 59, 3, 20, 20));
    // The speed block's 246 leaves 740 − 246 = 494 for the other two, 247 each. The cents block so
    // starts at 889 and ends at 1136, where the pitch area ends.
    EXPECT_EQ (bounds ("centsBubble").getX(), 356 + 246 + 20 + 247 + 20);

    bar.setSize (800, 99);
    EXPECT_EQ (bounds ("zoomSlider"), juce::Rectangle<int> (0, 0, 158, 16));
    EXPECT_EQ (bounds ("eqButton").getPosition(), juce::Point<int> (632, 5));
    // Two rows: the transport buttons, 166 wide, are centred in the 442 pixels from 174 to 616,
    // which puts the play button at 312.
    EXPECT_EQ (bounds ("playButton").getX(), 174 + (442 - 166) / 2);
    EXPECT_EQ (bounds ("loopButton").getPosition(), juce::Point<int> (696, 53));
    EXPECT_EQ (bounds ("speedLabel").getPosition(), juce::Point<int> (0, 55));

    // Three rows: the transport at the top, speed and pitch from about 48, and zoom with the loop
    // controls from about 100.
    bar.setSize (500, 145);
    EXPECT_EQ (bounds ("playButton"), juce::Rectangle<int> (0, 0, 38, 38));
    EXPECT_EQ (bounds ("backButton").getPosition(), juce::Point<int> (96, 4));
    EXPECT_EQ (bounds ("eqButton").getPosition(), juce::Point<int> (332, 4));
    EXPECT_EQ (bounds ("speedLabel").getPosition(), juce::Point<int> (0, 48));
    EXPECT_EQ (bounds ("zoomSlider").getPosition(), juce::Point<int> (0, 101));
    EXPECT_EQ (bounds ("loopButton").getPosition(), juce::Point<int> (396, 99));
}

TEST (ControlBar, thePitchSlidersKeepTheirWidthAndThePresetsThatDoNotFitAreHidden)
{
    ModelFixture fixture;
    ControlBar bar (*fixture.model, false);
    auto& semitones = child<juce::Component> (bar, "semitoneBubble");
    auto& cents = child<juce::Component> (bar, "centsBubble");

    // The narrowest one-row bar, as with the notes panel open on a 1600 px screen.
    for (const auto width : {1044, 1060, 1200})
    {
        SCOPED_TRACE (width);
        bar.setSize (width, 46);
        // Each block runs from its bubble to the next block (or the loop button).
        const auto semitoneBlock = cents.getX() - 20 - semitones.getX();
        const auto fineBlock = child<juce::Component> (bar, "loopButton").getX() - 16 - cents.getX();
        EXPECT_GE (semitoneBlock, 110);
        EXPECT_GE (fineBlock, 110);

        for (const auto percent : {50, 65, 75, 85, 100})
        {
            auto& preset = child<juce::Component> (bar, "speedPreset" + juce::String (percent));
            // A hidden preset may keep any bounds, so only visible ones must end before the gap in
            // front of the semitone bubble.
            if (preset.isVisible())
            {
                EXPECT_LE (preset.getRight(), semitones.getX() - 20) << percent;
            }
        }
    }

    // The 100% preset is the rightmost, so it is the one that lacks room first. Going back to the
    // wide bar shows that hiding is undone by the next layout.
    bar.setSize (1044, 46);
    EXPECT_FALSE (child<juce::Component> (bar, "speedPreset100").isVisible());
    bar.setSize (1440, 46);
    EXPECT_TRUE (child<juce::Component> (bar, "speedPreset100").isVisible());
}

TEST (ControlBar, viewerVariantIsOneCentredRowWithoutPanelControls)
{
    ModelFixture fixture;
    ControlBar viewer (*fixture.model, true);
    // The mono button comes last and its width depends on its text, so the row is a fixed 652 plus
    // that width.
    auto rowWidth = viewer.viewerRowWidth();
    EXPECT_EQ (rowWidth, 652 + viewer.getMonoButton().getIdealWidth());

    for (int width : {1600, 900})
    {
        viewer.setSize (width, 46);
        // The same centring as the bar's. The lower limit of 0 keeps the start of the row in view
        // when the bar is narrower than the row.
        auto left = juce::jmax (0, (width - rowWidth) / 2);
        EXPECT_EQ (child<juce::Component> (viewer, "volumeLowGlyph").getBounds(),
                   juce::Rectangle<int> (left, 15, 9, 16));
        EXPECT_EQ (child<juce::Component> (viewer, "volumeSlider").getBounds(),
                   juce::Rectangle<int> (left + 15, 15, 128, 16));
        EXPECT_EQ (child<juce::Component> (viewer, "playButton").getPosition(),
                   juce::Point<int> (left + 182, 4));
        EXPECT_EQ (child<juce::Component> (viewer, "speedLabel").getPosition(),
                   juce::Point<int> (left + 380, 2));
        EXPECT_EQ (child<juce::Component> (viewer, "monoButton").getBounds(),
                   juce::Rectangle<int> (left + 652, 11, viewer.getMonoButton().getIdealWidth(), 24));
    }

    // These widgets still exist in the viewer and are only hidden; child would throw for one that
    // was never added.
    for (auto* id :
         {"zoomSlider", "eqButton", "keyboardButton", "notesButton", "videoButton", "semitoneBubble",
          "centsBubble", "loopButton", "balanceGroup", "semitoneSlider", "centsSlider"})
        EXPECT_FALSE (child<juce::Component> (viewer, id).isVisible()) << id;
    EXPECT_TRUE (viewer.getMonoButton().isVisible());
    EXPECT_TRUE (child<juce::Component> (viewer, "speedSlider").isVisible());
}

TEST (ControlBar, refreshShowsSpeedAndPitchTexts)
{
    ModelFixture fixture;
    auto& model = *fixture.model;
    ControlBar bar (model, false);

    // lit names the one preset that should be active, or is null when the speed matches none.
    struct Case
    {
        double speed;
        int semitones, cents;
        const char* speedText;
        const char* lit;
        const char* semitoneText;
        const char* centsText;
    };
    // The label rounds to whole percent, halves up: 1.374 gives 137% and 0.505 gives 51%. Zero
    // pitch is written with a plus sign.
    const Case cases[] = {
        {1.0, 0, 0, "100%", "speedPreset100", "+0 st", "+0¢"},
        {0.7, -3, 5, "70%", nullptr, "-3 st", "+5¢"},
        {0.65, 12, -100, "65%", "speedPreset65", "+12 st", "-100¢"},
        {1.374, 0, 0, "137%", nullptr, "+0 st", "+0¢"},
        {0.505, 0, 0, "51%", nullptr, "+0 st", "+0¢"},
    };
    for (auto& c : cases)
    {
        // The fields are written directly, so the bar learns of them only from the refresh below.
        model.speed = c.speed;
        model.semitones = c.semitones;
        model.cents = c.cents;
        bar.refresh();
        EXPECT_EQ (child<InkLabel> (bar, "speedLabel").getText(), c.speedText);
        for (auto* preset :
             {"speedPreset50", "speedPreset65", "speedPreset75", "speedPreset85", "speedPreset100"})
            EXPECT_EQ (child<SmallButton> (bar, preset).isActive(),
                       c.lit != nullptr && juce::String (c.lit) == preset)
                << c.speedText << " " << preset;
        EXPECT_EQ (child<ReadoutBubble> (bar, "semitoneBubble").getText(), c.semitoneText);
        EXPECT_EQ (child<ReadoutBubble> (bar, "centsBubble").getText(), juce::String::fromUTF8 (c.centsText));
        // The slider works in percent and the model in a factor. The slider keeps the exact value,
        // 137.4, where the label shows 137%.
        EXPECT_DOUBLE_EQ (child<LineSlider> (bar, "speedSlider").getValue(), c.speed * 100.0);
    }

    // With both values at zero the reset button is faded to 0.25. Three cents alone bring it back,
    // so it answers to semitones and cents together.
    model.semitones = 0;
    model.cents = 0;
    bar.refresh();
    EXPECT_NEAR (child<juce::Component> (bar, "pitchResetButton").getAlpha(), 0.25f, 0.01f);
    model.cents = 3;
    bar.refresh();
    EXPECT_NEAR (child<juce::Component> (bar, "pitchResetButton").getAlpha(), 1.0f, 0.01f);
    EXPECT_NEAR (child<juce::Component> (bar, "centsResetButton").getAlpha(), 1.0f, 0.01f);
}

TEST (ControlBar, slidersSnapAndWriteIntoTheModel)
{
    ModelFixture fixture;
    auto& model = *fixture.model;
    ControlBar bar (model, false);

    auto& speed = child<LineSlider> (bar, "speedSlider");
    // The speed is stored unrounded, as 137.4 / 100; only the label rounds it.
    speed.onChange (137.4);
    EXPECT_NEAR (model.speed, 1.374, 1e-9);
    bar.refresh();
    EXPECT_EQ (child<InkLabel> (bar, "speedLabel").getText(), "137%");

    auto& semitone = child<LineSlider> (bar, "semitoneSlider");
    // Semitones snap to whole steps, with halves going away from zero: 2.5 gives 3 and −2.5 gives
    // −3, while 2.49 gives 2. The last case leaves 12 in the model for the checks below.
    const std::pair<double, int> semitoneCases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {11.7, 12}};
    for (auto [value, expected] : semitoneCases)
    {
        semitone.onChange (value);
        EXPECT_EQ (model.semitones, expected) << value;
    }

    child<LineSlider> (bar, "centsSlider").onChange (-49.5);
    EXPECT_EQ (model.cents, -50);
    // Double-clicking the cents bubble clears the cents and leaves the 12 semitones alone.
    child<ReadoutBubble> (bar, "centsBubble").mouseDoubleClick (test::mouseAt (bar, 0, 0));
    EXPECT_EQ (model.cents, 0);
    EXPECT_EQ (model.semitones, 12);
    child<ReadoutBubble> (bar, "semitoneBubble").mouseDoubleClick (test::mouseAt (bar, 0, 0));
    EXPECT_EQ (model.semitones, 12) << "the semitone bubble has no double-click action";
    child<TransportCircle> (bar, "pitchResetButton").onClick();
    EXPECT_EQ (model.semitones, 0);

    child<LineSlider> (bar, "balanceSlider").onChange (-0.4);
    EXPECT_DOUBLE_EQ (model.channelBlend, -0.4);
    child<LineSlider> (bar, "balanceSlider").onDoubleClick();
    EXPECT_DOUBLE_EQ (model.channelBlend, 0.0);
    child<LineSlider> (bar, "volumeSlider").onChange (0.3);
    EXPECT_DOUBLE_EQ (model.volume, 0.3);
}

TEST (ControlBar, loopNeedsBothPointsAndSwitchesShowTheModel)
{
    ModelFixture fixture;
    auto& model = *fixture.model;
    ControlBar bar (model, false);
    auto& loop = child<PillButton> (bar, "loopButton");

    // Only the loop's start is set. The click handler is called although the button looks muted,
    // so the refusal has to come from the code behind it and not from the look.
    model.loopA = 1.0;
    bar.refresh();
    EXPECT_TRUE (loop.isMuted());
    loop.onClick();
    EXPECT_FALSE (model.loopEnabled) << "only A is set";

    model.setEqPanelVisible (true);
    model.setKeyboardVisible (false);
    model.setNotesPanelVisible (true);
    bar.refresh();
    EXPECT_TRUE (child<TransportLetterCircle> (bar, "eqButton").isActive());
    // A closed panel's button has no fill of its own; an open one is filled with the active
    // surface colour.
    EXPECT_FALSE (child<TransportCircle> (bar, "keyboardButton").getCustomFill().has_value());
    EXPECT_EQ (child<TransportCircle> (bar, "notesButton").getCustomFill(), Theme::surfaceActive());

    child<TransportLetterCircle> (bar, "eqButton").onClick();
    EXPECT_FALSE (model.eqPanelVisible);

    // No track, so no video: the switch is dimmed and says how to get one.
    auto& video = child<TransportCircle> (bar, "videoButton");
    EXPECT_NEAR (video.getAlpha(), 0.35f, 0.01f);
    EXPECT_EQ (video.getTooltip(), "Video: drop a video file in and its picture plays here");
}

TEST (ControlBar, channelControlsNeedTwoChannels)
{
    ModelFixture fixture;
    auto& model = *fixture.model;
    ControlBar bar (model, false);
    auto& group = child<juce::Component> (bar, "balanceGroup");

    // One channel leaves nothing to balance, so the group is dimmed and passes clicks on, and the
    // mono button is muted.
    fixture.selectNewTrack (1);
    bar.refresh();
    EXPECT_NEAR (group.getAlpha(), 0.35f, 0.01f);
    EXPECT_TRUE (test::letsClicksThrough (group));
    EXPECT_TRUE (bar.getMonoButton().isMuted());

    fixture.selectNewTrack (2);
    bar.refresh();
    EXPECT_NEAR (group.getAlpha(), 1.0f, 0.01f);
    // Both flags are needed: the group takes clicks again and so do the sliders and labels inside
    // it.
    bool self = false, children = false;
    group.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self && children);
    EXPECT_FALSE (bar.getMonoButton().isMuted());

    // A blend above 0 leans to the right: the right label gets font style 2 and a colour of its
    // own, and the left one stays plain and muted.
    model.setChannelBlend (0.5);
    bar.refresh();
    EXPECT_EQ (child<InkLabel> (bar, "rightLabel").getFontStyle(), 2);
    EXPECT_EQ (child<InkLabel> (bar, "rightLabel").getCustomColour(), juce::Colour (0xff000000));
    EXPECT_EQ (child<InkLabel> (bar, "leftLabel").getFontStyle(), 0);
    EXPECT_EQ (child<InkLabel> (bar, "leftLabel").getCustomColour(), Theme::mutedInk());
}

TEST (ControlBar, resetToDefaultIsOfferedOnlyAwayFromTheDefaults)
{
    ModelFixture fixture;
    auto& model = *fixture.model;
    ControlBar bar (model, false);
    EXPECT_TRUE (bar.isAtDefaults());

    // No refresh follows these writes, so isAtDefaults has to read the model and not the widgets.
    model.speed = 0.75;
    model.monoSum = true;
    EXPECT_FALSE (bar.isAtDefaults());
    model.resetPlaybackSettings();
    EXPECT_TRUE (bar.isAtDefaults()) << "the item is disabled right after choosing it";
}

TEST (ControlBar, refreshThatChangesNothingRepaintsNothing)
{
    ModelFixture fixture;
    auto& model = *fixture.model;
    ControlBar bar (model, false);
    bar.setSize (1440, 46);
    // Installed after setSize, so that the repaints of the first layout are not counted.
    auto& counter = test::RepaintCounter::install (bar);

    // Even the first refresh must repaint nothing, which means the constructor already shows the
    // model's state.
    bar.refresh();
    EXPECT_EQ (counter.count, 0);
    model.speed = 0.5;
    bar.refresh();
    EXPECT_GT (counter.count, 0);
    // Set back to zero so that the last check counts only the second refresh at the same speed.
    counter.count = 0;
    bar.refresh();
    EXPECT_EQ (counter.count, 0);
}

TEST (ControlBar, rendersEveryLevelInBothSchemes)
{
    ModelFixture fixture;
    auto& model = *fixture.model;
    // Values away from the defaults, so the images show a lit preset, signed pitch readouts, a
    // running loop and the playing state.
    model.speed = 0.75;
    model.semitones = -3;
    model.cents = 5;
    model.loopA = 1.0;
    model.loopB = 2.0;
    model.loopEnabled = true;
    model.playing = true;

    for (bool dark : {false, true})
    {
        // Declared before the bars and so destroyed after them, at the end of each pass.
        test::SchemeRestorer restore;
        Theme::setDark (dark);
        ControlBar bar (model, false);
        ControlBar viewer (model, true);
        for (int width : {1440, 800, 500})
        {
            auto image = test::render (bar, width, bar.preferredHeight (width));
            test::saveArtefact (image, "control-bar-" + juce::String (width));
            // The play button shows "playing" in its own colours.
            auto play = child<juce::Component> (bar, "playButton").getBounds();
            // Six pixels in from the left edge at half height lies inside the circle of 38 but
            // well away from the symbol at its centre.
            EXPECT_TRUE (near (image.getPixelAt (play.getX() + 6, play.getCentreY()),
                               Theme::choose (0x2b2a26, 0xd8dee9)));
        }
        test::saveArtefact (test::render (viewer, 1100, 46), "control-bar-viewer");
    }
}

TEST (ZoomSlider, followsTheModelAndDoesNothingWithoutATrack)
{
    ModelFixture fixture;
    auto& model = *fixture.model;
    ZoomSlider zoom (model);
    zoom.setSize (158, 16);
    // The slider keeps 15 pixels free on each side: 15 + 128 + 15 = 158.
    EXPECT_EQ (zoom.getSlider().getBounds(), juce::Rectangle<int> (15, 0, 128, 16));
    EXPECT_EQ (zoom.getValue(), 0.0);

    // Without a track the model takes no zoom, and stateChanged then puts the slider back to the
    // model's value of 0.
    zoom.getSlider().setValueFromX (120.0f);
    EXPECT_FALSE (model.isZoomed());
    zoom.stateChanged();
    EXPECT_EQ (zoom.getValue(), 0.0);

    fixture.selectNewTrack (2);
    zoom.getSlider().setValue (0.5, true);
    EXPECT_TRUE (model.isZoomed());
    // The slider must agree with the model's own value, which may differ a little from the 0.5
    // asked for; hence the loose limit of 0.4 below.
    EXPECT_NEAR (zoom.getValue(), model.zoomSliderValue(), 1e-9);
    EXPECT_GT (model.zoomSliderValue(), 0.4);

    // A value this close to the left end counts as no zoom at all, so the whole track can be
    // reached without hitting 0 exactly.
    zoom.getSlider().setValue (0.004, true);
    EXPECT_FALSE (model.isZoomed()) << "far left shows the whole track";
}
} // namespace tarnwick
