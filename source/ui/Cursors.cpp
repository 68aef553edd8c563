/*
 * Turns a 16 × 16 character picture into a mouse cursor once, on the first call, and hands that
 * same cursor to later callers.
 */
#include "ui/Cursors.h"

namespace tarnwick
{
juce::MouseCursor draggingHandCursor()
{
    // '#' is black, 'o' white.
    static constexpr const char* picture[] = {
        ".......##.......", "...##.#oo###....", "..#oo##oo#oo#...", "..#oo##oo#oo#.#.",
        "...#oo#oo#oo##o#", "...#oo#oo#oo#oo#", ".##.#ooooooo#oo#", "#oo##oooooooooo#",
        "#ooo#ooooooooo#.", ".#oooooooooooo#.", "..#ooooooooooo#.", "..#oooooooooo#..",
        "...#ooooooooo#..", "....#ooooooo#...", ".....#oooooo#...", ".....#oooooo#...",
    };

    static const juce::MouseCursor cursor = []
    {
        // Cleared at the start, so each '.' the loop skips stays transparent.
        juce::Image hand (juce::Image::ARGB, 16, 16, true);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (const auto c = picture[y][x]; c != '.')
                    hand.setPixelAt (x, y, c == '#' ? juce::Colours::black : juce::Colours::white);
        // The hot spot, column 8 of row 7, lies inside the hand.
        return juce::MouseCursor (hand, 8, 7);
    }();
    return cursor;
}
} // namespace tarnwick
