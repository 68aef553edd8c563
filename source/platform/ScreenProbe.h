#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>

namespace tarnwick::platform
{
/** Reads single pixels of an X display's screen as it shows them: how the
    start-up benchmark sees the first frame a window paints. Any one thread. */
class ScreenProbe
{
public:
    /** Opens the display (":99"); isOpen tells whether that worked. */
    explicit ScreenProbe (const juce::String& displayName);
    ~ScreenProbe();

    bool isOpen() const noexcept;
    /** The colour at the screen point, or nothing when it cannot be read. */
    std::optional<juce::Colour> pixelAt (juce::Point<int> point) const;

    ScreenProbe (const ScreenProbe&) = delete;
    ScreenProbe& operator= (const ScreenProbe&) = delete;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace tarnwick::platform
