/*
 * Connects a set of playback controls to a PlayerModel and arranges them for the width at hand.
 * User input goes one way, through the callbacks set in wireActions() into the model's setters;
 * the way back is refresh(), which reads the model and rewrites the values, colours, opacity and
 * tooltips the controls show. Layout is separate from both: resized() picks a single viewer row or
 * one of three full arrangements, and small helpers place each block inside the rectangle they are
 * handed. The block helpers use fixed pixel sizes, so the slot widths, the gaps and the heights
 * from preferredHeight() have to be changed together.
 */
#include "ui/ControlBar.h"

#include "sidebar/Menus.h"

#include "ui/Theme.h"

#include <cmath>

namespace tarnwick
{
namespace
{
// In percent, in the order the buttons stand. The loops run over speedPresetButtons and index this
// table, so it needs an entry for each button.
constexpr int speedPresets[] = {50, 65, 75, 85, 100};

// The literals hold characters such as ♭ and ¢, which juce::String's plain const char* constructor
// does not accept, as it expects ASCII.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** Halves away from zero, as the readouts round. */
int roundedHalfAway (double value)
{
    // A plain cast would cut towards zero: a speed of 0.29 times 100.0 lands just below 29 and
    // would read 28%. With round, 2.5 gives 3 and -2.5 gives -3.
    return (int)std::round (value);
}

/** A band of the given height centred vertically in the area. */
juce::Rectangle<int> band (juce::Rectangle<int> area, int height)
{
    // The halving is integer division, so an odd spare pixel goes below: 41 in a height of 46
    // starts 2 pixels down. A band taller than the area is not clipped but sticks out above and
    // below.
    return {area.getX(), area.getY() + (area.getHeight() - height) / 2, area.getWidth(), height};
}

/** Icon, gap, slider, gap, icon along a row. */
void layoutSliderRow (juce::Rectangle<int> row, juce::Component& left, int leftWidth, juce::Component& right,
                      int rightWidth, juce::Component& slider, int gap)
{
    // The fixed parts are cut off first and the slider gets the rest: a 158-pixel row with 9-pixel
    // icons and gaps of 6 leaves 128. In a row that is too narrow the slider shrinks to nothing,
    // since a rectangle never gives up more than it has.
    left.setBounds (row.removeFromLeft (leftWidth));
    row.removeFromLeft (gap);
    right.setBounds (row.removeFromRight (rightWidth));
    row.removeFromRight (gap);
    slider.setBounds (row);
}

} // namespace

// The order of the steps matters: the preset buttons must exist before they are added and wired,
// and the viewer's controls can be hidden only after addAndMakeVisible has shown them. The closing
// refresh() gives the controls the model's present state.
ControlBar::ControlBar (PlayerModel& playerModel, bool isViewerVariant)
    : model (playerModel), viewerVariant (isViewerVariant), zoomSlider (playerModel),
      flatLabel (utf8 ("♭"), 13.0f, 2), sharpLabel (utf8 ("♯"), 13.0f, 2)
{
    for (size_t i = 0; i < speedPresetButtons.size(); ++i)
    {
        speedPresetButtons[i] = std::make_unique<SmallButton> (juce::String (speedPresets[i]));
        // layoutSpeedBlock() reserves 34 pixels for each preset, this width and a gap of 4, so the
        // two must change together.
        speedPresetButtons[i]->setFixedWidth (30);
    }

    volumeSlider.setTooltip ("Volume");
    returnButton.setTooltip ("Pause and return to loop start / top");
    backButton.setCaption ("5");
    forwardButton.setCaption ("5");
    speedLabel.setJustification (juce::Justification::centredRight);
    speedSlider.setTooltip (utf8 ("Speed: 25–200%"));
    pitchResetButton.setTooltip (utf8 ("reset pitch to ±0"));
    centsResetButton.setTooltip (utf8 ("Reset fine tune to 0¢"));
    flatLabel.setJustification (juce::Justification::centred);
    sharpLabel.setJustification (juce::Justification::centred);
    fineLabel.setMuted (true);
    if (viewerVariant)
        monoButton.setTooltip ("Both channels in both ears, for every note played here");
    leftLabel.setJustification (juce::Justification::centred);
    rightLabel.setJustification (juce::Justification::centred);
    balanceSlider.setTooltip ("Slide toward L or R to isolate that channel; double-click resets");
    eqButton.setTooltip ("Tone controls for this track");
    keyboardButton.setTooltip ("Reference keyboard");
    notesButton.setTooltip ("Notes on this track");

    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &zoomSlider, &volumeLowGlyph, &volumeHighGlyph, &volumeSlider, &playButton, &returnButton,
             &backButton, &forwardButton, &speedLabel})
        addAndMakeVisible (child);
    for (auto& preset : speedPresetButtons)
        addAndMakeVisible (*preset);
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &slowGlyph, &fastGlyph, &speedSlider, &semitoneBubble, &centsBubble, &pitchResetButton,
             &centsResetButton, &flatLabel, &sharpLabel, &fineLabel, &semitoneSlider, &centsSlider,
             &loopButton, &monoButton, &balanceGroup, &eqButton, &keyboardButton, &notesButton, &videoButton})
        addAndMakeVisible (child);
    // These three are children of balanceGroup, not of the bar, so that refresh() can fade them
    // and cut them off from the mouse in one step. Their bounds are therefore relative to the
    // group.
    balanceGroup.addAndMakeVisible (leftLabel);
    balanceGroup.addAndMakeVisible (rightLabel);
    balanceGroup.addAndMakeVisible (balanceSlider);

    // Named after the fields, so that tests and tools can find them.
    for (auto [child, name] : std::initializer_list<std::pair<juce::Component*, const char*>>{
             {&zoomSlider, "zoomSlider"},
             {&volumeSlider, "volumeSlider"},
             {&playButton, "playButton"},
             {&returnButton, "returnButton"},
             {&backButton, "backButton"},
             {&forwardButton, "forwardButton"},
             {&speedLabel, "speedLabel"},
             {&speedSlider, "speedSlider"},
             {&semitoneBubble, "semitoneBubble"},
             {&centsBubble, "centsBubble"},
             {&pitchResetButton, "pitchResetButton"},
             {&centsResetButton, "centsResetButton"},
             {&semitoneSlider, "semitoneSlider"},
             {&centsSlider, "centsSlider"},
             {&loopButton, "loopButton"},
             {&monoButton, "monoButton"},
             {&leftLabel, "leftLabel"},
             {&rightLabel, "rightLabel"},
             {&balanceSlider, "balanceSlider"},
             {&balanceGroup, "balanceGroup"},
             {&eqButton, "eqButton"},
             {&keyboardButton, "keyboardButton"},
             {&notesButton, "notesButton"},
             {&videoButton, "videoButton"},
             {&volumeLowGlyph, "volumeLowGlyph"}})
        child->setComponentID (name);
    // The ids carry the percentage, from "speedPreset50" to "speedPreset100", and not the index.
    for (size_t i = 0; i < speedPresetButtons.size(); ++i)
        speedPresetButtons[i]->setComponentID ("speedPreset" + juce::String (speedPresets[i]));

    wireActions();

    // The viewer keeps volume, transport, skip, speed and mono. What is hidden here still exists
    // and is still updated by refresh(), but layoutViewerRow() gives it no bounds.
    if (viewerVariant)
        for (juce::Component* hidden : std::initializer_list<juce::Component*>{
                 &zoomSlider, &eqButton, &keyboardButton, &notesButton, &videoButton, &semitoneBubble,
                 &centsBubble, &pitchResetButton, &centsResetButton, &flatLabel, &sharpLabel, &fineLabel,
                 &semitoneSlider, &centsSlider, &loopButton, &balanceGroup})
            hidden->setVisible (false);

    refresh();
}

