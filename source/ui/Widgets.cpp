/*
 * Draws and runs the small controls of the interface: flat buttons, transport circles, a line
 * slider, labels, glyphs and a progress bar, plus helpers that smooth progress and measure text.
 * The setters mostly go through update, which stores a value and asks for a repaint; painting then
 * reads the fields and asks Theme for colours and fonts, so no control keeps a scheme colour of
 * its own. The buttons paint from the hover and pressed flags that FlatButtonBase's mouse handlers
 * maintain. Setters do not resize a control, so whoever lays it out must ask for its width again
 * after a text change.
 */
#include "ui/Widgets.h"

#include "ui/Theme.h"

#include <cmath>

namespace tarnwick
{
namespace
{
/** The outline of a shape drawn on pixel centres: inset by half a pixel. */
juce::Rectangle<float> outlineArea (float w, float h)
{
    // A width of 20 gives a line from 0.5 to 19.5, whose 1-pixel stroke fills whole pixels inside
    // the bounds. The lower limit keeps a component without size from getting a negative
    // rectangle.
    return {0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f)};
}

// Keeps a click on the control from taking the keyboard focus away from, say, a text field in use.
void noFocus (juce::Component& c)
{
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
}

/** Stores the value and repaints, only when it changes the look. */
template <typename T> void update (juce::Component& c, T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    c.repaint();
}
} // namespace

//==============================================================================
FlatButtonBase::FlatButtonBase()
{
    noFocus (*this);
}

void FlatButtonBase::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void FlatButtonBase::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    // Drops the press as well, so a release that arrives after the exit does not click.
    pressed = false;
    repaint();
}

void FlatButtonBase::mouseDown (const juce::MouseEvent& e)
{
    // A right press never sets pressed, so its release finds nothing to click.
    if (e.mods.isRightButtonDown())
        return;
    pressed = true;
    repaint();
}

