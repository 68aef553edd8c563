/*
 * Presses shortcut keys on a main component and checks what its model shows afterwards. Each key
 * is written down in two forms, and expectBothForms runs its steps once per form: it rebuilds the
 * component and its library, lets arrange set up the model, presses the key and hands the model to
 * check. The first test looks at the reading of keys alone, without a component. The later ones
 * cover the playhead, speed and pitch, loop and markers, sheets, deletion and the open notes
 * viewer. Because of the rebuild, nothing one press changes in the model reaches the next.
 */
#include "app/MainComponentFixture.h"
#include "app/ShortcutKey.h"

namespace tarnwick::test
{
namespace
{
const auto none = juce::ModifierKeys();
const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
const auto ctrlShift =
    juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);

/** One key as X11 delivers it and as the framework delivers it elsewhere
    (letters in upper case, no control characters as text). */
struct KeyForms
{
    const char* name;
    // Each form is given as key code, modifiers and text character, in that order.
    juce::KeyPress x11, plain;
};

// clang-format off
const KeyForms ctrlO {"Ctrl+O", {'o', ctrl, 0x0f}, {'O', ctrl, 0}};
// With Ctrl held, the X11 text of a letter is its control character, the letter's place in the
// alphabet: z is the 26th, so 0x1a. The underscore follows the same scheme with its low five bits,
// 0x5f giving 0x1f, while the minus, equals, plus and zero keys keep their own character.
const KeyForms ctrlZ {"Ctrl+Z", {'z', ctrl, 0x1a}, {'Z', ctrl, 0}};
const KeyForms ctrlL {"Ctrl+L", {'l', ctrl, 0x0c}, {'L', ctrl, 0}};
const KeyForms ctrlR {"Ctrl+R", {'r', ctrl, 0x12}, {'R', ctrl, 0}};
const KeyForms ctrlUnderscore {"Ctrl+_", {'_', ctrlShift, 0x1f}, {'_', ctrlShift, 0}};
const KeyForms ctrlMinus {"Ctrl+-", {'-', ctrl, '-'}, {'-', ctrl, 0}};
const KeyForms ctrlEquals {"Ctrl+=", {'=', ctrl, '='}, {'=', ctrl, 0}};
const KeyForms ctrlPlus {"Ctrl+Shift+=", {'+', ctrlShift, '+'}, {'+', ctrlShift, 0}};
const KeyForms ctrlZero {"Ctrl+0", {'0', ctrl, '0'}, {'0', ctrl, 0}};
const KeyForms right {"Right", {juce::KeyPress::rightKey, none, 0}, {juce::KeyPress::rightKey, none, 0}};
const KeyForms shiftRight {"Shift+Right", {juce::KeyPress::rightKey, shift, 0}, {juce::KeyPress::rightKey, shift, 0}};
const KeyForms left {"Left", {juce::KeyPress::leftKey, none, 0}, {juce::KeyPress::leftKey, none, 0}};
const KeyForms shiftLeft {"Shift+Left", {juce::KeyPress::leftKey, shift, 0}, {juce::KeyPress::leftKey, shift, 0}};
const KeyForms altRight {"Alt+Right", {juce::KeyPress::rightKey, alt, 0}, {juce::KeyPress::rightKey, alt, 0}};
const KeyForms up {"Up", {juce::KeyPress::upKey, none, 0}, {juce::KeyPress::upKey, none, 0}};
const KeyForms down {"Down", {juce::KeyPress::downKey, none, 0}, {juce::KeyPress::downKey, none, 0}};
const KeyForms shiftUp {"Shift+Up", {juce::KeyPress::upKey, shift, 0}, {juce::KeyPress::upKey, shift, 0}};
const KeyForms ctrlUp {"Ctrl+Up", {juce::KeyPress::upKey, ctrl, 0}, {juce::KeyPress::upKey, ctrl, 0}};
const KeyForms ctrlDown {"Ctrl+Down", {juce::KeyPress::downKey, ctrl, 0}, {juce::KeyPress::downKey, ctrl, 0}};
const KeyForms altUp {"Alt+Up", {juce::KeyPress::upKey, alt, 0}, {juce::KeyPress::upKey, alt, 0}};
const KeyForms home {"Home", {juce::KeyPress::homeKey, none, 0}, {juce::KeyPress::homeKey, none, 0}};
const KeyForms end {"End", {juce::KeyPress::endKey, none, 0}, {juce::KeyPress::endKey, none, 0}};
const KeyForms returnKey {"Return", {juce::KeyPress::returnKey, none, '\r'}, {juce::KeyPress::returnKey, none, 0}};
const KeyForms backspace {"Backspace", {juce::KeyPress::backspaceKey, none, 8}, {juce::KeyPress::backspaceKey, none, 0}};
const KeyForms deleteKey {"Delete", {juce::KeyPress::deleteKey, none, 0x7f}, {juce::KeyPress::deleteKey, none, 0}};
const KeyForms escape {"Escape", {juce::KeyPress::escapeKey, none, 0x1b}, {juce::KeyPress::escapeKey, none, 0}};
const KeyForms space {"Space", {juce::KeyPress::spaceKey, none, ' '}, {juce::KeyPress::spaceKey, none, ' '}};
const KeyForms zero {"0", {'0', none, '0'}, {'0', none, '0'}};
const KeyForms one {"1", {'1', none, '1'}, {'1', none, '1'}};
const KeyForms two {"2", {'2', none, '2'}, {'2', none, '2'}};
const KeyForms question {"?", {'?', shift, '?'}, {'?', shift, '?'}};
// The plain form has the key code 'F' even without Shift, so the key code alone cannot tell f from
// F; the text character can.
const KeyForms f {"f", {'f', none, 'f'}, {'F', none, 'f'}};
const KeyForms shiftF {"F", {'F', shift, 'F'}, {'F', shift, 'F'}};
const KeyForms g {"g", {'g', none, 'g'}, {'G', none, 'g'}};
const KeyForms l {"l", {'l', none, 'l'}, {'L', none, 'l'}};
const KeyForms lowerM {"m", {'m', none, 'm'}, {'M', none, 'm'}};
const KeyForms shiftM {"M", {'M', shift, 'M'}, {'M', shift, 'M'}};
// Caps Lock gives the upper-case text without the Shift modifier, which is all that sets this key
// apart from shiftM.
const KeyForms capsM {"M with Caps Lock", {'M', none, 'M'}, {'M', none, 'M'}};
const KeyForms n {"n", {'n', none, 'n'}, {'N', none, 'n'}};
const KeyForms capsL {"L with Caps Lock", {'L', none, 'L'}, {'L', none, 'L'}};
const KeyForms v {"v", {'v', none, 'v'}, {'V', none, 'v'}};
const KeyForms openBracket {"[", {'[', none, '['}, {'[', none, '['}};
const KeyForms closeBracket {"]", {']', none, ']'}, {']', none, ']'}};
const KeyForms plus {"+", {'+', shift, '+'}, {'+', shift, '+'}};
const KeyForms minus {"-", {'-', none, '-'}, {'-', none, '-'}};
// clang-format on

/** The shortcut table's reading of a key, which must not depend on its form. */
struct Reading
{
    int keyCode;
    juce::juce_wchar character;
    ShortcutModifiers modifiers;
    bool operator== (const Reading&) const = default;
};

Reading readingOf (const juce::KeyPress& key)
{
    // The character and the modifiers are taken from the normalised key, not from the one passed
    // in, so all three parts of the reading describe the same key.
    const auto normalised = normalisedShortcutKey (key);
    return {normalised.getKeyCode(), shortcutCharacter (normalised), shortcutModifiers (normalised)};
}
} // namespace

