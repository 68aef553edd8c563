#pragma once

#include "ui/Theme.h"

/** The colours of the waveform and of the loop, shared by the canvas and the
    loop chip in the header. Each is read from the current scheme when called. */
namespace tarnwick::WaveformColours
{
// clang-format off
inline juce::Colour loopRegion() noexcept { return Theme::choose (0x2e3f8e, 0x4a6fa5); }
inline juce::Colour loopEdge() noexcept { return Theme::choose (0x1e2a5e, 0x8fb6e8); }
inline juce::Colour waveform() noexcept { return Theme::choose (0x4a4e57, 0x9fb0c0); }
/** The waveform inside an enabled loop, and the text of the loop chip while the loop is on. */
inline juce::Colour loopWaveform() noexcept { return Theme::choose (0xa9bdf2, 0xd6e6ff); }
inline juce::Colour emptyLine() noexcept { return Theme::choose (0x6e6c64, 0x8a98a8).withAlpha ((juce::uint8) 0x80); }
inline juce::Colour markerLine() noexcept { return Theme::ink().withAlpha ((juce::uint8) 0x59); }
inline juce::Colour markerTab() noexcept { return Theme::surfaceActive(); }
inline juce::Colour cue() noexcept { return Theme::choose (0xd93a3a, 0xff6b6b); }
inline juce::Colour playhead() noexcept { return Theme::choose (0x64a8de, 0xf9ae58); }
inline juce::Colour liveBars() noexcept { return waveform().withAlpha ((juce::uint8) 0xd9); }
// clang-format on
} // namespace tarnwick::WaveformColours