void FlatButtonBase::mouseUp (const juce::MouseEvent& e)
{
    auto wasPressed = pressed;
    pressed = false;
    repaint();

    // Only a press that began here and ends inside the bounds clicks; dragging off before the
    // release cancels it. The callback comes last, when the button already counts as released.
    if (wasPressed && getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

juce::Colour FlatButtonBase::stateFill (bool active) const
{
    return Theme::buttonFill (active, hover, pressed);
}

//==============================================================================
IconButton::IconButton (GlyphKind glyphKind, float size) : kind (glyphKind), iconSize (size)
{
}

void IconButton::setKind (GlyphKind newKind)
{
    update (*this, kind, newKind);
}
void IconButton::setIconSize (float newSize)
{
    update (*this, iconSize, newSize);
}
void IconButton::setStrokeScale (float newScale)
{
    update (*this, strokeScale, newScale);
}
void IconButton::setCustomColour (std::optional<juce::Colour> colour)
{
    update (*this, customColour, colour);
}

void IconButton::paint (juce::Graphics& g)
{
    auto colour = customColour.value_or (Theme::ink());
    // Pressed wins over hover: about 60 % opacity (0x99) against 85 % (0xd9). withAlpha replaces
    // the alpha, so a custom colour's own transparency is lost in these two states.
    if (pressed)
        colour = colour.withAlpha ((juce::uint8)0x99);
    else if (hover)
        colour = colour.withAlpha ((juce::uint8)0xd9);

    drawGlyph (g, kind, getLocalBounds().toFloat().withSizeKeepingCentre (iconSize, iconSize), colour,
               strokeScale);
}

//==============================================================================
PillButton::PillButton (juce::String buttonText) : text (std::move (buttonText))
{
}

void PillButton::setText (const juce::String& newText)
{
    update (*this, text, newText);
}
void PillButton::setActive (bool shouldBeActive)
{
    update (*this, active, shouldBeActive);
}
void PillButton::setMuted (bool shouldBeMuted)
{
    update (*this, muted, shouldBeMuted);
}

int PillButton::getIdealWidth() const
{
    // Must use the same font as paint. The text width is cut to whole pixels and 26 added, about
    // 13 for each side: 41.7 gives 67.
    return (int)Theme::font (10.0f, 2).getStringWidthFloat (text) + 26;
}

void PillButton::paint (juce::Graphics& g)
{
    auto w = (float)getWidth(), h = (float)getHeight();
    g.setColour (stateFill (active));
    // A radius of half the height turns both ends into semicircles.
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h / 2.0f);
    g.setColour (Theme::border());
    g.drawRoundedRectangle (outlineArea (w, h), h / 2.0f, 1.0f);

    g.setColour (muted ? Theme::mutedInk() : Theme::ink());
    g.setFont (Theme::font (10.0f, 2));
    // False means that text too wide for the pill is not shortened with an ellipsis.
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
SmallButton::SmallButton (juce::String buttonText) : text (std::move (buttonText))
{
}

void SmallButton::setText (const juce::String& newText)
{
    update (*this, text, newText);
}
void SmallButton::setActive (bool shouldBeActive)
{
    update (*this, active, shouldBeActive);
}
void SmallButton::setRotation (float degrees)
{
    update (*this, rotation, degrees);
}
void SmallButton::setFixedWidth (int width)
{
    update (*this, fixedWidth, width);
}

int SmallButton::getIdealWidth() const
{
    // A fixed width above 0 wins over the text; 0 or less goes back to measuring.
    if (fixedWidth > 0)
        return fixedWidth;
    // Same font as in paint, with about 8 pixels on each side: a text of 30.9 gives 46.
    return (int)Theme::font (10.0f, 1).getStringWidthFloat (text) + 16;
}

void SmallButton::paint (juce::Graphics& g)
{
    auto w = (float)getWidth(), h = (float)getHeight();
    g.setColour (stateFill (active));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (Theme::border());
    g.drawRoundedRectangle (outlineArea (w, h), 6.0f, 1.0f);

    // Opened after the background is drawn, so the rotation turns only the text, about the
    // button's centre, and is undone when paint returns.
    juce::Graphics::ScopedSaveState saved (g);
    if (rotation != 0.0f)
        g.addTransform (
            juce::AffineTransform::rotation (juce::degreesToRadians (rotation), w / 2.0f, h / 2.0f));
    g.setColour (Theme::ink());
    g.setFont (Theme::font (10.0f, 1));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
TransportCircle::TransportCircle (GlyphKind glyphKind, int circleDiameter, float size)
    : kind (glyphKind), diameter (circleDiameter), iconSize (size)
{
    setSize (diameter, diameter);
}

void TransportCircle::setKind (GlyphKind newKind)
{
    update (*this, kind, newKind);
}

void TransportCircle::setCaption (const juce::String& newCaption)
{
    update (*this, caption, newCaption);
}

void TransportCircle::setCustomFill (std::optional<juce::Colour> colour)
{
    update (*this, customFill, colour);
}

void TransportCircle::setCustomIconColour (std::optional<juce::Colour> colour)
{
    update (*this, customIconColour, colour);
}

void TransportCircle::paint (juce::Graphics& g)
{
    auto d = (float)diameter;
    // The circle keeps its diameter and stays centred when the component is given other bounds.
    auto circle =
        juce::Rectangle<float> (((float)getWidth() - d) / 2.0f, ((float)getHeight() - d) / 2.0f, d, d);

    // A custom fill ranks above hover, so a circle with one shows no hover change; a press still
    // shows.
    auto fill = pressed      ? Theme::surfacePressed()
                : customFill ? *customFill
                : hover      ? Theme::surfaceHover()
                             : Theme::surface();
    g.setColour (fill);
    g.fillEllipse (circle);
    g.setColour (Theme::border());
    // Half a pixel inwards keeps the 1-pixel outline within the filled disc.
    g.drawEllipse (circle.reduced (0.5f), 1.0f);

    // A press falls back to the plain ink, since the custom fill that a custom icon colour was
    // paired with is not drawn then either.
    auto iconColour = pressed ? Theme::ink() : customIconColour.value_or (Theme::ink());
    auto centre = circle.getCentre();

    if (caption.isEmpty())
    {
        drawGlyph (g, kind, juce::Rectangle<float> (iconSize, iconSize).withCentre (centre), iconColour,
                   1.25f);
        return;
    }

    // Centres icon and caption as one block, 7 pixels taller than the icon. With the centre at 15
    // and an icon of 12, the icon runs from 5.5 to 17.5 and the caption box from 16.5 to 24.5,
    // overlapping by 1 pixel.
    auto glyphY = centre.y - (iconSize + 7.0f) / 2.0f;
    drawGlyph (g, kind, {centre.x - iconSize / 2.0f, glyphY, iconSize, iconSize}, iconColour, 1.25f);
    g.setColour (iconColour);
    g.setFont (Theme::font (7.0f, 2));
    g.drawText (caption, juce::Rectangle<float> (circle.getX(), glyphY + iconSize - 1.0f, d, 8.0f),
                juce::Justification::centred, false);
}

//==============================================================================
TransportLetterCircle::TransportLetterCircle (juce::String letters) : text (std::move (letters))
{
    setSize (30, 30);
}

// Changes only the circle that is drawn; the component keeps its bounds, which must be large
// enough to hold it.
void TransportLetterCircle::setDiameter (int newDiameter)
{
    update (*this, diameter, newDiameter);
}

void TransportLetterCircle::setActive (bool shouldBeActive)
{
    update (*this, active, shouldBeActive);
}

void TransportLetterCircle::paint (juce::Graphics& g)
{
    auto d = (float)diameter;
    auto circle =
        juce::Rectangle<float> (((float)getWidth() - d) / 2.0f, ((float)getHeight() - d) / 2.0f, d, d);

    g.setColour (stateFill (active));
    g.fillEllipse (circle);
    g.setColour (Theme::border());
    g.drawEllipse (circle.reduced (0.5f), 1.0f);

    g.setColour (Theme::ink());
    g.setFont (Theme::font (11.0f, 2));
    g.drawText (text, circle, juce::Justification::centred, false);
}

//==============================================================================
LineSlider::LineSlider (double min, double max) : minimum (min), maximum (max), value (min)
{
    noFocus (*this);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

double LineSlider::clampedToRange (double v) const noexcept
{
    // The ends are put in order first because minimum may be the larger one, which makes a slider
    // that falls from left to right; jlimit needs its lower limit first.
    return juce::jlimit (juce::jmin (minimum, maximum), juce::jmax (minimum, maximum), v);
}

void LineSlider::setValue (double newValue, bool notify)
{
    auto v = clampedToRange (newValue);
    // Compared after clamping: with a range of 0 to 1 and the value at 1, setting 1.5 neither
    // repaints nor calls onChange.
    if (v == value)
        return;

    value = v;
    repaint();
    // With notify false the caller can bring the slider in line with a model without being called
    // back. The callback gets the clamped value.
    if (notify && onChange)
        onChange (v);
}

void LineSlider::setValueFromX (float x)
{
    // The thumb is 11 pixels wide and its centre travels from 5.5 to the width minus 5.5. At 11
    // pixels or less there is no travel, and the division below would have no valid divisor.
    auto length = (float)getWidth() - 11.0f;
    if (length <= 0.0f)
        return;

    // At a width of 111 the travel is 100, so x = 55.5 gives 0.5, which is 5 in a range of 0 to
    // 10. Positions beyond the ends stick to them, so a drag may leave the component.
    auto t = juce::jlimit (0.0f, 1.0f, (x - 5.5f) / length);
    setValue (minimum + (maximum - minimum) * (double)t, true);
}

void LineSlider::setTrackColour (std::optional<juce::Colour> colour)
{
    update (*this, trackColour, colour);
}
void LineSlider::setFillColour (std::optional<juce::Colour> colour)
{
    update (*this, fillColour, colour);
}
void LineSlider::setThumbColour (std::optional<juce::Colour> colour)
{
    update (*this, thumbColour, colour);
}

void LineSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    // Announced before the first value change, and ended in mouseUp after the last, so a listener
    // can treat the whole drag as one edit.
    if (onDragChange)
        onDragChange (true);
    setValueFromX (e.position.x);
}

void LineSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    setValueFromX (e.position.x);
}

void LineSlider::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    if (onDragChange)
        onDragChange (false);
}

void LineSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // The presses of the double click have already passed through mouseDown, so the value may have
    // jumped to the pointer before this runs.
    if (onDoubleClick)
        onDoubleClick();
}

