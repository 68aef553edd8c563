/*
 * Checks the frame that sidebar sheets share, along with the captioned field and the tick row used
 * in their bodies. A minimal sheet records the body rectangle it is given and counts its save and
 * cancel calls, so layout and actions can be read back without a model. Answers are sent by key,
 * by button and by direct call, and should all end in the same two replaceable callbacks. Keys
 * typed into a text field answer through posted messages, so those tests run the message loop
 * before counting. The drawing tests render in both schemes and compare pixels with the theme's
 * colours.
 */
#include <gtest/gtest.h>

#include "sidebar/SheetBase.h"
#include "ui/Rendering.h"

namespace tarnwick::test
{
namespace
{
/** A sheet whose body is one plain child, to see where the frame puts it. */
struct PlainSheet : SheetBase
{
    // The field is wired so that Return and Escape typed in its editor reach the sheet too. The
    // two callbacks are plain members, which lets a test replace or clear them afterwards.
    explicit PlainSheet (int body = 60) : SheetBase ("Plain sheet", 300), wantedBody (body)
    {
        addAndMakeVisible (field);
        wireTextField (field.editor);
        onSave = [this] { ++saves; };
        onCancel = [this] { ++cancels; };
    }

    // Keeps the rectangle as received, then caps the field at 36 pixels: 14 for the caption and 22
    // for the editor. The minimum keeps the field inside a body that has shrunk below that.
    void layoutBody (juce::Rectangle<int> body) override
    {
        lastBody = body;
        field.setBounds (body.withHeight (juce::jmin (body.getHeight(), 36)));
    }
    int bodyHeight() const override { return wantedBody; }

