/*
 * Lets a popup menu item hold nine colour swatches that do their own hit-testing. Hovering and
 * clicking both go through swatchIndexAt, whose 22-pixel columns match the spacing used in paint,
 * so the highlighted swatch is the one picked. The menu just sees its item triggered; the chosen
 * colour travels through the callback. optionsAtMouse stands apart and turns the pointer position
 * into a menu target.
 */
#include "sidebar/Menus.h"

#include "ui/Theme.h"

namespace tarnwick::Menus
{
namespace
{
constexpr int swatchCount = 9;
constexpr int swatchPitch = 22;

class SwatchRow : public juce::PopupMenu::CustomComponent
{
public:
    // Passing false to the base turns off the menu's own triggering on a click, because mouseUp
    // must first find out which swatch was hit.
    SwatchRow (int currentLabel, std::optional<juce::Colour> noneSwatchColour, std::function<void (int)> pick)
        : juce::PopupMenu::CustomComponent (false), current (currentLabel), noneColour (noneSwatchColour),
          onPick (std::move (pick))
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    ~SwatchRow() override = default;

    void mouseMove (const juce::MouseEvent& e) override
    {
        const auto index = swatchIndexAt (e.x, e.y, getHeight());
        if (index != hover)
        {
            hover = index;
            repaint();
        }
    }

    void mouseExit (const juce::MouseEvent&) override
    {
        hover = -1;
        repaint();
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        const auto index = swatchIndexAt (e.x, e.y, getHeight());
        if (index < 0)
            return;

        // Dismissing the menu may release this row: keep it and the callback alive.
        juce::ReferenceCountedObjectPtr<SwatchRow> keepAlive (this);
        auto pick = onPick;
        // A row made by makeSwatchRow may stand outside a menu; it then has no item to trigger and
        // just reports the pick.
        if (getParentComponent() != nullptr)
            triggerMenuItem();

        if (pick)
            pick (index == current ? 0 : index);
    }

    void paint (juce::Graphics& g) override
    {
        for (int i = 0; i < swatchCount; ++i)
            g.drawImageAt (Theme::swatchImage (i, i == current, i == 0 ? noneColour : std::nullopt),
                           12 + swatchPitch * i, 4);

        if (hover >= 0)
        {
            g.setColour (Theme::ink().withAlpha ((juce::uint8) 0x59));
            // The outline surrounds the image: for swatch 2 it runs from x 54.5 to 75.5, with the
            // image starting at 56.
            g.drawRoundedRectangle ((float) (swatchPitch * hover) + 10.5f, 2.5f, 21.0f, 21.0f, 4.0f, 1.0f);
        }
    }

    void getIdealSize (int& idealWidth, int& idealHeight) override
    {
        idealWidth = 218;
        idealHeight = 26;
    }

private:
    int current;
    std::optional<juce::Colour> noneColour;
    std::function<void (int)> onPick;
    int hover = -1;
};
} // namespace

juce::PopupMenu::Options optionsAtMouse()
{
    auto& desktop = juce::Desktop::getInstance();
    auto mouse = desktop.getMainMouseSource().getRawScreenPosition();
    const auto scale = desktop.getGlobalScaleFactor();
    // The raw position leaves out the desktop's scale factor: at scale 1.5 a raw x of 300 becomes
    // the logical 200.
    if (scale != 1.0f && scale > 0.0f)
        mouse /= scale;
    return juce::PopupMenu::Options().withTargetScreenArea (
        {juce::roundToInt (mouse.x), juce::roundToInt (mouse.y), 1, 1});
}

int swatchIndexAt (int x, int y, int rowHeight) noexcept
{
    const int index = (x - 10) / swatchPitch; // truncates toward zero: x from −11 to 31 is swatch 0
    // Swatch 8 ends at x 207; 208 gives 198 / 22 = 9 and is refused. A y equal to the row height
    // still counts as inside.
    if (index < 0 || index >= swatchCount || y < 0 || y > rowHeight)
        return -1;
    return index;
}

juce::ReferenceCountedObjectPtr<juce::PopupMenu::CustomComponent>
    makeSwatchRow (int current, std::optional<juce::Colour> noneColour, std::function<void (int)> onPick)
{
    return new SwatchRow (current, noneColour, std::move (onPick));
}

void addSwatchRow (juce::PopupMenu& menu, int current, std::optional<juce::Colour> noneColour,
                   std::function<void (int)> onPick)
{
    menu.addCustomItem (1, std::make_unique<SwatchRow> (current, noneColour, std::move (onPick)), nullptr, {});
}
} // namespace tarnwick::Menus
