/*
 * Exercises the sheet that adds or edits a note, checking the result in the stored track. A prompt
 * goes into model->notePrompt first, the sheet is built from it, and save or cancel then empties
 * that slot. Tag suggestions come from tags already used on notes, so a test calls knowTags before
 * it opens a sheet. Typing and chip clicks refresh the chips through posted messages, which the
 * tests deliver by hand.
 */
#include "sidebar/NotePromptSheet.h"
#include "sidebar/SheetFixture.h"

namespace tarnwick::test
{
namespace
{
class NotePromptSheetTest : public SheetFixture
{
protected:
    // The base SetUp has to run first, because the model comes from it. The loop bounds 0.5 and
    // 1.5 become the a and b of a note saved from an add prompt.
    void SetUp() override
    {
        SheetFixture::SetUp();
        track = addTrack (*model->store, "Blues for Alice", 3.0);
        model->selectTrack (track.id, false);
        model->loopA = 0.5;
        model->loopB = 1.5;
    }

    // Stores a note carrying the tags, since suggestions are drawn from tags in use. That note
    // stays on the track, so a test that counts notes must not call this.
    void knowTags (std::vector<juce::String> tags) { noteOn (track.id, "tagged", std::move (tags)); }

    /** The tags of the chips the layout shows, in order. */
    static std::vector<juce::String> shownChips (const NotePromptSheet& sheet)
    {
        std::vector<juce::String> tags;
        // getSuggestions also holds the chips that found no room and were hidden, so visibility
        // tells the shown ones apart.
        for (const auto& chip : sheet.getSuggestions())
            if (chip->isVisible())
                tags.push_back (chip->getTag());
        return tags;
    }

    // Opens the sheet on an add prompt: the empty optional means there is no note to edit. The
    // prompt has to be in the model before the sheet is built, because the fields are filled from
    // it.
    std::unique_ptr<NotePromptSheet> openSheet (const juce::String& tagsText = {})
    {
        model->notePrompt = PlayerModel::NotePrompt{std::nullopt, "note 1", tagsText};
        auto sheet = std::make_unique<NotePromptSheet> (*model);
        sheet->setSize (NotePromptSheet::sheetWidth, sheet->preferredHeight());
        return sheet;
    }

