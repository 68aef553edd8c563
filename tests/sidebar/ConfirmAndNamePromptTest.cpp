/*
 * Checks the two small prompt sheets by building each one directly, driving it through its keys
 * and controls, and reading the outcome from an Answers tally that the callbacks write into. Body
 * heights of the confirmation are compared with text measured by the same helper at the same
 * width, so they are not tied to fixed font metrics. The name prompt's keys go to its text editor,
 * whose answers arrive as posted messages, so the message loop has to run before the tally is
 * read.
 */
#include "sidebar/ConfirmPrompt.h"
#include "sidebar/NamePrompt.h"
#include "sidebar/SheetFixture.h"

namespace tarnwick::test
{
namespace
{
struct Answers
{
    int confirms = 0;
    int cancels = 0;
    juce::StringArray names;
};

// The callbacks hold a reference to answers, so the tally must outlive the returned sheet; declare
// it first.
std::unique_ptr<ConfirmPrompt> confirmation (const juce::String& message, Answers& answers)
{
    return std::make_unique<ConfirmPrompt> (
        "Delete this note?", message, "Delete", [&answers] { ++answers.confirms; },
        [&answers] { ++answers.cancels; });
}

// A JUCE TextEditor posts Return and Escape as messages instead of calling back inside keyPressed.
// Without this short run of the loop, the tally would still be unchanged.
void deliverPostedMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// 324 is the 360-pixel sheet less 18 pixels on either side, the width at which the body text
// wraps.
int lineHeight()
{
    return measureTextHeight ("X", 324.0f);
}
} // namespace

TEST (ConfirmPrompt, confirmTextGoesOnSaveAndTheBodyFitsTheParagraph)
{
    Answers answers;
    auto sheet = confirmation ("One short line.", answers);
    EXPECT_EQ (sheet->getSheetWidth(), 360);
    EXPECT_EQ (sheet->getSaveButton().getText(), "Delete");
    EXPECT_EQ (sheet->getCancelButton().getText(), "Cancel");
    EXPECT_EQ (sheet->bodyHeight(), lineHeight() + 4);

    const auto paragraph = juce::String::fromUTF8 ("Autumn Leaves, Blue in Green, So What\xe2\x80\xa6\n\n") +
                           "This removes the track and moves Tarnwick's audio copy to the Trash. Files you "
                           "originally dragged in are not touched.";
    auto tall = confirmation (paragraph, answers);
    EXPECT_EQ (tall->bodyHeight(), measureTextHeight (paragraph, 324.0f) + 4);
    EXPECT_GE (tall->bodyHeight(), 4 * lineHeight() + 4);

    // Line breaks at both ends count towards the height: one before the text and two after it make
    // four lines, so the message must not be trimmed before it is measured.
    auto padded = confirmation ("\nOne short line.\n\n", answers);
    EXPECT_GE (padded->bodyHeight(), 4 * lineHeight() + 3);
}

TEST (ConfirmPrompt, returnConfirmsAndEscapeCancels)
{
    Answers answers;
    auto sheet = confirmation ("Sure?", answers);

    EXPECT_TRUE (sheet->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (sheet->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (answers.confirms, 1);
    EXPECT_EQ (answers.cancels, 1);
}

TEST (ConfirmPrompt, drawsTheParagraphInInkInTheBody)
{
    SchemeRestorer restorer;
    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        Answers answers;
        auto sheet =
            confirmation (juce::String::fromUTF8 ("\xe2\x80\x9chead\xe2\x80\x9d will be removed from this "
                                                  "track.\n\nThe audio is untouched, and Ctrl+Z brings "
                                                  "the note back."),
                          answers);
        auto image = render (*sheet, 360, sheet->preferredHeight());
        saveArtefact (image, "confirm-sheet");

        EXPECT_LE (closestDistance (image, {18, 44, 200, 12}, Theme::ink()), 40) << dark;
        // The paragraph's second line is the empty one, so its band starts one line height below
        // 44. It begins a pixel late and ends a pixel early to keep clear of the neighbouring
        // lines.
        EXPECT_EQ (pixelsUnlike (image, {18, 44 + lineHeight() + 1, 324, lineHeight() - 2}, Theme::surface()),
                   0)
            << dark << ": the blank line stays blank";
    }
}

TEST (NamePrompt, proposesTheNameAndSavesItExactlyAsTyped)
{
    Answers answers;
    NamePrompt sheet (
        "New Group", "Group 3", [&answers] (const juce::String& name) { answers.names.add (name); },
        [&answers] { ++answers.cancels; });
    sheet.setSize (320, sheet.preferredHeight());

    EXPECT_EQ (sheet.getSheetWidth(), 320);
    // One 36-pixel field makes up the body; the other 96 pixels surround it, 44 of them above.
    EXPECT_EQ (sheet.preferredHeight(), 36 + 96);
    EXPECT_EQ (sheet.getNameField().getCaption(), "name");
    EXPECT_EQ (sheet.getNameField().editor.getText(), "Group 3");
    EXPECT_EQ (sheet.getNameField().getBounds(), juce::Rectangle<int> (18, 44, 284, 36));

    sheet.getNameField().editor.setText ("  Standards ", false);
    EXPECT_TRUE (sheet.getNameField().editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    deliverPostedMessages();
    EXPECT_EQ (answers.names, juce::StringArray ("  Standards "));

    EXPECT_TRUE (sheet.getNameField().editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    deliverPostedMessages();
    EXPECT_EQ (answers.cancels, 1);
}
} // namespace tarnwick::test