TEST (ShortcutKey, readsTheX11AndThePlainFormOfEveryKeyAlike)
{
    const KeyForms* all[] = {&ctrlO,     &ctrlZ,      &ctrlL,      &ctrlR,    &ctrlUnderscore,
                             &ctrlMinus, &ctrlEquals, &ctrlPlus,   &ctrlZero, &right,
                             &returnKey, &backspace,  &deleteKey,  &escape,   &space,
                             &question,  &f,          &g,          &lowerM,   &shiftM,
                             &n,         &v,          &openBracket};
    for (const auto* key : all)
        EXPECT_TRUE (readingOf (key->x11) == readingOf (key->plain)) << key->name;

    // The X11 form has the key code 'o' and the text 0x0f, yet it must read as the capital letter,
    // as the plain form does. Without Ctrl the case of the text is kept, so m stays small.
    EXPECT_EQ (shortcutCharacter (normalisedShortcutKey (ctrlO.x11)), 'O');
    EXPECT_EQ (shortcutCharacter (normalisedShortcutKey (ctrlUnderscore.x11)), '_');
    EXPECT_EQ (shortcutCharacter (normalisedShortcutKey (lowerM.x11)), 'm') << "the text decides the case";
    // Ctrl together with Shift has no value of its own here but reads as other.
    EXPECT_EQ (shortcutModifiers (normalisedShortcutKey (ctrlPlus.x11)), ShortcutModifiers::other);
}

