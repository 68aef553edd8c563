/*
 * Draws two texts on either side of the middle, formatting the model's position and duration
 * afresh at each paint, so a position change needs nothing but a repaint.
 */
#include "views/TimeReadout.h"

#include "ui/Theme.h"

namespace tarnwick
{
TimeReadout::TimeReadout (PlayerModel& playerModel) : model (playerModel)
{
    setInterceptsMouseClicks (false, false);
    model.addListener (this);
}

TimeReadout::~TimeReadout()
{
    model.removeListener (this);
}

juce::String TimeReadout::getPositionText() const
{
    return PlayerModel::formatTimeTenths (model.position);
}

juce::String TimeReadout::getLengthText() const
{
    // A negative duration is shown as zero.
    return "/ " + PlayerModel::formatTime (std::max (0.0, model.duration()));
}

void TimeReadout::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.setColour (Theme::ink());
    g.setFont (Theme::font (10.0f, 2));
    g.drawText (getPositionText(), 0, 0, width / 2, height, juce::Justification::centredRight, false);

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 0));
    // At 104 px wide the position ends at 52 and the length starts at 57, so the gap stays put as
    // digits change.
    g.drawText (getLengthText(), width / 2 + 5, 0, width / 2 - 5, height, juce::Justification::centredLeft,
                false);
}
} // namespace tarnwick
