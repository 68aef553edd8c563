#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/Theme.h"

#include <iostream>

namespace tarnwick::test
{
/** Puts the light scheme back when a test that switched it ends. */
struct SchemeRestorer
{
    ~SchemeRestorer() { Theme::setDark (false); }
};

/** The folder where rendered images are kept for a person to look at:
    $TARNWICK_TEST_ARTEFACTS, else "tarnwick-ui-artefacts" in the temporary
    folder. Printed the first time it is asked for. */
inline juce::File artefactFolder()
{
    static const juce::File folder = []
    {
        auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TARNWICK_TEST_ARTEFACTS", {});
        auto chosen = fromEnvironment.isNotEmpty()
                          ? juce::File (fromEnvironment)
                          : juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("tarnwick-ui-artefacts");
        chosen.createDirectory();
        std::cout << "[ artefacts ] " << chosen.getFullPathName() << std::endl;
        return chosen;
    }();
    return folder;
}

/** Saves the image as NAME-light.png or NAME-dark.png by the current scheme. */
inline void saveArtefact (const juce::Image& image, const juce::String& name)
{
    auto file = artefactFolder().getChildFile (name + (Theme::isDark() ? "-dark" : "-light") + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Paints the component and its children at the given size into a new image
    with the software renderer, on a window-coloured background. */
inline juce::Image render (juce::Component& component, int width, int height, bool withBackground = true)
{
    component.setSize (width, height);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    if (withBackground)
        g.fillAll (Theme::window());
    component.paintEntireComponent (g, true);
    return image;
}

/** The un-premultiplied colour of a pixel as 0xAARRGGBB. */
inline juce::uint32 pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** True when two colours differ by at most `tolerance` in every channel. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getAlpha() - b.getAlpha()) <= tolerance &&
           std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** How many pixels of the area are not the given colour. */
inline int pixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!near (image.getPixelAt (x, y), colour, 8))
                ++count;
    return count;
}
} // namespace tarnwick::test

namespace tarnwick::test
{
/** The smallest largest-channel difference between the colour and any pixel of
    the area: small when some pixel shows the colour, as text pixels do even
    when they are smoothed. */
inline int closestDistance (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int best = 255;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto p = image.getPixelAt (x, y);
            auto d = juce::jmax (std::abs (p.getRed() - colour.getRed()),
                                 std::abs (p.getGreen() - colour.getGreen()),
                                 std::abs (p.getBlue() - colour.getBlue()));
            best = juce::jmin (best, d);
        }
    return best;
}

/** A mouse event at (x, y) in the component's coordinates, for calling its
    handlers directly. */
inline juce::MouseEvent mouseAt (juce::Component& component, float x, float y,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 int clicks = 1)
{
    auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {x, y}, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, now, {x, y}, now, clicks, false);
}

/** True when neither the component nor its children take mouse clicks. */
inline bool letsClicksThrough (const juce::Component& component)
{
    bool self = true, children = true;
    component.getInterceptsMouseClicks (self, children);
    return !self && !children;
}

inline const juce::ModifierKeys rightButton{juce::ModifierKeys::rightButtonModifier};

/** Enter, press and release at the given points, as a click would. */
inline void click (juce::Component& component, juce::Point<float> down, juce::Point<float> up,
                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    component.mouseEnter (mouseAt (component, down.x, down.y, {}));
    component.mouseDown (mouseAt (component, down.x, down.y, mods));
    component.mouseUp (mouseAt (component, up.x, up.y, mods));
}
} // namespace tarnwick::test

namespace tarnwick::test
{
/** Counts the repaint requests that reach a component from itself and its
    visible children. Installed as the component's cached image, which the
    framework asks to invalidate on every repaint; the component owns it,
    must be visible, and is not painted while it is installed. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    /** Installs a counter on the component (making it visible) and returns it, at 0. */
    static RepaintCounter& install (juce::Component& component)
    {
        auto* counter = new RepaintCounter();
        component.setVisible (true);
        component.setCachedComponentImage (counter);
        counter->count = 0;
        return *counter;
    }

    int count = 0;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++count > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count > 0; }
    void releaseResources() override {}
};
} // namespace tarnwick::test
