/*
 * Lists the current track's notes and group headers under a search field, above a button that
 * opens the notes viewer. The search field writes to the model, and refresh brings the model's
 * state back: it updates the field and the panel's own texts, then either lets the existing rows
 * refresh themselves or has rebuildRows replace them all. List is the viewport's content and
 * parent of the rows; its contentHeight, set by rebuildRows, decides the layout, where an empty
 * click lands and whether a message is drawn.
 */
#include "notes/NotesPanel.h"

#include "notes/NoteGroupHeaderRow.h"
#include "notes/NoteRow.h"
#include "notes/NotesFocus.h"
#include "notes/NotesLook.h"
#include "ui/Glyphs.h"
#include "ui/Theme.h"

namespace tarnwick
{
namespace
{
constexpr int headerHeight = 31;
constexpr int listTop = 71;
// Holds the 40-px viewer button, a gap of 10, the 14-px library count and 10 px below it.
constexpr int bottomBand = 74;
constexpr int scrollBarThickness = 8;

// The words bring their own leading space: 1 with " note" and " notes" gives "1 note", 0 gives "0
// notes".
juce::String counted (int n, const char* singular, const char* plural)
{
    return juce::String (n) + (n == 1 ? singular : plural);
}
} // namespace

//==============================================================================
NotesPanel::List::List (PlayerModel& playerModel, NotesPanel& owner) : model (playerModel), panel (owner)
{
}

NotesPanel::List::~List() = default;

void NotesPanel::List::mouseUp (const juce::MouseEvent& e)
{
    // Only a click below the last row clears the selection. layOutList makes the list at least as
    // tall as the viewport, so that empty space belongs to it.
    if (e.mods.isPopupMenu() || e.mouseWasDraggedSinceMouseDown() || e.y < contentHeight)
        return;
    model.setSelectedNoteIds ({});
}

void NotesPanel::List::paint (juce::Graphics& g)
{
    g.fillAll (Theme::window());
    // Drawn here, not by the panel: the list covers the whole viewport.
    if (contentHeight == 0)
        panel.paintListMessage (g, {0, 0, panel.viewport.getWidth(), panel.viewport.getHeight()});
}

//==============================================================================
NotesPanel::NotesPanel (PlayerModel& playerModel) : model (playerModel), list (playerModel, *this)
{
    searchField.setTextToShowWhenEmpty ("Search notes", Theme::mutedInk());
    searchField.setFont (Theme::font (11.0f, 0));
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0));
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colour (0));
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0));
    searchField.setColour (juce::TextEditor::textColourId, Theme::ink());
    searchField.setBorder (juce::BorderSize<int> (0));
    searchField.setIndents (2, 0);
    searchField.setJustification (juce::Justification::centredLeft);
    searchField.setMultiLine (false);
    searchField.setSelectAllWhenFocused (false);
    // Keeps both keys from travelling on to the parent components, which would act on them as
    // well.
    searchField.setEscapeAndReturnKeysConsumed (true);
    searchField.onTextChange = [this] { model.setNoteSearchText (searchField.getText()); };
    searchField.onReturnKey = [this] { returnKeyboardFocus (searchField); };
    searchField.onEscapeKey = [this]
    {
        // Passing true makes onTextChange run as it does for typing, so the model's search text is
        // emptied too.
        searchField.setText ({}, true);
        returnKeyboardFocus (searchField);
    };
    addAndMakeVisible (searchField);

    clearButton.setCustomColour (Theme::mutedInk());
    clearButton.setStrokeScale (0.8f);
    clearButton.onClick = [this] { searchField.setText ({}, true); };
    addChildComponent (clearButton);

    viewerButton.setTooltip ("Every note in the library, arranged by tag, soloist, track, name or colour");
    viewerButton.onClick = [this] { model.setNotesViewerOpen (true); };
    addAndMakeVisible (viewerButton);

    // The list is a member of the panel, so the viewport must not delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);
}

NotesPanel::~NotesPanel()
{
    // The rows are children of the list and refer to the model; removing them here does not depend
    // on the order in which the members are destroyed.
    rows.clear();
}

std::unique_ptr<juce::ComponentTraverser> NotesPanel::createKeyboardFocusTraverser()
{
    return std::make_unique<NoDefaultFocus>();
}

// For a panel of 200 by 500 the area is 178 by 40 at (11, 425). resized ends the list 10 px above
// it, at 415.
juce::Rectangle<int> NotesPanel::viewerButtonArea (juce::Rectangle<int> panelBounds)
{
    auto area = panelBounds.reduced (1).removeFromBottom (bottomBand).reduced (10, 0);
    return area.removeFromTop (40);
}

