#pragma once

#include "model/PlayerModel.h"

namespace tarnwick
{
/** The notes column beside the waveform. The main component owns one, shows it
    by the model's notes-panel flag and calls refresh after every change
    message of the model. Message thread only. */
class NotesPanel : public juce::Component
{
public:
    explicit NotesPanel (PlayerModel& model);
    ~NotesPanel() override;

    /** Rebuilds the rows from the model's note rows when they changed. */
    void refresh();
    /** Sets the search field's colours for the current scheme. */
    void applyTheme();

    /** Where the notes-viewer button stands, in the panel's coordinates: the
        bounds less 1 px, its bottom 74 px less 10 px at each side, the top 40 px
        of that strip. The main component puts the viewer's back button there. */
    static juce::Rectangle<int> viewerButtonArea (juce::Rectangle<int> panelBounds);

    void paint (juce::Graphics&) override;

private:
    PlayerModel& model;

    JUCE_DECLARE_NON_COPYABLE (NotesPanel)
};
} // namespace tarnwick
