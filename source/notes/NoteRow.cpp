/*
 * Shows a note from the row's own copy and asks the model, at each paint or refresh, whether that
 * note is active or selected. Clicks and menu items end in calls on the model. The row is also a
 * mouse listener of its two buttons, so its mouse handlers receive events that began on a button
 * and have to tell them apart. While the panel keeps its rows, it calls refreshUpdateButton, which
 * compares the state last shown with the present one and repaints only on a difference.
 */
#include "notes/NoteRow.h"

#include "notes/NotesLook.h"
#include "sidebar/Menus.h"
#include "ui/Theme.h"

#include <cmath>

namespace tarnwick
{
namespace
{
/** The row's column for the delete button, at its right end. */
constexpr int deleteColumn = 24;
} // namespace

NoteRow::NoteRow (PlayerModel& playerModel, const Lick& rowNote, bool listedInGroup)
    : note (rowNote), inGroup (listedInGroup), model (playerModel)
{
    deleteButton.setStrokeScale (1.0f);
    deleteButton.setCustomColour (Theme::mutedInk());
    deleteButton.setTooltip ("Delete this note");
    deleteButton.onClick = [this] { model.requestDeleteNote (note); };
    addChildComponent (deleteButton);

    updateButton.setTooltip (
        NotesLook::utf8 ("Save the loop\xe2\x80\x99s new start and end to this note (Ctrl+Z undoes)"));
    updateButton.onClick = [this] { model.setNoteLoopFromLoop (note); };
    addChildComponent (updateButton);

    // The pointer is still over the row while it is over one of these; their
    // leaving tells the row when it has gone.
    deleteButton.addMouseListener (this, false);
    updateButton.addMouseListener (this, false);

    // Sets the button's visibility and shownState before the first paint. The row has no size yet;
    // the panel's setSize lays the buttons out at their real places.
    refreshUpdateButton();
}

NoteRow::~NoteRow()
{
    deleteButton.removeMouseListener (this);
    updateButton.removeMouseListener (this);
}

bool NoteRow::isActive() const
{
    if (model.currentNoteId == note.id)
        return true;
    // The ends are compared exactly. Two notes with the same range both read as active while the
    // loop covers it, whichever of them is current.
    return model.loopEnabled && model.loopA && model.loopB && *model.loopA == note.a &&
           *model.loopB == note.b;
}

bool NoteRow::loopDiffersFromNote() const
{
    return model.currentNoteId == note.id && model.canSetNoteLoopFromLoop (note);
}

void NoteRow::refreshUpdateButton()
{
    const auto shouldShow = loopDiffersFromNote();
    const std::pair state{isActive(), model.selectedNoteIds.count (note.id) > 0};
    if (shouldShow == updateButton.isVisible() && state == shownState)
        return;

    // Hover is not part of this state, because setHover repaints by itself.
    shownState = state;
    if (shouldShow != updateButton.isVisible())
    {
        updateButton.setVisible (shouldShow);
        resized();
    }
    repaint();
}

void NoteRow::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto columnLeft = w - juce::jmin (w, deleteColumn);
    deleteButton.setBounds (w - deleteColumn + 5, (h - 14) / 2, 14, 14);

    const auto u = updateButton.getIdealWidth();
    auto x = w - deleteColumn - u;
    // With a 50-px button, a 200-px row puts it at 126, ending where the delete column starts at
    // 176. A 60-px row leaves only 36 px, so the button is centred over them at -7 and overhangs
    // both sides equally.
    if (columnLeft < u)
        x = (columnLeft - u) / 2;
    updateButton.setBounds (x, (h - 22) / 2, u, 22);
}