void LineSlider::paint (juce::Graphics& g)
{
    auto length = (float)getWidth() - 11.0f;
    auto cy = (float)getHeight() / 2.0f;
    // An empty range would divide by zero and is drawn at the left end. A reversed range needs no
    // special case: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25.
    auto p = maximum == minimum ? 0.0 : (value - minimum) / (maximum - minimum);
    auto f = length * (float)p;

    // The track is always drawn at about 35 % opacity (0x59), whatever alpha a custom colour
    // brings.
    g.setColour (trackColour.value_or (Theme::ink()).withAlpha ((juce::uint8)0x59));
    g.fillRoundedRectangle (5.5f, cy - 1.0f, length, 2.0f, 1.0f);

    if (f > 0.0f)
    {
        g.setColour (fillColour.value_or (Theme::fillInk()));
        g.fillRoundedRectangle (5.5f, cy - 1.0f, f, 2.0f, 1.0f);
    }

    g.setColour (thumbColour.value_or (Theme::surface()));
    // f is both the length of the fill and the left edge of the thumb: the track starts one thumb
    // radius in, so the thumb's centre, f + 5.5, sits at the end of the fill. This must match the
    // mapping in setValueFromX.
    g.fillEllipse (f, cy - 5.5f, 11.0f, 11.0f);
    g.setColour (Theme::ink());
    // A 10-pixel ellipse with a 1-pixel stroke has the same outer edge as the 11-pixel disc.
    g.drawEllipse (f + 0.5f, cy - 5.0f, 10.0f, 10.0f, 1.0f);
    g.fillEllipse (f + 4.0f, cy - 1.5f, 3.0f, 3.0f);
}

