#pragma once

#include "model/PlayerModel.h"
#include "notes/NotesViewerButton.h"
#include "ui/Widgets.h"

#include <memory>
#include <optional>
#include <vector>

namespace tarnwick
{
/** The notes column beside the waveform: a header with the number of notes, a
    search field, the current track's note rows and note-group headers, and at
    the foot the button that opens the notes viewer with the library's counts.

    The main component owns one, shows it by the model's notes-panel flag,
    calls refresh after every change message of the model and applyTheme when
    the scheme changes. The panel changes nothing itself but the model's note
    search text, its note selection and the notes viewer's open state; rows are
    rebuilt only when the model's note list or current note changed.
    Message thread only. */
class NotesPanel : public juce::Component
{
public:
    /** The viewport's content: the rows' parent. A click below the last row
        clears the note selection. Without rows it shows the panel's list message. */
    class List : public juce::Component
    {
    public:
        List (PlayerModel& model, NotesPanel& panel);
        ~List() override;

        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        int contentHeight = 0;

    private:
        PlayerModel& model;
        NotesPanel& panel;
    };

    explicit NotesPanel (PlayerModel& model);
    ~NotesPanel() override;

    /** Brings the panel in line with the model. */
    void refresh();
    /** Sets the search field's colours for the current scheme. */
    void applyTheme();

    /** Where the notes-viewer button stands, in the panel's coordinates: the
        bounds less 1 px, its bottom 74 px less 10 px at each side, the top 40 px
        of that strip. The main component puts the viewer's back button there. */
    static juce::Rectangle<int> viewerButtonArea (juce::Rectangle<int> panelBounds);

    /** "1 note across 1 track": the library's notes and the tracks that have any. */
    static juce::String libraryCountText (const LibraryDocument& document);
    /** The header's count: the track's notes, or "matches / total" while searching. */
    juce::String headerCountText() const;
    /** What the list area says instead of rows: how to make a note, or that
        nothing matches the search; empty while rows are shown. */
    juce::String listMessage() const;

    juce::TextEditor& getSearchField() noexcept { return searchField; }
    IconButton& getClearButton() noexcept { return clearButton; }
    NotesViewerButton& getViewerButton() noexcept { return viewerButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    List& getList() noexcept { return list; }
    const std::vector<std::unique_ptr<juce::Component>>& getRows() const noexcept { return rows; }

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    /** The notes of the current track, 0 when there is none. */
    int currentTrackNoteCount() const;
    int listedNoteCount() const;
    void rebuildRows();
    /** Draws the list message into the list's visible area. */
    void paintListMessage (juce::Graphics& g, juce::Rectangle<int> view) const;
    void layOutList();

    PlayerModel& model;
    juce::TextEditor searchField;
    IconButton clearButton{GlyphKind::Clear, 10.0f};
    juce::Viewport viewport;
    List list;
    NotesViewerButton viewerButton;
    std::vector<std::unique_ptr<juce::Component>> rows;
    std::vector<NoteListEntry> entries;
    std::optional<juce::Uuid> shownCurrentNote;
    /** The header count, library count and list message as last painted. */
    juce::String shownTexts;

    JUCE_DECLARE_NON_COPYABLE (NotesPanel)
};
} // namespace tarnwick
