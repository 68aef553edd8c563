/*
 * Sounds one pitch for as long as its chip is pressed. The press sets a flag that dragging,
 * releasing, painting and destruction all consult, and stores the tone's level as the base for
 * later drag steps.
 */
#include "views/HeatNoteChip.h"

#include "ui/Theme.h"
#include "views/KeyStrip.h"

namespace tarnwick
{
namespace
{
constexpr float cornerSize = 3.0f;
constexpr double pixelsPerLevel = 220.0;
} // namespace

HeatNoteChip::HeatNoteChip (PlayerModel& playerModel, int chipNote, double chipStrength)
    : model (playerModel), note (chipNote), strength (chipStrength)
{
    setTooltip ("Hold to hear this pitch");
}

HeatNoteChip::~HeatNoteChip()
{
    if (held)
        model.silenceTone();
}

void HeatNoteChip::mouseDown (const juce::MouseEvent& e)
{
    // Ignoring the right button leaves an idle chip unheld, so the drag and release that follow do
    // nothing.
    if (e.mods.isRightButtonDown())
        return;

    held = true;
    levelAtPress = model.toneLevel();
    model.playTone (note);
    repaint();
}

void HeatNoteChip::mouseDrag (const juce::MouseEvent& e)
{
    // The offset runs from the press, not from the last step, so steps don't add up: 44 px down
    // from 0.6 gives 0.6 - 44 / 220 = 0.4.
    if (held)
        model.setToneLevel (levelAtPress - e.getOffsetFromDragStart().y / pixelsPerLevel);
}

void HeatNoteChip::mouseUp (const juce::MouseEvent&)
{
    if (!held)
        return;

    held = false;
    model.silenceTone();
    repaint();
}

void HeatNoteChip::paint (juce::Graphics& g)
{
    const auto width = (float)getWidth();
    const auto height = (float)getHeight();

    g.setColour (held ? Theme::fillInk() : Theme::accentRedWeighted (strength));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, cornerSize);

    g.setColour (Theme::border().withAlpha ((juce::uint8)0x99));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (width - 1.0f, 0.0f), std::max (height - 1.0f, 0.0f),
                            cornerSize, 1.0f);

    g.setColour (held ? Theme::choose (0xf4f2eb, 0x1e252c) : Theme::ink());
    g.setFont (Theme::font (10.0f, 2));
    g.drawText (noteName (note), getLocalBounds(), juce::Justification::centred, false);
}
} // namespace tarnwick