ControlBar::~ControlBar() = default;

// The callbacks capture a bare this, which holds because the controls belong to the bar and go
// with it. They only change the model; none of them updates another control directly.
void ControlBar::wireActions()
{
    volumeSlider.onChange = [this] (double value) { model.setVolume (value); };
    playButton.onClick = [this] { model.togglePlayPause(); };
    returnButton.onClick = [this] { model.stopAndRewind(); };
    // The target is passed on unclamped: at position 3.0 this asks for -2.0.
    backButton.onClick = [this] { model.seek (model.position - 5.0); };
    forwardButton.onClick = [this] { model.seek (model.position + 5.0); };

    for (size_t i = 0; i < speedPresetButtons.size(); ++i)
    {
        // Copied so that the callback keeps its own number after the loop has moved on. The model
        // takes a factor, not a percentage: 65 becomes 0.65.
        auto percent = speedPresets[i];
        speedPresetButtons[i]->onClick = [this, percent] { model.setSpeed (percent / 100.0); };
    }
    speedSlider.onChange = [this] (double percent) { model.setSpeed (percent / 100.0); };

    semitoneSlider.onChange = [this] (double value) { setSemitonesFromSlider (value); };
    centsSlider.onChange = [this] (double value) { setCentsFromSlider (value); };
    pitchResetButton.onClick = [this] { model.resetPitch(); };
    // Shared by the small reset button and a double click on the cents readout. It leaves the
    // semitones alone, unlike resetPitch(), whose button refresh() also lights for a semitone
    // shift.
    auto resetCents = [this] { model.setCents (0); };
    centsResetButton.onClick = resetCents;
    centsBubble.onDoubleClick = resetCents;

    // The length test is made at the click, against the loop ends of that moment, so a loop that
    // is missing or too short leaves the model untouched.
    loopButton.onClick = [this]
    {
        if (PlayerModel::isLoopLongEnough (model.loopA, model.loopB))
            model.toggleLoop();
    };
    monoButton.onClick = [this] { model.setMonoSum (!model.monoSum); };
    balanceSlider.onChange = [this] (double value) { model.setChannelBlend (value); };
    // 0.0 is the middle: refresh() treats values below it as favouring the left channel and values
    // above it as favouring the right.
    balanceSlider.onDoubleClick = [this] { model.setChannelBlend (0.0); };

    eqButton.onClick = [this] { model.setEqPanelVisible (!model.eqPanelVisible); };
    keyboardButton.onClick = [this] { model.setKeyboardVisible (!model.keyboardVisible); };
    notesButton.onClick = [this] { model.setNotesPanelVisible (!model.notesPanelVisible); };
    videoButton.onClick = [this] { model.setVideoVisible (!model.videoVisible); };
}

