/*
 * Draws the frame of a sheet, lays out its title strip, body and buttons, and funnels button
 * clicks and keys into save and cancel. Both first ask answerGoesToOverlay whether the prompt
 * still stands, and run the sheet's own action just when that returns false. The labelled field
 * and the tick row are small building blocks for sheet bodies; a field's editor takes part in the
 * answering once it is passed to wireTextField.
 */
#include "sidebar/SheetBase.h"

#include "ui/Glyphs.h"
#include "ui/Theme.h"

namespace tarnwick
{
namespace
{
// SheetBase::frameHeight is the sum of these: two margins of 18, 26, 12 and 22 make 96. A change
// here needs the same change there, or the body no longer gets the height it asked for.
constexpr int margin = 18;
constexpr int titleStripHeight = 26;
constexpr int buttonRowHeight = 22;
constexpr int gapAboveButtons = 12;
constexpr int buttonGap = 8;

bool hasModifier (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown();
}

/** Hears a text field's keys before the field does, and swallows a modified Escape. */
struct ModifiedEscapeInField : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        // Returning true uses the key up before the editor sees it; other keys pass through to the
        // field.
        return key.isKeyCode (juce::KeyPress::escapeKey) && hasModifier (key);
    }
};

juce::KeyListener& modifiedEscapeInField()
{
    // One listener without state serves the wired fields, so the same address can be removed and
    // added again.
    static ModifiedEscapeInField listener;
    return listener;
}
} // namespace

SheetBase::SheetBase (juce::String sheetTitle, int sheetWidth)
    : title (std::move (sheetTitle)), width (sheetWidth)
{
    setWantsKeyboardFocus (true);

    saveButton.setActive (true);
    cancelButton.onClick = [this] { cancel(); };
    saveButton.onClick = [this] { save(); };
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (saveButton);
}

SheetBase::~SheetBase() = default;

void SheetBase::setButtonTexts (const juce::String& cancelText, const juce::String& saveText)
{
    cancelButton.setText (cancelText);
    saveButton.setText (saveText);
    // The button widths follow from their texts, so the row is laid out again. This also runs
    // layoutBody, whose children must exist by then.
    resized();
}

void SheetBase::setSheetTitle (const juce::String& newTitle)
{
    if (title == newTitle)
        return;
    title = newTitle;
    repaint();
}

int SheetBase::preferredHeight() const
{
    return bodyHeight() + frameHeight;
}

void SheetBase::wireTextField (juce::TextEditor& editor)
{
    // Wiring an editor twice does no harm: the callbacks are replaced, and the listener is removed
    // before it is added.
    editor.onReturnKey = [this] { save(); };
    editor.onEscapeKey = [this] { cancel(); };
    // The editor answers Escape with any modifiers; Shift, Ctrl or Alt with it
    // does nothing in a sheet.
    editor.removeKeyListener (&modifiedEscapeInField());
    editor.addKeyListener (&modifiedEscapeInField());
}

void SheetBase::setPromptCheck (std::function<bool()> stillShown, std::function<void()> whenChanged)
{
    promptStillShown = std::move (stillShown);
    whenPromptChanged = std::move (whenChanged);
}

bool SheetBase::answerGoesToOverlay()
{
    // Without a check, or while the sheet outlives its prompt, the sheet answers for itself.
    // Otherwise a failed check uses up the answer, even when no whenChanged was given, and neither
    // action runs.
    if (!promptStillShown || outlivesItsPrompt() || promptStillShown())
        return false;

    if (whenPromptChanged)
        whenPromptChanged();
    return true;
}

void SheetBase::save()
{
    if (answerGoesToOverlay())
        return;

    // Run from a copy: an action may set the next page's actions while it runs.
    if (auto action = onSave)
        action();
}

void SheetBase::cancel()
{
    if (answerGoesToOverlay())
        return;

    if (auto action = onCancel)
        action();
}

juce::Rectangle<int> SheetBase::titleArea() const
{
    return {margin, margin, juce::jmax (0, getWidth() - 2 * margin),
            juce::jmax (0, juce::jmin (getHeight() - 2 * margin, 14))};
}

