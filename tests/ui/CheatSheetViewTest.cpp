/*
 * Checks the shortcut sheet's rows, its size and its painting. The expected widths are measured
 * here with the sheet's fonts, so they follow the fonts of the machine. The constructor's flag
 * selects the texts of the first two rows, and the painting test passes a different flag in each
 * scheme.
 */
#include <gtest/gtest.h>

#include "ui/CheatSheetView.h"
#include "ui/Rendering.h"

#include <cmath>

namespace tarnwick::test
{
TEST (CheatSheetView, listsTheKeysWithCtrlAndAltSpelledOut)
{
    CheatSheetView sheet (false);
    const auto& rows = sheet.getRows();
    // An assertion, since the indexes below reach 41.
    ASSERT_EQ (rows.size(), 42u);

    EXPECT_EQ (rows[0].first, "Space");
    EXPECT_EQ (rows[0].second, "play / stop, back to start");
    EXPECT_EQ (rows[1].second, juce::String::fromUTF8 ("Pause in Place — Space resumes where you stopped"));
    EXPECT_EQ (rows[7].first, "Ctrl+R");
    EXPECT_EQ (rows[20].first, juce::String::fromUTF8 ("Ctrl++ / Ctrl+−"));
    EXPECT_EQ (rows[34].first, "Alt+-drag inside loop");
    EXPECT_EQ (rows[41].first, "?");

    float widestKeys = 0.0f, widestAction = 0.0f;
    for (const auto& [keys, action] : rows)
    {
        EXPECT_FALSE (keys.containsAnyOf (juce::String::fromUTF8 ("⌘⌥"))) << keys;
        widestKeys = juce::jmax (widestKeys, Theme::font (10.0f, 2).getStringWidthFloat (keys));
        widestAction = juce::jmax (widestAction, Theme::font (10.0f, 0).getStringWidthFloat (action));
    }

    // No keys text is cut: the column is 92 pixels or its widest text, and the
    // sheet grows with it.
    const auto keysColumn = sheet.getKeysColumnWidth();
    EXPECT_EQ (keysColumn, juce::jmax (92, (int)std::ceil (widestKeys)));
    // The 134 already includes a keys column of 92, so only the excess is added: a column of 100
    // makes the sheet 8 pixels wider.
    EXPECT_EQ (sheet.getWidth(), (int)std::ceil (widestAction) + 134 + keysColumn - 92);
    EXPECT_EQ (sheet.getHeight(), 750);
}

TEST (CheatSheetView, theFirstRowsFollowPauseInPlace)
{
    CheatSheetView sheet (true);
    EXPECT_EQ (sheet.getRows()[0].second, "play / pause in place");
    EXPECT_EQ (sheet.getRows()[1].second,
               juce::String::fromUTF8 ("Pause in Place is on — untick to go back to start"));
    EXPECT_EQ (sheet.getHeight(), 750) << "whatever the texts";
}

TEST (CheatSheetView, paintsBothColumnsInTheCurrentScheme)
{
    SchemeRestorer restoreScheme;
    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        // Passing dark as the flag lets the two passes paint both versions of the first rows as
        // well.
        CheatSheetView sheet (dark);
        auto image = render (sheet, sheet.getWidth(), sheet.getHeight(), false);
        saveArtefact (image, "cheat-sheet");

        EXPECT_TRUE (near (image.getPixelAt (2, 2), Theme::surface()));
        EXPECT_LT (closestDistance (image, {14, 14, 40, 16}, Theme::mutedInk()), 40) << "the heading";
        EXPECT_LT (closestDistance (image, {14, 32, 92, 16}, Theme::ink()), 40) << "the first keys";
        // A margin of 14, the keys column and a gap of 10; with the smallest column, 92, the
        // actions start at 116.
        const auto actions = 14 + sheet.getKeysColumnWidth() + 10;
        EXPECT_LT (closestDistance (image, {actions, 32, 200, 16}, Theme::ink()), 40) << "the first action";
        // Covers the gap beside all 42 rows of 16 pixels, from 32 down to 704, and allows no pixel
        // of another colour.
        EXPECT_EQ (pixelsUnlike (image, {actions - 10, 32, 10, 42 * 16}, Theme::surface()), 0)
            << "the gap between the columns stays clear: no keys run into the actions";
        // The footnote's area starts 4 pixels below the last row, at 708, and ends at 736, inside
        // the sheet's 750.
        EXPECT_LT (closestDistance (image, {14, 32 + 42 * 16 + 4, 300, 28}, Theme::mutedInk()), 40)
            << "the footnote";
    }
}
} // namespace tarnwick::test