//==============================================================================
class KeyboardShortcuts : public MainComponentFixture
{
protected:
    // Calls the component's handler directly, so no window or keyboard focus is needed. The result
    // says whether the component took the key.
    bool press (const juce::KeyPress& key) { return component->keyPressed (key); }

    /** Presses both forms of the key, each on a fresh main component prepared
        by arrange, and checks what the model shows afterwards. */
    template <typename Arrange, typename Check>
    void expectBothForms (const KeyForms& key, bool taken, Arrange arrange, Check check)
    {
        for (const auto* form : {&key.x11, &key.plain})
        {
            SCOPED_TRACE (juce::String (key.name) +
                          (form == &key.x11 ? " as X11 sends it" : " in the plain form"));
            // The order matters: remake replaces the component and its model, so anything arranged
            // before it would be lost. Model references must not be kept from one round to the
            // next. After the loop the component of the plain form stays in place, and a test may
            // still look at it.
            remake();
            arrange (m());
            // A wrong result does not end the round, so check still reports what the key did to
            // the model.
            EXPECT_EQ (press (*form), taken);
            check (m());
        }
    }

    template <typename Arrange> void expectNotTaken (const KeyForms& key, Arrange arrange)
    {
        // Only the result of the press is checked; a test that also cares about the model has to
        // look at it afterwards.
        expectBothForms (key, false, arrange, [] (PlayerModel&) {});
    }

    /** A fresh library holding the same track and its media file. */
    void remake()
    {
        // The observer has to leave while the model still exists, because the component owns the
        // model and reset() destroys both. makeComponent registers the observer again with the new
        // model.
        m().removeChangeListener (&observer);
        component.reset();
        // The files are deleted after the old store is gone and before the new one is made, so the
        // new library does not pick up tracks, notes or markers from the round before.
        for (auto name : {"library.json", "library.json.bak", "window-state.txt"})
            root().getChildFile (name).deleteFile();
        auto store = makeStore();
        // The stored track is a copy of the fixture's, with the same id, so lambdas that use
        // track.id stay right after each rebuild.
        store->updateDocument ([this] (LibraryDocument& document) { document.tracks.push_back (track); });
        makeComponent (std::move (store));
        m().selectTrack (track.id, false);
        deliverChanges();
    }