    int wantedBody;
    LabelledField field{"name"};
    juce::Rectangle<int> lastBody;
    int saves = 0;
    int cancels = 0;
};

// Runs the message loop for 20 ms, so that callbacks posted by a component are carried out before
// the test looks at their effect.
void deliverPostedMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

TEST (SheetBase, frameLaysOutTitleBodyAndButtonsAtFullSize)
{
    PlainSheet sheet;
    // The frame's 96 pixels are 44 above the body, a gap of 12, the 22-pixel buttons and a margin
    // of 18 below.
    EXPECT_EQ (sheet.preferredHeight(), 60 + 96);
    sheet.setSize (300, sheet.preferredHeight());

    // With margins of 18 on both sides, 300 leaves 264 for the body.
    EXPECT_EQ (sheet.lastBody, juce::Rectangle<int> (18, 44, 264, 60));

    auto& save = sheet.getSaveButton();
    auto& cancel = sheet.getCancelButton();
    EXPECT_TRUE (save.isActive());
    EXPECT_FALSE (cancel.isActive());
    EXPECT_EQ (save.getRight(), 282);
    // The buttons thus span y = 116 to 138, and the body ends at 44 + 60 = 104, which leaves the
    // gap of 12.
    EXPECT_EQ (save.getBottom(), 156 - 18);
    EXPECT_EQ (save.getHeight(), 22);
    EXPECT_EQ (save.getWidth(), save.getIdealWidth());
    EXPECT_EQ (cancel.getRight(), save.getX() - 8);
    EXPECT_EQ (cancel.getWidth(), cancel.getIdealWidth());
}

TEST (SheetBase, aShortSheetShrinksItsBodyFirstAndNothingGoesNegative)
{
    // A sheet height with the body and button heights it should give. At 80 the frame is 16 short:
    // the gap gives up its 12 and the buttons 4, leaving 18. At 62 it is 34 short, which uses up
    // the gap and all 22 of the buttons.
    struct Case
    {
        int height, body, buttons;
    };
    // 96 is the frame: below it the gap, then the button row, then the title strip give way.
    const Case cases[] = {{156, 60, 22}, {96, 0, 22}, {90, 0, 22}, {80, 0, 18},
                          {62, 0, 0},    {40, 0, 0},  {10, 0, 0}};

    for (const auto& c : cases)
    {
        PlainSheet sheet;
        sheet.setSize (300, c.height);
        EXPECT_EQ (sheet.lastBody.getHeight(), c.body) << c.height;
        EXPECT_EQ (sheet.getSaveButton().getHeight(), c.buttons) << c.height;
        EXPECT_GE (sheet.lastBody.getWidth(), 0);
    }

    // 20 is less than the two side margins of 18 together, so a plain subtraction would give a
    // width of -16. The widths have to stop at 0.
    PlainSheet narrow;
    narrow.setSize (20, 20);
    EXPECT_EQ (narrow.lastBody.getWidth(), 0);
    EXPECT_EQ (narrow.getSaveButton().getWidth(), 0);
    EXPECT_EQ (narrow.getCancelButton().getWidth(), 0);
}

TEST (SheetBase, plainReturnSavesAndPlainEscapeCancels)
{
    struct Case
    {
        int key;
        juce::ModifierKeys mods;
        bool handled;
        int saves, cancels;
    };
    // With a modifier the key must be reported as not handled, so that it stays free for other
    // handlers.
    const Case cases[] = {
        {juce::KeyPress::returnKey, {}, true, 1, 0},
        {juce::KeyPress::escapeKey, {}, true, 0, 1},
        {juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, false, 0, 0},
        {juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, false, 0, 0},
        {juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, false, 0, 0},
        {juce::KeyPress::spaceKey, {}, false, 0, 0},
    };

    for (const auto& c : cases)
    {
        // A fresh sheet for each key, so the counts belong to that key alone.
        PlainSheet sheet;
        EXPECT_EQ (sheet.keyPressed (juce::KeyPress (c.key, c.mods, 0)), c.handled) << c.key;
        EXPECT_EQ (sheet.saves, c.saves) << c.key;
        EXPECT_EQ (sheet.cancels, c.cancels) << c.key;
    }

    // Calling an empty std::function throws, so the sheet must test its actions first. The key
    // still counts as handled, so it goes no further.
    PlainSheet withoutActions;
    withoutActions.onSave = nullptr;
    withoutActions.onCancel = nullptr;
    EXPECT_TRUE (withoutActions.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (withoutActions.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST (SheetBase, returnAndEscapeInAWiredFieldAnswerOnceAndStopThere)
{
    PlainSheet sheet;
    sheet.setSize (300, sheet.preferredHeight());

    // The editor consumes the key, so it never reaches the sheet's own handler as well.
    EXPECT_TRUE (sheet.field.editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // A JUCE text editor posts its Return and Escape notifications instead of calling them from
    // keyPressed, so the count changes only after the loop has run.
    deliverPostedMessages();
    EXPECT_EQ (sheet.saves, 1);

    EXPECT_TRUE (sheet.field.editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    deliverPostedMessages();
    EXPECT_EQ (sheet.cancels, 1);
    EXPECT_EQ (sheet.saves, 1);
}

TEST (SheetBase, buttonsCallTheActionsTheyHoldAtTheTimeOfTheClick)
{
    PlainSheet sheet;
    sheet.setSize (300, sheet.preferredHeight());

    int replaced = 0;
    // Replaced after the sheet and its buttons were built: a button holding a copy of the first
    // action would raise saves and leave replaced at 0.
    sheet.onSave = [&replaced] { ++replaced; };
    auto& save = sheet.getSaveButton();
    click (save, {5.0f, 5.0f}, {5.0f, 5.0f});
    click (sheet.getCancelButton(), {5.0f, 5.0f}, {5.0f, 5.0f});

    EXPECT_EQ (replaced, 1);
    EXPECT_EQ (sheet.cancels, 1);

    sheet.setButtonTexts ("Back", "Send report");
    EXPECT_EQ (sheet.getCancelButton().getText(), "Back");
    EXPECT_EQ (save.getText(), "Send report");
    // A longer text needs a wider button, so changing the texts has to lay the row out again.
    EXPECT_EQ (save.getWidth(), save.getIdealWidth());
}

TEST (SheetBase, anActionMayReplaceTheActionsWhileItRuns)
{
    PlainSheet sheet;
    juce::StringArray pages;
    // Captured by value below, so this text lives inside the closure itself, which makes its
    // lifetime matter.
    const juce::String next = "the next page, held by the running action";
    // The action assigns to the very member it was started from and then still reads its captures.
    // SheetBase must therefore keep the running function alive until it returns, or next would be
    // read after its destruction.
    sheet.onSave = [&sheet, &pages, next]
    {
        sheet.onSave = [&pages] { pages.add ("second"); };
        sheet.onCancel = nullptr;
        pages.add (next);
    };

    sheet.save();
    sheet.save();
    // The first call adds the captured text, the second runs the replacement, so the order shows
    // that each ran once.
    EXPECT_EQ (pages, juce::StringArray (next, "second"));
}

TEST (SheetBase, anAnswerToAChangedPromptGoesToTheOverlayInstead)
{
    PlainSheet sheet;
    bool promptShown = true;
    int rebuilds = 0;
    // The first function tells whether the prompt is still the one shown, the second is called in
    // place of the action when it is not.
    sheet.setPromptCheck ([&promptShown] { return promptShown; }, [&rebuilds] { ++rebuilds; });

    sheet.save();
    EXPECT_EQ (sheet.saves, 1);

    promptShown = false;
    sheet.save();
    sheet.cancel();
    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (sheet.saves, 1);
    EXPECT_EQ (sheet.cancels, 0);
    // One for each refused answer: save, cancel and the Return key.
    EXPECT_EQ (rebuilds, 3);
}

TEST (SheetBase, frameIsDrawnInTheSchemeColours)
{
    SchemeRestorer restorer;

    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        PlainSheet sheet;
        sheet.field.editor.setText ("Autumn Leaves", false);
        auto image = render (sheet, 300, sheet.preferredHeight());
        saveArtefact (image, "sheet-frame");

        // y = 140 is below the buttons, which end at 138, so this pixel shows the bare surface.
        EXPECT_TRUE (near (image.getPixelAt (150, 140), Theme::surface())) << dark;
        EXPECT_TRUE (near (image.getPixelAt (0, 80), Theme::border())) << dark;
        EXPECT_TRUE (near (image.getPixelAt (299, 80), Theme::border())) << dark;
        EXPECT_LE (closestDistance (image, {18, 18, 80, 14}, Theme::mutedInk()), 40) << dark;
        // The caption in muted ink above the editor, whose fill is the window colour at half strength.
        EXPECT_LE (closestDistance (image, {18, 44, 40, 12}, Theme::mutedInk()), 40) << dark;
        const auto editorFill = Theme::surface().interpolatedWith (Theme::window(), 128.0f / 255.0f);
        // The editor covers x = 18 to 282 and y = 58 to 80. This point is near its right end,
        // beyond the short text.
        EXPECT_TRUE (near (image.getPixelAt (270, 70), editorFill, 3)) << dark;
    }
}

TEST (LabelledField, captionOverAnEditorThatFollowsTheScheme)
{
    SchemeRestorer restorer;
    LabelledField field ("Soloist");
    field.setSize (200, 36);

    EXPECT_EQ (field.editor.getBounds(), juce::Rectangle<int> (0, 14, 200, 22));
    EXPECT_FALSE (field.editor.isMultiLine());
    EXPECT_EQ (field.editor.getFont().getHeight(), Theme::font (11.0f, 0).getHeight());

    Theme::setDark (true);
    // The colours are read after a render in the new scheme, since the field is not told about the
    // switch in any other way here.
    render (field, 200, 36);
    EXPECT_EQ (field.editor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x802e3841));
    EXPECT_EQ (field.editor.findColour (juce::TextEditor::textColourId), juce::Colour (0xffd8dee9));

    Theme::setDark (false);
    render (field, 200, 36);
    EXPECT_EQ (field.editor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x80e7e4da));
    EXPECT_EQ (field.editor.findColour (juce::TextEditor::textColourId), juce::Colour (0xff171717));

    // 10 is less than the caption's 14, and the editor's height must stop at 0 instead of going to
    // -4.
    field.setSize (200, 10);
    EXPECT_EQ (field.editor.getHeight(), 0);
}

TEST (TickRow, leftClicksAnywhereToggleItAndRightClicksDoNothing)
{
    TickRow row ("Don't ask again, always record");
    row.setSize (260, 20);
    EXPECT_FALSE (row.isTicked());

    click (row, {5.0f, 10.0f}, {5.0f, 10.0f});
    EXPECT_TRUE (row.isTicked());
    click (row, {200.0f, 10.0f}, {200.0f, 10.0f});
    EXPECT_FALSE (row.isTicked());
    click (row, {5.0f, 10.0f}, {5.0f, 10.0f}, rightButton);
    EXPECT_FALSE (row.isTicked());
    // Pressed inside but released at x = 300, outside the 260-pixel row, which does not count as a
    // click.
    click (row, {5.0f, 10.0f}, {300.0f, 10.0f});
    EXPECT_FALSE (row.isTicked());
}

TEST (TickRow, boxTickAndLabelInTheSchemeColours)
{
    SchemeRestorer restorer;

    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        TickRow row ("Don't ask again, always record");
        row.setTicked (true);
        auto image = render (row, 260, 20);
        saveArtefact (image, "tick-row");

        // Box outline at x0 = 3, y0 = 3; the tick's middle point lies near (x0 + 6, y0 + 10).
        EXPECT_LE (closestDistance (image, {3, 3, 1, 13}, Theme::border()), 30) << dark;
        // The 3 by 3 search around the expected point (9, 13) allows for a smoothed stroke.
        EXPECT_LE (closestDistance (image, {8, 11, 3, 3}, Theme::ink()), 40) << dark;
        EXPECT_LE (closestDistance (image, {24, 0, 150, 20}, Theme::mutedInk()), 40) << dark;

        row.setTicked (false);
        auto empty = render (row, 260, 20);
        // The same row is drawn again, so a single leftover pixel of the tick inside the box would
        // fail here.
        EXPECT_EQ (pixelsUnlike (empty, {6, 6, 7, 7}, Theme::window()), 0) << dark;
    }
}
} // namespace tarnwick::test
