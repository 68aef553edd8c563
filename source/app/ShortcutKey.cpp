/*
 * Reduces a key press to the forms a shortcut lookup compares: one code per letter, one character
 * and one modifier class.
 */
#include "app/ShortcutKey.h"

namespace tarnwick
{
juce::KeyPress normalisedShortcutKey (const juce::KeyPress& key)
{
    auto code = key.getKeyCode();
    // Adding 'A' - 'a', which is -32, turns 'o' (111) into 'O' (79).
    if (code >= 'a' && code <= 'z')
        code += 'A' - 'a';

    auto text = key.getTextCharacter();
    if (text < 0x20 || text == 0x7f)
        text = 0;

    return juce::KeyPress (code, key.getModifiers(), text);
}

juce::juce_wchar shortcutCharacter (const juce::KeyPress& key)
{
    const auto text = key.getTextCharacter();
    return text != 0 ? text : (juce::juce_wchar)key.getKeyCode();
}

ShortcutModifiers shortcutModifiers (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto shift = mods.isShiftDown(), ctrl = mods.isCtrlDown(), alt = mods.isAltDown();
    const auto count = (shift ? 1 : 0) + (ctrl ? 1 : 0) + (alt ? 1 : 0);

    if (count == 0)
        return ShortcutModifiers::plain;
    // Shift with Ctrl counts 2 and ends here, so below exactly one is down and altOnly needs no
    // test.
    if (count > 1)
        return ShortcutModifiers::other;
    return shift  ? ShortcutModifiers::shiftOnly
           : ctrl ? ShortcutModifiers::ctrlOnly
                  : ShortcutModifiers::altOnly;
}
} // namespace tarnwick