// The slider reports a double while the model counts whole semitones, so positions in between snap
// to the nearest: 2.4 gives 2 and 2.5 gives 3.
void ControlBar::setSemitonesFromSlider (double value)
{
    model.setSemitones (roundedHalfAway (value));
}

// Whole cents, rounded like the semitones; -7.5 becomes -8, the mirror image of 7.5 becoming 8.
void ControlBar::setCentsFromSlider (double value)
{
    model.setCents (roundedHalfAway (value));
}

//==============================================================================
void ControlBar::refresh()
{
    volumeSlider.setValue (model.volume, false);

    // The same button serves both states, so the colours set while playing have to be taken back
    // explicitly when playback stops; otherwise they would stay on the play icon.
    playButton.setKind (model.playing ? GlyphKind::Pause : GlyphKind::Play);
    if (model.playing)
    {
        playButton.setCustomFill (Theme::choose (0x2b2a26, 0xd8dee9));
        playButton.setCustomIconColour (Theme::choose (0xf4f2eb, 0x1e252c));
    }
    else
    {
        playButton.setCustomFill (std::nullopt);
        playButton.setCustomIconColour (std::nullopt);
    }

    // The readout and the presets share this rounded number, so they agree: a speed of 0.654 reads
    // 65% and lights the 65 button. The slider gets the unrounded 65.4.
    auto percent = roundedHalfAway (model.speed * 100.0);
    speedLabel.setText (juce::String (percent) + "%");
    for (size_t i = 0; i < speedPresetButtons.size(); ++i)
        speedPresetButtons[i]->setActive (percent == speedPresets[i]);
    speedSlider.setValue (model.speed * 100.0, false);

    // The + flag writes the sign for zero and upwards too: 3 reads "+3 st" and 0 reads "+0 st".
    // The cent sign is appended through utf8() because it is not ASCII.
    semitoneBubble.setText (juce::String::formatted ("%+d st", model.semitones));
    centsBubble.setText (juce::String::formatted ("%+d", model.cents) + utf8 ("¢"));
    // The pitch reset covers both values, so 5 cents alone are enough to light it. The fading is
    // only a look: alpha does not stop a component from taking clicks.
    pitchResetButton.setAlpha (model.semitones != 0 || model.cents != 0 ? 1.0f : 0.25f);
    centsResetButton.setAlpha (model.cents != 0 ? 1.0f : 0.25f);
    semitoneSlider.setValue (model.semitones, false);
    centsSlider.setValue (model.cents, false);

    loopButton.setActive (model.loopEnabled);
    // Muted while either end of the loop is unset.
    loopButton.setMuted (!(model.loopA.has_value() && model.loopB.has_value()));

    // A channel count of 0 falls under this as well as a mono track.
    const bool singleChannel = model.engine.getNumChannels() < 2;
    monoButton.setActive (model.monoSum);
    monoButton.setMuted (singleChannel);

    // Sets font and colour on every call, so a label that is no longer favoured goes back to its
    // plain look. At a blend of exactly 0.0 neither side is favoured.
    auto showFavoured = [] (InkLabel& label, bool favoured)
    {
        label.setFont (10.0f, favoured ? 2 : 0);
        label.setCustomColour (favoured ? Theme::choose (0x000000, 0xf9ae58) : Theme::mutedInk());
    };
    showFavoured (leftLabel, model.channelBlend < 0.0);
    showFavoured (rightLabel, model.channelBlend > 0.0);
    balanceSlider.setValue (model.channelBlend, false);

    balanceGroup.setAlpha (singleChannel ? 0.35f : 1.0f);
    // The second flag is the one that reaches the labels and the slider, as they are children of
    // the group. Alpha alone would leave the slider working on a single-channel track.
    balanceGroup.setInterceptsMouseClicks (!singleChannel, !singleChannel);

    eqButton.setActive (model.eqPanelVisible);
    // Spelled out as an optional because the conditional expressions below need a type that
    // std::nullopt converts to; a bare Colour would not compile there.
    const std::optional<juce::Colour> activeFill = Theme::surfaceActive();
    keyboardButton.setCustomFill (model.keyboardVisible ? activeFill : std::nullopt);
    notesButton.setCustomFill (model.notesPanelVisible ? activeFill : std::nullopt);

    // The model asks the disk once per track, not at every change message.
    const bool hasVideo = model.store != nullptr && model.currentTrackHasVideo();

    // videoVisible can stay set when the track has no video or its video was dismissed, so the
    // button looks pressed only when all three conditions agree.
    videoButton.setCustomFill (model.videoVisible && hasVideo && !model.videoDismissed ? activeFill
                                                                                       : std::nullopt);
    videoButton.setAlpha (!hasVideo || model.videoDismissed ? 0.35f : 1.0f);
    // The order of the tests decides the text: no video comes before a dismissed one, and both
    // come before the show and hide texts. A dismissed video with videoVisible set thus says that
    // it can't be shown, not "Hide the video (V)".
    videoButton.setTooltip (
        !hasVideo              ? juce::String ("Video: drop a video file in and its picture plays here")
        : model.videoDismissed ? juce::String ("This video can't be shown on this computer")
        : model.videoVisible   ? juce::String ("Hide the video (V)")
                               : juce::String ("Show the video (V)"));

    // The zoom slider was given the model itself at construction, so it is passed no value here.
    zoomSlider.stateChanged();
}

