/*
 * Checks the colours, sizes and drawing that TarnwickLookAndFeel gives to JUCE's widgets. Some
 * tests read a value straight back from it; others render a widget or call a draw method and
 * examine the pixels, with tolerances for smoothed edges. The scheme is shared state in Theme, but
 * the look-and-feel takes its colours over when it is constructed or told to apply them, so a test
 * sets the scheme first and builds the object afterwards. SchemeRestorer then returns to light for
 * whatever runs next. Widgets are detached from the look-and-feel before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "support/TemporaryFolder.h"
#include "ui/Rendering.h"
#include "ui/TarnwickLookAndFeel.h"

namespace tarnwick
{
using test::near;

namespace
{
// Pairs a JUCE colour id with the function that yields its colour. Storing the function and not
// its result lets one table serve both schemes: the role is evaluated at the moment of comparison.
struct Expected
{
    int id;
    juce::Colour (*role)();
};

// A function because the table needs one. The comparison is exact, so the entry must be this very
// value, not just some colour with zero alpha.
juce::Colour transparent()
{
    return juce::Colour (0x00000000);
}

const Expected colourTable[] = {
    {juce::ResizableWindow::backgroundColourId, Theme::window},
    {juce::TextEditor::backgroundColourId, Theme::surface},
    {juce::TextEditor::textColourId, Theme::ink},
    {juce::TextEditor::highlightColourId, Theme::surfaceActive},
    {juce::TextEditor::highlightedTextColourId, Theme::ink},
    {juce::TextEditor::outlineColourId, Theme::border},
    {juce::TextEditor::focusedOutlineColourId, Theme::ink},
    {juce::TextEditor::shadowColourId, transparent},
    {juce::CaretComponent::caretColourId, Theme::ink},
    {juce::Label::textColourId, Theme::ink},
    {juce::Label::backgroundColourId, transparent},
    {juce::PopupMenu::backgroundColourId, Theme::surface},
    {juce::PopupMenu::textColourId, Theme::ink},
    {juce::PopupMenu::headerTextColourId, Theme::mutedInk},
    {juce::PopupMenu::highlightedBackgroundColourId, Theme::surfaceActive},
    {juce::PopupMenu::highlightedTextColourId, Theme::ink},
    {juce::ScrollBar::thumbColourId, Theme::border},
    {juce::ScrollBar::trackColourId, transparent},
    {juce::ScrollBar::backgroundColourId, transparent},
    {juce::TextButton::buttonColourId, Theme::surface},
    {juce::TextButton::buttonOnColourId, Theme::surfaceActive},
    {juce::TextButton::textColourOffId, Theme::ink},
    {juce::TextButton::textColourOnId, Theme::ink},
    {juce::AlertWindow::backgroundColourId, Theme::surface},
    {juce::AlertWindow::textColourId, Theme::ink},
    {juce::AlertWindow::outlineColourId, Theme::border},
    {juce::TooltipWindow::backgroundColourId, Theme::surface},
    {juce::TooltipWindow::textColourId, Theme::ink},
    {juce::TooltipWindow::outlineColourId, Theme::border},
    {juce::ToggleButton::textColourId, Theme::ink},
    {juce::ToggleButton::tickColourId, Theme::ink},
    {juce::ToggleButton::tickDisabledColourId, Theme::mutedInk},
    {juce::ListBox::backgroundColourId, transparent},
    {juce::ListBox::textColourId, Theme::ink},
};

// Counts matches, where pixelsUnlike counts differences, and lets the caller choose the tolerance.
// The area is not clipped to the image, so it should lie inside it. Alpha is compared too: a
// transparent pixel never matches an opaque colour at the tolerances used here.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return count;
}
} // namespace

TEST (TarnwickLookAndFeel, colourTableFollowsTheSchemeWhenApplied)
{
    test::SchemeRestorer restore;
    TarnwickLookAndFeel lookAndFeel;
    for (auto& entry : colourTable)
        EXPECT_EQ (lookAndFeel.findColour (entry.id), entry.role())
            << "light, id " << juce::String::toHexString (entry.id);

    Theme::setDark (true);
    // Written as a literal because Theme::ink() already returns the dark ink at this point, while
    // the look-and-feel must still hold the light one.
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::textColourId).getARGB(), 0xff171717u)
        << "nothing changes before applying";
    lookAndFeel.applyThemeColours();
    for (auto& entry : colourTable)
        EXPECT_EQ (lookAndFeel.findColour (entry.id), entry.role())
            << "dark, id " << juce::String::toHexString (entry.id);
    // Pins one dark colour by value. The loop above compares with Theme itself and would also pass
    // if switching the scheme changed nothing.
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff2e3841u);
}

TEST (TarnwickLookAndFeel, textButtonsShowStateColoursWhateverTheirOwnColour)
{
    for (bool dark : {false, true})
    {
        test::SchemeRestorer restore;
        Theme::setDark (dark);
        TarnwickLookAndFeel lookAndFeel;
        juce::TextButton button ("Save");
        button.setLookAndFeel (&lookAndFeel);
        // Red is in none of the expectations below: the fill has to come from the button's state,
        // not from the colour set on the button.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);

        // Renders afresh on each call, so it shows the state set just before. The point (6, 13) is
        // at mid-height near the left edge, clear of the centred text.
        auto fillAt = [&] { return test::render (button, 80, 26).getPixelAt (6, 13); };
        EXPECT_TRUE (near (fillAt(), Theme::surface()));
        test::saveArtefact (test::render (button, 80, 26), "text-button");
        button.setState (juce::Button::buttonOver);
        EXPECT_TRUE (near (fillAt(), Theme::surfaceHover()));
        // The button is still in the hover state here, so this checks precedence as well: switched
        // on wins over hover, and in the next step pressed wins over switched on.
        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_TRUE (near (fillAt(), Theme::surfaceActive()));
        button.setState (juce::Button::buttonDown);
        EXPECT_TRUE (near (fillAt(), Theme::surfacePressed()));

        // Goes back to the plain state so that the enabled and disabled text are compared on the
        // same fill.
        button.setState (juce::Button::buttonNormal);
        button.setToggleState (false, juce::dontSendNotification);
        auto enabled = test::render (button, 80, 26);
        // The text is smoothed, so no exact ink pixel can be expected; a pixel within 30 of ink is
        // taken as proof of it. When disabled, nothing may come within 40 of ink, while something
        // must come within 30 of the muted ink.
        EXPECT_LT (test::closestDistance (enabled, {20, 5, 40, 16}, Theme::ink()), 30);
        button.setEnabled (false);
        auto disabled = test::render (button, 80, 26);
        EXPECT_GT (test::closestDistance (disabled, {20, 5, 40, 16}, Theme::ink()), 40);
        EXPECT_LT (test::closestDistance (disabled, {20, 5, 40, 16}, Theme::mutedInk()), 30);
        test::saveArtefact (disabled, "text-button-disabled");
        button.setLookAndFeel (nullptr);
    }
}

TEST (TarnwickLookAndFeel, textFieldOutlineIsLeftOutWhenTransparent)
{
    TarnwickLookAndFeel lookAndFeel;
    juce::TextEditor editor;
    editor.setLookAndFeel (&lookAndFeel);
    editor.setText ("Search");

    auto image = test::render (editor, 120, 24);
    // The middle of the top edge, which the outline crosses. The tolerance of 40 allows for a line
    // blended with what lies beneath it.
    EXPECT_TRUE (near (image.getPixelAt (60, 0), Theme::border(), 40));
    // Far enough to the right to miss the short text, so this is the plain fill.
    EXPECT_TRUE (near (image.getPixelAt (100, 12), Theme::surface()));
    test::saveArtefact (image, "text-field");

    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    image = test::render (editor, 120, 24);
    // The same edge pixel must now be the fill colour: leaving out the outline may not leave a gap
    // around the field.
    EXPECT_TRUE (near (image.getPixelAt (60, 0), Theme::surface(), 3));
    editor.setLookAndFeel (nullptr);
}

TEST (TarnwickLookAndFeel, popupItemsDrawTicksHighlightsShortcutsAndArrows)
{
    for (bool dark : {false, true})
    {
        test::SchemeRestorer restore;
        Theme::setDark (dark);
        TarnwickLookAndFeel lookAndFeel;

        juce::Image menu (juce::Image::ARGB, 220, 6 * 22 + 7 + 8, true);
        juce::Graphics g (menu);
        lookAndFeel.drawPopupMenuBackground (g, menu.getWidth(), menu.getHeight());
        // Rows are 22 high and start below a margin of 4, so row 2 covers y from 48 to 70. The
        // separator follows row 4 at 4 + 5 × 22 = 114 and is 7 high.
        auto row = [&] (int i) { return juce::Rectangle<int> (0, 4 + i * 22, 220, 22); };
        // The five flags are, in order: separator, active, highlighted, ticked, has a submenu.
        // Each row switches on one feature, except row 3, which is highlighted and inactive at
        // once to show which of the two wins.
        lookAndFeel.drawPopupMenuItem (g, row (0), false, true, false, false, false, "Full Screen", "F11",
                                       nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, row (1), false, true, true, false, false, "Pause in Place", {},
                                       nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, row (2), false, true, false, true, false, "Show Notes", {}, nullptr,
                                       nullptr);
        lookAndFeel.drawPopupMenuItem (g, row (3), false, false, true, false, false, "Reset to Default", {},
                                       nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, row (4), false, true, false, false, true, "Colour", {}, nullptr,
                                       nullptr);
        lookAndFeel.drawPopupMenuItem (g, {0, 4 + 5 * 22, 220, 7}, true, true, false, false, false, {}, {},
                                       nullptr, nullptr);
        test::saveArtefact (menu, "popup-menu");

        // x = 8 lies left of the tick column, so the pixel shows the row's background and no mark
        // or text.
        EXPECT_TRUE (near (menu.getPixelAt (8, row (1).getCentreY()), Theme::surfaceActive()));
        EXPECT_TRUE (near (menu.getPixelAt (8, row (3).getCentreY()), Theme::surface()))
            << "an inactive item is not highlighted";
        EXPECT_GT (countNear (menu, {180, row (0).getY() + 4, 28, 14}, Theme::mutedInk(), 40), 3)
            << "the shortcut at the right in muted ink";
        EXPECT_GT (countNear (menu, {13, row (2).getY() + 5, 14, 12}, Theme::ink(), 40), 4) << "the tick";
        // The unticked row is the control: it shows that the ink found in row 2 is the tick and
        // not part of the item's text.
        EXPECT_EQ (countNear (menu, {13, row (0).getY() + 5, 14, 12}, Theme::ink(), 40), 0);
        EXPECT_GT (countNear (menu, {190, row (4).getY() + 5, 18, 12}, Theme::ink(), 40), 3) << "the arrow";
        EXPECT_FALSE (near (menu.getPixelAt (100, 4 + 5 * 22 + 3), Theme::surface())) << "the separator";
        // The tolerance is tighter here than above, because the muted text that is drawn must not
        // be mistaken for full ink.
        EXPECT_EQ (countNear (menu, {40, row (3).getY() + 3, 60, 16}, Theme::ink(), 20), 0)
            << "inactive text";
    }

    TarnwickLookAndFeel lookAndFeel;
    // Starts fully transparent, so anything the item paints would be counted. It is not
    // highlighted either, so no background is due.
    juce::Image narrow (juce::Image::ARGB, 20, 22, true);
    juce::Graphics g (narrow);
    lookAndFeel.drawPopupMenuItem (g, {0, 0, 20, 22}, false, true, false, false, false, "Hello", "H", nullptr,
                                   nullptr);
    EXPECT_EQ (test::pixelsUnlike (narrow, narrow.getBounds(), juce::Colours::transparentBlack), 0)
        << "no room for a check column or text";
}

TEST (TarnwickLookAndFeel, sizesFontsAndTooltipPlacement)
{
    TarnwickLookAndFeel lookAndFeel;
    int w = 0, h = 0;
    lookAndFeel.getIdealPopupMenuItemSize ("Reset to Default", false, 30, w, h);
    // The text width is rounded up before the fixed 64 pixels are added, so a fractional width
    // can't cut off the last letter. The standard height of 30 passed in has no effect: an item is
    // 22 high and a separator 7.
    EXPECT_EQ (w, (int)std::ceil (Theme::font (11.0f, 0).getStringWidthFloat ("Reset to Default")) + 64);
    EXPECT_EQ (h, 22);
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 30, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 7);

    EXPECT_EQ (lookAndFeel.getDefaultScrollbarWidth(), 8);
    EXPECT_FALSE (lookAndFeel.areScrollbarButtonsVisible());
    EXPECT_EQ (lookAndFeel.getAlertWindowButtonHeight(), 26);
    EXPECT_EQ (lookAndFeel.getAlertWindowTitleFont().getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (lookAndFeel.getAlertWindowTitleFont().getHeight(), 12.0f);
    juce::Label label;
    EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (label).getHeight(), 11.0f);
    juce::MenuBarComponent menuBar;
    // The bar's height is chosen well above 11, since JUCE's own look derives the menu bar font
    // from that height.
    menuBar.setSize (600, 24);
    const auto menuBarFont = lookAndFeel.getMenuBarFont (menuBar, 0, "View");
    EXPECT_FLOAT_EQ (menuBarFont.getHeight(), 11.0f) << "the menus' size, not the bar's";
    EXPECT_EQ (menuBarFont.getTypefaceName(), Theme::font (11.0f, 0).getTypefaceName()) << "the interface face";

    const juce::Rectangle<int> screen (0, 0, 1000, 800);
    // The text width is cut to a whole number and given 16 pixels of padding; the expected
    // rectangles depend on this same rounding.
    auto width = (int)Theme::font (10.0f, 0).getStringWidthFloat ("Volume") + 16;
    // The top is 700 − 22 − 6 = 672: the tip's height and a gap of 6 above the pointer. The left
    // is 12 beyond the tip's own width.
    EXPECT_EQ (lookAndFeel.getTooltipBounds ("Volume", {900, 700}, screen),
               juce::Rectangle<int> (900 - width - 12, 672, width, 22))
        << "above and to the left at the lower right";
    // In the upper left the tip goes the other way, 16 to the right of the pointer and 10 below
    // it.
    EXPECT_EQ (lookAndFeel.getTooltipBounds ("Volume", {100, 100}, screen),
               juce::Rectangle<int> (116, 110, width, 22));
    // The sum is 789: 28 above the pointer's 795 gives a top of 767, and the tip is 22 high.
    // Placed below the pointer it would run past 800.
    EXPECT_EQ (lookAndFeel.getTooltipBounds ("Volume", {500, 795}, screen).getBottom(), 800 - 28 + 22 - 5)
        << "pulled inside the area";

    // A note card's tip: one line of text each, the box as high as the lines.
    const juce::String cardTip ("0:01.0 to 0:02.0\nbebop, ii-V\nClick to play, double-click to open");
    // The longest of the three lines sets the width of the box.
    const auto widest = (int)Theme::font (10.0f, 0).getStringWidthFloat ("Click to play, double-click to open") + 16;
    const auto above = lookAndFeel.getTooltipBounds (cardTip, {900, 700}, screen);
    // The height is three lines of 14 plus 8 of padding, which makes 50; a single line gives the
    // 22 seen above.
    EXPECT_EQ (above, juce::Rectangle<int> (900 - widest - 12, 700 - 50 - 6, widest, 50));

    juce::Image image (juce::Image::ARGB, above.getWidth(), above.getHeight(), true);
    {
        // The inner scope ends the Graphics, and with it the drawing, before pixels are read.
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, cardTip, image.getWidth(), image.getHeight());
    }
    // Ink in each third of the box: three lines, not one line squeezed into the middle.
    for (int third = 0; third < 3; ++third)
    {
        // The lines take y = 4–18, 18–32 and 32–46. A pixel counts as ink when it lies on the
        // other side of half brightness from the surface, which works for dark text on light and
        // the reverse. The margins of 4 and 8 keep the box's edge out of the search.
        bool inked = false;
        for (int y = 4 + third * 14; y < 4 + (third + 1) * 14 && !inked; ++y)
            for (int x = 8; x < image.getWidth() - 8 && !inked; ++x)
                inked = (image.getPixelAt (x, y).getPerceivedBrightness() < 0.5f) !=
                        (Theme::surface().getPerceivedBrightness() < 0.5f);
        EXPECT_TRUE (inked) << "line " << third + 1;
    }
}

TEST (TarnwickLookAndFeel, scrollbarsDrawOnlyTheirThumb)
{
    TarnwickLookAndFeel lookAndFeel;
    juce::ScrollBar bar (true);
    juce::Image image (juce::Image::ARGB, 8, 100, true);
    {
        juce::Graphics g (image);
        // A vertical bar with its thumb at 20 and 30 long, so it covers y from 20 to 50: y = 10 is
        // bare track and y = 35 the middle of the thumb.
        lookAndFeel.drawScrollbar (g, bar, 0, 0, 8, 100, true, 20, 30, false, false);
    }
    EXPECT_EQ (image.getPixelAt (4, 10).getAlpha(), 0);
    // The image was transparent, so the thumb's own 60 per cent alpha is still there to be
    // compared.
    EXPECT_TRUE (near (image.getPixelAt (4, 35), Theme::border().withAlpha (0.6f)));
    EXPECT_EQ (image.getPixelAt (0, 35).getAlpha(), 0) << "inset by 2";
}
namespace
{
// The relative luminance of WCAG: each channel is made linear, then weighted by how bright the eye
// sees it. The weights add up to 1, so black gives 0 and white 1. Alpha is ignored.
double relativeLuminance (juce::Colour colour)
{
    const auto channel = [] (float value)
    { return value <= 0.03928f ? value / 12.92 : std::pow ((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel (colour.getFloatRed()) + 0.7152 * channel (colour.getFloatGreen()) +
           0.0722 * channel (colour.getFloatBlue());
}

/** The contrast ratio between the area's commonest colour (its background)
    and the colour that differs most from it (its text). */