//==============================================================================
void NotesPanel::resized()
{
    const auto w = getWidth();

    auto search = juce::Rectangle<int> (11, 40, juce::jmax (0, w - 22), 22);
    // The first 21 px are left for the search glyph that paint draws. The clear button takes its
    // 14 px only while visible, so a change of its visibility has to be followed by resized.
    search.removeFromLeft (21);
    if (clearButton.isVisible())
        clearButton.setBounds (search.removeFromRight (14));
    searchField.setBounds (search);

    const auto button = viewerButtonArea (getLocalBounds().withZeroOrigin());
    viewerButton.setBounds (button);

    const auto listBottom = button.getY() - 10;
    // A 500-px panel gives the list the 344 px from 71 to 415. At 150 px the bottom would be 65,
    // above the top, so the viewport gets no height instead of a negative one.
    if (listBottom >= listTop)
        viewport.setBounds (1, listTop, juce::jmax (0, w - 2), listBottom - listTop);
    else
        viewport.setBounds (1, listBottom, juce::jmax (0, w - 2), 0);

    layOutList();
}

void NotesPanel::layOutList()
{
    const auto viewWidth = viewport.getWidth();
    const auto viewHeight = viewport.getHeight();
    // Rows make room for the scroll bar only when it is needed: in a 198-px view 344 px high, ten
    // note rows take 380 px, so they become 190 wide.
    const auto width =
        list.contentHeight > viewHeight ? juce::jmax (0, viewWidth - scrollBarThickness) : viewWidth;
    list.setSize (width, juce::jmax (list.contentHeight, viewHeight));

    for (auto& row : rows)
        row->setSize (width, row->getHeight());
}

//==============================================================================
int NotesPanel::currentTrackNoteCount() const
{
    if (!model.currentTrackId)
        return 0;
    if (const auto* track = model.store->findTrack (*model.currentTrackId))
        return (int)track->licks.size();
    return 0;
}

int NotesPanel::listedNoteCount() const
{
    return (int)std::count_if (entries.begin(), entries.end(),
                               [] (const NoteListEntry& e) { return e.kind == 1; });
}

juce::String NotesPanel::headerCountText() const
{
    const auto total = juce::String (currentTrackNoteCount());
    // A search of spaces alone counts as no search, so only the total is shown.
    if (model.noteSearchText.trim().isEmpty())
        return total;
    return juce::String (listedNoteCount()) + " / " + total;
}

juce::String NotesPanel::libraryCountText (const LibraryDocument& document)
{
    int notes = 0, tracks = 0;
    for (const auto& track : document.tracks)
    {
        notes += (int)track.licks.size();
        // Tracks without notes are left out: tracks with 3, 0 and 1 notes give "4 notes across 2
        // tracks".
        tracks += track.licks.empty() ? 0 : 1;
    }
    return counted (notes, " note", " notes") + " across " + counted (tracks, " track", " tracks");
}

//==============================================================================
void NotesPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto innerW = w - 2;

    Theme::drawCard (g, getLocalBounds().toFloat(), Theme::window(), 0.0f);

    Theme::drawTag (g, 11.0f, 10.0f, 0);
    const juce::Rectangle<int> headerRow (11, 9, juce::jmax (0, innerW - 20), 14);
    auto titleRow = headerRow;
    const auto countBox = titleRow.removeFromRight (50);
    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 0));
    g.drawText (headerCountText(), countBox, juce::Justification::centredRight, false);
    g.setFont (Theme::font (10.0f, 2));
    g.drawText ("Notes",
                juce::Rectangle<int>::leftTopRightBottom (29, 9, juce::jmax (29, countBox.getX()), 23),
                juce::Justification::centredLeft, false);

    const auto button = viewerButton.getBounds();
    g.setColour (Theme::border());
    for (auto y : {headerHeight, 69, button.getY() - 10})
        g.fillRect (1, y, juce::jmax (0, innerW), 1);

    // Centres the 11-px glyph in the search row: a panel of 200 by 500 gives x 15 and y 44.5,
    // midway between the lines at 31 and 69. The minimums shift it when the panel is very small.
    const auto glyphX = (float)(juce::jmin (innerW - 28, 11) - 11) / 2.0f + 15.0f;
    const auto s = juce::jmin (h - 32, 38);
    drawGlyph (g, GlyphKind::Search, {glyphX, (float)(s - 11) / 2.0f + 31.0f, 11.0f, 11.0f},
               Theme::mutedInk(), 0.8f);

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 0));
    g.drawText (libraryCountText (model.store->document()),
                juce::Rectangle<int> (button.getX(), button.getBottom() + 10, button.getWidth(), 14),
                juce::Justification::centred, true);
}

void NotesPanel::paintListMessage (juce::Graphics& g, juce::Rectangle<int> view) const
{
    const auto message = listMessage();
    if (message.isEmpty())
        return;

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 0));
    if (currentTrackNoteCount() == 0)
    {
        // Icon and text form one block of 70 px, centred in the view: the text starts 28 px down
        // and is 42 high.
        const auto y0 = view.getY() + (view.getHeight() - 70) / 2;
        drawGlyph (
            g, GlyphKind::ListDown,
            {(float)(view.getX() + 8 + ((view.getWidth() - 16) - 18) / 2), (float)(y0 + 1), 18.0f, 18.0f},
            Theme::mutedInk(), 0.6f);
        g.drawFittedText (message, {view.getX() + 8, y0 + 28, view.getWidth() - 16, 42},
                          juce::Justification::centredTop, 3);
    }
    else
    {
        g.drawFittedText (
            message, {view.getX() + 8, view.getY() + (view.getHeight() - 40) / 2, view.getWidth() - 16, 40},
            juce::Justification::centredTop, 2);
    }
}

