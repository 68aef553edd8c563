#include "views/PianoKeyboard.h"

#include "ui/Theme.h"

namespace tarnwick
{
PianoKeyboard::PianoKeyboard (PlayerModel& playerModel) : model (playerModel)
{
}

PianoKeyboard::~PianoKeyboard() = default;

void PianoKeyboard::refresh()
{
    repaint();
}

void PianoKeyboard::paint (juce::Graphics& g)
{
    Theme::drawCard (g, getLocalBounds().toFloat(), Theme::surface(), 4.0f);
}
} // namespace tarnwick
