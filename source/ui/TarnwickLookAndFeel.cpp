/*
 * Draws the framework's stock widgets as flat, thinly outlined cards in the current scheme.
 * Colours arrive by two routes: a table copied into the framework's colour ids, and direct reads
 * of the scheme at each paint. Several methods work in pairs and must change together, since one
 * measures what the other draws: popup item size with popup item, tooltip bounds with tooltip.
 * Call-out boxes have two looks, chosen by a property set on the box itself.
 */
#include "ui/TarnwickLookAndFeel.h"

#include "ui/Theme.h"

#include <cmath>

namespace tarnwick
{
namespace
{
/** Fills the rounded area and outlines it 1 pixel in the border colour. */
void drawFlatCard (juce::Graphics& g, float w, float h, juce::Colour fill, float corner)
{
    // The outline is inset by half a pixel so that its 1-pixel line falls on whole pixels, and its
    // size is held at 0 or more for areas under a pixel.
    g.setColour (fill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.setColour (Theme::border());
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), corner,
                            1.0f);
}
} // namespace

TarnwickLookAndFeel::TarnwickLookAndFeel()
{
    applyThemeColours();
}

// Copies the scheme's present colours, so after a change of scheme the ids keep the old ones until
// this runs again. The methods that read Theme while painting follow at once.
void TarnwickLookAndFeel::applyThemeColours()
{
    const auto transparent = juce::Colour (0x00000000);
    const auto window = Theme::window(), surface = Theme::surface(), active = Theme::surfaceActive(),
               border = Theme::border(), ink = Theme::ink(), muted = Theme::mutedInk();

    const std::pair<int, juce::Colour> table[] = {
        {juce::ResizableWindow::backgroundColourId, window},
        {juce::ResizableWindow::backgroundColourId, window},
        {juce::TextEditor::backgroundColourId, surface},
        {juce::TextEditor::textColourId, ink},
        {juce::TextEditor::highlightColourId, active},
        {juce::TextEditor::highlightedTextColourId, ink},
        {juce::TextEditor::outlineColourId, border},
        {juce::TextEditor::focusedOutlineColourId, ink},
        {juce::TextEditor::shadowColourId, transparent},
        {juce::CaretComponent::caretColourId, ink},
        {juce::Label::textColourId, ink},
        {juce::Label::backgroundColourId, transparent},
        {juce::PopupMenu::backgroundColourId, surface},
        {juce::PopupMenu::textColourId, ink},
        {juce::PopupMenu::headerTextColourId, muted},
        {juce::PopupMenu::highlightedBackgroundColourId, active},
        {juce::PopupMenu::highlightedTextColourId, ink},
        {juce::ScrollBar::thumbColourId, border},
        {juce::ScrollBar::trackColourId, transparent},
        {juce::ScrollBar::backgroundColourId, transparent},
        {juce::TextButton::buttonColourId, surface},
        {juce::TextButton::buttonOnColourId, active},
        {juce::TextButton::textColourOffId, ink},
        {juce::TextButton::textColourOnId, ink},
        {juce::AlertWindow::backgroundColourId, surface},
        {juce::AlertWindow::textColourId, ink},
        {juce::AlertWindow::outlineColourId, border},
        {juce::TooltipWindow::backgroundColourId, surface},
        {juce::TooltipWindow::textColourId, ink},
        {juce::TooltipWindow::outlineColourId, border},
        {juce::ToggleButton::textColourId, ink},
        {juce::ToggleButton::tickColourId, ink},
        {juce::ToggleButton::tickDisabledColourId, muted},
        {juce::ListBox::backgroundColourId, transparent},
        {juce::ListBox::textColourId, ink},
        // The framework's own file chooser, where the desktop has none.
        {juce::FileChooserDialogBox::titleTextColourId, ink},
        {juce::FileBrowserComponent::currentPathBoxBackgroundColourId, surface},
        {juce::FileBrowserComponent::currentPathBoxTextColourId, ink},
        {juce::FileBrowserComponent::currentPathBoxArrowColourId, ink},
        {juce::FileBrowserComponent::filenameBoxBackgroundColourId, surface},
        {juce::FileBrowserComponent::filenameBoxTextColourId, ink},
        {juce::DirectoryContentsDisplayComponent::highlightColourId, active},
        {juce::DirectoryContentsDisplayComponent::textColourId, ink},
        {juce::DirectoryContentsDisplayComponent::highlightedTextColourId, ink},
        {juce::ComboBox::backgroundColourId, surface},
        {juce::ComboBox::textColourId, ink},
        {juce::ComboBox::outlineColourId, border},
        {juce::ComboBox::buttonColourId, surface},
        {juce::ComboBox::arrowColourId, ink},
        {juce::ComboBox::focusedOutlineColourId, ink},
    };

    // setColour replaces an id's earlier value, so running the table again is enough to switch
    // every id in it.
    for (auto& [id, colour] : table)
        setColour (id, colour);
}

