/*
 * Builds the popup menu of the waveform canvas from a snapshot of the model: the current track,
 * the current notes, the markers and the two loop edges, all fetched when the menu is made. The
 * snapshot decides which items are enabled or ticked and whether there is a notes submenu. A
 * chosen item runs later, after the function has returned, so its callback holds copies instead of
 * references to locals and reaches the model through a guarded pointer to the canvas.
 */
#include "views/WaveformCanvas.h"

#include "sidebar/Menus.h"

namespace tarnwick
{
namespace
{
/** The no-colour swatch shows an uncoloured note's yellow in both schemes. */
const juce::Colour uncolouredSwatch{0xffffe75c};

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

juce::PopupMenu WaveformCanvas::createContextMenu()
{
    // The menu may outlive the canvas: every action checks that it is still there.
    juce::Component::SafePointer<WaveformCanvas> self (this);
    // Wraps an operation on the model into a callback without arguments, the form the menu items
    // take. The operation and the guard are both captured by value, since this local lambda is
    // gone by the time the user chooses.
    auto act = [self] (std::function<void (PlayerModel&)> operation)
    {
        return [self, operation]
        {
            if (self != nullptr)
                operation (self->model);
        };
    };

    const auto track = model.currentTrack();
    const auto notes = currentNotes();
    const auto markers = model.markers();
    const auto a = model.loopA;
    const auto b = model.loopB;
    const auto hasNotes = !notes.empty();

    juce::PopupMenu menu;
    menu.addItem (utf8 ("Add Note…"), track && PlayerModel::isLoopLongEnough (a, b), false,
                  act ([] (PlayerModel& m) { m.requestAddNote(); }));
    // The && chain tests both edges before dereferencing them. The callback is built even when the
    // item is disabled, so value_or fills a missing edge with 0.0 instead of reading an empty
    // optional.
    menu.addItem (utf8 ("Save Selection as New Track…"), a && b && model.canMakeTrackFromSelection (*a, *b),
                  false,
                  act ([a = a.value_or (0.0), b = b.value_or (0.0)] (PlayerModel& m)
                       { m.makeTrackFromSelection (a, b); }));
    menu.addItem ("Clear Selection", a || b, false, act ([] (PlayerModel& m) { m.clearLoop(); }));

    if (hasNotes)
    {
        juce::PopupMenu notesMenu;
        for (const auto& note : notes)
        {
            juce::PopupMenu noteMenu;
            // The swatch row hands back the chosen colour, which act cannot forward, so the guard
            // is repeated here. Of the note only the id is kept.
            Menus::addSwatchRow (noteMenu, note.colorLabel, uncolouredSwatch,
                                 [self, id = note.id] (int colour)
                                 {
                                     if (self != nullptr)
                                         self->model.setNoteColorLabel (colour, id);
                                 });
            noteMenu.addSeparator();
            // The loop variable refers into the local list of notes, so each action captures its
            // own copy, which stays valid after the function returns.
            noteMenu.addItem ("Loop", act ([note] (PlayerModel& m) { m.playNote (note); }));
            noteMenu.addItem (utf8 ("Edit Note…"),
                              act ([note] (PlayerModel& m) { m.requestEditNote (note); }));
            noteMenu.addItem ("Delete", act ([note] (PlayerModel& m) { m.deleteNote (note); }));
            notesMenu.addSubMenu (note.name, noteMenu);
        }
        menu.addSubMenu ("Notes", notesMenu);
    }
    menu.addSeparator();

    menu.addItem ("Add Marker at Playhead", track.has_value(), false,
                  act ([] (PlayerModel& m) { m.addMarkerAtPlayhead(); }));
    menu.addItem ("Clear Markers", !markers.empty(), false, act ([] (PlayerModel& m) { m.clearMarkers(); }));
    menu.addSeparator();

    menu.addItem ("Clear Notes", hasNotes, false, act ([] (PlayerModel& m) { m.clearNotes(); }));
    menu.addItem ("Clear All", hasNotes || !markers.empty() || a.has_value(), false,
                  act (
                      [] (PlayerModel& m)
                      {
                          m.clearNotes();
                          m.clearMarkers();
                          m.clearLoop();
                      }));
    menu.addSeparator();

    menu.addItem ("Zoom to Fit", model.isZoomed(), false, act ([] (PlayerModel& m) { m.resetZoom(); }));
    menu.addSeparator();

    // The flags are read again when chosen: the track may have changed meanwhile.
    menu.addItem ("Ignore Silence at Start", track.has_value(), track && track->trimStartSilence,
                  act (
                      [] (PlayerModel& m)
                      {
                          // With no current track left, the choice does nothing.
                          if (const auto current = m.currentTrack())
                              m.setTrimStartSilence (!current->trimStartSilence);
                      }));
    menu.addItem ("Ignore Silence at End", track.has_value(), track && track->trimEndSilence,
                  act (
                      [] (PlayerModel& m)
                      {
                          if (const auto current = m.currentTrack())
                              m.setTrimEndSilence (!current->trimEndSilence);
                      }));
    return menu;
}
} // namespace tarnwick
