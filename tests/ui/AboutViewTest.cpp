/*
 * Checks the about view's list of acknowledgements, its layout with and without the update switch,
 * the switch itself and the painted colours. Each test builds its own view. The switch test passes
 * in two lambdas over local variables, so it sees both what the view asks for and what it shows
 * afterwards. The painting test renders the view to an image in each scheme and samples it.
 */
#include <gtest/gtest.h>

#include "ui/AboutView.h"
#include "ui/Rendering.h"

namespace tarnwick::test
{
TEST (AboutView, acknowledgesEveryComponentWithItsLicenceText)
{
    const auto entries = AboutView::acknowledgements();
    // Stops the test here when the count is wrong, since front needs at least one entry.
    ASSERT_EQ (entries.size(), 19u);
    EXPECT_EQ (entries.front().name, "Rubber Band Library");

    juce::StringArray names;
    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.name);
        names.add (entry.name);
        EXPECT_TRUE (entry.purpose.isNotEmpty());
        EXPECT_TRUE (entry.licence.isNotEmpty());
        // The pointer and the size are asserted before the bytes are read, and the bytes are
        // checked as UTF-8 before a string is made from them.
        ASSERT_NE (entry.licenceText, nullptr);
        ASSERT_GT (entry.licenceTextSize, 500);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (entry.licenceText, entry.licenceTextSize));
        const auto text = juce::String::fromUTF8 (entry.licenceText, entry.licenceTextSize);
        EXPECT_TRUE (text.containsIgnoreCase ("copyright")) << "a Debian copyright file";
    }

    for (auto expected : {"JUCE", "TagLib", "nlohmann/json", "simdjson", "FFmpeg",
                          "PulseAudio client library", "JetBrains Mono", "DejaVu Sans Mono"})
        EXPECT_TRUE (names.contains (expected)) << expected;

    EXPECT_EQ (AboutView::versionText(), "Version 1.8.10 (build 219)");
}

TEST (AboutView, withoutAnUpdateFeedItHasNoSwitchAndIs36PixelsShorter)
{
    AboutView view;
    EXPECT_EQ (view.getAutoUpdateRow(), nullptr);
    EXPECT_EQ (view.getWidth(), 380);
    // Each acknowledgement row adds 34 pixels, its height of 26 and a gap of 8. The 36 taken off
    // is the space of the missing switch row, which the next test finds present.
    EXPECT_EQ (view.getHeight(), 293 + 34 * view.getNumAcknowledgementRows() - 36);
    EXPECT_EQ (view.builtWithCaptionTop(), 203);

    view.resized();
    // The row starts at 24 and is 332 wide, so it ends at 356 and leaves the same 24 pixels on the
    // right of the 380.
    EXPECT_EQ (view.getAcknowledgementRow (0).getBounds(), juce::Rectangle<int> (24, 225, 332, 26));
    EXPECT_EQ (view.getAcknowledgementRow (1).getY(), 225 + 34);
    EXPECT_EQ (view.getAcknowledgementRow (0).getTooltip(), "Read the full licence");
}

TEST (AboutView, theSwitchShowsTheChecksItIsGivenAndAsksThemAgainAfterAClick)
{
    // stored plays the saved setting and refuse a setting that does not take: the setter then
    // records the question but leaves stored false.
    bool stored = false;
    bool refuse = false;
    std::vector<bool> asked;
    AboutView view (AboutView::AutomaticChecks{[&] { return stored; },
                                               [&] (bool on)
                                               {
                                                   asked.push_back (on);
                                                   stored = on && !refuse;
                                               }});

    auto* row = view.getAutoUpdateRow();
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (view.getHeight(), 293 + 34 * view.getNumAcknowledgementRows());
    EXPECT_FALSE (row->isOn());

    click (*row, {5.0f, 5.0f}, {5.0f, 5.0f});
    EXPECT_TRUE (stored);
    EXPECT_TRUE (row->isOn());

    click (*row, {5.0f, 5.0f}, {5.0f, 5.0f});
    EXPECT_FALSE (row->isOn());

    // The third click asks for true and stored stays false, so the row must read the getter again
    // instead of flipping itself.
    refuse = true;
    click (*row, {5.0f, 5.0f}, {5.0f, 5.0f});
    EXPECT_FALSE (row->isOn()) << "shows what the checks say, not what was clicked";
    EXPECT_EQ (asked, (std::vector<bool>{true, false, true}));
}

TEST (AboutView, paintsTheHeaderRowsAndLinesInTheCurrentScheme)
{
    SchemeRestorer restoreScheme;
    for (bool dark : {false, true})
    {
        // Set before the view is built, so that it is both constructed and painted in this scheme.
        Theme::setDark (dark);
        AboutView view;
        // Row 2 is hovered and row 3 is not. Both are sampled at the same offset, so the hover
        // alone explains a different colour.
        auto& row = view.getAcknowledgementRow (2);
        row.mouseEnter (mouseAt (row, 5.0f, 5.0f, {}));

        auto image = render (view, view.getWidth(), view.getHeight(), false);
        saveArtefact (image, "about-view");

        // Flat areas are checked at a single pixel. Text is looked for across an area, with a
        // tolerance of 40, because smoothed glyphs have no fixed pixel of pure ink.
        EXPECT_TRUE (near (image.getPixelAt (3, 3), Theme::surface()));
        EXPECT_TRUE (near (image.getPixelAt (3, 184), Theme::border())) << "the separator under the header";
        EXPECT_LT (closestDistance (image, {0, 26, 380, 46}, Theme::ink()), 40) << "the logo";
        EXPECT_LT (closestDistance (image, {0, 80, 380, 24}, Theme::ink()), 40) << "the name";
        EXPECT_TRUE (near (image.getPixelAt (row.getX() + 150, row.getY() + 20), Theme::surfaceHover()))
            << "the hovered row";
        EXPECT_TRUE (near (image.getPixelAt (view.getAcknowledgementRow (3).getX() + 150,
                                             view.getAcknowledgementRow (3).getY() + 20),
                           Theme::surface()));
    }
}
} // namespace tarnwick::test
