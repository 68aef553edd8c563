#pragma once

#include "model/PlayerModel.h"

namespace tarnwick
{
/** The open shortcut sheet: dropping the handle dismisses its call-out box
    when the box is still there. Move-only. Message thread only. */
class CheatSheetHandle
{
public:
    CheatSheetHandle() = default;
    explicit CheatSheetHandle (juce::CallOutBox* box);
    CheatSheetHandle (CheatSheetHandle&& other) noexcept;
    CheatSheetHandle& operator= (CheatSheetHandle&& other) noexcept;
    ~CheatSheetHandle();

    bool isOpen() const noexcept { return box != nullptr; }

private:
    void dismiss();

    juce::Component::SafePointer<juce::CallOutBox> box;

    JUCE_DECLARE_NON_COPYABLE (CheatSheetHandle)
};

/** Opens the keyboard-shortcut sheet in a call-out box pointing at the anchor.
    When the user dismisses the box, the sheet clears the model's
    cheatSheetVisible flag and sends its change message. */
CheatSheetHandle showCheatSheet (PlayerModel& model, juce::Component& anchor);
} // namespace tarnwick
