/*
 * Ties the slider to the model both ways: a drag sends its value out through onChange, and
 * stateChanged brings the model's zoom back.
 */
#include "ui/ZoomSlider.h"

namespace tarnwick
{
ZoomSlider::ZoomSlider (PlayerModel& playerModel) : model (playerModel)
{
    addAndMakeVisible (zoomOutGlyph);
    addAndMakeVisible (zoomInGlyph);
    addAndMakeVisible (slider);
    slider.onChange = [this] (double value) { model.setZoomFromSlider (value); };
    slider.setTooltip ("Waveform zoom");
    model.addListener (this);
}

ZoomSlider::~ZoomSlider()
{
    model.removeListener (this);
}

void ZoomSlider::stateChanged()
{
    // Moves the thumb without notifying, since onChange would write the zoom just read back into
    // the model.
    slider.setValue (model.zoomSliderValue(), false);
}

void ZoomSlider::resized()
{
    auto area = getLocalBounds();
    zoomOutGlyph.setBounds (area.removeFromLeft (9));
    area.removeFromLeft (6);
    zoomInGlyph.setBounds (area.removeFromRight (9));
    area.removeFromRight (6);
    slider.setBounds (area);
}
} // namespace tarnwick