    Track track;
};
} // namespace

TEST_F (NotePromptSheetTest, titleAndFieldsComeFromThePrompt)
{
    const auto note = noteOn (track.id, "head", {"ii-V", "blues"});
    model->requestEditNote (note);
    NotePromptSheet edit (*model);
    EXPECT_EQ (edit.getSheetTitle(), "Edit Note");
    EXPECT_EQ (edit.getNameField().editor.getText(), "head");
    EXPECT_EQ (edit.getTagsField().editor.getText(), "ii-V, blues");
    // The dash in the caption is written as its UTF-8 bytes, so the literal has to go through
    // fromUTF8.
    EXPECT_EQ (edit.getTagsField().getCaption(),
               juce::String::fromUTF8 ("tags \xe2\x80\x94 comma separated, e.g. ii-V, blues"));
    EXPECT_EQ (edit.preferredHeight(), 126 + 96);

    // The edit prompt is dropped before a new note is requested. The track already holds one note,
    // so the proposed name is "note 2".
    model->notePrompt.reset();
    model->requestAddNote();
    NotePromptSheet add (*model);
    EXPECT_EQ (add.getSheetTitle(), "Add Note");
    EXPECT_EQ (add.getNameField().editor.getText(), "note 2");
    EXPECT_EQ (add.getTagsField().editor.getText(), "");
}

TEST_F (NotePromptSheetTest, chipsFollowTheTypedWordAndLeaveOutEnteredTags)
{
    knowTags ({"ii-V", "blues", "bebop", "Rhythm changes", "ballad"});

    struct Case
    {
        const char* typed;
        std::vector<juce::String> shown;
    };
    // The word being typed is what follows the last comma, less surrounding spaces and a leading
    // "#". It matches anywhere in a tag and ignores case, so "changes" finds "Rhythm changes" and
    // "B" finds three tags. Tags already entered are left out, also when their case differs, as
    // with "II-v". A word that is itself a whole tag counts as entered, which is why "blues" shows
    // nothing. The chips are sorted without regard to case.
    const std::vector<Case> cases = {
        {"", {"ballad", "bebop", "blues", "ii-V", "Rhythm changes"}},
        {"ii-V,", {"ballad", "bebop", "blues", "Rhythm changes"}},
        {"II-v, ", {"ballad", "bebop", "blues", "Rhythm changes"}},
        {"bl", {"blues"}},
        {"blues", {}},
        {"ii-V, #bl", {"blues"}},
        {"B", {"ballad", "bebop", "blues"}},
        {"ii-V, blues, ", {"ballad", "bebop", "Rhythm changes"}},
        {"changes", {"Rhythm changes"}},
        {"ii-V, # bl", {}}, // the space after "#" stays in the word
    };

    for (const auto& c : cases)
    {
        auto sheet = openSheet (c.typed);
        EXPECT_EQ (shownChips (*sheet), c.shown) << "\"" << c.typed << "\"";
    }
}

TEST_F (NotePromptSheetTest, typingRefreshesTheChips)
{
    knowTags ({"ii-V", "blues"});
    auto sheet = openSheet();
    EXPECT_EQ (shownChips (*sheet).size(), 2u);

    // Passing true makes the editor announce the change, and JUCE posts that notice instead of
    // calling at once. Without the delivery below, the chips would still be those for the empty
    // text.
    sheet->getTagsField().editor.setText ("ii", true);
    deliverPostedMessages();
    EXPECT_EQ (shownChips (*sheet), std::vector<juce::String> ({"ii-V"}));
}

TEST_F (NotePromptSheetTest, chipsTakeAtMostTwoLinesAndALaterNarrowChipMayFit)
{
    // Chips about 120 pixels wide: two to a line of 304 pixels.
    juce::String filler;
    // The filler is measured because text width depends on the font. Two such chips and a gap of 4
    // need about 244 pixels, and a third would need about 368.
    while (TagSuggestion ("a" + filler).getIdealWidth() < 120)
        filler << "m";

    knowTags ({"a" + filler, "b" + filler, "c" + filler, "d" + filler, "e" + filler + filler, "z"});
    auto sheet = openSheet();

    // The "e" chip is about twice as long and does not fit beside "c" and "d", yet "z" after it
    // does. Placement must therefore go on past a chip that finds no room.
    EXPECT_EQ (shownChips (*sheet),
               std::vector<juce::String> ({"a" + filler, "b" + filler, "c" + filler, "d" + filler, "z"}));

    const auto& chips = sheet->getSuggestions();
    // One entry per chip in sorted order, with -1 for the hidden one. The two lines are 20 pixels
    // apart: a chip height of 16 and a gap of 4.
    const int lineTops[] = {44 + 90, 44 + 90, 44 + 110, 44 + 110, -1, 44 + 110};
    for (size_t i = 0; i < chips.size(); ++i)
    {
        if (lineTops[i] < 0)
            continue;
        EXPECT_EQ (chips[i]->getY(), lineTops[i]) << i;
        EXPECT_EQ (chips[i]->getHeight(), 16) << i;
        EXPECT_LE (chips[i]->getRight(), 18 + 304) << i;
    }
    EXPECT_EQ (chips[0]->getX(), 18);
    EXPECT_EQ (chips[1]->getX(), chips[0]->getRight() + 4);
    EXPECT_EQ (chips[2]->getX(), 18);
    EXPECT_EQ (chips[5]->getX(), chips[3]->getRight() + 4);
}

TEST_F (NotePromptSheetTest, aChipReplacesTheWordBeingTyped)
{
    knowTags ({"blues", "ii-V"});

    struct Case
    {
        const char* typed;
        const char* result;
    };
    // The text up to the last comma is kept as typed, even the space in "ii-V ,". What follows,
    // including a "#", gives way to one space, the tag and ", ", so the next tag can be typed at
    // once.
    const Case cases[] = {{"bl", "blues, "},
                          {"ii-V, bl", "ii-V, blues, "},
                          {"ii-V,bl", "ii-V, blues, "},
                          {"", "blues, "},
                          {"ii-V ,  #bl", "ii-V , blues, "}};

    for (const auto& c : cases)
    {
        auto sheet = openSheet (c.typed);
        // This points to a chip the sheet owns, so it must not be used once the posted messages
        // have rebuilt the chips.
        TagSuggestion* blues = nullptr;
        for (const auto& chip : sheet->getSuggestions())
            if (chip->getTag() == "blues")
                blues = chip.get();
        ASSERT_NE (blues, nullptr) << c.typed;

        click (*blues, {5.0f, 5.0f}, {5.0f, 5.0f});
        EXPECT_EQ (sheet->getTagsField().editor.getText(), c.result) << c.typed;
        EXPECT_EQ (sheet->getTagsField().editor.getCaretPosition(), (int)strlen (c.result));

        // The chips are rebuilt after the click, and blues is now entered.
        deliverPostedMessages();
        for (const auto& chip : sheet->getSuggestions())
            EXPECT_NE (chip->getTag(), "blues") << c.typed;
    }
}

TEST_F (NotePromptSheetTest, saveAddsANoteOfTheLoopWithParsedTags)
{
    auto sheet = openSheet();
    sheet->getNameField().editor.setText ("  turnaround ", false);
    // Parsing drops the "#", the empty piece after the last comma, and "Blues" as a repeat of
    // "blues" in another case; the first spelling stays. Passing false sends no change notice, so
    // save has to read the editors itself.
    sheet->getTagsField().editor.setText ("ii-V, #blues, Blues,", false);
    sheet->save();

    EXPECT_FALSE (model->notePrompt.has_value());
    const auto notes = storedTrack (track.id).licks;
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].name, "turnaround");
    EXPECT_EQ (notes[0].tags, std::vector<juce::String> ({"ii-V", "blues"}));
    EXPECT_DOUBLE_EQ (notes[0].a, 0.5);
    EXPECT_DOUBLE_EQ (notes[0].b, 1.5);
}