//==============================================================================
InkLabel::InkLabel (juce::String labelText, float height, int style)
    : text (std::move (labelText)), fontHeight (height), fontStyle (style)
{
    // Clicks reach whatever lies behind the label, so text placed on a control does not block it.
    setInterceptsMouseClicks (false, false);
    noFocus (*this);
}

void InkLabel::setText (const juce::String& newText)
{
    update (*this, text, newText);
}

void InkLabel::setFont (float height, int style)
{
    // Height and style are compared together, so changing both asks for one repaint.
    if (height == fontHeight && style == fontStyle)
        return;
    fontHeight = height;
    fontStyle = style;
    repaint();
}

void InkLabel::setJustification (juce::Justification newJustification)
{
    update (*this, justification, newJustification);
}

void InkLabel::setMuted (bool shouldBeMuted)
{
    update (*this, muted, shouldBeMuted);
}
void InkLabel::setCustomColour (std::optional<juce::Colour> colour)
{
    update (*this, customColour, colour);
}

float InkLabel::getTextWidth() const
{
    // Uses the font of paint; in bounds narrower than this the text ends in an ellipsis.
    return Theme::font (fontHeight, fontStyle).getStringWidthFloat (text);
}

void InkLabel::paint (juce::Graphics& g)
{
    // A custom colour wins over the muted look.
    g.setColour (customColour.value_or (muted ? Theme::mutedInk() : Theme::ink()));
    g.setFont (Theme::font (fontHeight, fontStyle));
    g.drawText (text, getLocalBounds(), justification, true);
}

//==============================================================================
Glyph::Glyph (GlyphKind glyphKind, float size, float scale)
    : kind (glyphKind), iconSize (size), strokeScale (scale)
{
    setInterceptsMouseClicks (false, false);
    noFocus (*this);
}

void Glyph::paint (juce::Graphics& g)
{
    drawGlyph (g, kind, getLocalBounds().toFloat().withSizeKeepingCentre (iconSize, iconSize), Theme::ink(),
               strokeScale);
}

