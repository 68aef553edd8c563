/*
 * Opens one connection to an X display and reads single pixels from its root window, which spans
 * the whole screen. A failed open leaves the connection's display null, so every later use checks
 * for that.
 */
#include "platform/ScreenProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tarnwick::platform
{
struct ScreenProbe::Connection
{
    Display* display = nullptr;
};

ScreenProbe::ScreenProbe (const juce::String& displayName) : connection (std::make_unique<Connection>())
{
    connection->display = XOpenDisplay (displayName.toRawUTF8());
}

ScreenProbe::~ScreenProbe()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool ScreenProbe::isOpen() const noexcept
{
    return connection->display != nullptr;
}

std::optional<juce::Colour> ScreenProbe::pixelAt (juce::Point<int> point) const
{
    auto* display = connection->display;
    if (display == nullptr)
        return std::nullopt;

    auto* image =
        XGetImage (display, DefaultRootWindow (display), point.x, point.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;

    // XDestroyImage frees the pixel data along with the image, so the value is taken out first. A
    // value of 0x336699 splits into red 0x33, green 0x66 and blue 0x99.
    const auto value = XGetPixel (image, 0, 0);
    XDestroyImage (image);

    // The usual 24-bit TrueColor layout of the screens the benchmark uses.
    return juce::Colour ((juce::uint8) ((value >> 16) & 0xff), (juce::uint8) ((value >> 8) & 0xff),
                         (juce::uint8) (value & 0xff));
}
} // namespace tarnwick::platform
