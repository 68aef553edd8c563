/*
 * Keeps the centre column in step with the player model. A refresh pulls state from the model into
 * the parts, visibility flags and header texts first, then lays out again, since the layout
 * measures those texts and reads those flags; painting uses the same flags for the separator
 * lines. The button callbacks act on the model alone, and the view follows at the next refresh.
 * The recording banner runs its own timer while shown, which drives its pulse and repaints the
 * canvas between refreshes.
 */
#include "views/WaveformPanel.h"

#include "ui/Theme.h"

#include <cmath>
#include <tuple>

namespace tarnwick
{
namespace
{
constexpr int margin = 18;
constexpr int headerHeight = 22;
constexpr int headerGap = 10;
constexpr int stripGap = 11;
constexpr int keyboardHeight = 74;
constexpr int eqPanelHeight = 178;

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** Takes the gap from the right of the row, or what is left of it. */
void skipFromRight (juce::Rectangle<int>& row, int gap)
{
    row.removeFromRight (std::min (gap, row.getWidth()));
}

void skipFromLeft (juce::Rectangle<int>& row, int gap)
{
    row.removeFromLeft (std::min (gap, row.getWidth()));
}

/** A piece of the given width from the right of the row, of the given height
    centred vertically in it. */
juce::Rectangle<int> takeFromRight (juce::Rectangle<int>& row, int width, int height)
{
    const auto piece = row.removeFromRight (std::min (width, row.getWidth()));
    // Only the width is limited to what is left; the height is used as given. In a 22 px row, a
    // piece 13 px high starts 4 px down and one 19 px high starts 1 px down, as the division drops
    // the half.
    return {piece.getX(), row.getY() + (row.getHeight() - height) / 2, piece.getWidth(), height};
}

int labelWidth (const InkLabel& label)
{
    // Rounds a fractional text width up and adds 2 px to spare: 40.3 becomes 43.
    return (int)std::ceil (label.getTextWidth()) + 2;
}
} // namespace

WaveformPanel::WaveformPanel (PlayerModel& playerModel)
    : model (playerModel), title ("TarnWick", 13.0f, 2), details ({}, 10.0f, 0), timeReadout (playerModel),
      loopChip (playerModel), themeToggle ({}), canvas (playerModel), controlBar (playerModel, false)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    details.setMuted (true);

    addAndMakeVisible (title);
    addAndMakeVisible (details);
    addAndMakeVisible (timeReadout);
    // Added hidden, like the other optional parts; refreshHeader decides when the chip shows.
    addChildComponent (loopChip);

    themeToggle.setFixedWidth (26);
    themeToggle.onClick = [this] { model.setDarkMode (!model.darkMode); };
    addAndMakeVisible (themeToggle);

    shortcutButton.onClick = [this] { model.setCheatSheetVisible (!model.cheatSheetVisible); };
    addAndMakeVisible (shortcutButton);

    addAndMakeVisible (canvas);
    addChildComponent (controlBar);

    banner = std::make_unique<RecordingBanner> (model);
    // The banner is declared after the canvas and so destroyed before it, which keeps this
    // callback from outliving the canvas.
    banner->onTick = [this] { canvas.repaint(); };
    addChildComponent (*banner);

    videoOverlay = std::make_unique<VideoOverlay> (model);
    // A child of the canvas, not of the panel, so its bounds are relative to the canvas and it is
    // clipped to it.
    canvas.addChildComponent (*videoOverlay);

    eqPanel = std::make_unique<EQPanel> (model);
    addChildComponent (*eqPanel);
    keyboard = std::make_unique<PianoKeyboard> (model);
    addChildComponent (*keyboard);

    controlBar.setVisible (true);
    // Must come last: refresh dereferences the banner, the overlay, the equaliser panel and the
    // keyboard.
    refresh();
}

WaveformPanel::~WaveformPanel() = default;

