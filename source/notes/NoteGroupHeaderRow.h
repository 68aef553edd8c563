#pragma once

#include "model/PlayerModel.h"

namespace tarnwick
{
/** The 22-px line that heads a note group of the current track in the notes
    panel: colour bar, fold chevron, name and the number of its notes. A click
    folds or unfolds the group 420 ms after its release, a double click renames
    it, the right button opens its menu. Holds a copy of the group and changes
    it only through the model. Message thread only. */
class NoteGroupHeaderRow : public juce::Component
{
public:
    static constexpr int rowHeight = 22;
    /** How long a single click waits, so that a double click can rename instead. */
    static constexpr int foldDelayMs = 420;

    NoteGroupHeaderRow (PlayerModel& model, const ItemGroup& group);
    ~NoteGroupHeaderRow() override;

    /** The context menu as it would open now; every item acts on copies. */
    juce::PopupMenu buildMenu();

    const ItemGroup& getGroup() const noexcept { return group; }
    /** The number of the group's notes that the current track still has. */
    int noteCount() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    const ItemGroup group;
    PlayerModel& model;
    bool hover = false;
    bool doubleClicked = false;

    JUCE_DECLARE_NON_COPYABLE (NoteGroupHeaderRow)
};
} // namespace tarnwick
