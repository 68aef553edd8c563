#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/Glyphs.h"

#include <functional>
#include <optional>

/** The flat widget set every panel builds its controls from: a clickable base
    with hover and pressed states, icon, pill, small-text and round transport
    buttons, a thin line slider, a text label and a plain icon, plus progress
    drawing and text measuring.

    Everything is drawn with the theme's colours read at paint time, so a theme
    switch needs only a repaint. Every setter stores its value and repaints
    when that changed the look, so a refresh that changes nothing paints nothing.
    No widget takes the keyboard focus. Message thread only. */
namespace tarnwick
{
/** The base of the flat buttons: tracks hover and press, and clicks when a
    left-button press is released inside. Derived classes only paint. */
class FlatButtonBase : public juce::Component, public juce::SettableTooltipClient
{
public:
    FlatButtonBase();

    std::function<void()> onClick;

    bool isHovered() const noexcept { return hover; }
    bool isPressed() const noexcept { return pressed; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    /** Fill of a text button or letter circle in its state. */
    juce::Colour stateFill (bool active) const;

    bool hover = false;
    bool pressed = false;
};

/** A glyph on its own, dimmed while hovered and pressed. */
class IconButton : public FlatButtonBase
{
public:
    IconButton (GlyphKind kind, float iconSize);

    void setKind (GlyphKind newKind);
    void setIconSize (float newSize);
    void setStrokeScale (float newScale);
    /** The glyph's colour; empty draws in ink. */
    void setCustomColour (std::optional<juce::Colour> colour);

    GlyphKind getKind() const noexcept { return kind; }

    void paint (juce::Graphics&) override;

private:
    GlyphKind kind;
    float iconSize;
    float strokeScale = 1.0f;
    std::optional<juce::Colour> customColour;
};

/** A pill-shaped toggle with a short bold text. */
class PillButton : public FlatButtonBase
{
public:
    explicit PillButton (juce::String text);

    void setText (const juce::String& newText);
    void setActive (bool shouldBeActive);
    /** Muted pills show their text in muted ink: the switch cannot act now. */
    void setMuted (bool shouldBeMuted);

    const juce::String& getText() const noexcept { return text; }
    bool isActive() const noexcept { return active; }
    bool isMuted() const noexcept { return muted; }

    /** The text's width in the pill's font plus 26. */
    int getIdealWidth() const;

    void paint (juce::Graphics&) override;

private:
    juce::String text;
    bool active = false;
    bool muted = false;
};

/** A small rounded text button. */
class SmallButton : public FlatButtonBase
{
public:
    explicit SmallButton (juce::String text);

    void setText (const juce::String& newText);
    void setActive (bool shouldBeActive);
    /** Turns the text alone by the given degrees about the button's centre. */
    void setRotation (float degrees);
    /** A width above 0 replaces the ideal width. */
    void setFixedWidth (int width);

    const juce::String& getText() const noexcept { return text; }
    bool isActive() const noexcept { return active; }

    int getIdealWidth() const;

    void paint (juce::Graphics&) override;

private:
    juce::String text;
    bool active = false;
    float rotation = 0.0f;
    int fixedWidth = 0;
};

/** A round button with a glyph and an optional caption under it. It has no
    active state: callers show "on" through a custom fill. */
class TransportCircle : public FlatButtonBase
{
public:
    TransportCircle (GlyphKind kind, int diameter, float iconSize);

    void setKind (GlyphKind newKind);
    void setCaption (const juce::String& newCaption);
    /** Replaces the rest and hover fills; pressed still wins. */
    void setCustomFill (std::optional<juce::Colour> colour);
    void setCustomIconColour (std::optional<juce::Colour> colour);

    GlyphKind getKind() const noexcept { return kind; }
    std::optional<juce::Colour> getCustomFill() const noexcept { return customFill; }
    std::optional<juce::Colour> getCustomIconColour() const noexcept { return customIconColour; }

