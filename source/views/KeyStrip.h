#pragma once

#include "model/PlayerModel.h"

#include <optional>
#include <vector>

namespace tarnwick
{
/** The name of a MIDI note with its octave and no space: 60 is "C4", 61 "C♯4",
    70 "B♭4". */
juce::String noteName (int note);

/** The keys of the reference keyboard: 84 piano keys from C1 to B7 (MIDI notes
    24 to 107) on 1274 px of content that scrolls sideways, each tinted by the
    strength of its pitch in the model's displayed heat map. Holding a key sounds
    the reference tone at its pitch; dragging up or down while holding changes
    the tone's level, dragging sideways (or the wheel, or a middle-button drag)
    scrolls.

    The scroll offset and its range live in the model (keyStripScroll, told the
    strip's extent at every layout); where a pitch lies is the strip's own, so
    the model asks the strip to centre on an analysed passage. The piano
    keyboard owns the strip. Message thread only. */
class KeyStrip : public juce::Component, public PlayerModel::Listener
{
public:
    /** One key, in content coordinates (before scrolling). */
    struct Key
    {
        int note = 0;
        bool isBlack = false;
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
        /** "C1" … "C7" on the C keys, else empty. */
        juce::String label;
    };

    static constexpr int lowestNote = 24;
    static constexpr int highestNote = 107;
    static constexpr float whiteKeyWidth = 26.0f;
    static constexpr float whiteKeyHeight = 74.0f;
    static constexpr float contentWidth = 49 * whiteKeyWidth;

    explicit KeyStrip (PlayerModel& model);
    ~KeyStrip() override;

    /** The 49 white keys, then the 35 black keys. */
    static std::vector<Key> layoutKeys();
    /** The content x of the middle of a pitch's key on a uniform scale of seven
        white keys per twelve semitones; the pitch may be fractional. */
    static double pitchToX (double pitch);

    /** The key under a point in the strip's coordinates: black keys first. */
    std::optional<Key> keyAt (juce::Point<float> point) const;
    void drawKey (juce::Graphics& g, const Key& key, double scroll) const;

    /** The note sounding from a press on a key, if any. */
    std::optional<int> getHeldNote() const noexcept { return heldNote; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void stateChanged() override;
    /** Scrolls so that the pitch is in the middle; nothing before the first layout. */
    void keyStripCentreRequested (double pitch) override;

private:
    /** The heat of a note in the displayed profile: 0 while the map is off or empty. */
    double heatOf (int note) const;
    void releaseHeldNote();

    PlayerModel& model;
    std::optional<int> heldNote;
    double levelAtPress = 0.6;
    double dragAnchor = 0.0;
    bool dragScrolling = false;
    bool centredOnce = false;
    bool panning = false;
    float lastPanX = 0.0f;
    /** The scroll offset of the last paint, so that state changes elsewhere in the
        model repaint nothing. */
    double paintedScroll = -1.0;

    JUCE_DECLARE_NON_COPYABLE (KeyStrip)
};
} // namespace tarnwick
