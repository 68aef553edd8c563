#pragma once

#include "model/PlayerModel.h"
#include "ui/ReadoutBubble.h"
#include "ui/Widgets.h"
#include "ui/ZoomSlider.h"

#include <array>
#include <memory>

namespace tarnwick
{
/** The strip of playback and practice controls: volume, play/pause and return,
    skips of 5 s, speed with presets, pitch and fine tune, loop, mono, channel
    balance, the waveform zoom and the switches of the equaliser, keyboard,
    notes and video panels.

    Every control writes straight into the model; refresh reads the model back
    and is called by the owner after every model change. The waveform panel
    owns one with everything; the notes viewer owns one in the viewer variant:
    volume, transport, skips, speed and mono in one centred row. The bar lays
    itself out in three compact levels by width; owners size it with
    preferredHeight. It paints nothing itself. Message thread only. */
class ControlBar : public juce::Component
{
public:
    ControlBar (PlayerModel& model, bool viewerVariant);
    ~ControlBar() override;

    /** Pulls the model's state into every control. Controls whose state did not
        change do not repaint. */
    void refresh();

    /** 0 from 1044 pixels up, 2 below 540, else 1. */
    static int compactLevelForWidth (int width);
    /** 46 in the viewer variant or at level 0, 99 at level 1, 145 at level 2. */
    int preferredHeight (int width) const;
    /** The width of the viewer variant's row. */
    int viewerRowWidth() const;

    /** Speed 1, no pitch shift, both channels, not mono, no loop playing. */
    bool isAtDefaults() const;

    void resized() override;
    /** The right button offers "Reset to Default". */
    void mouseDown (const juce::MouseEvent&) override;

    /** The "Mono" pill; the notes viewer reads its ideal width. */
    PillButton& getMonoButton() noexcept { return monoButton; }

private:
    void wireActions();
    void setSemitonesFromSlider (double value);
    void setCentsFromSlider (double value);

    void layoutFull (int level);
    void layoutViewerRow();
    void layoutZoomAndVolume (juce::Rectangle<int> area);
    void layoutTransport (juce::Rectangle<int> area);
    void layoutSkipButtons (juce::Rectangle<int> area);
    void layoutPanelButtons (juce::Rectangle<int> area);
    void layoutLoopMonoBalance (juce::Rectangle<int> area);
    void layoutSpeedBlock (juce::Rectangle<int> area);
    void layoutPitchBlocks (juce::Rectangle<int> area);

    PlayerModel& model;
    const bool viewerVariant;

    ZoomSlider zoomSlider;
    Glyph volumeLowGlyph{GlyphKind::VolumeLow, 9.0f, 0.8f};
    Glyph volumeHighGlyph{GlyphKind::VolumeHigh, 9.0f, 0.8f};
    LineSlider volumeSlider{0.0, 1.0};
    TransportCircle playButton{GlyphKind::Play, 38, 14.0f};
    TransportCircle returnButton{GlyphKind::Stop, 38, 12.0f};
    TransportCircle backButton{GlyphKind::ArrowAnticlockwise, 30, 11.0f};
    TransportCircle forwardButton{GlyphKind::ArrowClockwise, 30, 11.0f};
    InkLabel speedLabel{"100%", 10.0f, 2};
    std::array<std::unique_ptr<SmallButton>, 5> speedPresetButtons;
    Glyph slowGlyph{GlyphKind::Slow, 10.0f, 0.8f};
    Glyph fastGlyph{GlyphKind::Fast, 10.0f, 0.8f};
    LineSlider speedSlider{25.0, 200.0};
    ReadoutBubble semitoneBubble;
    ReadoutBubble centsBubble;
    TransportCircle pitchResetButton{GlyphKind::Reset, 20, 11.0f};
    TransportCircle centsResetButton{GlyphKind::Reset, 20, 11.0f};
    InkLabel flatLabel;
    InkLabel sharpLabel;
    InkLabel fineLabel{"Fine", 9.0f, 0};
    LineSlider semitoneSlider{-12.0, 12.0};
    LineSlider centsSlider{-100.0, 100.0};
    PillButton loopButton{"Loop"};
    PillButton monoButton{"Mono"};
    InkLabel leftLabel{"L", 10.0f, 0};
    InkLabel rightLabel{"R", 10.0f, 0};
    LineSlider balanceSlider{-1.0, 1.0};
    juce::Component balanceGroup;
    TransportLetterCircle eqButton{"EQ"};
    TransportCircle keyboardButton{GlyphKind::Keyboard, 30, 12.0f};
    TransportCircle notesButton{GlyphKind::Notes, 30, 12.0f};
    TransportCircle videoButton{GlyphKind::Video, 30, 13.0f};

    JUCE_DECLARE_NON_COPYABLE (ControlBar)
};
} // namespace tarnwick