//==============================================================================
juce::PopupMenu NoteRow::buildMenu()
{
    auto* m = &model;
    const auto rowNote = note;
    const auto ids = model.noteIdsForAction (note.id);

    juce::PopupMenu menu;
    // The label is passed on only when the action covers a single note; for several, whose labels
    // may differ, the swatch row gets 0.
    Menus::addSwatchRow (menu, ids.size() == 1 ? note.colorLabel : 0, juce::Colour (0xffffe75c),
                         [m, ids] (int colour)
                         {
                             for (const auto& id : ids)
                                 m->setNoteColorLabel (colour, id);
                         });
    menu.addSeparator();

    menu.addItem (ids.size() < 2 ? juce::String ("New Group from Selection")
                                 : "New Group from Selection (" + juce::String ((int)ids.size()) + ")",
                  [m, ids] { m->requestNewNoteGroup (ids); });

    if (const auto track = model.currentTrack())
    {
        juce::PopupMenu groups;
        const ItemGroup* holder = nullptr;

        for (const auto& group : track->noteGroups)
        {
            const auto holds =
                std::find (group.members.begin(), group.members.end(), note.id) != group.members.end();
            if (holds)
            {
                // A note may sit in several groups; the first in the track's order gives the
                // "Remove from" item its name. The pointer leads into the track's groups, so it is
                // used only inside this block, and the menu text takes its own copy of the name.
                if (holder == nullptr)
                    holder = &group;
                continue;
            }
            groups.addItem (group.name, [m, ids, groupId = group.id] { m->addNotesToGroup (ids, groupId); });
        }

        if (groups.getNumItems() > 0)
            menu.addSubMenu ("Add to Group", groups);

        if (holder != nullptr)
            menu.addItem (NotesLook::utf8 ("Remove from \xe2\x80\x9c") + holder->name +
                              NotesLook::utf8 ("\xe2\x80\x9d"),
                          [m, ids] { m->removeNotesFromGroups (ids); });
    }

    menu.addSeparator();
    menu.addItem ("Loop", [m, rowNote] { m->playNote (rowNote); });
    menu.addItem ("Update Note to This Loop", model.canSetNoteLoopFromLoop (note), false,
                  [m, rowNote] { m->setNoteLoopFromLoop (rowNote); });
    menu.addItem (NotesLook::utf8 ("Edit Note\xe2\x80\xa6"), [m, rowNote] { m->requestEditNote (rowNote); });

    // The pointer is used only while the menu is built. The item below captures a copy of the
    // track, since the document may change while the menu is open.
    const Track* track = model.currentTrackId ? model.store->findTrack (*model.currentTrackId) : nullptr;
    if (track != nullptr)
        menu.addItem (NotesLook::utf8 ("Edit Track Info\xe2\x80\xa6"),
                      [m, copy = *track] { m->requestEditTrackInfo (copy); });

    menu.addItem (NotesLook::utf8 ("Save as New Track\xe2\x80\xa6"),
                  track != nullptr && model.canMakeTrackFromSelection (note.a, note.b), false,
                  [m, rowNote] { m->makeTrackFromSelection (rowNote.a, rowNote.b); });

    menu.addSeparator();
    menu.addItem ("Delete", [m, rowNote] { m->requestDeleteNote (rowNote); });
    return menu;
}

void NoteRow::showMenu()
{
    buildMenu().showMenuAsync (Menus::optionsAtMouse());
}

//==============================================================================
void NoteRow::setHover (bool shouldHover)
{
    if (hover == shouldHover)
        return;

    hover = shouldHover;
    deleteButton.setVisible (hover);
    repaint();
}

void NoteRow::mouseEnter (const juce::MouseEvent&)
{
    setHover (true);
}

void NoteRow::mouseExit (const juce::MouseEvent& e)
{
    // The framework says the row is left when the pointer moves onto one of its
    // buttons; hiding the delete button then would take it from under the pointer.
    const auto position = e.getEventRelativeTo (this).getPosition();
    // The position is in the row's coordinates even when the event came from a button, so it can
    // be compared with the buttons' bounds. When the pointer goes from a button straight out of
    // the row, neither contains it and the hover ends.
    for (const juce::Component* button :
         {static_cast<juce::Component*> (&deleteButton), static_cast<juce::Component*> (&updateButton)})
        if (button->isVisible() && button->getBounds().contains (position))
            return;

    setHover (false);
}

void NoteRow::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the buttons arrive here too, through the listener; a right press on one of them
    // opens no row menu.
    if (e.eventComponent == this && e.mods.isPopupMenu())
        showMenu();
}