    // This helper and the next are static, so lambdas that capture nothing can call them and
    // withLoop can be passed as arrange itself.
    static void atPosition (PlayerModel& model, double seconds) { model.seek (seconds); }
    static void withLoop (PlayerModel& model)
    {
        // Sets up a loop from 10 to 12 s with the playhead at 11.5 s. The playhead is 0.5 s from
        // the end and 1.5 s from the start, which makes the end the nearer edge, and it is away
        // from both so that a jump to the start can be seen.
        model.loopA = 10.0;
        model.loopB = 12.0;
        model.loopEnabled = true;
        model.applyLoop();
        model.seek (11.5);
    }
};

TEST_F (KeyboardShortcuts, arrowsHomeAndEndMoveThePlayhead)
{
    const struct
    {
        // From 20 s an arrow moves the playhead by 5 s, or by 1 s with Shift. End goes to 60 s,
        // the length of the fixture's track.
        const KeyForms& key;
        double from, to;
    } cases[] = {{right, 20.0, 25.0},     {shiftRight, 20.0, 21.0}, {left, 20.0, 15.0},
                 {shiftLeft, 20.0, 19.0}, {home, 20.0, 0.0},        {end, 20.0, 60.0}};

    for (const auto& c : cases)
        expectBothForms (
            c.key, true, [&] (PlayerModel& model) { atPosition (model, c.from); },
            [&] (PlayerModel& model) { EXPECT_NEAR (model.position, c.to, 1e-6); });

    // The playhead at 11.5 s is nearer to the loop's end, so that edge moves by 0.1 s, from 12.0
    // to 12.1.
    expectBothForms (altRight, true, withLoop,
                     [] (PlayerModel& model)
                     { EXPECT_NEAR (*model.loopB, 12.1, 1e-9) << "the nearer edge"; });
}

TEST_F (KeyboardShortcuts, upAndDownChangeSpeedAndPitchWithinTheirRanges)
{
    expectBothForms (
        up, true, [] (PlayerModel&) {}, [] (PlayerModel& model) { EXPECT_NEAR (model.speed, 1.05, 1e-9); });
    expectBothForms (
        down, true, [] (PlayerModel&) {}, [] (PlayerModel& model) { EXPECT_NEAR (model.speed, 0.95, 1e-9); });
    expectBothForms (
        ctrlUp, true, [] (PlayerModel&) {}, [] (PlayerModel& model) { EXPECT_EQ (model.semitones, 1); });
    // At -12 semitones the key is still taken but the pitch stays, so the lower limit does not
    // turn the key over to anyone else.
    expectBothForms (
        ctrlDown, true, [] (PlayerModel& model) { model.setSemitones (-12); },
        [] (PlayerModel& model) { EXPECT_EQ (model.semitones, -12); });
    expectBothForms (
        altUp, true, [] (PlayerModel&) {}, [] (PlayerModel& model) { EXPECT_EQ (model.cents, 1); });
    expectNotTaken (shiftUp, [] (PlayerModel&) {});

    expectBothForms (
        zero, true, [] (PlayerModel& model) { model.setSpeed (0.5); },
        [] (PlayerModel& model) { EXPECT_DOUBLE_EQ (model.speed, 1.0); });
    expectBothForms (
        ctrlZero, true,
        [] (PlayerModel& model)
        {
            // Both parts of the pitch are moved away from zero, so a reset of only one of them
            // would fail.
            model.setSemitones (3);
            model.setCents (-20);
        },
        [] (PlayerModel& model)
        {
            EXPECT_EQ (model.semitones, 0);
            EXPECT_EQ (model.cents, 0);
        });
}