juce::String NotesPanel::listMessage() const
{
    // Tested before the search, so a track without notes, or no track at all, shows the hint on
    // adding one whatever the search field holds.
    if (currentTrackNoteCount() == 0)
        return NotesLook::utf8 ("Select a passage on the\nwaveform, right-click \xe2\x86\x92\nAdd Note");

    const auto query = model.noteSearchText.trim();
    if (query.isNotEmpty() && listedNoteCount() == 0)
        return NotesLook::utf8 ("Nothing matches\n\xe2\x80\x9c") + query + NotesLook::utf8 ("\xe2\x80\x9d");

    return {};
}

//==============================================================================
void NotesPanel::applyTheme()
{
    searchField.setColour (juce::TextEditor::textColourId, Theme::ink());
    // The colour set above applies to text entered from now on; text already in the field has to
    // be recoloured.
    searchField.applyColourToAllText (Theme::ink());
    searchField.setTextToShowWhenEmpty ("Search notes", Theme::mutedInk());
    clearButton.setCustomColour (Theme::mutedInk());
    clearButton.repaint();
    repaint();
}

void NotesPanel::refresh()
{
    // Passing false keeps this from reaching onTextChange and going back to the model. When both
    // texts agree the field is left alone, and with it the caret.
    if (searchField.getText() != model.noteSearchText)
        searchField.setText (model.noteSearchText, false);

    // Not trimmed, unlike the count and the message: spaces alone still show the button that
    // removes them.
    const auto showClear = model.noteSearchText.isNotEmpty();
    if (showClear != clearButton.isVisible())
    {
        clearButton.setVisible (showClear);
        resized();
    }

    // The panel's own texts: repainted when one of them reads otherwise.
    const auto texts = headerCountText() + "\n" + libraryCountText (model.store->document()) + "\n" + listMessage();
    if (texts != shownTexts)
    {
        shownTexts = texts;
        repaint();
    }

    auto newEntries = model.noteListEntries();
    // A new current note rebuilds the rows even when the entries are equal, because rebuildRows is
    // what scrolls to its row.
    if (newEntries == entries && rows.size() == entries.size() && model.currentNoteId == shownCurrentNote)
    {
        // Group headers show only their entry; note rows repaint when their state changed.
        for (auto& row : rows)
            if (auto* noteRow = dynamic_cast<NoteRow*> (row.get()))
                noteRow->refreshUpdateButton();
        return;
    }

    entries = std::move (newEntries);
    rebuildRows();
}

void NotesPanel::rebuildRows()
{
    // Deletes the old rows, perhaps while a menu one of them opened is still showing or a header's
    // fold timer is running. Whatever a row leaves pending must therefore not rely on the row.
    rows.clear();

    const juce::Component* currentRow = nullptr;
    int y = 0;
    for (const auto& entry : entries)
    {
        std::unique_ptr<juce::Component> row;
        if (entry.kind == 1)
        {
            row = std::make_unique<NoteRow> (model, entry.note, entry.inGroup);
            row->setSize (list.getWidth(), NoteRow::rowHeight);
            if (model.currentNoteId == entry.note.id)
                currentRow = row.get();
        }
        else
        {
            row = std::make_unique<NoteGroupHeaderRow> (model, entry.group);
            row->setSize (list.getWidth(), NoteGroupHeaderRow::rowHeight);
        }

        row->setTopLeftPosition (0, y);
        list.addAndMakeVisible (*row);
        y += row->getHeight();
        rows.push_back (std::move (row));
    }

    // Has to be set before resized, because layOutList takes the list's height and the final row
    // width from it. One header and three note rows give 22 + 3 * 38 = 136.
    list.contentHeight = y;
    resized();

    // Scrolls only when the current note has changed, so folding a group or editing a note leaves
    // the position alone. In a 344-px view, a row at 380 is centred by scrolling to 380 + 19 - 172
    // = 227.
    if (currentRow != nullptr && model.currentNoteId != shownCurrentNote)
        viewport.setViewPosition (
            0, juce::jmax (0, currentRow->getY() + currentRow->getHeight() / 2 - viewport.getHeight() / 2));

    // Recorded even when the note has no row, so its row appearing later does not scroll the list.
    shownCurrentNote = model.currentNoteId;
    // The header count and the message depend on the entries, which were replaced after refresh
    // compared the texts, so the panel is repainted whatever that comparison found.
    repaint();
}
} // namespace tarnwick