// Decides whether the reset item of the context menu is enabled. The speed is compared exactly:
// 1.004 reads 100% in the label but does not count as default, while the 100 preset sets exactly
// 1.0. The volume is not considered.
bool ControlBar::isAtDefaults() const
{
    return model.speed == 1.0 && model.semitones == 0 && model.cents == 0 && !model.monoSum &&
           model.channelBlend == 0.0 && !model.loopEnabled;
}

//==============================================================================
int ControlBar::compactLevelForWidth (int width)
{
    // At 1044 the fixed blocks and gaps of the single row take 660 pixels and leave 384 for speed
    // and pitch, which layoutPitchBlocks() splits into 124, 110 and 110 with two gaps of 20. So
    // 1043 and 540 give level 1, and 539 gives level 2.
    if (width >= 1044)
        return 0;
    if (width < 540)
        return 2;
    return 1;
}

// Uses the same level as resized(), so a bar given this height for its width has room for its
// rows. Level 1 is 41 + 12 + 46 = 99 and level 2 is 38 + 10 + 41 + 10 + 46 = 145; a single row
// needs 46, the height of the loop and balance block.
int ControlBar::preferredHeight (int width) const
{
    if (viewerVariant)
        return 46;
    switch (compactLevelForWidth (width))
    {
        case 0:
            return 46;
        case 1:
            return 99;
        default:
            return 145;
    }
}

