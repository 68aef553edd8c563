#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick
{
/** A key press as the shortcut table reads it, the same whatever the windowing
    system delivered. X11 gives a letter's key code in lower case and, with
    Ctrl held, a control character as the text (Ctrl+O arrives as 0x0F, Ctrl+_
    as 0x1F): here letter codes are upper case and a control character as text
    counts as no text, so the key code speaks for the key. */
juce::KeyPress normalisedShortcutKey (const juce::KeyPress& key);

/** The character a shortcut row matches: the text character, or the key code
    when there is none. */
juce::juce_wchar shortcutCharacter (const juce::KeyPress& key);

/** The modifier classes of the shortcut table, from Shift, Ctrl and Alt only. */
enum class ShortcutModifiers
{
    plain,
    shiftOnly,
    ctrlOnly,
    altOnly,
    other
};

ShortcutModifiers shortcutModifiers (const juce::KeyPress& key);
} // namespace tarnwick
