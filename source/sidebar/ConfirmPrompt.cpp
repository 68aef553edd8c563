/*
 * Fits a paragraph and two callbacks into the common sheet: the confirm action becomes onSave, the
 * other onCancel. The body area that layoutBody stores is where paint later wraps and draws the
 * message.
 */
#include "sidebar/ConfirmPrompt.h"

#include "ui/Theme.h"

namespace tarnwick
{
ConfirmPrompt::ConfirmPrompt (juce::String title, juce::String text, juce::String confirmText,
                              std::function<void()> onConfirm, std::function<void()> onCancelled)
    : SheetBase (std::move (title), sheetWidth), message (std::move (text))
{
    setButtonTexts ("Cancel", confirmText);
    onSave = std::move (onConfirm);
    onCancel = std::move (onCancelled);
}

void ConfirmPrompt::layoutBody (juce::Rectangle<int> body)
{
    bodyArea = body;
}

int ConfirmPrompt::bodyHeight() const
{
    // Measured at the fixed width 360 - 36 = 324, not from bodyArea, so the result does not depend
    // on layoutBody having run.
    return measureTextHeight (message, (float)(sheetWidth - 36)) + 4;
}

void ConfirmPrompt::paint (juce::Graphics& g)
{
    SheetBase::paint (g);

    juce::AttributedString paragraph;
    paragraph.setWordWrap (juce::AttributedString::byWord);
    paragraph.setJustification (juce::Justification::topLeft);
    paragraph.append (message, Theme::font (11.0f, 0), Theme::ink());

    juce::TextLayout layout;
    layout.createLayout (paragraph, (float)juce::jmax (1, bodyArea.getWidth()));
    layout.draw (
        g, bodyArea.toFloat().withHeight (juce::jmax ((float)bodyArea.getHeight(), layout.getHeight())));
}
} // namespace tarnwick