int ControlBar::viewerRowWidth() const
{
    // The fixed slots and gaps of layoutViewerRow(): 158 + 24 + 84 + 16 + 66 + 32 + 240 + 32 =
    // 652. Only the mono button's width is asked for at run time. A change to a slot there has to
    // be repeated here, or the row is no longer centred.
    return 652 + monoButton.getIdealWidth();
}

void ControlBar::resized()
{
    if (viewerVariant)
        layoutViewerRow();
    else
        layoutFull (compactLevelForWidth (getWidth()));
}

void ControlBar::layoutFull (int level)
{
    auto area = getLocalBounds();

    if (level == 0)
    {
        layoutZoomAndVolume (area.removeFromLeft (158));
        area.removeFromLeft (16);
        layoutTransport (area.removeFromLeft (84));
        area.removeFromLeft (16);
        layoutSkipButtons (area.removeFromLeft (66));
        area.removeFromLeft (16);
        layoutPanelButtons (area.removeFromRight (168));
        area.removeFromRight (16);
        layoutLoopMonoBalance (area.removeFromRight (104));
        area.removeFromRight (16);
        // Placed last because it takes whatever the fixed blocks on both sides have left; it is
        // the one block here that grows with the window.
        layoutPitchBlocks (area);
        return;
    }

    if (level == 1)
    {
        auto rowOne = area.removeFromTop (juce::jmin (area.getHeight(), 41));
        area.removeFromTop (12);
        auto rowTwo = area.removeFromTop (46);

        layoutZoomAndVolume (rowOne.removeFromLeft (158));
        layoutPanelButtons (rowOne.removeFromRight (168));
        // Transport and skip buttons are centred as one group in the space between the outer
        // blocks: 84 + 16 + 66 = 166, which puts the skip buttons 100 after the start. At a width
        // of 540 the free space is 182, so the group still fits with 8 pixels on each side.
        auto free = rowOne.reduced (16, 0);
        auto groupX = free.getX() + (free.getWidth() - 166) / 2;
        layoutTransport ({groupX, rowOne.getY(), 84, rowOne.getHeight()});
        layoutSkipButtons ({groupX + 100, rowOne.getY(), 66, rowOne.getHeight()});

        layoutLoopMonoBalance (rowTwo.removeFromRight (104));
        rowTwo.removeFromRight (16);
        layoutPitchBlocks (rowTwo);
        return;
    }

    auto rowOne = area.removeFromTop (juce::jmin (area.getHeight(), 38));
    area.removeFromTop (10);
    auto rowTwo = area.removeFromTop (41);
    area.removeFromTop (10);
    auto rowThree = area.removeFromTop (46);

    layoutTransport (rowOne.removeFromLeft (84));
    rowOne.removeFromLeft (12);
    layoutSkipButtons (rowOne.removeFromLeft (66));
    layoutPanelButtons (rowOne.removeFromRight (168));

    // With a row to itself this block can get more room than at level 1: 539 pixels here give the
    // speed block 208, enough for all five presets, while a bar 540 wide leaves a row of 420 and a
    // speed block of 160.
    layoutPitchBlocks (rowTwo);

    layoutZoomAndVolume (rowThree.removeFromLeft (158));
    layoutLoopMonoBalance (rowThree.removeFromRight (104));
}