//==============================================================================
void drawProgressBar (juce::Graphics& g, juce::Rectangle<float> area, double fraction, float cornerRadius)
{
    g.setColour (Theme::border().withAlpha ((juce::uint8)0x99));
    g.fillRoundedRectangle (area, cornerRadius);

    // The clip gives the plain rectangles below the bar's rounded corners; the saved state removes
    // it again for the caller.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path shape;
    shape.addRoundedRectangle (area, cornerRadius);
    g.reduceClipRegion (shape);

    auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The fill is at least as wide as the bar is high, so even 0 shows a stub: a bar of 200 by 6
    // fills 6 pixels at 0 and 100 at one half.
    auto filled = juce::jmax (w * (float)juce::jlimit (0.0, 1.0, fraction), h);
    g.setColour (Theme::fillInk());
    g.fillRect (x, y, filled, h);

    // Runs from 0 to 1 every 1.4 seconds, taken from the clock so that no state is kept. The sheen
    // moves only as often as the caller repaints.
    auto phase = (float)std::fmod (juce::Time::getMillisecondCounterHiRes() / 1400.0, 1.0);
    auto sheenWidth = juce::jmax (0.3f * filled, 24.0f);
    // Starts wholly left of the fill and ends at its right edge. With x at 0 and 100 pixels
    // filled, the sheen is 30 wide and its start goes from -30 to 100, standing at 35 halfway.
    auto sheenStart = x - sheenWidth + (sheenWidth + filled) * phase;

    juce::ColourGradient sheen (juce::Colours::white.withAlpha ((juce::uint8)0), sheenStart, 0.0f,
                                juce::Colours::white.withAlpha ((juce::uint8)0), sheenStart + sheenWidth,
                                0.0f, false);
    sheen.addColour (0.5, juce::Colours::white.withAlpha ((juce::uint8)0x47));

    // Cuts the sheen to the filled part; at phase 0 nothing remains and the drawing is skipped.
    auto left = juce::jmax (sheenStart, x), right = juce::jmin (sheenStart + sheenWidth, x + filled);
    if (right > left)
    {
        g.setGradientFill (sheen);
        g.fillRect (left, y, right - left, h);
    }
}

// Moves the shown progress one step per call, so its speed depends on how often it is called. The
// caller keeps one state for each operation it follows.
double smoothProgress (SmoothedProgress& state, double reported)
{
    // A negative report comes back as -1 and leaves the state as it was.
    if (reported < 0.0)
        return -1.0;

    // A report more than 0.05 below the shown value counts as a fresh start and is taken over
    // directly. Smaller drops are ignored, as the target below only rises.
    if (reported < state.shown - 0.05)
    {
        state.target = reported;
        state.shown = reported;
    }

    state.target = juce::jmax (state.target, reported);

    // Below the target, each call covers 12 % of the gap: from 0.2 towards 0.5 the next value is
    // 0.236. Otherwise it creeps by 0.6 % of the distance to a limit just past the target, capped
    // at 0.985 so that creeping alone does not reach the end.
    if (state.shown < state.target)
        state.shown += (state.target - state.shown) * 0.12;
    else
        state.shown += (juce::jmin (state.target + 0.06, 0.985) - state.shown) * 0.006;

    // Once the work is done, a further quarter of the rest is added: 0.8 goes to 0.824 and then to
    // 0.868.
    if (reported >= 1.0)
        state.shown += (1.0 - state.shown) * 0.25;

    return juce::jlimit (0.0, 1.0, state.shown);
}

float textBlockHeight (float width, const juce::String& text)
{
    juce::AttributedString attributed;
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, Theme::font (11.0f, 0));

    juce::TextLayout layout;
    // The layout needs a positive width to wrap in, so a component not laid out yet is measured at
    // 1 pixel.
    layout.createLayout (attributed, juce::jmax (1.0f, width));
    return layout.getNumLines() == 0 ? 0.0f : layout.getHeight();
}

int measureTextHeight (const juce::String& text, float width)
{
    // Line breaks at the start and end are counted by hand, each as one line's height. A text of
    // just two breaks gives leading 2 and an empty rest, so no break is counted twice and the
    // result is two lines.
    int leading = 0;
    while (leading < text.length() && text[leading] == '\n')
        ++leading;

    auto rest = text.substring (leading);
    int trailing = 0;
    while (trailing < rest.length() && rest[rest.length() - 1 - trailing] == '\n')
        ++trailing;

    // One capital letter always fits a single line, which gives the height of a line in this font.
    auto line = textBlockHeight (width, "X");
    auto body = rest.containsNonWhitespaceChars() ? textBlockHeight (width, rest) : 0.0f;
    // Rounded up, so the last line is not cut off by a fraction of a pixel; an empty text gives 0.
    return (int)std::ceil ((float)(leading + trailing) * line + body);
}
} // namespace tarnwick
