#pragma once

#include "model/PlayerModel.h"
#include "ui/Widgets.h"

namespace tarnwick
{
/** The waveform's zoom control: a thin slider between a zoom-out and a zoom-in
    icon. Its position is the model's logarithmic zoom measure (0 the whole
    track, 1 the shortest view); it follows the model's view as a listener and
    sets the view when dragged. Message thread only. */
class ZoomSlider : public juce::Component, private PlayerModel::Listener
{
public:
    explicit ZoomSlider (PlayerModel& model);
    ~ZoomSlider() override;

    /** Shows the model's zoom measure; repaints only when it moved. */
    void stateChanged() override;

    double getValue() const noexcept { return slider.getValue(); }
    LineSlider& getSlider() noexcept { return slider; }

    void resized() override;

private:
    PlayerModel& model;
    Glyph zoomOutGlyph{GlyphKind::ZoomOut, 9.0f, 0.8f};
    Glyph zoomInGlyph{GlyphKind::ZoomIn, 9.0f, 0.8f};
    LineSlider slider{0.0, 1.0};
};
} // namespace tarnwick
