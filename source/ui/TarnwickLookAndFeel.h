#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick
{
/** The application's one look-and-feel: the framework's own text fields,
    buttons, menus, scrollbars, tooltips, alerts and call-out boxes drawn like
    the flat widgets, in the theme's colours and fonts.

    The application makes one, sets it as the default and owns it until every
    window is gone. Its colour table is written from the theme flag by
    applyThemeColours, which the application and the main component call again
    after the flag changes. Message thread only. */
class TarnwickLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TarnwickLookAndFeel();

    /** Writes the framework colour ids for the current scheme. */
    void applyThemeColours();

    // Scrollbars
    bool areScrollbarButtonsVisible() override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isVertical, int thumbStart, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;

    // Text buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;

    // Text fields
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Alerts
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    /** The menu bar's titles in the menus' own face and size. */
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    // Labels
    juce::Font getLabelFont (juce::Label&) override;

    // Windows
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // Tooltips
    /** A caret that blinks only while its editor has the keyboard focus: the
        framework's goes on ticking in every editor that ever showed one. */
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The framework's own file chooser
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;

    // Call-out boxes
    /** Draws the box as a plain opaque rectangle, without arrow or rounded
        corners: for a display without a compositing manager, where the
        transparent parts of its window would show black. pointedAt: the
        screen area the box was opened for. */
    static void makeCallOutOpaque (juce::CallOutBox&, juce::Rectangle<int> pointedAt);
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&,
                                   juce::Image& cachedImage) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;
    float getCallOutBoxCornerSize (const juce::CallOutBox&) override;
};
} // namespace tarnwick
