#pragma once

#include "model/PlayerModel.h"

namespace tarnwick
{
/** The full-window veil that shows the model's first pending prompt as a
    sheet. It starts hidden; the main component calls refresh last among its
    children after every change message of the model. Message thread only. */
class PromptOverlay : public juce::Component
{
public:
    /** The pending prompts in their order of priority. */
    enum class SheetKind
    {
        importReview,
        trackInfo,
        deleteTracks,
        deleteNote,
        noteEditor,
        trackGroupName,
        noteGroupName,
        linkTool
    };

    explicit PromptOverlay (PlayerModel& model);
    ~PromptOverlay() override;

    /** Shows the sheet of the first pending prompt, or hides the overlay. */
    void refresh();

private:
    PlayerModel& model;

    JUCE_DECLARE_NON_COPYABLE (PromptOverlay)
};
} // namespace tarnwick
