#include "notes/NotesPanel.h"

#include "ui/Theme.h"

namespace tarnwick
{
NotesPanel::NotesPanel (PlayerModel& playerModel) : model (playerModel) {}

NotesPanel::~NotesPanel() = default;

void NotesPanel::refresh() {}

void NotesPanel::applyTheme()
{
    repaint();
}

juce::Rectangle<int> NotesPanel::viewerButtonArea (juce::Rectangle<int> panelBounds)
{
    auto area = panelBounds.reduced (1).removeFromBottom (74).reduced (10, 0);
    return area.removeFromTop (40);
}

void NotesPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::window());
    g.setColour (Theme::border());
    g.drawVerticalLine (0, 0.0f, (float) getHeight());
}
} // namespace tarnwick
