#include "views/WaveformPanel.h"

#include "ui/Theme.h"

namespace tarnwick
{
WaveformPanel::WaveformPanel (PlayerModel& playerModel) : model (playerModel), controlBar (playerModel, false)
{
    addAndMakeVisible (controlBar);
}

WaveformPanel::~WaveformPanel() = default;

void WaveformPanel::refresh()
{
    controlBar.refresh();
}

void WaveformPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::window());
}

void WaveformPanel::resized()
{
    auto area = getLocalBounds();
    const auto barHeight = juce::jmin (controlBar.preferredHeight (area.getWidth()), area.getHeight());
    controlBar.setBounds (area.removeFromBottom (barHeight));
}
} // namespace tarnwick
