/*
 * Draws the group's line and turns its mouse events into calls on the model. Folding runs through
 * a timer: a plain press clears doubleClicked, the release starts the timer, and a double click
 * sets the flag, which the timer reads when it fires. The note count is taken from the store at
 * each paint, while name, colour and fold state come from the row's own copy, so a change to those
 * needs a new row.
 */
#include "notes/NoteGroupHeaderRow.h"

#include "notes/NotesLook.h"
#include "sidebar/Menus.h"
#include "ui/Glyphs.h"
#include "ui/Theme.h"

namespace tarnwick
{
NoteGroupHeaderRow::NoteGroupHeaderRow (PlayerModel& playerModel, const ItemGroup& rowGroup)
    : group (rowGroup), model (playerModel)
{
}

NoteGroupHeaderRow::~NoteGroupHeaderRow() = default;

int NoteGroupHeaderRow::noteCount() const
{
    if (!model.currentTrackId)
        return 0;
    if (const auto* track = model.store->findTrack (*model.currentTrackId))
        return (int)licksInGroup (group, *track).size();
    return 0;
}

juce::PopupMenu NoteGroupHeaderRow::buildMenu()
{
    auto* m = &model;
    // The menu opens asynchronously and may outlast this row, so its items capture the model's
    // address and copies, not this.
    const auto rowGroup = group;

    juce::PopupMenu menu;
    Menus::addSwatchRow (menu, group.colorLabel, std::nullopt,
                         [m, id = group.id] (int colour) { m->setNoteGroupColorLabel (colour, id); });
    menu.addSeparator();
    menu.addItem (NotesLook::utf8 ("Rename Group\xe2\x80\xa6"),
                  [m, rowGroup] { m->requestRenameNoteGroup (rowGroup); });
    menu.addItem ("Select Notes",
                  [m, rowGroup] {
                      m->setSelectedNoteIds ({rowGroup.members.begin(), rowGroup.members.end()});
                  });
    menu.addSeparator();
    menu.addItem ("Ungroup", [m, id = group.id] { m->ungroupNoteGroup (id); });
    return menu;
}

void NoteGroupHeaderRow::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void NoteGroupHeaderRow::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void NoteGroupHeaderRow::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        buildMenu().showMenuAsync (Menus::optionsAtMouse());
    else
        doubleClicked = false;
}

void NoteGroupHeaderRow::mouseUp (const juce::MouseEvent& e)
{
    // The second release of a double click counts two clicks, so it starts no timer of its own.
    if (e.mods.isPopupMenu() || e.getNumberOfClicks() > 1 || e.mouseWasDraggedSinceMouseDown())
        return;

    // The panel may replace its rows during the delay; the pointer then reads as null and the
    // click is dropped.
    juce::Component::SafePointer<NoteGroupHeaderRow> row (this);
    juce::Timer::callAfterDelay (foldDelayMs,
                                 [row]
                                 {
                                     if (row == nullptr || row->doubleClicked)
                                         return;
                                     row->model.toggleNoteGroupCollapsed (row->group.id);
                                 });
}

void NoteGroupHeaderRow::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    doubleClicked = true;
    model.requestRenameNoteGroup (group);
}

void NoteGroupHeaderRow::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (hover ? Theme::surfaceHover() : Theme::window());

    if (const auto colour = Theme::paletteColour (group.colorLabel))
    {
        g.setColour (*colour);
        g.fillRect (0, 0, 5, h);
    }

    // Centres the 8-px chevron in its column: a 200-px row gives 10.5, a 20-px row 6.
    const auto chevronX = (float)(juce::jmin (w - 20, 9) - 8) / 2.0f + 10.0f;
    drawGlyph (g, group.collapsed ? GlyphKind::ChevronRight : GlyphKind::ChevronDown,
               {chevronX, (float)(h - 8) / 2.0f, 8.0f, 8.0f}, Theme::mutedInk(), 1.5f);

    // In a 200-px row this is 166, then 146 and 142 after the two steps below, so the name runs
    // from 24 to 166 and ends 4 px before the count's box at 170.
    auto width = juce::jmax (0, w - 34);
    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (9.0f, 0));
    g.drawText (juce::String (noteCount()), w - 30, 0, 20, h, juce::Justification::centredRight, false);
    width = juce::jmax (0, width - 20);
    width = juce::jmax (0, width - 4);

    g.setColour (Theme::ink());
    g.setFont (Theme::font (10.0f, 2));
    g.drawText (group.name, 24, 0, width, h, juce::Justification::centredLeft, true);

    g.setColour (NotesLook::rowSeparator());
    g.fillRect (0, h - 1, w, 1);
}
} // namespace tarnwick
