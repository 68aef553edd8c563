#pragma once

#include "model/PlayerModel.h"

namespace tarnwick
{
/** A small rounded chip naming one of the strongest pitches of the analysed
    loop, tinted by its strength; holding it sounds that pitch, and dragging up
    or down while holding changes the tone's level. A chip that goes while it is
    held silences its tone, so no tone outlives its chip. The piano keyboard
    owns its chips. Message thread only. */
class HeatNoteChip : public juce::Component, public juce::SettableTooltipClient
{
public:
    HeatNoteChip (PlayerModel& model, int note, double strength);
    ~HeatNoteChip() override;

    int getNote() const noexcept { return note; }
    double getStrength() const noexcept { return strength; }
    bool isHeld() const noexcept { return held; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    PlayerModel& model;
    int note;
    double strength;
    bool held = false;
    double levelAtPress = 0.6;

    JUCE_DECLARE_NON_COPYABLE (HeatNoteChip)
};
} // namespace tarnwick