void ControlBar::layoutViewerRow()
{
    auto rowWidth = viewerRowWidth();
    auto bounds = getLocalBounds();
    // Centred while there is room. In a narrower bar the row starts at 0 and, being filled from
    // the left, runs short at its right end first.
    auto row = juce::Rectangle<int> (juce::jmax (0, (bounds.getWidth() - rowWidth) / 2), 0,
                                     juce::jmin (rowWidth, bounds.getWidth()), bounds.getHeight());

    auto volume = band (row.removeFromLeft (158), 16);
    volumeLowGlyph.setBounds (volume.removeFromLeft (9));
    volume.removeFromLeft (6);
    volumeSlider.setBounds (volume.removeFromLeft (128));
    volume.removeFromLeft (6);
    volumeHighGlyph.setBounds (volume.removeFromLeft (9));
    row.removeFromLeft (24);
    layoutTransport (row.removeFromLeft (84));
    row.removeFromLeft (16);
    layoutSkipButtons (row.removeFromLeft (66));
    row.removeFromLeft (32);
    auto speedSlot = row.removeFromLeft (240);
    layoutSpeedBlock ({speedSlot.getX() + (speedSlot.getWidth() - 240) / 2,
                       speedSlot.getY() + (speedSlot.getHeight() - 41) / 2, 240, 41});
    row.removeFromLeft (32);
    auto mono = row.removeFromLeft (monoButton.getIdealWidth());
    monoButton.setBounds (mono.getX(), mono.getY() + (mono.getHeight() - 24) / 2, monoButton.getIdealWidth(),
                          24);
}

void ControlBar::layoutZoomAndVolume (juce::Rectangle<int> area)
{
    // Two rows of 16 with 9 between them make 41, the height of the speed and pitch blocks as
    // well, so the lower sliders line up when the blocks share a row.
    auto block = band (area, 41);
    zoomSlider.setBounds (block.getX(), block.getY(), block.getWidth(), 16);
    layoutSliderRow ({block.getX(), block.getY() + 25, block.getWidth(), 16}, volumeLowGlyph, 9,
                     volumeHighGlyph, 9, volumeSlider, 6);
}

void ControlBar::layoutTransport (juce::Rectangle<int> area)
{
    auto x = area.getX() + (area.getWidth() - 84) / 2, y = area.getY() + (area.getHeight() - 38) / 2;
    playButton.setBounds (x, y, 38, 38);
    returnButton.setBounds (x + 46, y, 38, 38);
}

void ControlBar::layoutSkipButtons (juce::Rectangle<int> area)
{
    auto x = area.getX() + (area.getWidth() - 66) / 2, y = area.getY() + (area.getHeight() - 30) / 2;
    backButton.setBounds (x, y, 30, 30);
    forwardButton.setBounds (x + 36, y, 30, 30);
}

void ControlBar::layoutPanelButtons (juce::Rectangle<int> area)
{
    // Four buttons of 30 with gaps of 16 make 168, the width layoutFull() reserves at every level.
    auto x = area.getX() + (area.getWidth() - 168) / 2, y = area.getY() + (area.getHeight() - 30) / 2;
    eqButton.setBounds (x, y, 30, 30);
    keyboardButton.setBounds (x + 46, y, 30, 30);
    notesButton.setBounds (x + 92, y, 30, 30);
    videoButton.setBounds (x + 138, y, 30, 30);
}

void ControlBar::layoutLoopMonoBalance (juce::Rectangle<int> area)
{
    // The buttons' 24, a gap of 6 and the balance row's 16 add up to 46, the tallest block in the
    // bar.
    auto top = area.getY() + (area.getHeight() - 46) / 2;
    auto row = juce::Rectangle<int> (area.getX(), top, area.getWidth(), 24);
    loopButton.setBounds (row.removeFromLeft (juce::jmin (loopButton.getIdealWidth(), row.getWidth())));
    row.removeFromLeft (6);
    monoButton.setBounds (row.removeFromLeft (juce::jmin (monoButton.getIdealWidth(), row.getWidth())));

    balanceGroup.setBounds (area.getX(), top + 30, 100, 16);
    // Local bounds, because the labels and the slider are children of the group; the bar's own
    // coordinates would shift them out of it.
    layoutSliderRow (balanceGroup.getLocalBounds(), leftLabel, 8, rightLabel, 8, balanceSlider, 5);
}

