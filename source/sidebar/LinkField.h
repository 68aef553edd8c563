#pragma once

#include "model/PlayerModel.h"
#include "ui/Widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick
{
/** The one-line box of the sidebar where a link is pasted: Return hands the
    trimmed text to the model's link import. While the model reports web or
    tool work (a busy text) the box shows that status with a progress bar and a
    × that cancels, in place of the text field. Its menu offers "Paste and Go"
    and the update of yt-dlp.

    Owned by the Sidebar, which calls refresh after every change message of the
    model and applyTheme after a change of scheme. Message thread only. */
class LinkField : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    explicit LinkField (PlayerModel& model);
    ~LinkField() override;

    /** Switches between the text field and the busy status when the model's state changed. */
    void refresh();
    void applyTheme();
    /** Imports the trimmed text, if any, and leaves the field. */
    void submit();

    /** The field's menu: the yt-dlp update and "Paste and Go". */
    juce::PopupMenu contextMenu();
    /** The notice after an update of yt-dlp: its outcome, or that it is up to
        date. It stays until another notice replaces it. */
    static void showUpdateOutcome (PlayerModel& model, const juce::String& outcome);

    /** The fraction the bar shows; −1 for no bar. */
    double getProgressDisplayed() const noexcept { return progressDisplayed; }
    juce::TextEditor& getEditor() noexcept { return editor; }
    IconButton& getCancelButton() noexcept { return cancelButton; }
    bool isAnimating() const noexcept { return isTimerRunning(); }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** One step of the progress animation; the timer calls it every 33 ms. */
    void timerCallback() override;

private:
    bool isBusy() const;

    juce::TextEditor editor;
    PlayerModel& model;
    IconButton cancelButton{GlyphKind::Clear, 12.0f};
    SmoothedProgress progress;
    double progressDisplayed = -1.0;

    JUCE_DECLARE_NON_COPYABLE (LinkField)
};
} // namespace tarnwick