TEST_F (NotePromptSheetTest, saveEditsTheNoteItShowsAndABlankNameChangesNothing)
{
    const auto note = noteOn (track.id, "head", {"bebop"});
    model->requestEditNote (note);
    {
        NotePromptSheet sheet (*model);
        // A name of spaces counts as blank: save still closes the prompt, but the stored name
        // stays "head".
        sheet.getNameField().editor.setText ("   ", false);
        sheet.save();
    }
    EXPECT_FALSE (model->notePrompt.has_value());
    EXPECT_EQ (storedTrack (track.id).licks.at (0).name, "head");

    model->requestEditNote (note);
    NotePromptSheet sheet (*model);
    sheet.getNameField().editor.setText ("head, second chorus", false);
    sheet.getTagsField().editor.setText ("bebop, ballad", false);
    sheet.save();
    const auto edited = storedTrack (track.id).licks.at (0);
    EXPECT_EQ (edited.id, note.id);
    EXPECT_EQ (edited.name, "head, second chorus");
    EXPECT_EQ (edited.tags, std::vector<juce::String> ({"bebop", "ballad"}));
}

TEST_F (NotePromptSheetTest, cancelDropsThePrompt)
{
    auto sheet = openSheet ("ii-V");
    // Earlier changes are flushed first, so that the count at the end covers the cancel alone.
    flushChanges();
    sheet->cancel();
    EXPECT_FALSE (model->notePrompt.has_value());
    EXPECT_TRUE (storedTrack (track.id).licks.empty());
    EXPECT_EQ (flushChanges(), 1);
}

TEST_F (NotePromptSheetTest, rendersChipsWithTheHoveredOneInInk)
{
    knowTags ({"ii-V", "blues", "bebop", "Rhythm changes", "ballad", "shout chorus", "trading fours"});

    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        auto sheet = openSheet ("ii-V, ");
        auto& hovered = *sheet->getSuggestions().front();
        hovered.mouseEnter (mouseAt (hovered, 2.0f, 2.0f, {}));
        auto image = renderSheet (*sheet, "note-sheet");

        const auto chip = hovered.getBounds();
        EXPECT_TRUE (near (image.getPixelAt (chip.getX() + 2, chip.getCentreY()), Theme::surfaceHover()))
            << dark;
        const auto other = sheet->getSuggestions()[1]->getBounds();
        // Smoothed text may not reach the exact ink colour, so the hovered chip is compared with
        // its neighbour instead of with a fixed limit. Trimming the bounds by 4 and 3 keeps the
        // borders out of the sample.
        EXPECT_LT (closestDistance (image, chip.reduced (4, 3), Theme::ink()),
                   closestDistance (image, other.reduced (4, 3), Theme::ink()))
            << dark;
        EXPECT_TRUE (near (image.getPixelAt (other.getX() + 2, other.getCentreY()), Theme::window())) << dark;
        EXPECT_TRUE (near (image.getPixelAt (other.getX(), other.getCentreY()), Theme::border(), 40)) << dark;
    }
}
} // namespace tarnwick::test