TEST_F (KeyboardShortcuts, loopMarkerAndZoomKeys)
{
    // value_or (-1.0) turns an edge that was not set into a plain mismatch instead of reading an
    // empty optional.
    expectBothForms (
        openBracket, true, [] (PlayerModel& model) { atPosition (model, 7.0); },
        [] (PlayerModel& model) { EXPECT_NEAR (model.loopA.value_or (-1.0), 7.0, 1e-6); });
    expectBothForms (
        closeBracket, true, [] (PlayerModel& model) { atPosition (model, 9.0); },
        [] (PlayerModel& model) { EXPECT_NEAR (model.loopB.value_or (-1.0), 9.0, 1e-6); });
    expectBothForms (l, true, withLoop, [] (PlayerModel& model) { EXPECT_FALSE (model.loopEnabled); });
    // Caps Lock makes no difference to the loop key, unlike the marker key below, where small and
    // capital letters do different things.
    expectBothForms (capsL, true, withLoop, [] (PlayerModel& model) { EXPECT_FALSE (model.loopEnabled); });
    // The jump goes from 11.5 s back to the loop's start at 10 s.
    expectBothForms (ctrlL, true, withLoop,
                     [] (PlayerModel& model) { EXPECT_NEAR (model.position, 10.0, 1e-6); });

    expectBothForms (
        lowerM, true, [] (PlayerModel& model) { atPosition (model, 30.0); },
        [] (PlayerModel& model) { EXPECT_EQ (model.markers().size(), 1u); });
    // A capital M needs Shift to remove a marker. With Caps Lock alone the key neither adds nor
    // removes one.
    expectNotTaken (capsM, [] (PlayerModel&) {});
    expectBothForms (
        shiftM, true,
        [] (PlayerModel& model)
        {
            // The playhead stays on the new marker, so the key finds it there to remove.
            atPosition (model, 30.0);
            model.addMarkerAtPlayhead();
        },
        [] (PlayerModel& model) { EXPECT_TRUE (model.markers().empty()); });
    expectBothForms (
        one, true,
        [] (PlayerModel& model)
        {
            // The playhead leaves the marker again, otherwise the jump back to 30 s would not
            // show.
            atPosition (model, 30.0);
            model.addMarkerAtPlayhead();
            atPosition (model, 0.0);
        },
        [] (PlayerModel& model) { EXPECT_NEAR (model.position, 30.0, 1e-6); });
    expectBothForms (
        two, true, [] (PlayerModel& model) { atPosition (model, 4.0); },
        [] (PlayerModel& model)
        { EXPECT_NEAR (model.position, 4.0, 1e-6) << "no marker 2: taken, nothing moves"; });

    // The equals key zooms in with or without Shift, and its partner below zooms out both ways, so
    // each pair has to be recognised by its two characters.
    for (const auto* zoomIn : {&ctrlEquals, &ctrlPlus})
        expectBothForms (
            *zoomIn, true, [] (PlayerModel&) {}, [] (PlayerModel& model) { EXPECT_TRUE (model.isZoomed()); });
    for (const auto* zoomOut : {&ctrlMinus, &ctrlUnderscore})
        expectBothForms (
            *zoomOut, true, [] (PlayerModel& model) { model.zoomViewBySteps (2); },
            [] (PlayerModel& model) { EXPECT_LT (model.zoomSliderValue(), 1.0); });
    expectBothForms (f, true, withLoop, [] (PlayerModel& model) { EXPECT_TRUE (model.isZoomed()); });
    expectBothForms (shiftF, true, withLoop, [] (PlayerModel& model) { EXPECT_TRUE (model.isZoomed()); });
}

