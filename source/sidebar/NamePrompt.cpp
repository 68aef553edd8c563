/*
 * Wires a single text field into the sheet base: the proposed name goes in without a change
 * message, and the save action reads the field when Save runs, not when the sheet is made.
 */
#include "sidebar/NamePrompt.h"

namespace tarnwick
{
NamePrompt::NamePrompt (juce::String title, const juce::String& initialName,
                        std::function<void (const juce::String&)> saveName, std::function<void()> onCancelled)
    : SheetBase (std::move (title), sheetWidth), onSaveName (std::move (saveName))
{
    addAndMakeVisible (nameField);
    nameField.editor.setText (initialName, false);
    wireTextField (nameField.editor);

    onSave = [this]
    {
        if (onSaveName)
            onSaveName (nameField.editor.getText());
    };
    onCancel = std::move (onCancelled);
}

void NamePrompt::layoutBody (juce::Rectangle<int> body)
{
    // In a body taller than 36 the space below the field stays empty.
    nameField.setBounds (body.withHeight (juce::jmin (body.getHeight(), fullBodyHeight)));
}

int NamePrompt::bodyHeight() const
{
    return fullBodyHeight;
}

void NamePrompt::focusFirstField()
{
    nameField.editor.grabKeyboardFocus();
    nameField.editor.selectAll();
}
} // namespace tarnwick
