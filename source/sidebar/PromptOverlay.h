#pragma once

#include "model/PlayerModel.h"
#include "sidebar/SheetBase.h"

#include <memory>
#include <optional>

namespace tarnwick
{
/** The full-window veil that shows the model's first pending prompt as a
    sheet. It starts hidden; the main component gives it its whole bounds, keeps
    it in front of every panel and calls refresh after every change message of
    the model.

    refresh is the only place that shows, replaces or hides a sheet, so a sheet
    is never destroyed while one of its own callbacks runs: its Save and Cancel
    change the model, and the change message that follows brings the next
    refresh. Each sheet is tied to the identity of the prompt it was built from
    (the rows of an import, the track, the notes, the group or the link it is
    about); a prompt of another identity in the same slot rebuilds the sheet,
    and an answer given to a sheet whose prompt has changed only rebuilds it.

    While a sheet is on show the keyboard belongs to it: when the focus moves
    elsewhere in the same window (the window taking the focus back from a closed
    menu, a click on the veil), it is handed back to the part of the sheet that
    had it. Message thread only. */
class PromptOverlay : public juce::Component, private juce::FocusChangeListener
{
public:
    /** The pending prompts in their order of priority, after none. */
    enum class SheetKind
    {
        none,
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

    /** The first kind whose slot is filled, else none. */
    SheetKind pendingPromptKind() const;
    /** The identity of the prompt in the kind's slot, empty when the slot is. */
    std::optional<juce::String> promptKey (SheetKind kind) const;
    /** The sheet for a kind with its Save and Cancel wired to the model. */
    std::unique_ptr<SheetBase> createSheet (SheetKind kind);

    SheetKind getKind() const noexcept { return kind; }
    SheetBase* getSheet() const noexcept { return sheet.get(); }

    /** The delete-tracks confirmation's paragraph for the pending set. */
    static juce::String deleteTracksMessage (const PlayerModel& model);
    /** The delete-note confirmation's paragraph for the pending note. */
    static juce::String deleteNoteMessage (const PlayerModel& model);
    /** The translucent fill over the panels in the current scheme. */
    static juce::Colour veilColour();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void globalFocusChanged (juce::Component* focused) override;

    PlayerModel& model;
    std::unique_ptr<SheetBase> sheet;
    SheetKind kind = SheetKind::none;
    /** The identity of the prompt the sheet on show was built from. */
    juce::String shownKey;
    /** The part of the sheet that last had the keyboard focus. */
    juce::Component::SafePointer<juce::Component> focusInSheet;

    JUCE_DECLARE_NON_COPYABLE (PromptOverlay)
};
} // namespace tarnwick
