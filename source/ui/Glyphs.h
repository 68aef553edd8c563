#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarnwick
{
/** The vector icons of the interface, each drawn in a 24 × 24 unit box. */
enum class GlyphKind : int
{
    Play = 0,
    Pause,
    Stop,
    ArrowAnticlockwise,
    ArrowClockwise,
    Reset,
    Notes,
    Keyboard,
    Eye,
    EyeFilled,
    Warning,
    Search,
    ZoomIn,
    ZoomOut,
    Clear,
    Delete,
    Import,
    Sort,
    ChevronRight,
    ChevronDown,
    ListAdd,
    Loop,
    VolumeLow,
    VolumeHigh,
    Slow,
    Fast,
    Video,
    Link,

    /** The list icon under the name some panels use for it. */
    ListDown = ListAdd
};

/** The built form of one kind, in box units: a fill, a stroke and its width. */
struct GlyphShape
{
    juce::Path fill;
    juce::Path stroke;
    float strokeWidth = 2.0f;
    bool roundCaps = true;
};

/** Draws the glyph's box scaled into the largest square centred in bounds, in
    one colour; strokeScale multiplies the stroke width. A kind outside the
    table draws nothing. Message thread only (the shapes are cached). */
void drawGlyph (juce::Graphics& g, int kind, juce::Rectangle<float> bounds, juce::Colour colour,
                float strokeScale);

inline void drawGlyph (juce::Graphics& g, GlyphKind kind, juce::Rectangle<float> bounds, juce::Colour colour,
                       float strokeScale = 1.0f)
{
    drawGlyph (g, (int)kind, bounds, colour, strokeScale);
}

/** The kind's shape, built on its first request and kept for the rest of the run. */
const GlyphShape& glyphShape (int kind);

/** Builds the kind's shape; a kind outside the table gives empty paths. */
GlyphShape buildGlyphShape (int kind);

/** Adds an arc to `stroke` and, to the shape's fill, an arrow head centred on
    its end and pointing along the travel. Angles in radians, 0 at twelve
    o'clock, growing clockwise. */
void addArcArrow (juce::Path& stroke, GlyphShape& shape, float cx, float cy, float radius, float fromAngle,
                  float toAngle, float headLength, float headHalfWidth);

void addCentredCircle (juce::Path& path, float cx, float cy, float radius);

/** The 13-pixel box of a tick row, with its tick when ticked, from its top
    left corner, in the current scheme's colours. */
void drawTickBox (juce::Graphics& g, float x, float y, bool ticked);
} // namespace tarnwick
