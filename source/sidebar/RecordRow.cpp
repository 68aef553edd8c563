/*
 * Turns clicks into calls that start, stop or discard a recording in the model, and paints what
 * the model's recorder reports. The row keeps no recording flag of its own: it asks the recorder,
 * and whether its timer runs stands for the state it last adapted to. refresh, clicked and
 * timerCallback bring the timer into line with the recorder, and each tick repaints the row so
 * that pulse, time and level move on.
 */
#include "sidebar/RecordRow.h"

#include "sidebar/Menus.h"
#include "ui/Theme.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr int animationIntervalMs = 100;

juce::Colour recordingAccent()
{
    return juce::Colour (0xffc8402f);
}

/** A fraction as a colour's alpha byte, rounded. */
juce::uint8 alphaByte (double fraction)
{
    if (fraction <= 0.0)
        return 0;
    if (fraction >= 1.0)
        return 255;
    return (juce::uint8)juce::roundToInt (fraction * 255.0);
}
} // namespace

RecordRow::RecordRow (PlayerModel& playerModel) : model (playerModel)
{
    setTooltip ("Record what this computer is playing, straight into the library");
    onClick = [this] { clicked(); };
    refresh();
}

RecordRow::~RecordRow()
{
    stopTimer();
}

juce::String RecordRow::recordingTitle (double elapsedSeconds)
{
    // Fractions are dropped and minutes run on past 59: 75.9 seconds give "1:15" and 3725 seconds
    // give "62:05".
    const auto whole = (int)elapsedSeconds;
    return juce::String::formatted ("%d:%02d", whole / 60, whole % 60) +
           juce::String::fromUTF8 ("  \xe2\x80\x94  Stop & Save");
}

void RecordRow::refresh()
{
    const auto recording = model.recorder.isRecording();
    // The timer already matches the recorder, so the many refreshes for unrelated model changes
    // end here without a repaint.
    if (recording == isTimerRunning())
        return;

    if (recording)
        startTimer (animationIntervalMs);
    else
        stopTimer();
    repaint();
}

void RecordRow::clicked()
{
    if (model.recorder.isRecording())
    {
        // With the timer stopped first, a refresh that finds the recorder idle has nothing left to
        // change.
        stopTimer();
        model.stopRecordingAndSave();
    }
    else if (model.startRecording().isEmpty())
    {
        // An empty text from startRecording counts as a start; after anything else the timer stays
        // off and the row looks idle.
        startTimer (animationIntervalMs);
    }

    repaint();
}

juce::PopupMenu RecordRow::contextMenu()
{
    juce::PopupMenu menu;

    if (!model.recorder.isRecording())
        return menu;

    // The menu is shown asynchronously, so the item can run after the model has gone. It therefore
    // holds a weak reference, which then gives null, and does not capture the row.
    auto weakModel = model.weakReference();
    menu.addItem ("Cancel Recording (discard)",
                  [weakModel]
                  {
                      if (auto* m = weakModel.get())
                          m->cancelRecording();
                  });
    return menu;
}

void RecordRow::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
    {
        FlatButtonBase::mouseDown (e);
        return;
    }

    if (model.recorder.isRecording())
        contextMenu().showMenuAsync (Menus::optionsAtMouse());
}

void RecordRow::timerCallback()
{
    // A recording that ended elsewhere (the banner, a cancel) stops the animation.
    if (!model.recorder.isRecording())
        stopTimer();

    repaint();
}

void RecordRow::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = juce::jmax (0, getHeight());
    const auto recording = model.recorder.isRecording();
    const auto area = getLocalBounds().toFloat();

    if (recording)
        g.setColour (Theme::surfaceActive().withAlpha ((juce::uint8)0x80));
    else
        g.setColour (hover ? Theme::surfaceHover() : Theme::surface());
    g.fillRoundedRectangle (area, 8.0f);

    g.setColour (recording ? recordingAccent().withAlpha ((juce::uint8)0x99) : Theme::border());
    g.drawRoundedRectangle (
        {0.5f, 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f)},
        8.0f, 1.0f);

    auto avail = juce::jmax (0, width - 24);
    const auto c = juce::jmin (avail, 20);
    avail -= c;

    // The absolute sine swings the pulse between 0.6 and 1.0, one beat in about 785 ms, or roughly
    // eight timer ticks. The halo's alpha byte follows it from 24 to 41.
    const auto pulse =
        recording ? std::abs (std::sin ((double)juce::Time::getMillisecondCounter() * 0.004)) * 0.4 + 0.6
                  : 1.0;

    g.setColour (recordingAccent().withAlpha (alphaByte (pulse * 0.16)));
    g.fillEllipse ((float)((c - 20) / 2 + 12), (float)((height - 20) / 2), 20.0f, 20.0f);
    g.setColour (recordingAccent().withAlpha (alphaByte (pulse)));
    g.fillEllipse ((float)((c - 11) / 2 + 12), (float)((height - 11) / 2), 11.0f, 11.0f);

    // A row 200 wide has 176 inside its 12-pixel margins; the dot takes 20 and the gap 10, so the
    // text starts at 42 and is 146 wide. In a narrow row the jmin calls shrink these parts before
    // a width can go negative.
    const auto x = 12 + c + juce::jmin (avail, 10);
    const auto w = avail - juce::jmin (avail, 10);
    const auto top = (height - 30) / 2;

    g.setColour (Theme::ink());
    g.setFont (Theme::font (12, 1));

    if (!recording)
    {
        g.drawText ("Record system audio", x, 0, w, height, juce::Justification::centredLeft, true);
        return;
    }

    g.drawText (recordingTitle (model.recorder.getElapsedSeconds()), x, top, w, 16,
                juce::Justification::centredLeft, true);

    if (model.recorder.hasHeardAudio())
    {
        // The level is clamped before it scales the bar: 0.5 of a 146-pixel track fills 73.
        const auto level = juce::jlimit (0.0f, 1.0f, model.recorder.getLevel());
        g.setColour (Theme::border().withAlpha ((juce::uint8)0x99));
        g.fillRoundedRectangle ((float)x, (float)(top + 21), (float)w, 3.0f, 1.5f);
        g.setColour (recordingAccent());
        g.fillRoundedRectangle ((float)x, (float)(top + 21), (float)juce::jmin (w, (int)(level * (float)w)),
                                3.0f, 1.5f);
    }
    else
    {
        g.setColour (Theme::mutedInk());
        g.setFont (Theme::font (10, 0));
        g.drawText (juce::String::fromUTF8 ("Waiting for audio\xe2\x80\xa6"), x, top + 16, w, 14,
                    juce::Justification::centredLeft, true);
    }
}
} // namespace tarnwick