//==============================================================================
bool TarnwickLookAndFeel::areScrollbarButtonsVisible()
{
    return false;
}

void TarnwickLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width,
                                         int height, bool isVertical, int thumbStart, int thumbSize,
                                         bool isMouseOver, bool isMouseDown)
{
    // The thumb is inset by 2 on both sides across the bar: at the default width of 8 it is 4 wide
    // with a corner radius of 2. Along the bar the framework's start and size are used as given.
    auto thumb = isVertical ? juce::Rectangle<int> (x + 2, thumbStart, width - 4, thumbSize)
                            : juce::Rectangle<int> (thumbStart, y + 2, thumbSize, height - 4);
    // Also reached when the bar is 4 pixels wide or less, where the inset leaves nothing.
    if (thumb.isEmpty())
        return;

    // Pressed is tested before hover, because the pointer is normally over the thumb during a
    // press as well.
    g.setColour (Theme::border().withAlpha (isMouseDown ? 1.0f : isMouseOver ? 0.85f : 0.6f));
    g.fillRoundedRectangle (thumb.toFloat(), (float)juce::jmin (thumb.getWidth(), thumb.getHeight()) / 2.0f);
}

int TarnwickLookAndFeel::getDefaultScrollbarWidth()
{
    return 8;
}

//==============================================================================
void TarnwickLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool isHighlighted, bool isDown)
{
    // The first match wins: pressed, then toggled on, then hover. A button that is toggled on
    // therefore shows no change under the pointer. The colour passed in is not used, so setting
    // buttonColourId on a single button has no effect on this background.
    auto fill = isDown                    ? Theme::surfacePressed()
                : button.getToggleState() ? Theme::surfaceActive()
                : isHighlighted           ? Theme::surfaceHover()
                                          : Theme::surface();
    drawFlatCard (g, (float)button.getWidth(), (float)button.getHeight(), fill, 6.0f);
}

juce::Font TarnwickLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The size is fixed and does not follow the button's height.
    return Theme::font (11.0f, 1);
}

void TarnwickLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The text alone marks a disabled button; its background does not look at the enabled state.
    g.setColour (button.isEnabled() ? Theme::ink() : Theme::mutedInk());
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
void TarnwickLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                    juce::TextEditor& editor)
{
    // Asked of the editor and not of Theme, so a colour set on one editor is respected.
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, 6.0f);
}

void TarnwickLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                 juce::TextEditor& editor)
{
    // The true argument counts focus held by a child component as the editor's own.
    auto colour = editor.findColour (editor.hasKeyboardFocus (true) ? juce::TextEditor::focusedOutlineColourId
                                                                    : juce::TextEditor::outlineColourId);
    // An editor can do without its outline by being given a transparent outline colour.
    if (colour.isTransparent())
        return;

    g.setColour (colour);
    g.drawRoundedRectangle (0.5f, 0.5f, (float)width - 1.0f, (float)height - 1.0f, 6.0f, 1.0f);
}

//==============================================================================
void TarnwickLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                        const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    // Card and message only; the buttons and fields of the window are child components and paint
    // themselves on top.
    drawFlatCard (g, (float)alert.getWidth(), (float)alert.getHeight(), Theme::surface(), 6.0f);
    g.setColour (Theme::ink());
    layout.draw (g, textArea.toFloat());
}

int TarnwickLookAndFeel::getAlertWindowButtonHeight()
{
    return 26;
}
juce::Font TarnwickLookAndFeel::getAlertWindowTitleFont()
{
    return Theme::font (12.0f, 2);
}
juce::Font TarnwickLookAndFeel::getAlertWindowMessageFont()
{
    return Theme::font (11.0f, 0);
}
juce::Font TarnwickLookAndFeel::getAlertWindowFont()
{
    return Theme::font (11.0f, 0);
}