TEST_F (KeyboardShortcuts, keysThatOpenSheetsAndToggles)
{
    expectBothForms (
        returnKey, true, [] (PlayerModel&) {},
        [] (PlayerModel& model) { EXPECT_TRUE (model.trackInfoPrompt.has_value()); });
    // Return needs a current track to show information about; without one the key is left for
    // others.
    expectNotTaken (returnKey,
                    [] (PlayerModel& model)
                    {
                        model.unloadCurrentTrack();
                        model.currentTrackId.reset();
                    });

    // Grouping works on the selected tracks, so the selection is set here and emptied in the next
    // check, where the key is not taken.
    expectBothForms (
        g, true, [this] (PlayerModel& model) { model.selectedTrackIds = {track.id}; },
        [] (PlayerModel& model) { EXPECT_TRUE (model.trackGroupNamePrompt.has_value()); });
    expectNotTaken (g, [] (PlayerModel& model) { model.selectedTrackIds.clear(); });

    // A note is made from the loop; in the fresh model of the next check there is none, and the
    // key is not taken.
    expectBothForms (n, true, withLoop,
                     [] (PlayerModel& model) { EXPECT_TRUE (model.notePrompt.has_value()); });
    expectNotTaken (n, [] (PlayerModel&) {});

    expectBothForms (
        question, true, [] (PlayerModel&) {},
        [] (PlayerModel& model) { EXPECT_TRUE (model.cheatSheetVisible); });
    expectBothForms (
        question, true, [] (PlayerModel& model) { model.cheatSheetVisible = true; },
        [] (PlayerModel& model) { EXPECT_FALSE (model.cheatSheetVisible) << "\"?\" closes the sheet too"; });
    expectBothForms (
        v, true, [] (PlayerModel&) {}, [] (PlayerModel& model) { EXPECT_TRUE (model.videoVisible); });

    // The undo action writes a message as its trace. The key must run it during the press, since
    // no change messages are delivered before the check.
    expectBothForms (
        ctrlZ, true,
        [] (PlayerModel& model)
        { model.pushUndo ("Rename", [&model] { model.infoMessage = "undone"; }, {}); },
        [] (PlayerModel& model) { EXPECT_EQ (model.infoMessage.value_or (juce::String()), "undone"); });

    // Ctrl+R starts or stops a recording; with no sound server its failure
    // becomes a notice, and the key is taken either way.
    expectBothForms (
        ctrlR, true, [] (PlayerModel&) {},
        [] (PlayerModel& model)
        {
            // Where sound input does work, the press has started a real recording, which must end
            // before the component is rebuilt.
            if (model.recorder.isRecording())
                model.cancelRecording();
        });
}

TEST_F (KeyboardShortcuts, deleteAsksForTheCurrentNoteOnlyWhileTheNotesPanelShows)
{
    // Stores a note and makes it current in both cases, so only the state of the notes panel
    // decides what the delete keys ask for.
    auto withNote = [this] (PlayerModel& model, bool notesPanel)
    {
        Lick note;
        note.id = juce::Uuid();
        note.name = "Lick";
        note.a = 1.0;
        note.b = 2.0;
        model.store->updateTrack (track.id, [note] (Track& t) { t.licks.push_back (note); });
        model.currentNoteId = note.id;
        model.notesPanelVisible = notesPanel;
    };

    for (const auto* key : {&backspace, &deleteKey})
    {
        expectBothForms (
            *key, true, [&] (PlayerModel& model) { withNote (model, true); },
            [] (PlayerModel& model)
            {
                EXPECT_TRUE (model.pendingDeleteNote.has_value());
                EXPECT_FALSE (model.pendingDeleteTracks.has_value());
            });
        expectBothForms (
            *key, true, [&] (PlayerModel& model) { withNote (model, false); },
            [this] (PlayerModel& model)
            {
                // The note is still current, but with its panel hidden the same key asks about the
                // selected track.
                EXPECT_FALSE (model.pendingDeleteNote.has_value());
                // Stops this check before an empty optional is read on the next line.
                ASSERT_TRUE (model.pendingDeleteTracks.has_value());
                EXPECT_EQ (*model.pendingDeleteTracks, std::set<juce::Uuid>{track.id});
            });
    }
}

TEST_F (KeyboardShortcuts, aPendingSheetOrTextFieldKeepsThePlayerKeys)
{
    expectNotTaken (right,
                    [this] (PlayerModel& model)
                    {
                        atPosition (model, 20.0);
                        model.pendingDeleteTracks = std::set<juce::Uuid>{track.id};
                    });
    // m() is the component left from the last round, the one for the plain form. The key moves the
    // playhead to 25 s when it is taken.
    EXPECT_NEAR (m().position, 20.0, 1e-6);
}