void ControlBar::layoutSpeedBlock (juce::Rectangle<int> area)
{
    auto rowOne = area.removeFromTop (22);
    speedLabel.setBounds (rowOne.removeFromLeft (38));
    // The presets that do not fit are hidden, so the sliders keep their width.
    for (auto& preset : speedPresetButtons)
    {
        // 34 is the gap of 4 and the button's 30. A block of 208 leaves 170 after the label,
        // exactly five presets; one of 124 leaves 86, so only 50 and 65 show. Visibility is set
        // both ways, so that presets come back when the bar widens.
        const auto fits = rowOne.getWidth() >= 34;
        preset->setVisible (fits);
        if (!fits)
            continue;
        rowOne.removeFromLeft (4);
        preset->setBounds (rowOne.removeFromLeft (30));
    }
    area.removeFromTop (3);
    layoutSliderRow (area.removeFromTop (16), slowGlyph, 10, fastGlyph, 10, speedSlider, 6);
}

void ControlBar::layoutPitchBlocks (juce::Rectangle<int> area)
{
    auto block = band (area, 41);
    auto w = block.getWidth();

    // The pitch and fine-tune blocks keep a width of their own before the
    // speed block takes its share.
    constexpr int minimumPitchBlock = 110;
    // The speed block wants a third of the width without the two gaps, but at least 208. It yields
    // to keep 110 for each pitch block, though not below 100, and never exceeds the row. For 420
    // that is min(208, 160) = 160, leaving 110 each; for 300 it is max(40, 100) = 100, and the
    // pitch blocks drop to 80.
    const auto speedWidth = juce::jlimit (
        0, w, juce::jmax (juce::jmin (juce::jmax (208, (w - 40) / 3), w - 40 - 2 * minimumPitchBlock), 100));
    layoutSpeedBlock (block.removeFromLeft (speedWidth));
    block.removeFromLeft (20);
    auto semitoneArea = block.removeFromLeft (juce::jmax (0, (w - speedWidth - 40) / 2));
    block.removeFromLeft (20);
    auto fineArea = block;

    // Takes the area by value, so cutting the readout row off leaves the caller's rectangle whole;
    // that is why the slider rows below start at its top plus 25, the 22 of this row and a gap of
    // 3.
    auto layoutReadoutRow = [] (juce::Rectangle<int> blockArea, ReadoutBubble& bubble, TransportCircle& reset)
    {
        auto row = blockArea.removeFromTop (22);
        bubble.setBounds (row.removeFromLeft (54));
        row.removeFromLeft (5);
        auto slot = row.removeFromLeft (20);
        reset.setBounds (slot.getX(), slot.getY() + 1, 20, 20);
    };

    layoutReadoutRow (semitoneArea, semitoneBubble, pitchResetButton);
    layoutSliderRow ({semitoneArea.getX(), semitoneArea.getY() + 25, semitoneArea.getWidth(), 16}, flatLabel,
                     10, sharpLabel, 10, semitoneSlider, 6);

    layoutReadoutRow (fineArea, centsBubble, centsResetButton);
    auto fineRow = juce::Rectangle<int> (fineArea.getX(), fineArea.getY() + 25, fineArea.getWidth(), 16);
    // The cast drops the fraction of the text width, and the 2 extra pixels make up for it: 24.7
    // gives 26.
    fineLabel.setBounds (fineRow.removeFromLeft ((int)fineLabel.getTextWidth() + 2));
    fineRow.removeFromLeft (6);
    centsSlider.setBounds (fineRow);
}

//==============================================================================
void ControlBar::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isRightButtonDown())
        return;

    juce::PopupMenu menu;
    // The menu is shown asynchronously and the bar may be deleted while it is open, so the action
    // holds a safe pointer and does nothing once the bar is gone.
    juce::Component::SafePointer<ControlBar> safeThis (this);
    // Whether the item is enabled is settled when the menu opens and does not follow later changes
    // of the model.
    menu.addItem ("Reset to Default", !isAtDefaults(), false,
                  [safeThis]
                  {
                      if (safeThis != nullptr)
                          safeThis->model.resetPlaybackSettings();
                  });
    menu.showMenuAsync (Menus::optionsAtMouse());
}
} // namespace tarnwick