//==============================================================================
void TarnwickLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    drawFlatCard (g, (float)width, (float)height, Theme::surface(), 6.0f);
}

void TarnwickLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                             bool isSeparator, bool isActive, bool isHighlighted,
                                             bool isTicked, bool hasSubMenu, const juce::String& text,
                                             const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                             const juce::Colour* textColour)
{
    auto x = (float)area.getX(), y = (float)area.getY();
    auto w = (float)area.getWidth(), h = (float)area.getHeight();

    // A separator is a line inset by 8 at each end; nothing else about the item is looked at.
    if (isSeparator)
    {
        g.setColour (Theme::border());
        g.fillRect (x + 8.0f, y + h / 2.0f, juce::jmax (w - 16.0f, 0.0f), 1.0f);
        return;
    }

    // A disabled item gets no highlight, so it does not look as if it could be chosen.
    if (isHighlighted && isActive)
    {
        g.setColour (Theme::surfaceActive());
        g.fillRoundedRectangle (x + 4.0f, y, juce::jmax (w - 8.0f, 0.0f), h, 4.0f);
    }

    // Margins of 12 at both sides, then a column of up to 20 for the icon or tick. For an item 200
    // wide at x 0, inner is 176 and the text runs from 32 to 188. In very narrow items the limits
    // bring the widths to 0, not below.
    auto inner = juce::jmax (w - 24.0f, 0.0f);
    auto checkWidth = juce::jmin (inner, 20.0f);
    auto textArea = juce::Rectangle<float> (x + 12.0f + checkWidth, y, inner - checkWidth, h);
    auto middle = y + h / 2.0f;

    // Icon and tick share one column and the icon wins: a ticked item with an icon shows no tick.
    if (icon != nullptr)
    {
        icon->drawWithin (
            g, {x + 14.0f, y + 2.0f, juce::jmax (checkWidth - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f)},
            juce::RectanglePlacement::centred, 1.0f);
    }
    else if (isTicked)
    {
        juce::Path tick;
        tick.startNewSubPath (x + 15.0f, middle);
        tick.lineTo (x + 19.0f, middle + 4.0f);
        tick.lineTo (x + 25.0f, middle - 4.0f);
        g.setColour (Theme::ink());
        g.strokePath (
            tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // A colour set on the item wins even when it is disabled; otherwise the muted ink marks a
    // disabled item. The submenu arrow uses the same colour.
    auto colour = textColour != nullptr ? *textColour : isActive ? Theme::ink() : Theme::mutedInk();
    auto font = getPopupMenuFont();

    if (hasSubMenu)
    {
        auto arrowWidth = juce::jmin (textArea.getWidth(), 12.0f);
        auto a = textArea.getRight() - arrowWidth;
        juce::Path arrow;
        arrow.startNewSubPath (a + 3.0f, middle - 4.0f);
        arrow.lineTo (a + 7.0f, middle);
        arrow.lineTo (a + 3.0f, middle + 4.0f);
        g.setColour (colour);
        g.strokePath (arrow, juce::PathStrokeType (1.5f));
        // Taken off after the arrow is placed, so that neither the text nor the shortcut runs into
        // it.
        textArea.removeFromRight (arrowWidth);
    }

    // Nothing is left for text in an item this narrow, though its icon, tick or arrow has been
    // drawn.
    if (textArea.getWidth() <= 0.0f)
        return;

    g.setColour (colour);
    g.setFont (font);
    // One line at a minimum scale of 1, so long text is not squeezed to fit.
    g.drawFittedText (text, textArea.toNearestInt(), juce::Justification::centredLeft, 1, 1.0f);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (Theme::mutedInk());
        // Drawn in the same area as the item's text, but from the right edge.
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

juce::Font TarnwickLookAndFeel::getPopupMenuFont()
{
    return Theme::font (11.0f, 0);
}

juce::Font TarnwickLookAndFeel::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    // Keeps the menu bar in step with the menus it opens.
    return getPopupMenuFont();
}

void TarnwickLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                     int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // The height of 7 leaves 3 pixels on either side of the separator's line.
        idealWidth = 50;
        idealHeight = 7;
        return;
    }

    // Of the 64 extra pixels, drawPopupMenuItem uses 44 for its margins and tick column and 12 for
    // a submenu arrow, which leaves 8 spare. A text 80.3 wide is rounded up to 81 and asks for
    // 145. The same font must be used here and there, or items get cut off.
    idealWidth = (int)std::ceil (getPopupMenuFont().getStringWidthFloat (text)) + 64;
    idealHeight = 22;
}