//==============================================================================
void WaveformPanel::refresh()
{
    bool layoutChanged = false;
    // Acts only when recording starts or stops. Changing the banner's visibility also starts or
    // stops its timer.
    if (const auto recording = model.recorder.isRecording(); recording != lastRecording)
    {
        lastRecording = recording;
        banner->setVisible (recording);
        if (recording)
            banner->toFront (false);
        layoutChanged = true;
    }

    // Has to run before resized below, which measures the new texts and leaves room for the loop
    // chip only if it is visible.
    refreshHeader();

    if (lastEqVisible != model.eqPanelVisible || lastKeyboardVisible != model.keyboardVisible)
        layoutChanged = true;
    // resized and paint read these copies instead of the model, so they must be up to date before
    // the layout.
    lastEqVisible = model.eqPanelVisible;
    lastKeyboardVisible = model.keyboardVisible;
    eqPanel->setVisible (lastEqVisible);
    keyboard->setVisible (lastKeyboardVisible);

    if (model.cheatSheetVisible && !cheatSheet.isOpen())
        cheatSheet = showCheatSheet (model, shortcutButton);
    else if (!model.cheatSheetVisible && cheatSheet.isOpen())
        cheatSheet = CheatSheetHandle();

    refreshVideoOverlay();

    controlBar.refresh();
    eqPanel->refresh();
    keyboard->refresh();
    canvas.refresh();

    // Laying out again moves only what changed, and the parts that move repaint
    // where they were and are. The panel's own painting (the card and the
    // separators) changes only when the parts shown or their heights do.
    auto separators = [this]
    {
        return std::tuple (canvas.getBottom(), eqPanel->isVisible(), eqPanel->getBottom(),
                           keyboard->isVisible(), keyboard->getBottom());
    };
    // Taken before the layout to compare with the result. Switching the equaliser on, for example,
    // lifts the canvas's bottom edge by 178 + 11 = 189 px when there is room, so the lines must be
    // redrawn.
    const auto separatorsBefore = separators();
    // Called directly, because a new title or a loop chip coming or going changes the layout
    // without changing the panel's size, and JUCE would not call it then.
    resized();
    if (layoutChanged || separators() != separatorsBefore)
        repaint();
}

void WaveformPanel::refreshHeader()
{
    if (const auto track = model.currentTrack())
    {
        title.setText (track->title);
        title.setMuted (false);

        juce::StringArray parts;
        // Empty fields are left out, so no stray dots appear: a soloist and the year 1999 without
        // an instrument give the soloist, one dot and 1999.
        for (const auto& part :
             {track->soloist, track->instrument, track->year ? juce::String (*track->year) : juce::String()})
            if (part.isNotEmpty())
                parts.add (part);
        details.setText (parts.joinIntoString (utf8 (" · ")));
    }
    else
    {
        title.setText ("TarnWick");
        title.setMuted (true);
        details.setText ({});
    }

    const auto dark = model.darkMode;
    themeToggle.setText (dark ? utf8 ("☼") : utf8 ("☽"));
    themeToggle.setRotation (dark ? 0.0f : 20.0f);
    themeToggle.setTooltip (dark ? "Switch to light" : "Switch to dark");

    shortcutButton.setActive (model.cheatSheetVisible);
    // A drag shows the chip even before the loop has a start.
    loopChip.setVisible (model.loopA.has_value() || model.selectionDragActive);
    loopChip.refresh();
}

void WaveformPanel::refreshVideoOverlay()
{
    juce::File video;
    if (const auto track = model.currentTrack(); track && model.store->hasVideoFile (*track))
        video = model.store->videoFileFor (*track);

    // The source follows the track even while the overlay is hidden; an empty path stands for no
    // video.
    videoOverlay->setSource (video == juce::File() ? juce::String() : video.getFullPathName());

    const auto shown = model.videoVisible && video != juce::File() && video.existsAsFile() &&
                       !model.videoDismissed && !model.recorder.isRecording() && !model.hasPendingPrompt() &&
                       !model.notesViewerOpen;
    videoOverlay->setVisible (shown);

    // A hidden overlay is not asked for frames.
    if (!shown)
        return;

    videoOverlay->toFront (false);
    if (auto* source = videoOverlay->getSource(); source != nullptr && videoOverlay->isReady())
        source->requestTime (model.position);
}