double textContrast (const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];
    // An area that misses the image gives 0, which fails any contrast check, and keeps max_element
    // below from returning an end iterator.
    if (counts.empty())
        return 0.0;

    // Relies on the fill covering more pixels of one exact colour than the text does, so areas
    // should be cut closely around one background.
    const auto background = juce::Colour (
        std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })
            ->first);
    const auto backgroundLuminance = relativeLuminance (background);
    // Starts at the ratio of a colour to itself. An area without any text therefore yields 1 and
    // fails, as text that can't be seen should.
    double best = 1.0;
    for (auto& [argb, count] : counts)
    {
        const auto luminance = relativeLuminance (juce::Colour (argb));
        const auto lighter = std::max (luminance, backgroundLuminance),
                   darker = std::min (luminance, backgroundLuminance);
        // The 0.05 keeps the division finite for black: white on black gives 1.05 / 0.05 = 21, the
        // highest ratio possible.
        best = std::max (best, (lighter + 0.05) / (darker + 0.05));
    }
    return best;
}

// Converts a nested component's bounds to the coordinates of the outer one, which are those of the
// rendered image.
juce::Rectangle<int> areaIn (juce::Component& outer, juce::Component& inner)
{
    return outer.getLocalArea (&inner, inner.getLocalBounds());
}
} // namespace

