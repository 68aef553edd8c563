#pragma once

#include "model/PlayerModel.h"

#include <utility>
#include <vector>

namespace tarnwick
{
/** The keyboard-shortcut sheet: the player's keys and mouse gestures in two
    columns, under the heading "Keys", with a footnote. Its texts are fixed
    but for the first two rows, which follow the pause-in-place setting read
    when the sheet is made. Message thread only. */
class CheatSheetView : public juce::Component
{
public:
    explicit CheatSheetView (bool stopPausesInPlace);

    /** (keys, action) in display order. */
    const std::vector<std::pair<juce::String, juce::String>>& getRows() const noexcept { return rows; }
    /** 92 pixels, or the widest keys text when that is wider. */
    int getKeysColumnWidth() const noexcept { return keysWidth; }

    void paint (juce::Graphics&) override;

private:
    std::vector<std::pair<juce::String, juce::String>> rows;
    int keysWidth = 92;
};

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
    juce::CallOutBox* getBox() const noexcept { return box.getComponent(); }

private:
    void dismiss();

    juce::Component::SafePointer<juce::CallOutBox> box;

    JUCE_DECLARE_NON_COPYABLE (CheatSheetHandle)
};

/** Opens the keyboard-shortcut sheet in a call-out box pointing at the anchor.
    The caller (the waveform panel) keeps the handle while the model's
    cheatSheetVisible flag is set and drops it when the flag is cleared; when
    the user dismisses the box, the sheet clears the flag and sends the model's
    change message. While it is open, the keys other than "?" and Escape go
    on to the component that had the keyboard (or to the anchor). */
CheatSheetHandle showCheatSheet (PlayerModel& model, juce::Component& anchor);
} // namespace tarnwick