void NoteRow::mouseUp (const juce::MouseEvent& e)
{
    // Presses on the row's buttons are theirs.
    if (e.eventComponent != this || e.mods.isPopupMenu() || e.mouseWasDraggedSinceMouseDown())
        return;

    // Shift is tested first, so with both keys held the selection is extended, not toggled.
    if (e.mods.isShiftDown())
        model.extendNoteSelection (note);
    else if (e.mods.isCommandDown())
        model.toggleNoteSelected (note.id);
    else
        model.selectSingleNote (note);
}

//==============================================================================
void NoteRow::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto active = isActive();
    const auto selected = model.selectedNoteIds.count (note.id) > 0;

    std::optional<juce::Colour> overlay;
    if (active)
        overlay = Theme::noteFill (note.colorLabel).withAlpha ((juce::uint8)128);
    else if (selected)
        overlay = Theme::surfaceActive().withAlpha ((juce::uint8)115);
    else if (hover)
        overlay = Theme::surfaceHover();

    auto background = Theme::surface();
    g.fillAll (background);
    if (overlay)
    {
        g.fillAll (*overlay);
        // Follows what has been painted, so that the two text colours below are chosen against the
        // blended colour and not against the plain surface.
        background = background.overlaidWith (*overlay);
    }

    const auto nameColour = Theme::contrastingText (background);
    const auto detailColour = Theme::textOnSwatch (background);

    if (active)
    {
        g.setColour (NotesLook::accent());
        g.fillRect (0, 0, 3, h);
    }

    const auto tagX = inGroup ? 20 : 10;
    Theme::drawTag (g, (float)tagX, (float)((h - 12) / 2), note.colorLabel);

    auto x = tagX + 18;
    // Worked for a 300-px row outside a group: the text starts at 28 and is 262 wide, ending at
    // 290. Hover cuts it to 246, ending at 274, before the delete column at 276. A 50-px Update
    // button at 226 cuts it to 194 without hover, ending at 222, and to 192 with it.
    auto width = juce::jmax (0, w - tagX - 10 - 18);
    if (hover)
        width = juce::jmax (0, width - 16);
    if (updateButton.isVisible())
        width = juce::jmax (0, width - updateButton.getWidth() - (hover ? 4 : 18));

    g.setColour (nameColour);
    g.setFont (Theme::font (11.0f, active ? 2 : 0));
    g.drawText (note.name, x, 6, width, 13, juce::Justification::centredLeft, true);

    const auto detailHeight = juce::jmin (h - 26, 12);
    const auto timeText = PlayerModel::formatTimeTenths (note.a) + NotesLook::utf8 (" \xe2\x86\x92 ") +
                          PlayerModel::formatTimeTenths (note.b);
    const auto timeFont = Theme::font (10.0f, 0);
    // Rounded up with a pixel to spare, so that the times are not shortened to an ellipsis while
    // there is room for them.
    const auto timeBox = juce::jmin (width, (int)std::ceil (timeFont.getStringWidthFloat (timeText)) + 1);
    g.setColour (detailColour);
    g.setFont (timeFont);
    g.drawText (timeText, x, 20, timeBox, detailHeight, juce::Justification::centredLeft, true);
    x += timeBox;
    width -= timeBox;

    const auto chipFont = Theme::font (9.0f, 1);
    g.setFont (chipFont);
    for (const auto& tag : note.tags)
    {
        const auto tw = (int)std::ceil (chipFont.getStringWidthFloat (tag));
        // A chip needs its text plus 13 px: a gap of 5 and 4 px of padding on either side. With
        // 100 px left and texts of 30, two chips take 43 each and the third finds only 14. The
        // first tag that does not fit ends the line, even if a later one is shorter.
        if (width < tw + 13)
            break;

        x += 5;
        const juce::Rectangle<int> chip (x, 20 + (detailHeight - 11) / 2, tw + 8, 11);
        g.setColour (nameColour.withAlpha ((juce::uint8)20));
        g.fillRoundedRectangle (chip.toFloat(), 3.0f);
        g.setColour (detailColour);
        g.drawText (tag, chip, juce::Justification::centred, false);
        x += tw + 8;
        width -= 5 + tw + 8;
    }

    g.setColour (NotesLook::rowSeparator());
    g.fillRect (0, h - 1, w, 1);
}
} // namespace tarnwick