//==============================================================================
void WaveformPanel::resized()
{
    auto content = getLocalBounds().reduced (margin);

    layoutHeader (content.removeFromTop (std::min (headerHeight, content.getHeight())));
    content.removeFromTop (std::min (headerGap, content.getHeight()));

    // Each call cuts a strip off the bottom of content, never more than is left. The order of the
    // calls below therefore sets the stacking from the bottom up, and in a low window the later
    // parts run short first.
    auto takeFromBottom = [&content] (int height)
    { return content.removeFromBottom (std::min (height, content.getHeight())); };
    auto gap = [&takeFromBottom] { takeFromBottom (stripGap); };

    controlBar.setBounds (takeFromBottom (controlBar.preferredHeight (content.getWidth())));
    gap();
    if (lastKeyboardVisible)
    {
        keyboard->setBounds (takeFromBottom (keyboardHeight));
        gap();
    }
    if (lastEqVisible)
    {
        eqPanel->setBounds (takeFromBottom (eqPanelHeight));
        gap();
    }
    // The canvas takes whatever the strips leave, which may be nothing.
    canvas.setBounds (content);

    // The banner is a sibling of the canvas, so both use the panel's coordinates. Its size is
    // fixed and may exceed a small canvas.
    banner->setBounds (canvas.getBounds().withSizeKeepingCentre (320, 86));
    // Comes after the canvas has its new bounds, as the overlay lives inside it.
    videoOverlay->applyPlacement();
}

// Fills the row from the right, so the buttons, the chip and the time readout get their widths
// first and the title and details share the rest. A visible chip costs them 129 + 10 = 139 px. The
// title is placed before the details, which are thus the first to shrink.
void WaveformPanel::layoutHeader (juce::Rectangle<int> row)
{
    shortcutButton.setBounds (takeFromRight (row, shortcutButton.getIdealWidth(), headerHeight));
    skipFromRight (row, headerGap);
    themeToggle.setBounds (takeFromRight (row, 26, headerHeight));
    skipFromRight (row, headerGap);
    if (loopChip.isVisible())
    {
        loopChip.setBounds (takeFromRight (row, 129, 19));
        skipFromRight (row, headerGap);
    }
    timeReadout.setBounds (takeFromRight (row, 104, 13));
    skipFromRight (row, headerGap);

    title.setBounds (row.removeFromLeft (std::min (row.getWidth(), labelWidth (title))));
    if (details.getText().isEmpty())
    {
        details.setBounds ({});
        return;
    }
    skipFromLeft (row, headerGap);
    details.setBounds (row.removeFromLeft (std::min (row.getWidth(), labelWidth (details))));
}

void WaveformPanel::paint (juce::Graphics& g)
{
    Theme::drawCard (g, getLocalBounds().toFloat(), Theme::surface(), 0.0f);

    g.setColour (Theme::border());
    const auto lineWidth = std::max (0, getWidth() - 2 * margin);
    // The line sits in the middle of the 11 px strip gap: 5 px above it, 1 px of line, 5 px below.
    auto separatorBelow = [&] (const juce::Component& part)
    { g.fillRect (margin, part.getBottom() + 5, lineWidth, 1); };

    separatorBelow (canvas);
    if (lastEqVisible)
        separatorBelow (*eqPanel);
    if (lastKeyboardVisible)
        separatorBelow (*keyboard);
}

//==============================================================================
WaveformPanel::RecordingBanner::RecordingBanner (PlayerModel& playerModel)
    : model (playerModel), stopButton (utf8 ("Stop & Save"))
{
    stopButton.setActive (true);
    stopButton.onClick = [this] { model.stopRecordingAndSave(); };
    cancelButton.onClick = [this] { model.cancelRecording(); };
    addAndMakeVisible (stopButton);
    addAndMakeVisible (cancelButton);
}