//==============================================================================
juce::Font TarnwickLookAndFeel::getLabelFont (juce::Label&)
{
    // The label's own font is not consulted, so labels drawn through this look share one size.
    return Theme::font (11.0f, 0);
}

// Left empty on purpose of the look: the corner shows no grip marks, while the resizer component
// itself goes on working.
void TarnwickLookAndFeel::drawCornerResizer (juce::Graphics&, int, int, bool, bool)
{
}

//==============================================================================
namespace
{
// Shared by getTooltipBounds and drawTooltip; the padding is the total of top and bottom, 4 each.
constexpr int tooltipLineHeight = 14;
constexpr int tooltipPadding = 8;

/** A tip's lines, as its text breaks them (the note cards' tips have two or three). */
juce::StringArray tooltipLines (const juce::String& tipText)
{
    auto lines = juce::StringArray::fromLines (tipText);
    // Blank lines at the end would make the tip taller for nothing. The first line is kept even
    // when blank, and blank lines between others stay.
    while (lines.size() > 1 && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);
    return lines;
}
} // namespace

namespace
{
    // A caret whose timer runs only while it has reason to blink, so an editor without the focus
    // causes no regular wake-ups. Placing the caret starts the timer through the base class; both
    // methods here stop it again when the owner has lost the focus or is blocked by a modal
    // component.
    class RestingCaret final : public juce::CaretComponent
    {
    public:
        explicit RestingCaret (juce::Component* keyFocusOwner)
            : juce::CaretComponent (keyFocusOwner), owner (keyFocusOwner)
        {
        }

        // The editor places its caret again whenever it gains the focus.
        void setCaretPosition (const juce::Rectangle<int>& characterArea) override
        {
            // The base call comes first because it restarts the timer; stopping before it would
            // have no lasting effect.
            juce::CaretComponent::setCaretPosition (characterArea);
            if (!shouldBlink())
                blinkTimer().stopTimer();
        }

    private:
        void timerCallback() override
        {
            if (!shouldBlink())
            {
                // Hidden before the timer stops, since no later tick would come to do it and the
                // caret could be left standing in its visible phase.
                setVisible (false);
                blinkTimer().stopTimer();
                return;
            }
            setVisible (!isVisible());
        }

        bool shouldBlink() const
        {
            // Without an owner there is no focus to ask about, so the caret blinks all the time.
            // The false argument asks for focus on the owner itself, not on a child.
            return owner == nullptr ||
                   (owner->hasKeyboardFocus (false) && !owner->isCurrentlyBlockedByAnotherModalComponent());
        }

        // The blink timer is a private base of the framework's caret; only a
        // cast reaches it.
        juce::Timer& blinkTimer() { return *(juce::Timer*)this; }

        // Not owned, and may be null.
        juce::Component* owner;
    };
} // namespace

juce::CaretComponent* TarnwickLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    // The caller takes ownership of the new caret.
    return new RestingCaret (keyFocusOwner);
}

juce::Rectangle<int> TarnwickLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                            juce::Point<int> pointer,
                                                            juce::Rectangle<int> parentArea)
{
    const auto font = Theme::font (10.0f, 0);
    const auto lines = tooltipLines (tipText);
    float widest = 0.0f;
    for (const auto& line : lines)
        widest = juce::jmax (widest, font.getStringWidthFloat (line));

    // The fraction is dropped, but the extra 16 covers it: a widest line of 80.6 gives 96.
    auto width = (int)widest + 16;
    // Two lines give 8 + 28 = 36; a tip without lines still gets room for one.
    auto height = tooltipPadding + tooltipLineHeight * juce::jmax (1, lines.size());
    // The tip goes towards the middle of the parent area. In an area of 1000 × 800, a 96 × 36 tip
    // for a pointer at (300, 200) starts at (316, 210), right of and below it; for (900, 700) it
    // starts at (792, 658), left of and above it. The last step pushes it back inside where it
    // would still stick out.
    auto x = pointer.x > parentArea.getCentreX() ? pointer.x - width - 12 : pointer.x + 16;
    auto y = pointer.y > parentArea.getCentreY() ? pointer.y - height - 6 : pointer.y + 10;
    return juce::Rectangle<int> (x, y, width, height).constrainedWithin (parentArea);
}

void TarnwickLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    drawFlatCard (g, (float)width, (float)height, Theme::surface(), 4.0f);
    g.setColour (Theme::ink());
    g.setFont (Theme::font (10.0f, 0));

    const auto lines = tooltipLines (text);
    // Centres the block of lines: in a tip 36 high, two lines start at y 4. Sizes from
    // getTooltipBounds make this half the padding.
    auto y = (height - tooltipLineHeight * lines.size()) / 2;
    for (const auto& line : lines)
    {
        g.drawText (line, 0, y, width, tooltipLineHeight, juce::Justification::centred, false);
        y += tooltipLineHeight;
    }
}

//==============================================================================
void TarnwickLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                              const juce::String& filename, juce::Image* icon,
                                              const juce::String& fileSizeDescription,
                                              const juce::String& fileTimeDescription, bool isDirectory,
                                              bool isItemSelected, int, juce::DirectoryContentsDisplayComponent&)
{
    // As the framework draws it, but with the size and date in the scheme's
    // ink, where the framework's fixed dark grey is lost on a dark scheme.
    if (isItemSelected)
        g.fillAll (Theme::surfaceActive());

    constexpr int iconWidth = 32;
    const auto iconArea = juce::Rectangle<float> (2.0f, 2.0f, iconWidth - 4.0f, (float)height - 4.0f);
    // Icons are shrunk to fit but not enlarged, so small ones keep their sharpness.
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, 2, 2, iconWidth - 4, height - 4, placement, false);
    else if (auto* drawable = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        drawable->drawWithin (g, iconArea, placement, 1.0f);

    g.setColour (Theme::ink());
    g.setFont ((float)height * 0.7f);
    // Folders and narrow rows give the whole width to the name. A file row 600 wide is split into
    // the name from 32 to 420, the size from 420 to 472 and the date from 480 to 592.
    const bool withDetails = width > 450 && !isDirectory;
    const auto sizeX = withDetails ? juce::roundToInt ((float)width * 0.7f) : width;
    g.drawFittedText (filename, iconWidth, 0, sizeX - iconWidth, height, juce::Justification::centredLeft, 1);

    if (withDetails)
    {
        const auto dateX = juce::roundToInt ((float)width * 0.8f);
        g.setFont ((float)height * 0.5f);
        g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height,
                          juce::Justification::centredRight, 1);
        g.drawFittedText (fileTimeDescription, dateX, 0, width - 8 - dateX, height,
                          juce::Justification::centredRight, 1);
    }
}

//==============================================================================
namespace
{
// The mark that makeCallOutOpaque leaves on a box and drawCallOutBoxBackground looks for.
const juce::Identifier opaqueCallOut ("tarnwickOpaqueCallOut");
}

void TarnwickLookAndFeel::makeCallOutOpaque (juce::CallOutBox& box, juce::Rectangle<int> pointedAt)
{
    // Travels with the box, so one look-and-feel can serve both kinds without keeping a list. The
    // area pointed at is in screen coordinates, as it is matched against the displays.
    box.getProperties().set (opaqueCallOut, true);
    box.setArrowSize (0.0f);
    // Placed again, so that the margin the arrow had goes; the framework lets
    // the margin round the content overlap the area pointed at.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (pointedAt))
        box.updatePosition (pointedAt.expanded (box.getLookAndFeel().getCallOutBoxBorderSize (box)),
                            display->userArea);
    box.repaint();
}

void TarnwickLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g,
                                                    const juce::Path& path, juce::Image&)
{
    // A box that was never marked has no such property, and the missing value reads as false.
    if (box.getProperties()[opaqueCallOut])
    {
        // Fills the whole component with square corners and ignores the path, so no part of the
        // box lets the background through.
        g.fillAll (Theme::surface());
        g.setColour (Theme::border());
        g.drawRect (box.getLocalBounds(), 1);
        return;
    }

    // The path follows the rounded box together with its arrow.
    g.setColour (Theme::surface());
    g.fillPath (path);
    g.setColour (Theme::border());
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

int TarnwickLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    // Space on each side of the content, where the arrow of an ordinary box is drawn.
    // makeCallOutOpaque widens the area pointed at by the same amount, so a 40 × 20 area becomes
    // 64 × 44.
    return 12;
}
float TarnwickLookAndFeel::getCallOutBoxCornerSize (const juce::CallOutBox&)
{
    return 6.0f;
}
} // namespace tarnwick