// Where the desktop has no chooser of its own, the framework's is shown: its
// title, folder box, file list and name box must read in both schemes.
TEST (TarnwickLookAndFeel, theFrameworksOwnFileChooserReadsInBothSchemes)
{
    test::SchemeRestorer restorer;
    test::TemporaryFolder folder;
    // Two files, so that the list can show one selected and one unselected row. The filter goes by
    // name, so the content need not be real audio.
    for (auto name : {"tone.wav", "second take.wav"})
        ASSERT_TRUE (folder.get().getChildFile (name).replaceWithText ("RIFF"));

    for (const bool dark : {false, true})
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        Theme::setDark (dark);
        TarnwickLookAndFeel lookAndFeel;
        juce::WildcardFileFilter filter ("*.wav", "*", "audio");
        juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode |
                                                juce::FileBrowserComponent::canSelectFiles |
                                                juce::FileBrowserComponent::canSelectMultipleItems,
                                            folder.get(), &filter, nullptr);
        juce::Component parent;
        // Given a parent, the dialog becomes its child and not a window on the desktop. The parent
        // is declared first and so outlives it.
        juce::FileChooserDialogBox box ("Add audio to the library", {}, browser, false,
                                        lookAndFeel.findColour (juce::AlertWindow::backgroundColourId), &parent);
        box.setLookAndFeel (&lookAndFeel);
        box.setSize (600, 500);
        // Puts text in the name box, which would otherwise have nothing to measure.
        browser.setFileName ("tone.wav");

        juce::ListBox* list = nullptr;
        juce::ComboBox* folderBox = nullptr;
        juce::TextEditor* nameBox = nullptr;
        // The browser's parts are looked up by type, keeping the first of each. The assertion
        // after the loop stops the test before a null pointer is used.
        for (auto* child : browser.getChildren())
        {
            list = list != nullptr ? list : dynamic_cast<juce::ListBox*> (child);
            folderBox = folderBox != nullptr ? folderBox : dynamic_cast<juce::ComboBox*> (child);
            nameBox = nameBox != nullptr ? nameBox : dynamic_cast<juce::TextEditor*> (child);
        }
        ASSERT_TRUE (list != nullptr && folderBox != nullptr && nameBox != nullptr);
        // The folder is scanned in the background and the list learns of it through messages, so
        // the loop has to run the dispatcher and not just sleep. It gives up after five seconds,
        // and the assertion then reports the missing rows.
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (list->getModel()->getNumRows() < 2 && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        ASSERT_EQ (list->getModel()->getNumRows(), 2);

        const auto image = test::render (box, box.getWidth(), box.getHeight());
        test::saveArtefact (image, "file-chooser");
        // The title is the strip between the top of the dialog and the top of the browser.
        const auto title = box.getLocalBounds().withBottom (areaIn (box, browser).getY());
        // Limited to the two filled rows.
        const auto rows = areaIn (box, *list).withHeight (2 * list->getRowHeight());
        // 4.5 is the contrast WCAG asks for with text of normal size.
        EXPECT_GE (textContrast (image, title), 4.5) << "title";
        EXPECT_GE (textContrast (image, areaIn (box, *folderBox).reduced (2)), 4.5) << "folder box";
        // Names are measured in the left 60 per cent of the rows and the details in the right 30
        // per cent. Measured separately, a readable name can't hide a faint size or date, since
        // textContrast reports the best colour it finds.
        EXPECT_GE (textContrast (image, rows.reduced (2).withTrimmedRight (rows.getWidth() * 4 / 10)), 4.5)
            << "file names";
        // Its size and date, on the unselected row and on the selected one.
        for (int row = 0; row < 2; ++row)
            EXPECT_GE (textContrast (image, rows.withHeight (list->getRowHeight())
                                                .translated (0, row * list->getRowHeight())
                                                .withTrimmedLeft (rows.getWidth() * 7 / 10)
                                                .reduced (2)),
                       4.5)
                << "details of row " << row;
        EXPECT_GE (textContrast (image, areaIn (box, *nameBox).reduced (2)), 4.5) << "name box";
        box.setLookAndFeel (nullptr);
    }
}

} // namespace tarnwick