    void paint (juce::Graphics&) override;

private:
    GlyphKind kind;
    int diameter;
    float iconSize;
    juce::String caption;
    std::optional<juce::Colour> customFill;
    std::optional<juce::Colour> customIconColour;
};

/** A round button with one or two letters. */
class TransportLetterCircle : public FlatButtonBase
{
public:
    explicit TransportLetterCircle (juce::String text);

    void setDiameter (int newDiameter);
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    void paint (juce::Graphics&) override;

private:
    juce::String text;
    int diameter = 30;
    bool active = false;
};

/** A thin horizontal slider: a rail, its filled part and a round thumb. A
    press anywhere jumps there; a drag is bracketed by onDragChange. */
class LineSlider : public juce::Component, public juce::SettableTooltipClient
{
public:
    LineSlider (double minimum, double maximum);

    std::function<void (double)> onChange;
    std::function<void (bool)> onDragChange;
    std::function<void()> onDoubleClick;

    /** Stores the value clamped into the range; onChange only when notify. */
    void setValue (double newValue, bool notify);
    /** Sets the value under x (in the slider's pixels) and tells onChange. */
    void setValueFromX (float x);
    double getValue() const noexcept { return value; }
    double getMinimum() const noexcept { return minimum; }
    double getMaximum() const noexcept { return maximum; }

    /** The rail's colour (drawn at 35 % opacity); empty takes the theme's ink
        when painting, so the rail follows a theme switch. */
    void setTrackColour (std::optional<juce::Colour> colour);
    /** The filled part's colour; empty takes the theme's fill ink. */
    void setFillColour (std::optional<juce::Colour> colour);
    /** The thumb's colour; empty takes the theme's surface. */
    void setThumbColour (std::optional<juce::Colour> colour);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    double clampedToRange (double v) const noexcept;

    std::optional<juce::Colour> trackColour;
    std::optional<juce::Colour> fillColour;
    std::optional<juce::Colour> thumbColour;
    double minimum, maximum;
    double value;
};

/** One line of text in the theme's font; clicks pass through to the parent. */
class InkLabel : public juce::Component
{
public:
    InkLabel (juce::String text, float fontHeight, int fontStyle);

    /** Stores and repaints only when the text differs. */
    void setText (const juce::String& newText);
    void setFont (float height, int style);
    void setJustification (juce::Justification newJustification);
    void setMuted (bool shouldBeMuted);
    /** Replaces ink and muted ink; empty goes back to them. */
    void setCustomColour (std::optional<juce::Colour> colour);

    const juce::String& getText() const noexcept { return text; }
    float getFontHeight() const noexcept { return fontHeight; }
    int getFontStyle() const noexcept { return fontStyle; }
    std::optional<juce::Colour> getCustomColour() const noexcept { return customColour; }

    /** The text's width on one line in the label's font. */
    float getTextWidth() const;

    void paint (juce::Graphics&) override;

private:
    juce::String text;
    float fontHeight;
    int fontStyle;
    juce::Justification justification = juce::Justification::centredLeft;
    bool muted = false;
    std::optional<juce::Colour> customColour;
};

/** A glyph in ink, centred; clicks pass through to the parent. */
class Glyph : public juce::Component
{
public:
    Glyph (GlyphKind kind, float iconSize, float strokeScale);

    void paint (juce::Graphics&) override;

private:
    GlyphKind kind;
    float iconSize;
    float strokeScale;
};

/** A progress bar with a sheen that sweeps once every 1.4 s; the caller
    repaints on a timer to animate it. */
void drawProgressBar (juce::Graphics& g, juce::Rectangle<float> area, double fraction, float cornerRadius);

/** What a progress display shows, eased toward what was last reported. */
struct SmoothedProgress
{
    double shown = 0.0;
    double target = 0.0;
};

/** The fraction to draw for a report; −1 for a report below 0 (no measurable
    progress), which leaves the state as it was. Call once per frame. */
double smoothProgress (SmoothedProgress& state, double reported);

/** The height of the text word-wrapped at the width in the 11-pixel regular font. */
float textBlockHeight (float width, const juce::String& text);

/** As textBlockHeight, with one line more for every line break at the very
    start and at the very end of the text, rounded up. */
int measureTextHeight (const juce::String& text, float width);
} // namespace tarnwick