WaveformPanel::RecordingBanner::~RecordingBanner()
{
    stopTimer();
}

void WaveformPanel::RecordingBanner::visibilityChanged()
{
    // 125 ms gives about eight repaints a second, and none while the banner is hidden.
    if (isVisible())
        startTimer (125);
    else
        stopTimer();
}

void WaveformPanel::RecordingBanner::timerCallback()
{
    repaint();
    if (onTick)
        onTick();
}

void WaveformPanel::RecordingBanner::resized()
{
    const auto height = getHeight();
    const auto buttonRow = std::min (height, 34);
    // Centres the 22 px buttons in the bottom row less 12 px of padding. At a height of 86 the row
    // starts at 52, the offset is 0, and the buttons end at 74.
    const auto y = height - buttonRow + (std::max (0, buttonRow - 12) - 22) / 2;

    const auto stopWidth = stopButton.getIdealWidth();
    const auto cancelWidth = cancelButton.getIdealWidth();
    // Centres the pair between side paddings of 16 px. With a width of 320 and buttons of 80 and
    // 56, the pair takes 144 of 288, so x is 16 + 72 = 88.
    const auto x = 16 + (std::max (0, getWidth() - 32) - (stopWidth + 8 + cancelWidth)) / 2;

    stopButton.setBounds (x, y, stopWidth, 22);
    cancelButton.setBounds (x + stopWidth + 8, y, cancelWidth, 22);
}

void WaveformPanel::RecordingBanner::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.setColour (Theme::surface());
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    g.setColour (Theme::border());
    g.drawRoundedRectangle (0.5f, 0.5f, (float)width - 1.0f, (float)height - 1.0f, 6.0f, 1.0f);

    // The absolute sine repeats about every 785 ms, and the opacity swings between 0.6 and 1.0.
    const auto phase = std::abs (std::sin (juce::Time::getMillisecondCounter() * 0.004));
    const auto pulse = juce::Colour (200, 64, 47).withAlpha ((float)(phase * 0.4 + 0.6));

    const auto rowHeight = std::min (height, 44);
    const auto innerWidth = std::max (0, width - 32);
    const auto dotColumn = std::min (innerWidth, 14);
    const auto dotX = (float)((dotColumn - 10) / 2 + 16);
    const auto dotY = (float)((rowHeight - 10) / 2);
    const auto heard = model.recorder.hasHeardAudio();

    g.setColour (pulse);
    // Filled once audio has been heard, a ring until then. The 2 px stroke straddles an 8 px
    // circle, so the ring has the same 10 px outer size as the dot.
    if (heard)
        g.fillEllipse (dotX, dotY, 10.0f, 10.0f);
    else
        g.drawEllipse (dotX + 1.0f, dotY + 1.0f, 8.0f, 8.0f, 2.0f);

    const auto textGap = std::min (innerWidth - dotColumn, 8);
    // At a width of 320 the text starts at 16 + 14 + 8 = 38 and has 288 - 14 - 8 = 266 px.
    const auto textX = 16 + dotColumn + textGap;
    const auto textWidth = innerWidth - dotColumn - textGap;

    g.setColour (Theme::ink());
    g.setFont (Theme::font (10.0f, 2));

    if (heard)
    {
        g.drawText ("Recording system audio  " + PlayerModel::formatTime (model.recorder.getElapsedSeconds()),
                    textX, 0, textWidth, rowHeight, juce::Justification::centredLeft, false);
        return;
    }

    g.drawText (utf8 ("Waiting for audio…"), textX, 0, textWidth, rowHeight, juce::Justification::centredLeft,
                false);
    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 0));
    // Spans 30 to 44 at full height, clear of the buttons at 52; a lower banner cuts it down to
    // zero.
    g.drawText ("play something on your computer", 16, 30, innerWidth,
                std::min (std::max (0, height - 30), 14), juce::Justification::centredLeft, false);
}
} // namespace tarnwick
