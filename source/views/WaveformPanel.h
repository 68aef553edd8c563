#pragma once

#include "model/PlayerModel.h"
#include "ui/CheatSheetView.h"
#include "ui/ControlBar.h"
#include "ui/Widgets.h"
#include "views/EQPanel.h"
#include "views/LoopTimecodeChip.h"
#include "views/PianoKeyboard.h"
#include "views/TimeReadout.h"
#include "views/VideoOverlay.h"
#include "views/WaveformCanvas.h"

#include <memory>

namespace tarnwick
{
/** The centre column of the main window. From top to bottom: a header row with
    the track's title and details, the time readout, the loop chip, the theme
    toggle and the shortcut-sheet button; the waveform canvas with the video
    overlay floating inside it; the equaliser panel and the keyboard when they
    are switched on; the control bar. While the system's audio is recorded, the
    recording banner floats over the canvas.

    The main component owns one and calls refresh after every change message of
    the model; the panel pulls its header texts and the visibility of its parts
    from the model there, and lays itself out and repaints only when they
    changed. Message thread only. */
class WaveformPanel : public juce::Component
{
public:
    explicit WaveformPanel (PlayerModel& model);
    ~WaveformPanel() override;

    /** Re-reads the model: header texts, which parts show, the shortcut sheet and
        the video overlay, then refreshes the control bar and the strips. */
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The elapsed time and the buttons that end a recording of the system's audio.
        Its timer runs while it is visible and repaints the canvas as well. */
    class RecordingBanner : public juce::Component, private juce::Timer
    {
    public:
        explicit RecordingBanner (PlayerModel& model);
        ~RecordingBanner() override;

        std::function<void()> onTick;

        void visibilityChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

        SmallButton& getStopButton() noexcept { return stopButton; }
        SmallButton& getCancelButton() noexcept { return cancelButton; }

    private:
        void timerCallback() override;

        PlayerModel& model;
        SmallButton stopButton;
        SmallButton cancelButton{"Cancel"};

        JUCE_DECLARE_NON_COPYABLE (RecordingBanner)
    };

    // Parts, for tests and for the main component's layout checks.
    WaveformCanvas& getCanvas() noexcept { return canvas; }
    ControlBar& getControlBar() noexcept { return controlBar; }
    RecordingBanner& getBanner() noexcept { return *banner; }
    VideoOverlay& getVideoOverlay() noexcept { return *videoOverlay; }
    EQPanel& getEqPanel() noexcept { return *eqPanel; }
    PianoKeyboard& getKeyboard() noexcept { return *keyboard; }
    InkLabel& getTitleLabel() noexcept { return title; }
    InkLabel& getDetailsLabel() noexcept { return details; }
    TimeReadout& getTimeReadout() noexcept { return timeReadout; }
    LoopTimecodeChip& getLoopChip() noexcept { return loopChip; }
    SmallButton& getThemeToggle() noexcept { return themeToggle; }
    SmallButton& getShortcutButton() noexcept { return shortcutButton; }
    bool isCheatSheetOpen() const noexcept { return cheatSheet.isOpen(); }

private:
    void refreshHeader();
    void refreshVideoOverlay();
    void layoutHeader (juce::Rectangle<int> row);

    PlayerModel& model;
    InkLabel title;
    InkLabel details;
    TimeReadout timeReadout;
    LoopTimecodeChip loopChip;
    SmallButton themeToggle;
    SmallButton shortcutButton{"?"};
    WaveformCanvas canvas;
    std::unique_ptr<EQPanel> eqPanel;
    std::unique_ptr<PianoKeyboard> keyboard;
    ControlBar controlBar;
    CheatSheetHandle cheatSheet;
    bool lastEqVisible = false, lastKeyboardVisible = false;
    std::unique_ptr<RecordingBanner> banner;
    bool lastRecording = false;
    std::unique_ptr<VideoOverlay> videoOverlay;

    JUCE_DECLARE_NON_COPYABLE (WaveformPanel)
};
} // namespace tarnwick
