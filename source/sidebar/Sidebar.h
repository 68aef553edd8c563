#pragma once

#include "model/PlayerModel.h"
#include "sidebar/AddFilesDropzone.h"
#include "sidebar/LinkField.h"
#include "sidebar/RecordRow.h"
#include "sidebar/SidebarList.h"
#include "ui/Widgets.h"

#include <memory>

namespace tarnwick
{
/** The library column of the main window: from top to bottom a search field
    with a clear button, the track list in a viewport, a line for the model's
    short notices, and a block with the add-files drop zone, the record row,
    the link field and a footer with the sort button, "Reading…" and the number
    of files. An empty library, or a search that finds nothing, shows a hint in
    the list's place.

    The main component owns one and calls refresh after every change message of
    the model, and applyTheme after a change of colour scheme. Message thread
    only. */
class Sidebar : public juce::Component, public juce::TooltipClient
{
public:
    /** withRecordRow other than 0 adds the row that records system audio. */
    Sidebar (PlayerModel& model, int withRecordRow);
    ~Sidebar() override;

    /** Brings the list and the controls in line with the model. */
    void refresh();
    /** Sets the colours that children keep for the current scheme. */
    void applyTheme();

    /** The menu of the sort button: the four sort keys. */
    juce::PopupMenu sortMenu();

    juce::TextEditor& getSearchField() noexcept { return searchField; }
    IconButton& getClearButton() noexcept { return clearButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    SidebarList& getList() noexcept { return list; }
    AddFilesDropzone& getDropzone() noexcept { return dropzone; }
    RecordRow* getRecordRow() noexcept { return recordRow.get(); }
    LinkField& getLinkField() noexcept { return linkField; }
    IconButton& getSortButton() noexcept { return sortButton; }
    InkLabel& getReadingLabel() noexcept { return readingLabel; }
    InkLabel& getCountLabel() noexcept { return countLabel; }
    const juce::String& getNotice() const noexcept { return notice; }
    /** True when the list's place shows the hint of an empty library or search. */
    bool showsEmptyHint() const noexcept { return emptyHint; }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    /** A click on the notice dismisses it, a lasting one included. */
    void mouseUp (const juce::MouseEvent& event) override;
    /** Over the notice: the whole of it, which two lines may not hold. */
    juce::String getTooltip() override;

private:
    int bottomBlockHeight() const noexcept;
    bool isOnNotice (int y) const noexcept;

    PlayerModel& model;
    juce::TextEditor searchField;
    IconButton clearButton{GlyphKind::Clear, 10.0f};
    juce::Viewport viewport;
    SidebarList list;
    AddFilesDropzone dropzone;
    std::unique_ptr<RecordRow> recordRow;
    LinkField linkField;
    IconButton sortButton{GlyphKind::Sort, 10.0f};
    InkLabel readingLabel;
    InkLabel countLabel;
    juce::String notice;
    bool emptyHint = false;
    /** The model's search as the field last showed or sent it. */
    juce::String searchShown;
    /** The search the empty hint quotes; empty while no hint shows. */
    juce::String hintedSearch;

    JUCE_DECLARE_NON_COPYABLE (Sidebar)
};
} // namespace tarnwick
