#pragma once

#include "model/PlayerModel.h"

#include <optional>

namespace tarnwick
{
/** A frequency as the equaliser shows it: whole hertz below 1 kHz ("80 Hz"),
    else kilohertz with one decimal below 10 kHz unless whole ("2.5 kHz",
    "12 kHz"); compact drops the unit ("80") or shortens it ("2.5k"). The value
    is rounded before its unit is chosen, so 999.6 Hz reads "1 kHz" and 9999 Hz
    "10 kHz". */
juce::String formatFrequency (double hz, bool compact);

/** The response graph of the current track's five equaliser bands: a
    logarithmic frequency axis from 20 Hz to 20 kHz, a gain axis of ±18 dB, the
    summed response as a filled curve and one numbered handle per band. A handle
    is dragged to set its band's frequency and gain; the wheel over a peak band
    sets its width; the right button opens a menu to flatten the band or reset
    the equaliser.

    The band under the pointer is kept in the model (focusedEqBand) for the
    panel's readout. Bands change only through the model, which stores them and
    hands them to the engine. The equaliser panel owns the graph. Message
    thread only. */
class EQGraph : public juce::Component
{
public:
    explicit EQGraph (PlayerModel& model);

    /** The plot below the 15 px strip of frequency labels and left of the 26 px
        strip of gain labels. */
    juce::Rectangle<float> plotArea() const;
    float frequencyToX (double hz) const;
    double xToFrequency (float x) const;
    float gainToY (double db) const;
    double yToGain (float y) const;
    juce::Point<float> bandPoint (const EqBand& band) const;
    /** The band whose handle centre is nearest, within 24 px; a later band wins a tie. */
    std::optional<EqBand> bandAt (juce::Point<float> point) const;

    /** The menu of the right button, built from the model as it stands. */
    juce::PopupMenu createContextMenu();

    /** The factor one notch of a wheel that is not smooth multiplies q by: about 10 %. */
    static double wheelFactor (float deltaY, bool isSmooth);

    bool isDragging() const noexcept { return dragging; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    void setFocus (std::optional<int> bandId);
    void paintGrid (juce::Graphics&, const std::vector<EqBand>& bands);
    void paintFocusedWidth (juce::Graphics&, const std::vector<EqBand>& bands);
    void paintResponse (juce::Graphics&, const std::vector<EqBand>& bands);
    void paintHandles (juce::Graphics&, const std::vector<EqBand>& bands);

    PlayerModel& model;
    int dragBandId = 0;
    bool dragging = false;
    float grabOffsetX = 0.0f, grabOffsetY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (EQGraph)
};
} // namespace tarnwick