void SheetBase::paint (juce::Graphics& g)
{
    g.fillAll (Theme::surface());
    g.setColour (Theme::border());
    g.drawRect (getLocalBounds(), 1);

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 2));
    g.drawText (title, titleArea(), juce::Justification::centredLeft, false);
}

bool SheetBase::keyPressed (const juce::KeyPress& key)
{
    // isKeyCode ignores modifiers, so they are ruled out first; returning false lets the key
    // travel on to the parent.
    if (hasModifier (key))
        return false;

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        cancel();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        save();
        return true;
    }

    return false;
}

void SheetBase::resized()
{
    // A sheet of 300 by 196 leaves 264 by 160 inside the margins. The title strip and button row
    // bring the height to 112 and the gap to 100, which is the 196 less frameHeight. The body then
    // starts at (18, 44).
    auto inner = getLocalBounds().reduced (margin);
    inner.removeFromTop (titleStripHeight);

    auto buttonRow = inner.removeFromBottom (buttonRowHeight);
    // Save takes its width from the right first, so in a narrow sheet Cancel is the one that
    // shrinks.
    saveButton.setBounds (
        buttonRow.removeFromRight (juce::jmin (saveButton.getIdealWidth(), buttonRow.getWidth())));
    buttonRow.removeFromRight (buttonGap);
    cancelButton.setBounds (
        buttonRow.removeFromRight (juce::jmin (cancelButton.getIdealWidth(), buttonRow.getWidth())));

    layoutBody ({margin, margin + titleStripHeight, inner.getWidth(),
                 juce::jmax (0, inner.getHeight() - gapAboveButtons)});
}

//==============================================================================
LabelledField::LabelledField (juce::String fieldCaption) : caption (std::move (fieldCaption))
{
    editor.setMultiLine (false);
    editor.setFont (Theme::font (11.0f, 0));
    editor.setSelectAllWhenFocused (true);
    // A consumed Return or Escape stops at the editor. Passed on, it would reach the sheet's
    // keyPressed and answer a second time.
    editor.setEscapeAndReturnKeysConsumed (true);
    editor.setIndents (6, 3);
    editor.setTitle (caption);
    applySchemeColours();
    addAndMakeVisible (editor);
}

void LabelledField::applySchemeColours()
{
    const auto background = Theme::window().withAlpha ((juce::uint8)128);
    const auto text = Theme::ink();

    // This runs at each paint, so the colours are compared first and the editor is touched just
    // after a scheme switch.
    if (editor.findColour (juce::TextEditor::backgroundColourId) != background)
        editor.setColour (juce::TextEditor::backgroundColourId, background);

    if (editor.findColour (juce::TextEditor::textColourId) != text)
    {
        // The new colour alone applies to text entered later; what is already in the field keeps
        // its old colour until applyColourToAllText.
        editor.setColour (juce::TextEditor::textColourId, text);
        editor.applyColourToAllText (text);
    }
}

void LabelledField::paint (juce::Graphics& g)
{
    // A scheme switch while a sheet is open reaches the editor here.
    applySchemeColours();

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (8.0f, 2));
    g.drawText (caption, 0, 0, getWidth(), juce::jmin (getHeight(), 12), juce::Justification::centredLeft,
                false);
}

void LabelledField::resized()
{
    editor.setBounds (0, 14, getWidth(), juce::jmax (0, getHeight() - 14));
}

//==============================================================================
TickRow::TickRow (juce::String rowLabel) : label (std::move (rowLabel))
{
    onClick = [this] { setTicked (!ticked); };
}

void TickRow::setTicked (bool shouldBeTicked)
{
    if (ticked == shouldBeTicked)
        return;
    ticked = shouldBeTicked;
    repaint();
}

void TickRow::paint (juce::Graphics& g)
{
    // The 13-pixel box sits at 3 in a 20-pixel column, and the label starts at 24 after a gap of
    // 4.
    const auto column = juce::jmin (getWidth(), 20);
    drawTickBox (g, (float)((column - 13) / 2), (float)((getHeight() - 13) / 2), ticked);

    auto labelArea = getLocalBounds().withTrimmedLeft (column);
    labelArea.removeFromLeft (juce::jmin (4, labelArea.getWidth()));
    g.setColour (hover ? Theme::ink() : Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 0));
    g.drawText (label, labelArea, juce::Justification::centredLeft, true);
}
} // namespace tarnwick
