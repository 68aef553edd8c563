/*
 * Shows one sheet at a time over a veil, chosen by which prompt slots of the model are filled.
 * refresh is the centre: it takes the first pending kind and that prompt's key, compares both with
 * what the current sheet was built from, and replaces the sheet when they differ. A key says what
 * a prompt is about, so repeated refreshes leave typed text and focus alone. The sheets answer to
 * the model, and the next refresh reads its slots again to bring another sheet or hide the
 * overlay. Meanwhile a focus listener returns keyboard focus to the sheet.
 */
#include "sidebar/PromptOverlay.h"

#include "sidebar/ConfirmPrompt.h"
#include "sidebar/ImportSheet.h"
#include "sidebar/InfoSheet.h"
#include "sidebar/LinkToolSheet.h"
#include "sidebar/NamePrompt.h"
#include "sidebar/NotePromptSheet.h"
#include "ui/Theme.h"

namespace tarnwick
{
namespace
{
juce::String idText (const juce::Uuid& id)
{
    return id.toDashedString().toUpperCase();
}

// A prompt without an id keeps the steady key "new", so refreshing while it is open does not
// rebuild its sheet.
juce::String optionalIdText (const std::optional<juce::Uuid>& id)
{
    return id ? idText (*id) : juce::String ("new");
}

// No value means that the slot is empty, which is how pendingPromptKind tells that nothing is
// pending. A filled slot gives a key even when the text of that key is empty.
template <typename Slot>
std::optional<juce::String> keyOf (const Slot& slot, juce::String (*key) (const typename Slot::value_type&))
{
    if (!slot)
        return std::nullopt;
    return key (*slot);
}
} // namespace

PromptOverlay::PromptOverlay (PlayerModel& playerModel) : model (playerModel)
{
    // The overlay takes clicks itself and also lets its child, the sheet, receive them.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setVisible (false);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

PromptOverlay::~PromptOverlay()
{
    // Unregistered before the sheet goes, so focus changes caused by destroying it do not call
    // back into an overlay that is being torn down.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    sheet.reset();
}

void PromptOverlay::globalFocusChanged (juce::Component* focused)
{
    if (sheet == nullptr || focused == nullptr || !sheet->isShowing())
        return;

    // This branch also ends the round trip: when the code below moves the focus into the sheet,
    // the resulting notification lands here and is just remembered.
    if (focused == sheet.get() || sheet->isParentOf (focused))
    {
        focusInSheet = focused;
        return;
    }

    // Other windows (menus, dialogs, the About window) keep the focus they take.
    if (focused->getTopLevelComponent() != getTopLevelComponent())
        return;

    // The remembered component counts only while it is showing inside the current sheet.
    // isParentOf is false for the sheet itself, so if the sheet held the focus, the code goes on
    // to focusFirstField.
    if (focusInSheet != nullptr && sheet->isParentOf (focusInSheet) && focusInSheet->isShowing())
    {
        focusInSheet->grabKeyboardFocus();
        return;
    }

    // The focus never reached the sheet (its window was not active when it
    // opened): it goes where the sheet would have put it.
    sheet->focusFirstField();
    // focusFirstField may find no field to focus. The focused component can then be null, for
    // which isParentOf is false, and the sheet takes the focus itself.
    if (auto* now = juce::Component::getCurrentlyFocusedComponent();
        now != sheet.get() && !sheet->isParentOf (now))
        sheet->grabKeyboardFocus();
}

PromptOverlay::SheetKind PromptOverlay::pendingPromptKind() const
{
    // The order is the priority: with a note deletion and a link-tool prompt both pending, the
    // deletion is shown, and the link tool waits until the slots before it are empty.
    for (auto candidate :
         {SheetKind::importReview, SheetKind::trackInfo, SheetKind::deleteTracks, SheetKind::deleteNote,
          SheetKind::noteEditor, SheetKind::trackGroupName, SheetKind::noteGroupName, SheetKind::linkTool})
        if (promptKey (candidate))
            return candidate;

    return SheetKind::none;
}

std::optional<juce::String> PromptOverlay::promptKey (SheetKind which) const
{
    switch (which)
    {
        case SheetKind::importReview:
            // The import sheet shows how far the reading is until rows wait.
            if (model.importReading && (!model.importReview || model.importReview->empty()))
                return juce::String ("reading");
            // When rows arrive, the key changes from "reading" to the count and hash, which makes
            // refresh build a new import sheet. Just the ids enter the key, so changing a row's
            // other fields leaves the open sheet in place.
            return keyOf (
                model.importReview,
                +[] (const std::vector<AddedFile>& rows)
                {
                    // A hash of the ids in order: asked at every change message, of up to 10,000 rows.
                    juce::uint64 hash = 14695981039346656037ull;
                    // Mixing in one id after another makes the result depend on their order. The
                    // unsigned multiplication wraps on overflow, which is well defined.
                    for (const auto& row : rows)
                        hash = (hash ^ row.id.hash()) * 1099511628211ull;
                    return juce::String ((int)rows.size()) + ":" +
                           juce::String::toHexString ((juce::int64)hash);
                });
        case SheetKind::trackInfo:
            return keyOf (
                model.trackInfoPrompt,
                +[] (const PlayerModel::TrackInfoPrompt& prompt) { return idText (prompt.trackId); });
        case SheetKind::deleteTracks:
            // The key covers the whole set: adding a track to a pending deletion changes it, so
            // the sheet is rebuilt and its message lists the new titles.
            return keyOf (
                model.pendingDeleteTracks,
                +[] (const std::set<juce::Uuid>& ids)
                {
                    juce::StringArray texts;
                    for (const auto& id : ids)
                        texts.add (idText (id));
                    texts.sort (false);
                    return texts.joinIntoString (";");
                });
        case SheetKind::deleteNote:
            return keyOf (
                model.pendingDeleteNote, +[] (const Lick& note) { return idText (note.id); });
        case SheetKind::noteEditor:
            return keyOf (
                model.notePrompt,
                +[] (const PlayerModel::NotePrompt& prompt) { return optionalIdText (prompt.noteId); });
        case SheetKind::trackGroupName:
            return keyOf (
                model.trackGroupNamePrompt,
                +[] (const PlayerModel::GroupNamePrompt& prompt) { return optionalIdText (prompt.groupId); });
        case SheetKind::noteGroupName:
            return keyOf (
                model.noteGroupNamePrompt,
                +[] (const PlayerModel::GroupNamePrompt& prompt) { return optionalIdText (prompt.groupId); });
        case SheetKind::linkTool:
            // The link alone is the key, so another failure of the same link keeps the open sheet,
            // which takes that failure over itself.
            return keyOf (
                model.linkToolPrompt,
                +[] (const PlayerModel::LinkToolPrompt& prompt) { return prompt.link; });
        case SheetKind::none:
            break;
    }

    return std::nullopt;
}

void PromptOverlay::refresh()
{
    const auto pending = pendingPromptKind();
    const auto key = promptKey (pending).value_or (juce::String());

    // The key matters when the kind stays the same: going from deleting one note to deleting
    // another must replace the message. With nothing pending the key is empty.
    const auto rebuild =
        pending != kind || (sheet == nullptr && pending != SheetKind::none) || key != shownKey;
    if (!rebuild)
        return;

    // A sheet with something left to say stays until it is done, unless another prompt needs the place.
    if (sheet != nullptr && sheet->outlivesItsPrompt() && pending == SheetKind::none)
        return;

    // Recorded only past the early return above: while a finished sheet lingers, the old kind and
    // key stay, so the next refresh finds the difference again and asks once more whether the
    // sheet may go.
    kind = pending;
    shownKey = key;

    // The pointer is emptied before the old sheet goes, so nothing reaches it half-destroyed.
    auto oldSheet = std::move (sheet);
    oldSheet.reset();

    if (pending == SheetKind::none)
    {
        setVisible (false);
        return;
    }

    sheet = createSheet (pending);
    if (sheet == nullptr)
    {
        setVisible (false);
        return;
    }

    // The first function holds the kind and key by value, so it tells whether the prompt this
    // sheet was built for is still pending, even after the model has moved on. The second posts
    // the refresh instead of running it, because refresh may destroy the very sheet that is
    // calling.
    sheet->setPromptCheck ([this, pending, key] { return promptKey (pending) == key; },
                           [safeThis = juce::Component::SafePointer<PromptOverlay> (this)]
                           {
                               // Rebuilt after the answering callback has returned.
                               juce::MessageManager::callAsync (
                                   [safeThis]
                                   {
                                       // The overlay may be gone by the time the posted call runs;
                                       // the safe pointer is then null.
                                       if (safeThis != nullptr)
                                           safeThis->refresh();
                                   });
                           });

    addAndMakeVisible (*sheet);
    setVisible (true);
    toFront (false);
    // Called directly because a new child does not change the overlay's own size, so JUCE would
    // not lay the sheet out. This and the visibility come before the focus call, since a component
    // must be showing to take the keyboard focus.
    resized();
    sheet->focusFirstField();

    // A sheet without text fields still needs the focus for Return and Escape.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != sheet.get() && !sheet->isParentOf (focused))
        sheet->grabKeyboardFocus();
}

std::unique_ptr<SheetBase> PromptOverlay::createSheet (SheetKind which)
{
    switch (which)
    {
        case SheetKind::importReview:
            return std::make_unique<ImportSheet> (model);

        case SheetKind::trackInfo:
            return std::make_unique<InfoSheet> (model);

        case SheetKind::deleteTracks:
            // The message is put together once, here, from the tracks pending at this moment.
            return std::make_unique<ConfirmPrompt> (
                "Delete from library and disk?", deleteTracksMessage (model), "Move Copy to Trash",
                [this] { model.commitDeleteTracks(); }, [this] { model.cancelDeleteTracks(); });

        case SheetKind::deleteNote:
            return std::make_unique<ConfirmPrompt> (
                "Delete this note?", deleteNoteMessage (model), "Delete",
                [this] { model.commitDeleteNote(); }, [this] { model.cancelDeleteNote(); });

        case SheetKind::noteEditor:
            return std::make_unique<NotePromptSheet> (model);

        case SheetKind::trackGroupName:
        {
            // The prompt is read for the title and the proposed name; Save passes the typed name
            // alone to the model.
            const auto prompt = model.trackGroupNamePrompt.value_or (PlayerModel::GroupNamePrompt{});
            return std::make_unique<NamePrompt> (
                prompt.groupId ? "Rename Group" : "New Group", prompt.name,
                [this] (const juce::String& name) { model.commitTrackGroupName (name); },
                [this] { model.cancelTrackGroupName(); });
        }

        case SheetKind::noteGroupName:
        {
            const auto prompt = model.noteGroupNamePrompt.value_or (PlayerModel::GroupNamePrompt{});
            return std::make_unique<NamePrompt> (
                prompt.groupId ? "Rename Note Group" : "New Note Group", prompt.name,
                [this] (const juce::String& name) { model.commitNoteGroupName (name); },
                [this] { model.cancelNoteGroupName(); });
        }

        case SheetKind::linkTool:
            return std::make_unique<LinkToolSheet> (model);

        case SheetKind::none:
            break;
    }

    return nullptr;
}

juce::String PromptOverlay::deleteTracksMessage (const PlayerModel& model)
{
    const auto fixedText =
        juce::String ("This removes the track and moves Tarnwick's audio copy to the Trash. "
                      "Files you originally dragged in are not touched.");

    juce::StringArray titles;
    // Titles follow the order of the document's tracks, not of the pending ids, and an id without
    // a track adds nothing.
    if (model.pendingDeleteTracks)
        for (const auto& track : model.store->document().tracks)
            if (model.pendingDeleteTracks->count (track.id) > 0)
                titles.add (track.title);

    if (titles.isEmpty())
        return fixedText;

    // Five titles A to E give "A, B, C" and an ellipsis; exactly three are listed without one.
    auto list = juce::StringArray (titles.begin(), juce::jmin (3, titles.size())).joinIntoString (", ");
    if (titles.size() > 3)
        list << juce::String::fromUTF8 ("\xe2\x80\xa6");

    return list + "\n\n" + fixedText;
}

juce::String PromptOverlay::deleteNoteMessage (const PlayerModel& model)
{
    // Without a pending note the name is empty and the message shows an empty pair of quotes.
    const auto name = model.pendingDeleteNote ? model.pendingDeleteNote->name : juce::String();
    return juce::String::fromUTF8 ("\xe2\x80\x9c") + name + juce::String::fromUTF8 ("\xe2\x80\x9d") +
           " will be removed from this track.\n\nThe audio is untouched, and Ctrl+Z brings the note back.";
}

juce::Colour PromptOverlay::veilColour()
{
    // The last number is the opacity out of 255: a light veil at about 45% in the dark theme, a
    // near-black one at about 25% otherwise.
    return Theme::isDark() ? juce::Colour ((juce::uint8)216, 222, 233, (juce::uint8)115)
                           : juce::Colour ((juce::uint8)23, 23, 23, (juce::uint8)64);
}

void PromptOverlay::mouseDown (const juce::MouseEvent&)
{
    // The veil swallows clicks: nothing underneath is reached and the sheet stays.
}

void PromptOverlay::paint (juce::Graphics& g)
{
    g.fillAll (veilColour());
}

void PromptOverlay::resized()
{
    if (sheet == nullptr)
        return;

    const auto width = sheet->getSheetWidth();
    // Leaves at least 20 pixels above and below: in an overlay 500 high, a sheet that prefers 600
    // gets 460 and starts at y 20. An overlay lower than 40 gives height 0 instead of a negative
    // one.
    const auto height = juce::jmax (0, juce::jmin (getHeight() - 40, sheet->preferredHeight()));
    sheet->setBounds ((getWidth() - width) / 2, (getHeight() - height) / 2, width, height);
}
} // namespace tarnwick
