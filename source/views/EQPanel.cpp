#include "views/EQPanel.h"

#include "ui/Theme.h"

namespace tarnwick
{
EQPanel::EQPanel (PlayerModel& playerModel) : model (playerModel)
{
}

EQPanel::~EQPanel() = default;

void EQPanel::refresh()
{
    repaint();
}

void EQPanel::paint (juce::Graphics& g)
{
    Theme::drawCard (g, getLocalBounds().toFloat(), Theme::surface(), 4.0f);
}
} // namespace tarnwick
