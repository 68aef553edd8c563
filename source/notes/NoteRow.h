#pragma once

#include "model/PlayerModel.h"
#include "ui/Widgets.h"

namespace tarnwick
{
/** One note of the current track in the notes panel, 38 px high: its colour
    tag, name, times and tag chips. A click loops the note, Shift and Ctrl
    extend or toggle the selection, the right button opens its menu. The row
    holds a copy of its note and changes it only through the model; the panel
    makes rows anew whenever its list or the current note changes.
    Message thread only. */
class NoteRow : public juce::Component
{
public:
    static constexpr int rowHeight = 38;

    NoteRow (PlayerModel& model, const Lick& note, bool inGroup);
    ~NoteRow() override;

    /** Shows the Update button exactly while the current note's loop has been
        moved off the note's range; repaints the row when it shows otherwise
        (active, selected or the button). */
    void refreshUpdateButton();

    /** The context menu as it would open now; every item acts on copies. */
    juce::PopupMenu buildMenu();
    void showMenu();

    /** The note is current, or the enabled loop covers exactly its range. */
    bool isActive() const;
    /** The note is current and the loop, long enough, has left its range. */
    bool loopDiffersFromNote() const;

    const Lick& getNote() const noexcept { return note; }
    bool isInGroup() const noexcept { return inGroup; }
    IconButton& getDeleteButton() noexcept { return deleteButton; }
    SmallButton& getUpdateButton() noexcept { return updateButton; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void setHover (bool);

    const Lick note;
    const bool inGroup;
    PlayerModel& model;
    IconButton deleteButton{GlyphKind::Delete, 11.0f};
    SmallButton updateButton{"Update"};
    bool hover = false;
    /** Active and selected as last shown, for refreshUpdateButton. */
    std::pair<bool, bool> shownState;

    JUCE_DECLARE_NON_COPYABLE (NoteRow)
};
} // namespace tarnwick
