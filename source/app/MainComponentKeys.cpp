// Every keyboard shortcut of the program: the main component wants the
// keyboard focus and takes it back whenever a click ends typing, so every key
// that no focused child consumes arrives here.

#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ShortcutKey.h"

namespace tarnwick
{
namespace
{
using Mods = ShortcutModifiers;

// Takes the letter as a capital and derives the small one by offset: 'F' is 70, so 70 - 65 + 97
// gives 102, 'f'. Both cases match, so neither Shift nor Caps Lock changes the letter; callers
// test the modifiers separately.
bool isLetter (juce::juce_wchar character, char upper)
{
    return character == (juce::juce_wchar)upper || character == (juce::juce_wchar) (upper - 'A' + 'a');
}

bool plainOrShift (Mods mods)
{
    return mods == Mods::plain || mods == Mods::shiftOnly;
}
} // namespace

// The order of the tests is the priority of the keys: F11, then the notes viewer, then prompts and
// typing, then Escape, then the player. Returning false leaves the key unconsumed, so the
// framework offers it further up.
bool MainComponent::keyPressed (const juce::KeyPress& original)
{
    // Everything below reads the normalised key; a test on the original could disagree with the
    // helpers that take this one.
    const auto key = normalisedShortcutKey (original);
    const auto mods = key.getModifiers();

    // Tested before the viewer, prompts and text fields, so F11 works over all of them. Without a
    // MainWindow at the top the key falls through to the tests below.
    if (key.getKeyCode() == juce::KeyPress::F11Key && !mods.isShiftDown() && !mods.isCtrlDown() &&
        !mods.isAltDown())
    {
        if (auto* window = dynamic_cast<MainWindow*> (getTopLevelComponent()))
        {
            window->toggleFullScreen();
            return true;
        }
    }

    // This comes before the prompt test, so a prompt opened over the viewer does not stop its
    // keys; the viewer's handler looks after Return for the prompt's sheet itself.
    if (model->notesViewerOpen)
        return keyPressedInNotesViewer (key);

    // While a text editor has the focus, the keys it leaves over must not act as shortcuts, or
    // typing could start playback or delete a track.
    if (model->hasPendingPrompt() ||
        dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    // Escape that nothing else took leaves full screen, as in desktop players.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
        if (auto* window = dynamic_cast<MainWindow*> (getTopLevelComponent()); window != nullptr && window->isFullScreen())
        {
            // The toggle can only leave here, because full screen was just confirmed; a windowed
            // Escape goes on to the player's keys.
            window->toggleFullScreen();
            return true;
        }

    return keyPressedInPlayer (key);
}

bool MainComponent::keyPressedInNotesViewer (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto character = shortcutCharacter (key);

    if (code == juce::KeyPress::escapeKey)
    {
        // The caller returns straight after this handler, so Escape closes the viewer first and
        // full screen stays until a second press.
        model->setNotesViewerOpen (false);
    }
    else if (code == juce::KeyPress::returnKey && shortcutModifiers (key) == Mods::plain &&
             promptOverlay->getSheet() != nullptr && model->hasPendingPrompt())
    {
        // A sheet over the viewer (a note's delete, say) answers Return as in the
        // player, wherever the focus is.
        promptOverlay->getSheet()->save();
    }
    else if (code == 'Z' && key.getModifiers().isCtrlDown())
    {
        // Only Ctrl is asked for, so holding Shift or Alt as well does not prevent the undo; the
        // player's handler accepts Ctrl alone.
        model->undo();
    }
    else if (code == juce::KeyPress::spaceKey)
    {
        model->togglePlayPause();
        notesViewer->startAnimating();
    }
    else if (character == 'f' || character == 'F')
    {
        notesViewer->frameAll (true);
    }
    else if (character == '+' || character == '=' || character == '-')
    {
        auto& canvas = notesViewer->getCanvas();
        const juce::Point<float> centre ((float)(canvas.getWidth() / 2), (float)(canvas.getHeight() / 2));
        // The two numbers are reciprocals, 0.8 × 1.25 = 1, so as scale factors one step out
        // cancels one step in.
        canvas.zoomAbout (centre, character == '-' ? 0.8f : 1.25f);
    }
    else
    {
        // The viewer's own keys, if it has more; nothing else works while it is open.
        notesViewer->handleKey (key);
    }

    // Consumed even when nothing matched, which keeps the player's shortcuts, such as seeking or
    // deleting, from acting behind the viewer.
    return true;
}

bool MainComponent::keyPressedInPlayer (const juce::KeyPress& key)
{
    // The character keys are tried whenever the named ones decline, including a named key with
    // modifiers that have no meaning there.
    return namedKeyPressed (key) || characterKeyPressed (key);
}

bool MainComponent::namedKeyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = shortcutModifiers (key);
    auto& m = *model;

    if (code == juce::KeyPress::spaceKey && mods == Mods::plain)
    {
        m.togglePlayPause();
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // From position 12, Left seeks to 7 and Shift+Left to 11, while Alt+Left passes -0.1 to
        // the loop edge and leaves the position alone.
        const auto direction = code == juce::KeyPress::leftKey ? -1.0 : 1.0;
        if (mods == Mods::plain)
            m.seek (m.position + 5.0 * direction);
        else if (mods == Mods::shiftOnly)
            m.seek (m.position + 1.0 * direction);
        else if (mods == Mods::altOnly)
            m.nudgeNearestLoopEdge (0.1 * direction);
        else
            return false;
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const auto step = code == juce::KeyPress::upKey ? 1 : -1;
        if (mods == Mods::plain)
        {
            // The pointer, not the focus, chooses the target, with the notes panel asked first. Up
            // is step 1 for speed and pitch but -1 in a list, where the previous entry lies above,
            // hence the changed sign.
            if (model->notesPanelVisible && isPointerOver (*notesPanel))
                m.selectAdjacentNote (-step);
            else if (isPointerOver (*sidebar))
                m.selectAdjacentTrack (-step);
            else
                m.stepSpeed (step);
        }
        else if (mods == Mods::ctrlOnly)
            shiftPitch (step, 0);
        else if (mods == Mods::altOnly)
            shiftPitch (0, step);
        else
            return false;
        return true;
    }

    // The arrows had to come earlier because they use modifiers; from here on a modified key is
    // declined, so Shift+Delete deletes nothing.
    if (mods != Mods::plain)
        return false;

    if (code == juce::KeyPress::returnKey)
    {
        if (const auto track = m.currentTrack())
        {
            m.requestEditTrackInfo (*track);
            return true;
        }
        return false;
    }

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        return deleteKeyPressed();

    if (code == juce::KeyPress::homeKey)
    {
        m.seek (m.contentStart());
        return true;
    }

    if (code == juce::KeyPress::endKey)
    {
        m.seek (m.contentEnd());
        return true;
    }

    return false;
}

// Matches the typed character, and the first branch that fits wins. Digits convert by offset, '3'
// - '0' = 3 for marker 3, and '0' is kept for resetting speed or pitch. '?' ignores modifiers,
// since many layouts need Shift to type it.
bool MainComponent::characterKeyPressed (const juce::KeyPress& key)
{
    const auto character = shortcutCharacter (key);
    const auto mods = shortcutModifiers (key);
    const auto ctrlHeld = key.getModifiers().isCtrlDown();
    auto& m = *model;

    // Tests Ctrl being held rather than Ctrl alone, because '+' and '_' need Shift on many layouts
    // and would otherwise never match.
    if ((character == '+' || character == '=') && ctrlHeld)
        m.zoomViewBySteps (1);
    else if ((character == '-' || character == '_') && ctrlHeld)
        m.zoomViewBySteps (-1);
    else if (character == '0' && mods == Mods::plain)
        m.setSpeed (1.0);
    else if (character == '0' && mods == Mods::ctrlOnly)
        m.resetPitch();
    else if (character >= '1' && character <= '9' && mods == Mods::plain)
        m.jumpToMarker ((int)(character - '0'));
    else if (character == '?')
        m.setCheatSheetVisible (!m.cheatSheetVisible);
    else if (isLetter (character, 'F') && plainOrShift (mods))
        m.toggleZoomToLoop();
    else if (isLetter (character, 'G') && plainOrShift (mods))
    {
        // With nothing selected the key is declined, not swallowed, and no empty group is
        // requested.
        if (m.selectedTrackIds.empty())
            return false;
        m.requestNewTrackGroup (m.selectedTrackIds);
    }
    else if (isLetter (character, 'L') && plainOrShift (mods))
        m.toggleLoop();
    else if (isLetter (character, 'L') && mods == Mods::ctrlOnly)
        m.seekToLoopStart();
    else if (character == 'm' && mods == Mods::plain)
        m.addMarkerAtPlayhead();
    else if (isLetter (character, 'M') && mods == Mods::shiftOnly)
        m.deleteMarkerNearestPlayhead();
    else if (character == 'n' && mods == Mods::plain)
    {
        if (!m.canAddNote())
            return false;
        m.requestAddNote();
    }
    else if (isLetter (character, 'O') && mods == Mods::ctrlOnly)
        m.chooseFilesToImport();
    else if (isLetter (character, 'R') && mods == Mods::ctrlOnly)
    {
        if (m.recorder.isRecording())
            m.stopRecordingAndSave();
        else
            m.startRecording();
    }
    else if (isLetter (character, 'V') && mods == Mods::plain)
        m.setVideoVisible (!m.videoVisible);
    else if (isLetter (character, 'Z') && mods == Mods::ctrlOnly)
        m.undo();
    else if (character == '[' && mods == Mods::plain)
        m.setLoopStartHere();
    else if (character == ']' && mods == Mods::plain)
        m.setLoopEndHere();
    else
        return false;

    return true;
}

// A current note in the visible panel takes precedence over tracks. If its id is not among the
// current track's notes, the key falls through to the tracks.
bool MainComponent::deleteKeyPressed()
{
    auto& m = *model;

    if (m.notesPanelVisible && m.currentNoteId)
    {
        if (const auto track = m.currentTrack())
        {
            for (const auto& note : track->licks)
            {
                if (note.id == *m.currentNoteId)
                {
                    m.requestDeleteNote (note);
                    return true;
                }
            }
        }
    }

    // A copy, so adding the current track below leaves the model's selection untouched. The
    // current track counts only when nothing is selected.
    auto ids = m.selectedTrackIds;
    if (ids.empty() && m.currentTrackId)
        ids.insert (*m.currentTrackId);

    if (ids.empty())
        return false;

    m.requestDeleteTracks (ids);
    return true;
}

bool MainComponent::isPointerOver (const juce::Component& area) const
{
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    // The deepest component under the pointer is usually a child, such as a row, so descendants
    // count as well as the area itself.
    return under != nullptr && (under == &area || area.isParentOf (under));
}

void MainComponent::shiftPitch (int semitoneSteps, int centSteps)
{
    // Passes plain sums with no carry or limit here: one cent up from 99 asks for 100 cents and
    // the same semitones.
    model->setPitch (model->semitones + semitoneSteps, model->cents + centSteps);
}
} // namespace tarnwick