TEST_F (KeyboardShortcuts, theOpenNotesViewerTakesEveryKeyAndKeepsItsOwn)
{
    // Starting at 20 s and without a loop leaves room for a player key that gets through to show
    // itself.
    auto viewerOpen = [] (PlayerModel& model)
    {
        model.setNotesViewerOpen (true);
        atPosition (model, 20.0);
    };

    // Keys of the player do nothing, and nothing else receives them.
    for (const auto* key : {&ctrlO, &openBracket, &right, &up, &returnKey, &lowerM})
        expectBothForms (*key, true, viewerOpen,
                         [] (PlayerModel& model)
                         {
                             // The position would give away the arrow, the loop start the bracket
                             // and the prompt the Return key. The keys count as taken although the
                             // player does not act on them.
                             EXPECT_NEAR (model.position, 20.0, 1e-6);
                             EXPECT_FALSE (model.loopA.has_value());
                             EXPECT_FALSE (model.trackInfoPrompt.has_value());
                             EXPECT_EQ (model.importChooser, nullptr);
                         });

    expectBothForms (escape, true, viewerOpen,
                     [] (PlayerModel& model) { EXPECT_FALSE (model.notesViewerOpen); });
    expectBothForms (
        ctrlZ, true,
        [&] (PlayerModel& model)
        {
            viewerOpen (model);
            model.pushUndo ("Rename", [&model] { model.infoMessage = "undone"; }, {});
        },
        [] (PlayerModel& model) { EXPECT_EQ (model.infoMessage.value_or (juce::String()), "undone"); });

    // Each press begins with a new component, so the factors do not add up: one step in gives 1.25
    // and one step out gives 1 / 1.25 = 0.8.
    expectBothForms (plus, true, viewerOpen,
                     [this] (PlayerModel&)
                     { EXPECT_FLOAT_EQ (component->getNotesViewer().getCanvas().getZoom(), 1.25f); });
    expectBothForms (minus, true, viewerOpen,
                     [this] (PlayerModel&)
                     { EXPECT_FLOAT_EQ (component->getNotesViewer().getCanvas().getZoom(), 0.8f); });

    // Return answers a sheet over the viewer, as in the player.
    expectBothForms (
        returnKey, true,
        [&] (PlayerModel& model)
        {
            viewerOpen (model);
            Lick note;
            note.id = juce::Uuid();
            note.name = "Lick";
            note.a = 1.0;
            note.b = 2.0;
            // The note has to be in the store as well as in the request, because the check looks
            // for its removal there.
            model.store->updateTrack (track.id, [note] (Track& t) { t.licks.push_back (note); });
            model.requestDeleteNote (note);
            // Lets the component see the request before the key arrives.
            deliverChanges();
        },
        [this] (PlayerModel& model)
        {
            // Return confirms the deletion: the request is cleared, the note is gone from the
            // store and the viewer remains open.
            EXPECT_FALSE (model.pendingDeleteNote.has_value());
            // The model the component made holds the store; the fixture's own is not used here.
            const auto* stored = model.store->findTrack (track.id);
            ASSERT_NE (stored, nullptr);
            EXPECT_TRUE (stored->licks.empty());
            EXPECT_TRUE (model.notesViewerOpen);
        });

    // A pending sheet does not stop the viewer's keys.
    expectBothForms (
        escape, true,
        [&] (PlayerModel& model)
        {
            // In the player a pending sheet keeps keys from being taken; here Escape must still
            // reach the viewer and close it.
            viewerOpen (model);
            model.pendingDeleteTracks = std::set<juce::Uuid>{track.id};
        },
        [] (PlayerModel& model) { EXPECT_FALSE (model.notesViewerOpen); });
}
} // namespace tarnwick::test
