#pragma once

#include "sidebar/SheetBase.h"

namespace tarnwick
{
/** A sheet that asks for one name, proposing one; Save hands the field's text,
    exactly as typed, to the save action. Message thread only. */
class NamePrompt : public SheetBase
{
public:
    static constexpr int sheetWidth = 320;
    static constexpr int fullBodyHeight = 36;

    NamePrompt (juce::String title, const juce::String& initialName,
                std::function<void (const juce::String&)> onSaveName, std::function<void()> onCancelled);

    LabelledField& getNameField() noexcept { return nameField; }

    void layoutBody (juce::Rectangle<int> body) override;
    int bodyHeight() const override;
    void focusFirstField() override;

private:
    LabelledField nameField{"name"};
    std::function<void (const juce::String&)> onSaveName;

    JUCE_DECLARE_NON_COPYABLE (NamePrompt)
};
} // namespace tarnwick
