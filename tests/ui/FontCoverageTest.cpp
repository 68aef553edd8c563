/*
 * Checks that text set in the Theme's fonts gets real glyph outlines and not the box drawn for an
 * unknown character. The first test asks the InterfaceTypeface itself, character by character,
 * about a list of interface strings. The other two go through the general outline call, where a
 * missing character also succeeds, so they compare each outline with that of the box. U+E123, a
 * private-use character, stands for a missing one throughout. What the last test demands depends
 * on the machine: it asks platform::systemFontFileFor which characters have a font before it
 * expects them to be drawn.
 */
#include <gtest/gtest.h>

#include "platform/SystemFonts.h"
#include "ui/InterfaceTypeface.h"
#include "ui/Theme.h"

namespace tarnwick
{
namespace
{
/** Every text of the interface with a character beyond plain ASCII, and the
    shortcut sheet, whose rows hold most of the symbols. */
const char* const interfaceTexts[] = {
    // symbols used across the panels
    "☼",
    "☽",
    "♯",
    "♭",
    "→",
    "…",
    "−",
    "×",
    "⌫",
    "↩",
    "∓",
    "±",
    "¢",
    "—",
    "–",
    "·",
    "“",
    "”",
    "’",
    "‘",
    "⌘",
    "⇧",
    "⌥",
    "←",
    "↑",
    "↓",
    "↕",
    "↔",
    // control bar
    "100%",
    "+0 st",
    "-3 st",
    "+5¢",
    "Fine",
    "Loop",
    "Mono",
    "L",
    "R",
    "EQ",
    "Speed: 25–200%",
    "reset pitch to ±0",
    "Reset fine tune to 0¢",
    "Reset to Default",
    "Slide toward L or R to isolate that channel; double-click resets",
    // drop overlay
    "Drop to add to your library",
    "Drop to add 3 files",
    "Audio files and folders",
    // menus
    "View",
    "Playback",
    "Help",
    "Full Screen",
    "F11",
    "Pause in Place",
    "About TarnWick",
    "Check for Updates…",
    "Name these files",
    // shortcut sheet
    "Keys",
    "Space",
    "play / pause in place",
    "play / stop, back to start",
    "Playback menu",
    "Pause in Place is on — untick to go back to start",
    "Pause in Place — Space resumes where you stopped",
    "← / →",
    "seek −5s / +5s",
    "⇧← / ⇧→",
    "seek −1s / +1s",
    "↑ / ↓",
    "speed +5% / −5%",
    "↑ / ↓ over sidebar",
    "previous / next track",
    "group the selected tracks",
    "Ctrl+R",
    "record system audio / stop & save",
    "click note tag",
    "loop + play that passage",
    "Ctrl+Z",
    "undo — deletes and renames",
    "Ctrl+↑ / Ctrl+↓",
    "semitone up / down",
    "Alt+↑ / Alt+↓",
    "cents +1 / −1",
    "[ / ]",
    "set loop start / end at playhead",
    "toggle loop",
    "M / ⇧M",
    "drop marker / remove nearest",
    "1–9",
    "jump to marker n",
    "hover marker/note",
    "shows × to delete",
    "drag marker",
    "move it along the track",
    "zoom to loop / back to fit",
    "show / hide the video (tracks imported from one)",
    "Ctrl++ / Ctrl+−",
    "zoom waveform at playhead",
    "Home / End",
    "jump to start / end",
    "Alt+← / Alt+→",
    "nudge nearest loop edge ∓100ms",
    "reset speed to 100%",
    "Ctrl+0",
    "reset pitch to 0",
    "Ctrl+L",
    "jump to loop start",
    "Ctrl+O",
    "add audio files",
    "edit track info (song/soloist/instrument/year)",
    "dbl-click track",
    "play it from where you left off",
    "delete selected note, else the track (both gated)",
    "drag waveform",
    "select a section → loops it",
    "save the selection as a note",
    "right-click selection",
    "Save Selection as New Track… (one per solo)",
    "drag inside loop",
    "slide the whole loop",
    "Alt+-drag inside loop",
    "draw a new selection instead",
    "pinch / scroll ↕",
    "zoom waveform at pointer",
    "scroll ↔ / middle-drag",
    "pan zoomed waveform",
    "dbl-click waveform",
    "Esc in search",
    "clear it and hand the keyboard back",
    "notes viewer",
    "click plays · dbl-click opens · F fits · Esc back",
    "full screen",
    "this cheat sheet",
    "Shortcuts are inert while typing — except space,",
    "which always works with the pointer over the waveform",
};
} // namespace

// Covers just the strings in interfaceTexts; the panels are not read. A new interface text with an
// unusual symbol has to be added to the list to be tested.
TEST (FontCoverage, everyInterfaceTextHasRealGlyphsInEveryStyle)
{
    for (int style : {0, 1, 2})
    {
        auto typeface = Theme::font (11.0f, style).getTypefacePtr();
        // hasGlyphFor is called on the concrete class, hence the cast. The assertion ends the test
        // before a null pointer could be used, and `typeface` keeps the object alive while `face`
        // points into it.
        auto* face = dynamic_cast<InterfaceTypeface*> (typeface.get());
        ASSERT_NE (face, nullptr);

        for (auto* text : interfaceTexts)
        {
            // Decoding as UTF-8 makes the loop below step through whole characters: "☽" is tested
            // once as U+263D, not as the three bytes E2 98 BD.
            auto string = juce::String::fromUTF8 (text);
            for (auto c : string)
                EXPECT_TRUE (face->hasGlyphFor (c))
                    << "style " << style << ": U+" << juce::String::toHexString ((int)c) << " in \"" << text
                    << "\"";
        }

        // The test itself must be able to fail: a private-use character is in neither face.
        EXPECT_FALSE (face->hasGlyphFor (0xe123));
    }
}

TEST (FontCoverage, symbolsMissingFromTheInterfaceFaceAreDrawnFromTheSymbolFace)
{
    auto font = Theme::font (20.0f, 0);
    juce::Path moon, box;
    auto typeface = font.getTypefacePtr();
    // The glyph number handed to this typeface is the character's code point.
    ASSERT_TRUE (typeface->getOutlineForGlyph ((int)U'☽', moon));
    ASSERT_TRUE (typeface->getOutlineForGlyph (0xe123, box));
    // Both checks are needed: a blank outline would also differ from the box, and the box itself
    // is not blank enough to fail the first one.
    EXPECT_FALSE (moon.isEmpty());
    EXPECT_NE (moon, box);
    EXPECT_GT (font.getStringWidthFloat ("☽"), 0.0f);
}

TEST (FontCoverage, namesInOtherScriptsAreDrawnFromTheSystemsFontsWhereItHasThem)
{
    // Japanese, Greek, Hebrew and an emoji: each character the machine has a
    // font for is drawn in full, never as a box.
    const char* const names[] = {"夜想曲", "Ελληνικά", "עברית", "🎸"};
    // Without this requirement a machine that has none of the fonts would skip every character
    // below and pass with nothing compared.
    ASSERT_TRUE (platform::systemFontFileFor (U'夜').has_value())
        << "no system font for Japanese (scripts/install-deps installs fonts-wqy-microhei)";

    for (int style : {0, 1, 2})
    {
        auto typeface = Theme::font (14.0f, style).getTypefacePtr();
        juce::Path box;
        // The box is fetched again for each style, so that outlines are compared within one
        // typeface.
        ASSERT_TRUE (typeface->getOutlineForGlyph (0xe123, box));

        for (auto* name : names)
        {
            const auto text = juce::String::fromUTF8 (name);
            for (auto c : text)
            {
                // Skipped, not failed: without an emoji font the guitar is left out while the
                // Japanese characters are still checked.
                if (!platform::systemFontFileFor ((char32_t)c))
                    continue;
                // The three checks below carry no message of their own; this names the style and
                // character in any failure.
                SCOPED_TRACE (juce::String ("style ") + juce::String (style) + ": U+" +
                              juce::String::toHexString ((int)c) + " in " + text);
                juce::Path outline;
                EXPECT_TRUE (typeface->getOutlineForGlyph ((int)c, outline));
                EXPECT_FALSE (outline.isEmpty());
                EXPECT_NE (outline, box);
            }
            // Measured through the Font for the whole name, and also when all its characters were
            // skipped above: even undrawable text must take up room.
            EXPECT_GT (Theme::font (14.0f, style).getStringWidthFloat (text), 0.0f);
        }
    }
}
} // namespace tarnwick
