#include "sidebar/Sidebar.h"

#include "ui/Theme.h"

namespace tarnwick
{
Sidebar::Sidebar (PlayerModel& playerModel, int) : model (playerModel) {}

Sidebar::~Sidebar() = default;

void Sidebar::refresh() {}

void Sidebar::applyTheme()
{
    repaint();
}

void Sidebar::paint (juce::Graphics& g)
{
    g.fillAll (Theme::window());
    g.setColour (Theme::border());
    g.drawVerticalLine (getWidth() - 1, 0.0f, (float) getHeight());
}
} // namespace tarnwick
